// Management of the organisation's shared vaults held by a professional vault.

#include "features/pro_vault/red_evora_orchestrator.h"

#include <stdexcept>

namespace trelvane {

QCoro::Task<std::int64_t> RedEvoraOrchestrator::createSharedFolder(std::optional<QString>, bool) {
    throw std::logic_error("createSharedFolder is not available yet");
    co_return 0;
}

QCoro::Task<void> RedEvoraOrchestrator::deleteSharedVault(std::int64_t, bool) {
    throw std::logic_error("deleteSharedVault is not available yet");
    co_return;
}

} // namespace trelvane
