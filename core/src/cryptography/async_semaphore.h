#pragma once
// A counting limiter for coroutines on the event-loop thread: at most `permits` holders at once,
// the others wait in FIFO order without blocking the loop. A released permit passes straight to
// the next waiter, which is resumed from the event loop rather than inside the releaser's frame.

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <utility>

namespace trelvane {

class AsyncSemaphore {
  public:
    class [[nodiscard]] Permit {
      public:
        Permit() = default;
        explicit Permit(AsyncSemaphore *semaphore) : m_semaphore(semaphore) {}
        Permit(Permit &&other) noexcept : m_semaphore(std::exchange(other.m_semaphore, nullptr)) {}
        Permit &operator=(Permit &&other) noexcept {
            if (this != &other) {
                release();
                m_semaphore = std::exchange(other.m_semaphore, nullptr);
            }
            return *this;
        }
        Permit(const Permit &) = delete;
        Permit &operator=(const Permit &) = delete;
        ~Permit() { release(); }
        void release() {
            if (m_semaphore) {
                std::exchange(m_semaphore, nullptr)->release();
            }
        }

      private:
        AsyncSemaphore *m_semaphore = nullptr;
    };

    // `permits` below 1 counts as 1, so a caller can always make progress.
    explicit AsyncSemaphore(int permits);
    AsyncSemaphore(const AsyncSemaphore &) = delete;
    AsyncSemaphore &operator=(const AsyncSemaphore &) = delete;

    // Completes once a permit is held; the permit gives it back.
    QCoro::Task<Permit> acquire();

    int permits() const { return m_permits; }
    int available() const { return m_available; }
    int waiting() const { return static_cast<int>(m_waiters.size()); }

  private:
    struct Waiter {
        AsyncSemaphore *semaphore;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            semaphore->m_waiters.push_back(handle);
        }
        void await_resume() const noexcept {}
    };
    void release();

    int m_permits;
    int m_available;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace trelvane
