#pragma once
// Waiting over many operations already started, in groups.

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace trelvane::FutureExtension {

inline constexpr std::size_t kWindowSize = 50;

namespace detail {
struct Outcome {
    std::exception_ptr failure;
    std::uint64_t completedAs = 0; // 1 for the first operation to complete, 2 for the next, ...
};
struct Outcomes {
    std::uint64_t completions = 0;
    std::vector<Outcome> byOperation;
};

// Takes the operation over, so nothing refers back to the caller's list.
template <typename T>
QCoro::Task<void> watch(QCoro::Task<T> operation, std::shared_ptr<Outcomes> outcomes,
                        std::size_t index) {
    std::exception_ptr failure;
    try {
        co_await operation;
    } catch (...) {
        failure = std::current_exception();
    }
    Outcome &outcome = outcomes->byOperation[index];
    outcome.failure = failure;
    outcome.completedAs = ++outcomes->completions;
}
} // namespace detail

// Completes when every operation has completed, waiting for them in consecutive slices of 50.
// When an operation of a slice fails, fails with the failure that occurred first in that slice,
// once the whole slice has completed, and waits for no later slice (those operations still run;
// their results and failures are dropped).
template <typename T> QCoro::Task<void> runWindowed(std::vector<QCoro::Task<T>> operations) {
    // Every completion is watched from the start, so the order in which failures occur is known
    // even for operations that complete before their slice is waited for.
    auto outcomes = std::make_shared<detail::Outcomes>();
    outcomes->byOperation.resize(operations.size());
    std::vector<QCoro::Task<void>> watchers;
    watchers.reserve(operations.size());
    for (std::size_t i = 0; i < operations.size(); ++i) {
        watchers.push_back(detail::watch(std::move(operations[i]), outcomes, i));
    }
    for (std::size_t begin = 0; begin < watchers.size(); begin += kWindowSize) {
        const std::size_t end = std::min(begin + kWindowSize, watchers.size());
        for (std::size_t i = begin; i < end; ++i) {
            co_await watchers[i];
        }
        const detail::Outcome *first = nullptr;
        for (std::size_t i = begin; i < end; ++i) {
            const detail::Outcome &outcome = outcomes->byOperation[i];
            if (outcome.failure && (!first || outcome.completedAs < first->completedAs)) {
                first = &outcome;
            }
        }
        if (first) {
            std::rethrow_exception(first->failure);
        }
    }
}

} // namespace trelvane::FutureExtension
