// The vault screen: a personal vault, a professional one, and a legacy professional vault opened
// read-only.
#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/await.h"
#include "trelvane_core.h"

namespace trelvane::app::gallery {
namespace {

// The gallery's engine is shared by every scene: each vault is made once.
std::int64_t personalVault(AppContext &app, const QString &name) {
    VaultListOrchestrator &registry = TrelvaneCore::instance(app.core()).vaultList();
    for (const VaultDescription &description : registry.value()) {
        if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
            if (perso->name() == name) {
                return perso->index();
            }
        }
    }
    return testing::await(registry.createPersoVault(name)).index();
}

// A professional vault known only to this run, under an index far from the registry's.
std::int64_t professionalVault(AppContext &app, std::int64_t index, bool readOnly) {
    VaultListOrchestrator &registry = TrelvaneCore::instance(app.core()).vaultList();
    if (!registry.redEvoraOrchestrators().find(index)) {
        RedEvoraPublicDescription description(
            {.index = index,
             .deviceId = QStringLiteral("device-%1").arg(index),
             .email = QStringLiteral("ann.martin@acme-industries.example"),
             .config = RedEvoraConfig({.bankName = QStringLiteral("Acme Industries")}),
             .serverUrl = QStringLiteral("http://127.0.0.1:9"),
             .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
        auto controller = std::make_shared<RedEvoraOrchestrator>(app.core(), description);
        if (readOnly) {
            controller->loadReadOnlyContent(RawRedEvoraContent());
        }
        registry.redEvoraOrchestrators().insertOrAssign(index, controller);
    }
    return index;
}

void open(MainWindow &window, bool isPro, std::int64_t index) {
    AppContext &app = window.app();
    app.setCurrentVault({isPro, index});
    window.navigator().push(new VaultScreen(app, {}));
}

void proFixtures(Fixtures &fx) {
    fx(QStringLiteral("Acme Industries"), QStringLiteral("Acme Industries"));
    fx(QStringLiteral("ann.martin@acme-industries.example"),
       QStringLiteral("ann.martin@acme-industries.example"));
    fx(QStringLiteral("PRO"), QStringLiteral("PRO"));
}

TRELVANE_GALLERY_SCENES({
    {"vault_personal",
     [](MainWindow &window, Fixtures &fx) {
         fx(QStringLiteral("Family"), QStringLiteral("Family"));
         open(window, false, personalVault(window.app(), QStringLiteral("Family")));
     }},
    {"vault_professional",
     [](MainWindow &window, Fixtures &fx) {
         proFixtures(fx);
         open(window, true, professionalVault(window.app(), 1000, false));
     }},
    {"vault_professional_read_only",
     [](MainWindow &window, Fixtures &fx) {
         proFixtures(fx);
         open(window, true, professionalVault(window.app(), 1001, true));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
