#include "features/sync_notifier/sync_state.h"

#include "errors/error_text.h"
#include "utils/core_context.h"

#include <atomic>

namespace trelvane {

std::uint64_t SyncState::nextFailureSerial() {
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

QCoro::Task<void> runWithSyncLoader(CoreContext &context,
                                    std::function<QCoro::Task<void>()> operation,
                                    QString stackTrace, std::optional<SyncVault> vault) {
    auto &indicator = synchronizationState(context);
    indicator.setValue(SyncState::syncing());
    try {
        co_await operation();
        indicator.setValue(SyncState::success());
    } catch (...) {
        indicator.setValue(SyncState::failure(std::current_exception(), stackTrace, vault));
    }
}

} // namespace trelvane
