#pragma once
// Vaults the scenes show. The gallery's engine is shared by every scene: each vault is made once,
// and each scene file keeps to its own professional indexes.

#include "app/shell/app_context.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <functional>
#include <memory>
#include <variant>

namespace trelvane::app::gallery {

inline std::int64_t galleryPersonalVault(AppContext &app, const QString &name) {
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

// A professional vault known only to this run (no vault list shows it), under an index far from
// the registry's; with `content`, opened read-only on what it makes (asked only once).
inline std::int64_t
galleryProfessionalVault(AppContext &app, std::int64_t index, bool readOnly,
                         const std::function<RawRedEvoraContent()> &content = nullptr) {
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
        if (content) {
            controller->loadReadOnlyContent(content());
            controller->rebuildFullState();
        } else if (readOnly) {
            controller->loadReadOnlyContent(RawRedEvoraContent());
        }
        registry.redEvoraOrchestrators().insertOrAssign(index, controller);
    }
    return index;
}

} // namespace trelvane::app::gallery
