#pragma once
// How the channel asks the application to unlock or lock a vault: BrowserExtensionEvents on one
// single-listener stream per engine, each carrying a completion handle that the application
// completes when the work is done or has failed.

#include <QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace trelvane {

// A completion handle without value. A handle that is never completed leaves its waiters
// waiting; nothing else breaks.
class Completer : public QObject {
    Q_OBJECT
  public:
    void complete();
    void completeWithError(std::exception_ptr error);
    bool isCompleted() const { return m_completed; }

    // Waits for the completion; raises the error it was completed with.
    static QCoro::Task<void> wait(std::shared_ptr<Completer> completer);

  signals:
    void completed();

  private:
    bool m_completed = false;
    std::exception_ptr m_error;
};

struct BrowserExtensionEvent {
    enum class Kind { unlockVaultRequest, lockVaultRequest };
    Kind kind = Kind::unlockVaultRequest;
    std::int64_t vaultIndex = 0;
    std::shared_ptr<Completer> unlockCompleter;
};

class BrowserExtensionEventStream {
  public:
    using Listener = std::function<void(BrowserExtensionEvent)>;

    // Delivered at once to the listener, or kept until one subscribes.
    void add(BrowserExtensionEvent event);
    // The one listener: receives the events kept so far, then every new one. A second listener
    // raises std::logic_error.
    void listen(Listener listener);

  private:
    Listener m_listener;
    std::deque<BrowserExtensionEvent> m_buffer;
};

} // namespace trelvane
