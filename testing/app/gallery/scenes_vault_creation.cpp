// Adding a vault: the choice of kind, the personal vault's origin, the new vault's form filled
// in, and the same form while the vault is being made.
#include "app/features/vault_creation/create_perso_vault_screen.h"
#include "app/features/vault_creation/create_vault_screen.h"
#include "app/features/vault_creation/create_virgin_vault_screen.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/pending_operation.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace trelvane::app::gallery {
namespace {

// The markup that makes the terms' linked words bold and underlined is no text of the interface.
void termsMarkup(Fixtures &fx) {
    fx(QStringLiteral("<b><u>"), QStringLiteral("<b><u>"));
    fx(QStringLiteral("</u></b>"), QStringLiteral("</u></b>"));
}

CreateVirginVaultScreen *filledForm(MainWindow &window, Fixtures &fx) {
    termsMarkup(fx);
    auto *form = new CreateVirginVaultScreen(window.app());
    window.navigator().push(form);
    form->findChild<QLineEdit *>(QStringLiteral("vaultNameField"))
        ->setText(fx(QStringLiteral("Family"), QStringLiteral("Famille")));
    form->findChild<QCheckBox *>(QStringLiteral("acceptTerms"))->setChecked(true);
    return form;
}

TRELVANE_GALLERY_SCENES({
    {"vault_creation_kind",
     [](MainWindow &window, Fixtures &) {
         window.navigator().push(new CreateVaultScreen(window.app()));
     }},
    {"vault_creation_personal",
     [](MainWindow &window, Fixtures &) {
         window.navigator().push(new CreatePersoVaultScreen(window.app()));
     }},
    {"vault_creation_new_vault_empty",
     [](MainWindow &window, Fixtures &fx) {
         termsMarkup(fx);
         window.navigator().push(new CreateVirginVaultScreen(window.app()));
     }},
    {"vault_creation_new_vault_filled",
     [](MainWindow &window, Fixtures &fx) { filledForm(window, fx); }},
    {"vault_creation_focus_terms",
     [](MainWindow &window, Fixtures &fx) {
         filledForm(window, fx);
         focusWhenShown(window, "termsOfUseText");
     }},
    {"vault_creation_focus_privacy_policy",
     [](MainWindow &window, Fixtures &fx) {
         filledForm(window, fx);
         focusWhenShown(window, "privacyPolicyTile/clickableArea");
     }},
    {"vault_creation_new_vault_busy",
     [](MainWindow &window, Fixtures &fx) {
         CreateVirginVaultScreen *form = filledForm(window, fx);
         // Never answered: the picture shows the creation under way.
         static testing::PendingOperation<PersoVaultPublicDescription> creation;
         form->setCreatePersoVault([](QString) { return creation.run(); });
         form->findChild<QPushButton *>(QStringLiteral("createVaultContinue"))->click();
     }},
});

} // namespace
} // namespace trelvane::app::gallery
