#pragma once
// An engine operation that a test completes at will: the screen awaits run(), the test then calls
// succeed() or fail() (before that, the operation is pending, as a slow server call would be).

#include "app/shell/completion.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace trelvane::testing {

template <typename T> class PendingOperation {
  public:
    // Starts one call; every call waits for the same outcome.
    QCoro::Task<T> run() {
        auto done = m_done;
        ++m_calls;
        const auto outcome = co_await done->wait();
        if constexpr (std::is_void_v<T>) {
            outcome();
        } else {
            co_return outcome();
        }
    }

    template <typename V = T>
    requires(!std::is_void_v<V>) void succeed(V value) {
        m_done->complete([value]() -> T { return value; });
    }
    template <typename V = T>
    requires std::is_void_v<V>
    void succeed() {
        m_done->complete([] {});
    }
    void fail(std::exception_ptr failure) {
        m_done->complete([failure]() -> T { std::rethrow_exception(failure); });
    }
    template <typename E> void fail(E failure) {
        fail(std::make_exception_ptr(std::move(failure)));
    }

    bool isPending() const { return !m_done->isCompleted(); }
    int calls() const { return m_calls; }

  private:
    std::shared_ptr<app::Completion<std::function<T()>>> m_done =
        app::Completion<std::function<T()>>::make();
    int m_calls = 0;
};

} // namespace trelvane::testing
