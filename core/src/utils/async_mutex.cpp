#include "utils/async_mutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace trelvane {

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock() {
    if (!m_locked) {
        m_locked = true;
        co_return Guard(this);
    }
    // Ownership is handed over by unlock(), which keeps m_locked set for us.
    co_await Waiter{this};
    co_return Guard(this);
}

void AsyncMutex::unlock() {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    auto next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next]() { next.resume(); }, Qt::QueuedConnection);
}

} // namespace trelvane
