// The registry's read-only view of a legacy professional vault.
#include "features/vault_list/vault_list_orchestrator.h"

#include <stdexcept>

namespace trelvane {

QCoro::Task<void> VaultListOrchestrator::unlockRedEvoraV5ForReadOnly(RedEvoraV5ReadOnly &) {
    throw std::logic_error("unlockRedEvoraV5ForReadOnly is not built yet");
    co_return;
}

} // namespace trelvane
