#pragma once
// A screen flow started from a test and left to run: the test looks at what it shows, acts, then
// reads whether it resumed and with what.

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

namespace trelvane::testing {

template <typename T> struct Answer {
    bool resumed = false;
    T value{};
};

template <typename T> QCoro::Task<void> keep(QCoro::Task<T> call, std::shared_ptr<Answer<T>> into) {
    into->value = co_await std::move(call);
    into->resumed = true;
}

inline QCoro::Task<void> keepVoid(QCoro::Task<void> call, std::shared_ptr<bool> resumed) {
    co_await std::move(call);
    *resumed = true;
}

// Starts the flow; its answer arrives in the result once it resumes.
template <typename T> std::shared_ptr<Answer<T>> start(QCoro::Task<T> call) {
    auto answer = std::make_shared<Answer<T>>();
    keep(std::move(call), answer);
    return answer;
}

} // namespace trelvane::testing
