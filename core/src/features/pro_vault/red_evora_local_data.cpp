// Deleting a professional vault's local data.
#include "features/pro_vault/pro_error_regimes.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/local_vault_data.h"

namespace trelvane {

QCoro::Task<void> RedEvoraOrchestrator::deleteLocalVaultData() {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    // Both taken before the lock: the eraser needs neither the controller nor its content.
    CoreContext &context = m_context;
    const std::int64_t index = vaultIndex();
    co_await lock();
    co_await clearAllLocalVaultData(context, index);
}

} // namespace trelvane
