#pragma once
// Work nobody waits for: its failure is reported to the error reporter, never raised.

#include <qcoro/qcorotask.h>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

void runDetached(CoreContext &core, QCoro::Task<void> work);

} // namespace trelvane::app
