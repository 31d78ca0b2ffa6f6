// The vault settings: a personal vault, a professional vault in read-only mode, and the dialog of
// an organisation that does not allow exports.
#include "app/features/vault_settings/vault_settings_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

namespace trelvane::app::gallery {
namespace {

// Shows the settings of a personal or professional vault by making it current, then pushing a
// screen that is built from the app context alone. Each scene first gets its index from a gallery
// vault helper. Text that is not translated is declared through `fx`, so that the sweep does not
// report it.
VaultSettingsScreen *openSettings(MainWindow &window, Fixtures &fx, bool isPro,
                                  std::int64_t index) {
    // The delays' labels read the same in every language.
    for (const auto &choice : VaultSettingsView::autoLockChoices()) {
        // Called only to declare the label; the returned text is not needed.
        fx(QString::fromLatin1(choice.label), QString::fromLatin1(choice.label));
    }
    AppContext &app = window.app();
    app.setCurrentVault({isPro, index});
    auto *screen = new VaultSettingsScreen(app);
    window.navigator().push(screen);
    return screen;
}

void settingsProFixtures(Fixtures &fx) {
    // The sweep takes out a fixture only where its whole text occurs, case aside, so this must
    // match what the screen shows, separator included.
    const QString name = QStringLiteral("Acme Industries - ann.martin@acme-industries.example");
    fx(name, name);
}

TRELVANE_GALLERY_SCENES({
    {"vault_settings_personal",
     [](MainWindow &window, Fixtures &fx) {
         const QString family = fx(QStringLiteral("Family"), QStringLiteral("Famille"));
         const std::int64_t index = galleryPersonalVault(window.app(), family);
         auto vault = TrelvaneCore::instance(window.app().core()).personalVault(index);
         // The vault may already be unlocked by an earlier scene that used it.
         if (!vault->value().unlocked()) {
             testing::await(vault->authWithoutPassword());
         }
         openSettings(window, fx, false, index);
     }},
    {"vault_settings_professional_read_only",
     [](MainWindow &window, Fixtures &fx) {
         settingsProFixtures(fx);
         openSettings(window, fx, true, galleryProfessionalVault(window.app(), 1100, true));
     }},
    {"vault_settings_export_not_allowed",
     [](MainWindow &window, Fixtures &fx) {
         settingsProFixtures(fx);
         auto *screen =
             openSettings(window, fx, true, galleryProfessionalVault(window.app(), 1101, false));
         // Detached, not awaited: the scene has to return before the gallery shows the window and
         // takes the picture, even if the export action is still waiting on its dialog.
         runDetached(window.app().core(), screen->view()->onExportDataPressed());
     }},
});

} // namespace
} // namespace trelvane::app::gallery
