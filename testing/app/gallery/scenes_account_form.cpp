// The internet-account screens: a new account (empty, then with the messages of a save with two
// empty addresses) and the edition of a full account (TOTP key, two addresses, a note, and the
// advice of its weak password, the password field focused).
#include "app/features/internet_account/internet_account_form.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace trelvane::app::gallery {
namespace {

// A professional vault of the gallery's language, opened read-only with one full account, made
// current (no vault list shows it). Answers the account's id.
QString accountFormVault(MainWindow &window, Fixtures &fx) {
    AppContext &app = window.app();
    const QString name = fx(QStringLiteral("My bank"), QStringLiteral("Ma banque"));
    const QString note =
        fx(QStringLiteral("Customer number 0042 1337"), QStringLiteral("Numéro client 0042 1337"));
    // The vault's login comes back as a suggestion chip.
    const QString login =
        fx(QStringLiteral("ann.martin@example.org"), QStringLiteral("ann.martin@example.org"));
    const std::int64_t index = name == QStringLiteral("My bank") ? 1637 : 1638;
    galleryProfessionalVault(app, index, true, [&] {
        RawRedEvoraContent content;
        content.internetAccountList.append(InternetAccountDTO(
            {.id = content.nextElementID(),
             .parentID = QStringLiteral("0_0"),
             .name = name,
             .urls = {QStringLiteral("https://bank.example"),
                      QStringLiteral("https://app.bank.example/login")},
             .login = login,
             .password = QStringLiteral("password"),
             .note = note,
             .totpV2 = TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP"))}));
        return content;
    });
    app.setCurrentVault({true, index});
    return QStringLiteral("1");
}

// The estimator's advice is the estimator's text, not the screen's.
void adviceAsFixtures(InternetAccountForm *form, Fixtures &fx) {
    fx(form->warningText()->text(), form->warningText()->text());
    for (const QString &suggestion : form->shownSuggestions()) {
        fx(suggestion, suggestion);
    }
}

TRELVANE_GALLERY_SCENES({
    {"account_form_creation",
     [](MainWindow &window, Fixtures &fx) {
         accountFormVault(window, fx);
         window.navigator().push(new InternetAccountCreationScreen(window.app()));
     }},
    {"account_form_creation_errors",
     [](MainWindow &window, Fixtures &fx) {
         accountFormVault(window, fx);
         auto *screen = new InternetAccountCreationScreen(window.app());
         window.navigator().push(screen);
         screen->form()->addUrlField();
         screen->form()->save();
     }},
    {"account_form_edition",
     [](MainWindow &window, Fixtures &fx) {
         const QString id = accountFormVault(window, fx);
         auto *screen = new InternetAccountEditionScreen(window.app(), id);
         window.navigator().push(screen);
         // Once shown (the form focuses its title then): the advice shows with the focus.
         if (InternetAccountForm *form = screen->form()) {
             adviceAsFixtures(form, fx);
             QMetaObject::invokeMethod(
                 form, [form] { form->passwordField()->setFocus(); }, Qt::QueuedConnection);
         }
     }},
    {"account_form_edition_end",
     [](MainWindow &window, Fixtures &fx) {
         const QString id = accountFormVault(window, fx);
         auto *screen = new InternetAccountEditionScreen(window.app(), id);
         window.navigator().push(screen);
         if (InternetAccountForm *form = screen->form()) {
             adviceAsFixtures(form, fx);
         }
         // The end of the fields: the second address, the note and "Add a field".
         if (auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("formScroll"))) {
             QMetaObject::invokeMethod(
                 scroll,
                 [scroll] {
                     scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                 },
                 Qt::QueuedConnection);
         }
     }},
});

} // namespace
} // namespace trelvane::app::gallery
