#pragma once
// What the application does when the desktop session is locked: when the current vault's
// "lock with the session" preference is on, every vault is locked and the vault list shown.
// The host reports the lock as the call "platformSessionLock"; on this desktop the host is the
// D-Bus listener of desktop_lock_listener.h.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

class DesktopLockListener;

class PlatformSessionLock : public QObject {
    Q_OBJECT
  public:
    // `lockAllVaults`: the engine's lock of every vault unless a test replaces it.
    explicit PlatformSessionLock(CoreContext &core, QObject *parent = nullptr,
                                 std::function<void()> lockAllVaults = {});

    // A call from the host; only "platformSessionLock" is handled, other names do nothing.
    // Never raises: failures go to the error reporter.
    QCoro::Task<void> onHostCall(QString method);
    // The desktop session was locked.
    QCoro::Task<void> onSessionLocked();

  private:
    CoreContext &m_core;
    std::function<void()> m_lockAllVaults;
};

// Installs the desktop-lock handler for the rest of the run (owned by `owner`): the listener of
// the desktop's buses feeds it. Returns the listener.
DesktopLockListener *addPlatformSessionLockListener(CoreContext &core, QObject *owner);

} // namespace trelvane::app
