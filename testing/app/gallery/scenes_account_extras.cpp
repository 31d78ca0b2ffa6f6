// The account form's helpers: its suggestion rows, the password generator, the TOTP key screen
// after a refused key, and the TOTP card without and with a code.
#include "app/features/internet_account/new_totp_scan_screen.h"
#include "app/features/internet_account/password_generator_sheet.h"
#include "app/features/internet_account/totp_card.h"
#include "app/features/internet_account/website_suggestions.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "features/suggestion_uri_list/perso_websites.h"
#include "testing/app/gallery/gallery.h"
#include "tests/core/utils/manual_timer_source.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// The RFC 6238 test key: the codes it gives are data, the same in both languages.
const QString kExtrasTotpSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

QLabel *extrasCaption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #2C5384; font-size: 12px;"));
    return label;
}

// The page has no parent yet, so each scene must hand it to the navigator. The scenes fetch its
// layout back with an unchecked static_cast to QVBoxLayout: another layout class here would need
// those casts changed too.
Screen *extrasPage(const char *objectName) {
    auto *page = new Screen;
    page->setObjectName(QString::fromLatin1(objectName));
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    return page;
}

// Registration happens during static initialization, while the scene bodies run only when a scene
// is built. Where the result of fx is ignored, the call is there to record a text that a widget
// shows by itself among the fixture texts.
TRELVANE_GALLERY_SCENES({
    {"account_extras_suggestions",
     [](MainWindow &window, Fixtures &fx) {
         window.app().setCurrentVault({false, 1});
         Screen *page = extrasPage("galleryAccountSuggestions");
         auto *layout = static_cast<QVBoxLayout *>(page->layout());
         const QString title = fx(QStringLiteral("ban"), QStringLiteral("ban"));
         auto *titleField = new QLineEdit(title, page);
         // The form's fields stand in: named as the form names them.
         titleField->setAccessibleName(fx(QStringLiteral("Name"), QStringLiteral("Nom")));
         layout->addWidget(titleField);
         auto *sites = new WebsiteSuggestions(window.app(), page);
         sites->setTitleText(title);
         // The widget is not asked for its rows: the candidates are computed here from the title
         // it was given, and their names recorded. Changing the title for only one of the two
         // would record the names of a different search.
         for (const WebsiteConfig &site : websiteCandidates(persoWebsites(), title)) {
             fx(site.name(), site.name());
         }
         layout->addWidget(sites);
         const QString login = fx(QStringLiteral("ann"), QStringLiteral("ann"));
         auto *loginField = new QLineEdit(login, page);
         loginField->setAccessibleName(fx(QStringLiteral("Login"), QStringLiteral("Identifiant")));
         layout->addWidget(loginField);
         QStringList addresses;
         // Three of these contain the login "ann": at the start, as the whole part before the @,
         // and inside "joann". The one for bob does not, so the candidates are chosen from both
         // kinds.
         for (const QString &address :
              {QStringLiteral("ann.martin@example.org"), QStringLiteral("ann@example.com"),
               QStringLiteral("joann.b@example.net"), QStringLiteral("bob@example.org")}) {
             addresses.append(fx(address, address));
         }
         auto *logins = new LoginSuggestions(loginCandidates(addresses, {}), page);
         logins->setText(login);
         layout->addWidget(logins);
         layout->addStretch(1);
         window.navigator().push(page);
     }},
    {"account_extras_generator",
     [](MainWindow &window, Fixtures &fx) {
         showPasswordGeneratorBottomSheet(&window);
         // The generator is searched for among the window's descendants, so the sheet must be
         // opened first; if none is found, nothing is recorded.
         if (auto *generator = window.findChild<PasswordGenerator *>()) {
             fx(QStringLiteral("16"), QStringLiteral("16"));
             for (GeneratorProposalRow *row :
                  {generator->withSpecialCharacters(), generator->withoutSpecialCharacters(),
                   generator->numericPin(), generator->easyToRemember()}) {
                 // Proposals come from the generator and are read back from its rows; one replaced
                 // after this loop would not be in the recorded set.
                 fx(row->proposal(), row->proposal());
             }
         }
     }},
    {"account_extras_totp_key",
     [](MainWindow &window, Fixtures &) {
         auto *screen = new NewTotpScanScreen(window.app());
         window.navigator().push(screen);
         // Called once the screen is pushed, with no key entered by this scene, to bring up the
         // refusal.
         screen->save();
     }},
    {"account_extras_totp_card",
     [](MainWindow &window, Fixtures &fx) {
         Screen *page = extrasPage("galleryTotpCards");
         auto *layout = static_cast<QVBoxLayout *>(page->layout());
         // A clock that stays 25 seconds into a window: the countdown reads 5.
         auto timers = std::make_shared<testing::ManualTimerSource>();
         // 1,700,000,035 seconds divided by 30 leave 25, and 30 - 25 = 5. The time function
         // captures nothing, so it stays usable after this scene body has returned.
         const TotpClock clock{[] { return qint64(1'700'000'035'000); }, timers};
         const auto totp = TotpUrlDescriptor::fromSecret(kExtrasTotpSecret);
         layout->addWidget(extrasCaption(
             fx(QStringLiteral("No code yet"), QStringLiteral("Pas encore de code")), page));
         // generate() is not called on this card, which keeps it in the state without a code.
         layout->addWidget(new TotpCard(totp, clock, page));
         layout->addWidget(extrasCaption(fx(QStringLiteral("A code and its countdown"),
                                            QStringLiteral("Un code et son compte à rebours")),
                                         page));
         auto *shown = new TotpCard(totp, clock, page);
         shown->generate();
         fx(shown->shownCode(), shown->shownCode());
         // Written by hand to match the fixed clock above: another time there needs another number
         // here.
         fx(QStringLiteral("5"), QStringLiteral("5"));
         layout->addWidget(shown);
         // Same key and clock as the card above, but eight digits are asked for, with algorithm
         // and period left empty.
         auto *eight = new TotpCard(
             TotpUrlDescriptor(TotpUrlDescriptor::Fields{
                 .secret = kExtrasTotpSecret, .algorithm = {}, .digits = 8, .period = {}}),
             clock, page);
         eight->generate();
         fx(eight->shownCode(), eight->shownCode());
         layout->addWidget(eight);
         layout->addStretch(1);
         window.navigator().push(page);
     }},
});

} // namespace
} // namespace trelvane::app::gallery
