// Personal shared-vault operations.
#include "features/perso_vault/perso_vault_orchestrator.h"

#include <stdexcept>

namespace trelvane {

// Placeholders until the shared-vault operations land.
QCoro::Task<QString> PersoVaultOrchestrator::createSharedVault(std::optional<QString>, QString,
                                                               bool) {
    throw std::logic_error("Shared vault creation is not available");
    co_return QString();
}

QCoro::Task<void> PersoVaultOrchestrator::_applySharedEvent(const QString &, TrelvaneEvent, bool) {
    throw std::logic_error("Shared vault events are not available");
    co_return;
}

bool PersoVaultOrchestrator::amIOwner(const QString &) const {
    return true;
}

} // namespace trelvane
