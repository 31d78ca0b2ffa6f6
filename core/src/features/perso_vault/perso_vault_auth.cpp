// Unlocking, master password and biometry.
#include "features/perso_vault/perso_vault_orchestrator.h"

namespace trelvane {

QString PersoVaultOrchestrator::_getLastPasswordBackupKey() const {
    // Placeholder until unlocking lands.
    return QString();
}

} // namespace trelvane
