// Queueing of item, move and folder events in a personal shared vault.
#include "features/perso_shared_vault/perso_shared_vault_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

QCoro::Task<QString>
PersoSharedVaultOrchestrator::queueNewElement(std::function<TrelvaneEvent(QString)> build) {
    const auto self = shared_from_this();
    const std::shared_ptr<AsyncMutex> lock = m_operationLock;
    const auto guard = co_await lock->lock();
    // Checked after the wait for the lock, because the personal vault may have detached this
    // controller while the coroutine was suspended.
    if (m_isDetached) {
        throw VaultLockedException(traceHere());
    }
    // Recipient 1 on device 2 with the counter at 4 gets "1_2_5"; if build throws, nothing is
    // queued but the counter stays at 5, so that id is skipped.
    QString id = nextSharedElementID();
    addEvent(build(id));
    co_return id;
}

QCoro::Task<void> PersoSharedVaultOrchestrator::queueEvent(TrelvaneEvent event) {
    const auto self = shared_from_this();
    const std::shared_ptr<AsyncMutex> lock = m_operationLock;
    const auto guard = co_await lock->lock();
    if (m_isDetached) {
        throw VaultLockedException(traceHere());
    }
    addEvent(std::move(event));
}

} // namespace trelvane
