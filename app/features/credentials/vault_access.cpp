/*
 * Answers questions about a vault given by its kind and index, looking the controller up through
 * TrelvaneCore at each call. Professional vaults go through redEvora and personal ones through
 * personalVault. A std::out_of_range becomes false or a null pointer, while other exceptions still
 * reach the caller.
 */
#include "app/features/credentials/vault_access.h"

#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <stdexcept>

namespace trelvane::app {

bool isVaultReadOnly(CoreContext &core, CurrentVault vault) {
    if (!vault.isPro) {
        return false;
    }
    try {
        return TrelvaneCore::instance(core).redEvora(vault.index)->isReadOnly();
    } catch (const std::out_of_range &) {
        return false;
    }
}

bool amIOwner(CoreContext &core, CurrentVault vault, const QString &elementId) {
    try {
        TrelvaneCore &facade = TrelvaneCore::instance(core);
        return vault.isPro ? facade.redEvora(vault.index)->amIOwner(elementId)
                           : facade.personalVault(vault.index)->amIOwner(elementId);
    } catch (const std::out_of_range &) {
        return false;
    }
}

std::shared_ptr<PersoVaultOrchestrator> currentPersonalVault(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    // A professional vault or a negative index ends here without a lookup, so callers must test
    // the pointer before using it.
    if (vault.isPro || vault.index < 0) {
        return nullptr;
    }
    try {
        return TrelvaneCore::instance(app.core()).personalVault(vault.index);
    } catch (const std::out_of_range &) {
        return nullptr;
    }
}

} // namespace trelvane::app
