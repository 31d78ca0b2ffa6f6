#pragma once
// Waiting for the next emission of a signal. QCoro's own signal wait resumes from a queued call
// that still points at the finished wait when several emissions were queued before it ran; this
// one resumes through a completion that each queued call keeps alive, so late calls find it
// already given.

#include "app/shell/completion.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace trelvane::app {

namespace detail {
struct LaterDeletion {
    void operator()(QObject *object) const { object->deleteLater(); }
};
} // namespace detail

// Resumes after the next emission of `signal`, or after `sender` is destroyed (true then), always
// from the event loop, never inside the emission.
template <typename Sender, typename Signal>
QCoro::Task<bool> nextSignal(Sender *sender, Signal signal) {
    const auto arrived = Completion<bool>::make();
    // Goes later, never inside one of its own calls.
    const std::unique_ptr<QObject, detail::LaterDeletion> receiver(new QObject);
    QObject::connect(
        sender, signal, receiver.get(), [arrived] { arrived->complete(false); },
        Qt::QueuedConnection);
    QObject::connect(
        sender, &QObject::destroyed, receiver.get(), [arrived] { arrived->complete(true); },
        Qt::QueuedConnection);
    co_return co_await arrived->wait();
}

} // namespace trelvane::app
