#include "app/features/sharing/recorded_failure.h"

#include "features/sync_notifier/sync_state.h"

#include <exception>

namespace trelvane::app {

QCoro::Task<void> raisingRecordedFailure(CoreContext &core,
                                         std::function<QCoro::Task<void>()> operation) {
    SynchronizationState &indicator = synchronizationState(core);
    // Every failure recorded has a serial of its own: one recorded meanwhile is a new serial.
    const std::uint64_t before = indicator.value().serial();
    co_await operation();
    const SyncState &after = indicator.value();
    if (after.kind() == SyncState::Kind::failure && after.serial() != before && after.error()) {
        std::rethrow_exception(after.error());
    }
}

} // namespace trelvane::app
