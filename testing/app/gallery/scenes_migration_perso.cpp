// The personal tab of the migration screen with two legacy vaults, and the documents offer made
// during a migration.
#include "app/features/migration/perso_vault_migration_view.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace migration_perso_scenes {
namespace {

// The tab as the migration screen holds it; no vault is read until a button is pressed.
PersoVaultMigrationView *showTab(MainWindow &window, Fixtures &fx, bool hiddenSettingsUnlocked,
                                 bool longName = false) {
    // A bare page stands in for the whole migration screen, so the tab is shown without the other
    // tab or any legacy list on disk.
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("migrationGalleryPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<PersoVaultPublicDescriptionV5> vaults{
        PersoVaultPublicDescriptionV5(1, fx(QStringLiteral("Personal"), QStringLiteral("Perso"))),
        PersoVaultPublicDescriptionV5(2, fx(QStringLiteral("Family"), QStringLiteral("Famille"))),
    };
    // The long name comes as a third vault, after two short ones, so that one picture shows how a
    // row copes with it beside ordinary rows.
    if (longName) {
        vaults.append(PersoVaultPublicDescriptionV5(
            3,
            fx(QStringLiteral("Household papers, insurance contracts, tax returns and every "
                              "account of the holiday house we rent each summer by the sea"),
               QStringLiteral("Papiers du foyer, contrats d'assurance, déclarations d'impôts "
                              "et tous les comptes de la maison de vacances louée chaque été"))));
    }
    // The page is the view's parent and so deletes it; the pointer returned to the scenes is valid
    // only as long as the page is.
    auto *view = new PersoVaultMigrationView(window.app(), vaults, hiddenSettingsUnlocked, page);
    layout->addWidget(view);
    window.navigator().push(page);
    return view;
}

TRELVANE_GALLERY_SCENES({
    {"migration_perso_tab", [](MainWindow &window, Fixtures &fx) { showTab(window, fx, false); }},
    {"migration_perso_tab_long_name",
     [](MainWindow &window, Fixtures &fx) { showTab(window, fx, false, true); }},
    {"migration_perso_tab_hidden_settings",
     [](MainWindow &window, Fixtures &fx) { showTab(window, fx, true); }},
    {"migration_perso_documents_dialog",
     [](MainWindow &window, Fixtures &fx) {
         // The dialog is opened from the tab's view, so the tab has to be pushed first and stays
         // visible as its background. It is called directly, without starting a migration, which
         // would need real legacy vaults behind the two descriptions.
         auto *view = showTab(window, fx, false);
         showDocumentsMigrationDialog(view);
     }},
});

} // namespace
} // namespace migration_perso_scenes
} // namespace trelvane::app::gallery
