#pragma once
// Completes a browser extension's request handle exactly once. The engine answers the extension
// only when the handle is completed and waits without a time limit, so every way out of the work
// must complete it: normally when the work succeeded, and with an error when it failed, raised,
// when the flow's frame goes away, or when the page the work runs for goes away while the flow
// still waits on something.

#include <QPointer>
#include <QString>

#include <memory>

class QObject;

namespace trelvane {
class Completer;
}

namespace trelvane::app {

class RequestCompletionGuard {
  public:
    // `scope`: the page the work runs for; when it is destroyed first, the handle fails at once.
    RequestCompletionGuard(std::shared_ptr<Completer> completer, QObject *scope);
    // Fails the handle when nobody completed it.
    ~RequestCompletionGuard();
    RequestCompletionGuard(const RequestCompletionGuard &) = delete;
    RequestCompletionGuard &operator=(const RequestCompletionGuard &) = delete;

    // Done. Ignored when the handle is completed already.
    void complete();
    // Failed with `reason` (for the engine, never shown). Ignored when completed already.
    void fail(const QString &reason);
    bool isCompleted() const;

  private:
    std::shared_ptr<Completer> m_completer;
};

} // namespace trelvane::app
