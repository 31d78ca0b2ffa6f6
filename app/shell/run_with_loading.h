#pragma once
// Long operations of the screens: runWithLoading shows the blocking overlay while an operation
// (already started) runs and turns its outcome into either an engine error or a value. It never
// raises: a failure that is not an engine error arrives as an UnhandledException carrying its
// text.

#include "exceptions/trelvane_core_exception.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace trelvane::app {

// The failure side: always holds a TrelvaneCoreException.
class CoreFailure {
  public:
    // Keeps a TrelvaneCoreException as it is; anything else becomes an UnhandledException
    // carrying the failure's text.
    static CoreFailure of(std::exception_ptr failure);

    const TrelvaneCoreException &exception() const { return *m_exception; }
    template <typename E> const E *as() const { return dynamic_cast<const E *>(m_exception); }
    const std::exception_ptr &pointer() const { return m_pointer; }

  private:
    static QString unhandledText(const std::exception_ptr &failure);
    CoreFailure(std::exception_ptr pointer, const TrelvaneCoreException *exception)
        : m_pointer(std::move(pointer)), m_exception(exception) {}

    std::exception_ptr m_pointer;
    const TrelvaneCoreException *m_exception;
};

// What an operation giving nothing gives on success.
using Done = std::monostate;

template <typename T> class Outcome {
  public:
    using Value = std::conditional_t<std::is_void_v<T>, Done, T>;

    explicit Outcome(CoreFailure failure) : m_state(std::move(failure)) {}
    explicit Outcome(Value value) : m_state(std::move(value)) {}

    bool isFailure() const { return std::holds_alternative<CoreFailure>(m_state); }
    bool isSuccess() const { return !isFailure(); }
    const CoreFailure &failure() const { return std::get<CoreFailure>(m_state); }
    Value &value() { return std::get<Value>(m_state); }
    const Value &value() const { return std::get<Value>(m_state); }

  private:
    std::variant<CoreFailure, Value> m_state;
};

// The outcome of `operation`, without the overlay.
template <typename T> QCoro::Task<Outcome<T>> toEither(QCoro::Task<T> operation) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            co_return Outcome<T>(Done());
        } else {
            auto value = co_await std::move(operation);
            co_return Outcome<T>(std::move(value));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Outcome<T>(CoreFailure::of(failure));
}

namespace detail {
void showLoading(std::optional<QString> message);
void hideLoading();
} // namespace detail

// Shows the overlay with `message`, waits for `operation`, hides the overlay (whatever else is
// still running: the overlay is not counted) and gives the outcome.
template <typename T>
QCoro::Task<Outcome<T>> runWithLoading(QCoro::Task<T> operation,
                                       std::optional<QString> message = std::nullopt) {
    auto outcome = toEither(std::move(operation));
    detail::showLoading(std::move(message));
    auto result = co_await std::move(outcome);
    detail::hideLoading();
    co_return result;
}

} // namespace trelvane::app
