#pragma once
// One answer handed once to at most one waiting flow. Completing it resumes the waiting flow at
// once, inside the call; a flow whose frame is destroyed while it waits is forgotten, never
// resumed. It is never tied to a QObject, so the flow resumes even when the widget that gave the
// answer is deleted right after.

// moc cannot parse the standard library's concepts.
#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <memory>
#include <optional>
#include <utility>

namespace trelvane::app {

template <typename T> class Completion : public std::enable_shared_from_this<Completion<T>> {
  public:
    static std::shared_ptr<Completion> make() { return std::make_shared<Completion>(); }

    bool isCompleted() const { return m_value.has_value(); }

    // The first answer wins; later ones are dropped.
    void complete(T value) {
        if (m_value) {
            return;
        }
        m_value.emplace(std::move(value));
        // The resumed flow may drop the last other reference to this completion.
        const auto keep = this->shared_from_this();
        if (auto waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

    class Awaiter {
      public:
        explicit Awaiter(std::shared_ptr<Completion> state) : m_state(std::move(state)) {}
        // QCoro's awaitable check copies it before any wait: a copy never waits.
        Awaiter(const Awaiter &other) : m_state(other.m_state) {}
        Awaiter &operator=(const Awaiter &) = delete;
        ~Awaiter() {
            if (m_handle && m_state->m_waiter == m_handle) {
                m_state->m_waiter = {};
            }
        }
        bool await_ready() const noexcept { return m_state->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept {
            m_handle = handle;
            m_state->m_waiter = handle;
        }
        T await_resume() {
            m_handle = {};
            return std::move(*m_state->m_value);
        }

      private:
        std::shared_ptr<Completion> m_state;
        std::coroutine_handle<> m_handle;
    };

    // Waits for the answer (at once when it was already given).
    Awaiter wait() { return Awaiter(this->shared_from_this()); }

  private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};

} // namespace trelvane::app
