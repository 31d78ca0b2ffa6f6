/*
 * Sends vault problems to the context's error reporter, either awaited or started and left to run,
 * and words their causes. Both entry points do nothing without a reporter and otherwise share one
 * coroutine, which swallows whatever the reporter raises.
 */
#include "features/perso_vault/utils/vault_problem_report.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/core_context.h"
#include "utils/strict_json.h"

#include <stdexcept>

namespace trelvane {

namespace {

// Both parameters are taken by value so that they live in the coroutine's own frame: an unawaited
// report outlives the call that started it.
QCoro::Task<void> report(std::shared_ptr<ErrorReporter> reporter, QString text) {
    try {
        co_await reporter->reportException(
            traceHere(), std::make_exception_ptr(std::runtime_error(text.toStdString())));
    } catch (...) {
    }
}

} // namespace

QCoro::Task<void> reportVaultProblem(CoreContext &context, QString text) {
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        co_await report(std::move(reporter), std::move(text));
    }
}

void reportVaultProblemLater(CoreContext &context, QString text) {
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        // Not awaited: the task owns the reporter and frees itself when done.
        report(std::move(reporter), std::move(text));
    }
}

QString safeCauseText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const nlohmann::json::parse_error &) {
        return QStringLiteral("not JSON");
    } catch (const JsonReadError &e) {
        return QStringLiteral("member \"%1\": %2")
            .arg(QString::fromStdString(e.member()), QString::fromStdString(e.message()));
    } catch (...) {
    }
    // Reached by errors of the kinds not caught by name above.
    return errorText(error);
}

} // namespace trelvane
