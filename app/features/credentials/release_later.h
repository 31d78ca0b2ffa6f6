#pragma once
// Large lists of states (tens of thousands of rows or items) take milliseconds to free: the one
// being replaced is freed at the next turn of the event loop, after the new one is shown.

#include <QObject>
#include <QTimer>

#include <utility>

namespace trelvane::app {

// Frees `value` at the next turn of the event loop, or when `context` goes if that is sooner.
template <typename T> void releaseLater(QObject *context, T value) {
    QTimer::singleShot(0, context, [held = std::move(value)] { (void)held; });
}

} // namespace trelvane::app
