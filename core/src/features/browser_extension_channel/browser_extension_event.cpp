/*
 * Lets a coroutine wait for work finished elsewhere, and passes events to a single listener. A
 * Completer finishes once, with or without an error, and its signal resumes the waiters. The
 * stream keeps events until a listener is set and hands them over directly from then on.
 */
#include "features/browser_extension_channel/browser_extension_event.h"

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace trelvane {

void Completer::complete() {
    if (m_completed) {
        return;
    }
    m_completed = true;
    emit completed();
}

void Completer::completeWithError(std::exception_ptr error) {
    if (m_completed) {
        return;
    }
    // Stored before the signal, because resumed waiters read it.
    m_error = std::move(error);
    m_completed = true;
    emit completed();
}

QCoro::Task<void> Completer::wait(std::shared_ptr<Completer> completer) {
    // A completion that came earlier emits no further signal, so waiting for one would never end.
    if (!completer->m_completed) {
        co_await qCoro(completer.get(), &Completer::completed);
    }
    if (completer->m_error) {
        std::rethrow_exception(completer->m_error);
    }
}

void BrowserExtensionEventStream::add(BrowserExtensionEvent event) {
    if (m_listener) {
        m_listener(std::move(event));
        return;
    }
    m_buffer.push_back(std::move(event));
}

void BrowserExtensionEventStream::listen(Listener listener) {
    if (m_listener) {
        throw std::logic_error("the browser extension event stream already has its listener");
    }
    m_listener = std::move(listener);
    while (!m_buffer.empty() && m_listener) {
        BrowserExtensionEvent event = std::move(m_buffer.front());
        // Removed before the call, so the listener never finds the event it is handling still
        // queued.
        m_buffer.pop_front();
        m_listener(std::move(event));
    }
}

} // namespace trelvane
