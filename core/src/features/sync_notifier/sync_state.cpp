/*
 * Holds one observable sync state per context and makes it follow the coroutines run through it.
 * runWithSyncLoader sets syncing, awaits the operation, records success or failure, and only then
 * rethrows what failureReachesCaller selects. An operation can pass its error through
 * keptChangeFailure beforehand, which turns a raised failure into one that is merely recorded.
 */
#include "features/sync_notifier/sync_state.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/core_context.h"

#include <atomic>

namespace trelvane {

std::uint64_t SyncState::nextFailureSerial() {
    // The increment comes before the return, so the first failure gets 1 and 0 stays reserved for
    // success and syncing. The atomic keeps serials unique across threads.
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

QString SyncState::toString() const {
    switch (m_kind) {
    case Kind::success:
        return QStringLiteral("SyncState.success()");
    case Kind::syncing:
        return QStringLiteral("SyncState.syncing()");
    case Kind::failure:
        break;
    }
    return QStringLiteral("SyncState.failure(error: %1, stackTrace: %2)")
        .arg(errorText(m_error), m_stackTrace);
}

void SynchronizationState::setValue(const SyncState &value) {
    // Two successes in a row emit once, but two separately made failures differ in serial and so
    // both emit.
    if (value == m_value) {
        return;
    }
    m_value = value;
    emit changed(m_value);
}

SynchronizationState &synchronizationState(CoreContext &context) {
    auto state = context.registry().tryGet<SynchronizationState>();
    if (!state) {
        state = std::make_shared<SynchronizationState>();
        context.registry().registerSingleton(state);
    }
    return *state;
}

bool failureReachesCaller(const std::exception_ptr &failure) {
    // Handlers are tried in order: LocalCopyBehindException stands first so that it answers false
    // even if it also matches LocalWriteException.
    try {
        std::rethrow_exception(failure);
    } catch (const LocalCopyBehindException &) {
        return false;
    } catch (const LocalWriteException &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::exception_ptr keptChangeFailure(const std::exception_ptr &failure) {
    // A failure that is already a LocalCopyBehindException falls through to the final return and
    // is not wrapped a second time.
    try {
        std::rethrow_exception(failure);
    } catch (const LocalCopyBehindException &) {
    } catch (const LocalWriteException &written) {
        return std::make_exception_ptr(LocalCopyBehindException(written));
    } catch (...) {
    }
    return failure;
}

// The operation is taken by value, so it lives in the coroutine frame for the whole await. The
// context is only a reference and must outlive the task, because its indicator is used again after
// the await.
QCoro::Task<void> runWithSyncLoader(CoreContext &context,
                                    std::function<QCoro::Task<void>()> operation,
                                    QString stackTrace, std::optional<SyncVault> vault) {
    auto &indicator = synchronizationState(context);
    indicator.setValue(SyncState::syncing());
    std::exception_ptr failure;
    try {
        co_await operation();
        indicator.setValue(SyncState::success());
    } catch (...) {
        failure = std::current_exception();
        indicator.setValue(SyncState::failure(failure, stackTrace, vault));
    }
    if (failure && failureReachesCaller(failure)) {
        // The operation's change is not on this device: reported done, it would be lost.
        std::rethrow_exception(failure);
    }
}

} // namespace trelvane
