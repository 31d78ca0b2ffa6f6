/*
 * Runs a text-building callback inside a coroutine and, when it throws, awaits the error reporter
 * before raising the same exception to the caller.
 */
#include "features/csv/reported_export.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/core_context.h"

#include <exception>

namespace trelvane {

QCoro::Task<QString> reportedExport(CoreContext &context, std::function<QString()> gather) {
    // Keeps the exception alive past its handler, because C++ does not allow co_await inside a
    // catch block.
    std::exception_ptr failure;
    try {
        co_return gather();
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        try {
            co_await reporter->reportException(traceHere(), failure);
        } catch (...) {
            // The export's own failure is what the caller must see.
        }
    }
    std::rethrow_exception(failure);
}

} // namespace trelvane
