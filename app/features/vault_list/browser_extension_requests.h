#pragma once
// A paired browser extension's requests to unlock or to lock a vault: the engine publishes them
// with a completion handle and waits until the application completes it. The vault list carries
// them out; every handle is completed exactly once, whatever becomes of the screens meanwhile.

#include "features/browser_extension_channel/browser_extension_event.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

class AppContext;
class Screen;

// The engine's request stream republished: the engine takes one listener for its whole run, and
// this is it (made at first use for each engine, owned by the engine's registry). A request that
// nobody follows fails at once.
class ExtensionEventStream : public QObject {
    Q_OBJECT
  public:
    static ExtensionEventStream &of(CoreContext &core);

    // Whether anybody (the vault list) follows the stream: nobody else would complete a handle.
    bool isFollowed() const;

  signals:
    void received(std::shared_ptr<trelvane::BrowserExtensionEvent> event);
};

// Carries one request out from the vault list `vaultList`; ends when its handle is completed.
QCoro::Task<void> handleBrowserEvent(AppContext &app, QPointer<Screen> vaultList,
                                     BrowserExtensionEvent event);

} // namespace trelvane::app
