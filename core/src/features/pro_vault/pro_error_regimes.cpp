/*
 * Wraps work on a professional vault so that a failure ends in a known place. Operations arrive as
 * functions returning a task, so the helper that starts them also awaits them and sees what they
 * throw. Exceptions are first stored, then reported once the handler is left, because C++ forbids
 * co_await inside a catch block.
 */
#include "features/pro_vault/pro_error_regimes.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/core_context.h"

#include <exception>

namespace trelvane {

namespace {

QCoro::Task<void> report(CoreContext &context, std::exception_ptr error) {
    // Without a registered reporter the failure is dropped and the caller goes on as usual.
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        try {
            co_await reporter->reportException(traceHere(), error);
        } catch (...) {
            // A reporter that fails has nowhere to report to.
        }
    }
}

} // namespace

void ProErrorRegimes::check(const RedEvoraOrchestrator &vault, Preconditions preconditions) {
    if (preconditions.refuseReadOnly && vault.isReadOnly()) {
        throw V5CompatModeUnimplementedException();
    }
    if (preconditions.requireUnlocked && !vault.hasContent()) {
        throw VaultLockedException(traceHere());
    }
}

QCoro::Task<void> ProErrorRegimes::recordInIndicator(const RedEvoraOrchestrator &vault,
                                                     std::function<QCoro::Task<void>()> operation) {
    // Taken now: the vault may go away while the operation runs.
    CoreContext &context = vault.context();
    const SyncVault owner{.isPro = true, .index = vault.vaultIndex()};
    co_await runWithSyncLoader(context, std::move(operation), traceHere(), owner);
}

QCoro::Task<void> ProErrorRegimes::reportFailures(CoreContext &context,
                                                  std::function<QCoro::Task<void>()> operation,
                                                  std::function<void()> afterFailure) {
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // The cleanup runs before the first report, so the state does not wait for the reporter. Its
    // own exception is held back, otherwise it would leave here and the original failure would go
    // unreported.
    std::exception_ptr secondFailure;
    try {
        afterFailure();
    } catch (...) {
        secondFailure = std::current_exception();
    }
    co_await report(context, failure);
    if (secondFailure) {
        co_await report(context, secondFailure);
    }
}

} // namespace trelvane
