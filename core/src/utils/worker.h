#pragma once
// Runs a function on a worker thread and lets a coroutine await its result without blocking the
// event loop. The function must own copies of everything it touches. Name the lambda before
// awaiting (`auto job = [..] {..}; co_await runOnWorker(std::move(job));`): g++ 12 destroys the
// captures of a closure temporary inside a co_await expression twice.

#include "utils/secret_wipe.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace trelvane {

namespace detail {
template <typename R> struct WorkerOutcome {
    std::conditional_t<std::is_void_v<R>, std::monostate, std::optional<R>> value;
    std::exception_ptr error;
};
} // namespace detail

// Exceptions thrown by `f` are rethrown to the awaiting coroutine unchanged.
template <typename F> auto runOnWorker(F f) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    QFuture<detail::WorkerOutcome<R>> future = QtConcurrent::run([f = std::move(f)]() mutable {
        detail::WorkerOutcome<R> outcome;
        try {
            if constexpr (std::is_void_v<R>) {
                f();
            } else {
                outcome.value.emplace(f());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        // Secrets pass through jobs (derivations, decryptions): nothing of them stays on the
        // stack of the pooled thread.
        secret::zeroWorkerStackBeneath();
        return outcome;
    });
    // The result is taken out of the future rather than copied: a copy left in the future's
    // store would outlive this call (the watcher of the wait goes later), out of reach of its
    // holder when it is a secret to wipe.
    // Named: GCC 12 destroys temporaries of a co_await expression twice.
    QFuture<void> finished(future);
    co_await finished;
    detail::WorkerOutcome<R> outcome = future.takeResult();
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*outcome.value);
    }
}

} // namespace trelvane
