// Enrolling this device in a professional vault: the organisation's address (empty, refused by
// its check, and while the organisation is verified), the e-mail step (filled in and refused by
// its check), and the code step.
#include "app/features/pro_enrolment/create_red_evora_screen.h"
#include "app/features/pro_enrolment/email_confirmation_screen.h"
#include "app/features/pro_enrolment/red_evora_setup_screen.h"
#include "app/shell/loading_overlay.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"

#include <QLineEdit>
#include <QPushButton>

namespace trelvane::app::gallery {
namespace {

// Known only to this run and never listed: its own index, far from the others'.
constexpr std::int64_t kWaitingVault = 1700;

// Both arguments hold the same text, so the name does not change with the gallery's language;
// where the wording differs, the second argument is the French one, as in "coffre acme".
QString organisation(Fixtures &fx) {
    return fx(QStringLiteral("Acme Industries"), QStringLiteral("Acme Industries"));
}

// Pushes the address screen, then fills its field. The screen is returned so that a scene can go
// on to press its button; an empty `typed` leaves the field blank.
CreateRedEvoraScreen *addressStep(MainWindow &window, Fixtures &fx, const QString &typed) {
    // The result is dropped: the call is made for what it does to the fixtures, not for a value
    // used here.
    fx(QStringLiteral("https://www.trelvane.app/pro-setup?url=..."),
       QStringLiteral("https://www.trelvane.app/pro-setup?url=..."));
    auto *screen = new CreateRedEvoraScreen(window.app());
    window.navigator().push(screen);
    screen->urlField()->setText(typed);
    return screen;
}

RedEvoraSetupScreen *emailStep(MainWindow &window, Fixtures &fx, const QString &typed) {
    // This step starts from a configuration given by hand. Fields other than bankName keep their
    // defaults.
    auto *screen =
        new RedEvoraSetupScreen(window.app(), RedEvoraConfig({.bankName = organisation(fx)}),
                                fx(QStringLiteral("https://vault.acme.example"),
                                   QStringLiteral("https://vault.acme.example")));
    window.navigator().push(screen);
    screen->emailField()->setText(typed);
    return screen;
}

TRELVANE_GALLERY_SCENES({
    {"pro_enrolment_address",
     [](MainWindow &window, Fixtures &fx) { addressStep(window, fx, QString()); }},
    {"pro_enrolment_address_invalid",
     [](MainWindow &window, Fixtures &fx) {
         // Refused by the field's check: nothing is sent.
         CreateRedEvoraScreen *screen = addressStep(
             window, fx, fx(QStringLiteral("acme vault"), QStringLiteral("coffre acme")));
         // findChild gives null when no child has that type and object name, and the result is
         // used at once, so the screen's button has to keep the name createVaultContinue.
         screen->findChild<QPushButton *>(QStringLiteral("createVaultContinue"))->click();
     }},
    {"pro_enrolment_address_verifying",
     [](MainWindow &window, Fixtures &fx) {
         addressStep(window, fx,
                     fx(QStringLiteral("https://vault.acme.example"),
                        QStringLiteral("https://vault.acme.example")));
         // The button is not pressed in this scene. The overlay is put up by hand over the filled
         // field, with no answer to wait for.
         window.loading().show(verifyingOrganisationMessage(organisation(fx)));
     }},
    {"pro_enrolment_email",
     [](MainWindow &window, Fixtures &fx) {
         emailStep(window, fx,
                   fx(QStringLiteral("ann.martin@acme.example"),
                      QStringLiteral("ann.martin@acme.example")));
     }},
    {"pro_enrolment_email_invalid",
     [](MainWindow &window, Fixtures &fx) {
         RedEvoraSetupScreen *screen =
             emailStep(window, fx, fx(QStringLiteral("ann.martin"), QStringLiteral("ann.martin")));
         // The e-mail screen's button bears the same object name as the address screen's;
         // searching from `screen` finds the one on this page.
         screen->findChild<QPushButton *>(QStringLiteral("createVaultContinue"))->click();
     }},
    {"pro_enrolment_code",
     [](MainWindow &window, Fixtures &fx) {
         organisation(fx);
         fx(QStringLiteral("ann.martin@acme-industries.example"),
            QStringLiteral("ann.martin@acme-industries.example"));
         // The vault has to be made before the screen, which is given its index.
         const std::int64_t index = galleryProfessionalVault(window.app(), kWaitingVault, false);
         auto *screen = new EmailConfirmationScreen(window.app(), index);
         window.navigator().push(screen);
         screen->codeField()->setText(fx(QStringLiteral("4821"), QStringLiteral("4821")));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
