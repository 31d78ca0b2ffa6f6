// Choosing a master password: the empty screen, the rating of weak, strong and very strong
// passwords, the two passwords differing, the professional rule's faults; and the biometry offer.
#include "app/features/biometry/biometry.h"
#include "app/features/biometry/on_board_biometry_view.h"
#include "app/features/master_password/create_password_screen.h"
#include "app/features/master_password/password_strength_indicator.h"
#include "app/shell/layer_host.h"
#include "testing/app/gallery/gallery.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace trelvane::app::gallery {
namespace {

// Puts the screen for choosing a master password into several states by filling its real fields,
// and shows the biometry sheet separately. openScreen pushes the screen, type fills both fields,
// and markData then registers the texts that the screen produced by itself. That order matters:
// the advice depends on the password, so it can be read only once the fields are set.
CreatePasswordScreen *openScreen(MainWindow &window, bool requireStrong) {
    auto *screen = new CreatePasswordScreen(
        window.app(), CreatePasswordScreen::tr("Choose a master password"), requireStrong);
    window.navigator().push(screen);
    return screen;
}

// The suggestion is generated data, and the estimator's advice comes in its own language table:
// neither goes through the interface's translations.
void markData(CreatePasswordScreen *screen, Fixtures &fx) {
    // The same text is given for both languages, which marks it as data with no translation to
    // look for.
    fx(screen->suggestedPassphrase(), screen->suggestedPassphrase());
    auto *indicator =
        screen->findChild<PasswordStrengthIndicator *>(QStringLiteral("passwordStrengthIndicator"));
    // The advice is read from the indicator rather than written out here, so the scenes follow the
    // estimator when its wording changes.
    fx(indicator->warningText(), indicator->warningText());
    for (const QString &suggestion : indicator->suggestions()) {
        fx(suggestion, suggestion);
    }
}

void type(CreatePasswordScreen *screen, const QString &password, const QString &repeat,
          Fixtures &fx) {
    // Both fields are found by object name; if the screen renames one, findChild gives null and
    // the scene breaks here.
    screen->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
    screen->findChild<QLineEdit *>(QStringLiteral("repeatField"))->setText(repeat);
    markData(screen, fx);
}

TRELVANE_GALLERY_SCENES({
    {"master_password_empty",
     [](MainWindow &window, Fixtures &fx) { markData(openScreen(window, false), fx); }},
    {"master_password_weak",
     [](MainWindow &window, Fixtures &fx) {
         const QString password = fx(QStringLiteral("password1"), QStringLiteral("password1"));
         type(openScreen(window, false), password, password, fx);
     }},
    {"master_password_strong",
     [](MainWindow &window, Fixtures &fx) {
         const QString password = fx(QStringLiteral("Kettle1991!"), QStringLiteral("Kettle1991!"));
         type(openScreen(window, false), password, password, fx);
     }},
    {"master_password_very_strong",
     [](MainWindow &window, Fixtures &fx) {
         const QString password =
             fx(QStringLiteral("vF7#qLz!9rTw@2mXk"), QStringLiteral("vF7#qLz!9rTw@2mXk"));
         type(openScreen(window, false), password, password, fx);
     }},
    {"master_password_different",
     [](MainWindow &window, Fixtures &fx) {
         // The repeat is neither equal to the password nor a beginning of it: they part after
         // "Blue-Ket", where one has "t" and the other "1".
         type(openScreen(window, false),
              fx(QStringLiteral("Blue-Kettle-91"), QStringLiteral("Blue-Kettle-91")),
              fx(QStringLiteral("Blue-Ket1"), QStringLiteral("Blue-Ket1")), fx);
     }},
    {"master_password_strong_rule_errors",
     [](MainWindow &window, Fixtures &fx) {
         CreatePasswordScreen *screen = openScreen(window, true);
         // Twelve lowercase letters, with no capital, digit or symbol. Both fields get this text,
         // so a difference between them is not among the faults shown.
         const QString password =
             fx(QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghijkl"));
         type(screen, password, password, fx);
         screen->findChild<QPushButton *>(QStringLiteral("createPasswordConfirm"))->click();
     }},
    {"master_password_biometry_sheet",
     [](MainWindow &window, Fixtures &) {
         showOnBoardBiometry(window.app(), QPointer<QWidget>());
         if (Layer *sheet = window.layers().top()) {
             // The sheet is not returned by the call that shows it, so it is taken as the top
             // layer, and its biometry option is then selected.
             sheet->findChild<QRadioButton *>(QStringLiteral("biometryOptionBiometry"))->click();
         }
     }},
});

} // namespace
} // namespace trelvane::app::gallery
