#pragma once
// The CSV export as the vault engines give it: a failure reaches the error reporter before it
// reaches the caller.

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trelvane {

class CoreContext;

// The text that `gather` builds; its failure is reported to the context's error reporter, then
// raised.
QCoro::Task<QString> reportedExport(CoreContext &context, std::function<QString()> gather);

} // namespace trelvane
