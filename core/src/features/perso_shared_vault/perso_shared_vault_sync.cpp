// Synchronisation of a personal shared vault with the personal-sync server.
#include "features/perso_shared_vault/perso_shared_vault_orchestrator.h"

namespace trelvane {

// Placeholder until the synchronisation lands: nothing is exchanged.
QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeSharedVault() {
    co_return false;
}

} // namespace trelvane
