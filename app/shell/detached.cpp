#include "app/shell/detached.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/core_context.h"

namespace trelvane::app {

namespace {

QCoro::Task<void> reportFailure(std::shared_ptr<ErrorReporter> reporter, std::exception_ptr failure,
                                QString trace) {
    try {
        co_await reporter->reportException(std::move(trace), failure);
    } catch (...) {
        // The report of a failure may not fail in turn.
    }
}

QCoro::Task<void> watch(std::shared_ptr<ErrorReporter> reporter, QCoro::Task<void> work) {
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && reporter) {
        co_await reportFailure(reporter, failure, traceHere());
    }
}

} // namespace

void runDetached(CoreContext &core, QCoro::Task<void> work) {
    // The reporter is taken now: the context may be gone when the work ends.
    watch(core.registry().tryGet<ErrorReporter>(), std::move(work));
}

} // namespace trelvane::app
