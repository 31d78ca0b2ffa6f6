#pragma once
// A lock for coroutines on the event-loop thread: waiters queue in FIFO order and are resumed
// from the event loop, so releasing the lock never runs a waiter inside the releaser's frame.

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>

namespace trelvane {

class AsyncMutex {
  public:
    class [[nodiscard]] Guard {
      public:
        Guard() = default;
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept {
            if (this != &other) {
                release();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }
        void release() {
            if (m_mutex) {
                std::exchange(m_mutex, nullptr)->unlock();
            }
        }

      private:
        AsyncMutex *m_mutex = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    // Completes once the lock is held; the guard releases it.
    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }

    // Runs `f` (a callable returning a QCoro::Task) while holding the lock.
    template <typename F> auto withLock(F f) -> decltype(f()) {
        auto guard = co_await lock();
        co_return co_await f();
    }

  private:
    struct Waiter {
        AsyncMutex *mutex;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { mutex->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace trelvane
