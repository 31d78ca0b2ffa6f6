#pragma once
// Some engine operations on shared vaults run inside the synchronisation indicator, which records
// their failure instead of raising it. A screen that reports the outcome of such an operation
// must not call a refused change done.

#include <QCoro/QCoroTask>

#include <functional>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

// Runs `operation`, then raises the failure the indicator recorded while it ran, if any.
QCoro::Task<void> raisingRecordedFailure(CoreContext &core,
                                         std::function<QCoro::Task<void>()> operation);

} // namespace trelvane::app
