// Backups entrusted to trusted contacts.
#include "features/perso_vault/perso_vault_orchestrator.h"

#include <stdexcept>

namespace trelvane {

// Placeholders until contact backups land; nothing can have entrusted a backup before then.
QCoro::Task<void> PersoVaultOrchestrator::_createDataBackupWithContact(const QString &,
                                                                       const QString &) {
    throw std::logic_error("Backups entrusted to contacts are not available");
    co_return;
}

QCoro::Task<void>
PersoVaultOrchestrator::forceRefreshPasswordBackupOnContactsSide(const QString &, const QString &,
                                                                 const QString &) {
    throw std::logic_error("Backups entrusted to contacts are not available");
    co_return;
}

} // namespace trelvane
