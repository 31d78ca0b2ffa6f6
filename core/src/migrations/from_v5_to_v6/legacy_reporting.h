#pragma once
// The migration's breadcrumbs and reports go to the context's error reporter when it has one
// (a context without one, as in some tests, simply drops them).

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <source_location>

namespace trelvane {
class CoreContext;
}

namespace trelvane::legacy_reporting {

QCoro::Task<void> log(CoreContext &context, QString message);
// The trace names the caller's line.
QCoro::Task<void> report(CoreContext &context, std::exception_ptr failure,
                         std::source_location where = std::source_location::current());

} // namespace trelvane::legacy_reporting
