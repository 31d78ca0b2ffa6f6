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
PersoVaultMigrationView *showTab(MainWindow &window, Fixtures &fx, bool hiddenSettingsUnlocked) {
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("migrationGalleryPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<PersoVaultPublicDescriptionV5> vaults{
        PersoVaultPublicDescriptionV5(1, fx(QStringLiteral("Personal"), QStringLiteral("Perso"))),
        PersoVaultPublicDescriptionV5(2, fx(QStringLiteral("Family"), QStringLiteral("Famille"))),
    };
    auto *view = new PersoVaultMigrationView(window.app(), vaults, hiddenSettingsUnlocked, page);
    layout->addWidget(view);
    window.navigator().push(page);
    return view;
}

TRELVANE_GALLERY_SCENES({
    {"migration_perso_tab", [](MainWindow &window, Fixtures &fx) { showTab(window, fx, false); }},
    {"migration_perso_tab_hidden_settings",
     [](MainWindow &window, Fixtures &fx) { showTab(window, fx, true); }},
    {"migration_perso_documents_dialog",
     [](MainWindow &window, Fixtures &fx) {
         auto *view = showTab(window, fx, false);
         showDocumentsMigrationDialog(view);
     }},
});

} // namespace
} // namespace migration_perso_scenes
} // namespace trelvane::app::gallery
