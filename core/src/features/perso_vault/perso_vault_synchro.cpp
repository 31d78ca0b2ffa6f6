// Registration and synchronisation with the personal-sync server.
#include "features/perso_vault/perso_vault_orchestrator.h"

namespace trelvane {

// Placeholder until the synchronisation lands: nothing is exchanged, events stay queued.
QCoro::Task<void> PersoVaultOrchestrator::_ensureVaultServerRegistration() {
    co_return;
}
QCoro::Task<void> PersoVaultOrchestrator::_launchDeviceSynchro() {
    co_return;
}

} // namespace trelvane
