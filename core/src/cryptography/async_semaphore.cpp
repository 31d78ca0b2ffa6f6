#include "cryptography/async_semaphore.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace trelvane {

AsyncSemaphore::AsyncSemaphore(int permits)
    : m_permits(std::max(permits, 1)), m_available(m_permits) {}

QCoro::Task<AsyncSemaphore::Permit> AsyncSemaphore::acquire() {
    // Waiters queued before us go first, even if a permit is free right now.
    if (m_available > 0 && m_waiters.empty()) {
        --m_available;
        co_return Permit(this);
    }
    // release() hands its permit over to us without putting it back into m_available.
    co_await Waiter{this};
    co_return Permit(this);
}

void AsyncSemaphore::release() {
    if (m_waiters.empty()) {
        ++m_available;
        return;
    }
    auto next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next]() { next.resume(); }, Qt::QueuedConnection);
}

} // namespace trelvane
