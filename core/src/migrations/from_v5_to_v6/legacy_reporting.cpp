/*
 * Looks ErrorReporter up in the registry at each call and awaits it, so a caller resumes after the
 * reporter is done; the trace is built from the source location captured where report was called.
 */
#include "migrations/from_v5_to_v6/legacy_reporting.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/core_context.h"

namespace trelvane::legacy_reporting {

QCoro::Task<void> log(CoreContext &context, QString message) {
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->addLog(std::move(message));
    }
}

QCoro::Task<void> report(CoreContext &context, std::exception_ptr failure,
                         std::source_location where) {
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(traceHere(where), std::move(failure));
    }
}

} // namespace trelvane::legacy_reporting
