// The registry's migration of an enrolled vault whose server data is still legacy.
#include "features/vault_list/vault_list_orchestrator.h"

#include <stdexcept>

namespace trelvane {

QCoro::Task<void>
VaultListOrchestrator::migrateDataOnlyFromV5ToV6ForV6Device(std::int64_t, QString,
                                                            DeviceAndPasswordChallengeV5) {
    throw std::logic_error("migrateDataOnlyFromV5ToV6ForV6Device is not built yet");
    co_return;
}

} // namespace trelvane
