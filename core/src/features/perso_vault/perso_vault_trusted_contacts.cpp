// Trusted contacts and their messages.
#include "features/perso_vault/perso_vault_orchestrator.h"

namespace trelvane {

// Placeholder until trusted contacts land: no contact has messages.
QCoro::Task<PersoVaultOrchestrator::TrustedContactPullResult>
PersoVaultOrchestrator::_pullTrustedContactEvents(const QString &) {
    co_return TrustedContactPullResult{};
}

} // namespace trelvane
