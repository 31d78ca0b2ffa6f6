#pragma once
// Notices that the user's desktop session was locked. Each desktop says so differently: logind
// (the Lock signal of our own session, or its LockedHint turning true) on the system bus, and the
// screen savers' ActiveChanged(true) on the session bus. Several of them usually fire for one
// lock, so they are merged: signals within one second of the first count once. Buses that are
// absent are skipped silently.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace trelvane::app {

class DesktopLockListener : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kMergeWindow{1000};

    // `now`: a monotonic clock in milliseconds (the system's when none is given).
    explicit DesktopLockListener(QObject *parent = nullptr, std::function<qint64()> now = {});

    // Listens on the buses of the environment: the system bus for logind, the session bus for
    // the screen savers.
    void listen();
    // Listens on the given connections (a disconnected one is skipped).
    void listen(const QDBusConnection &system, const QDBusConnection &session);

    // A lock seen by any source; merged into one `locked` per burst.
    void notifyLocked();

  signals:
    // The desktop session was locked.
    void locked();
    // Our logind session was found and is watched (its object path).
    void logindSessionWatched(const QString &path);

  private slots:
    void onLogindLock();
    void onLogindPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                   const QStringList &invalidated);
    void onScreenSaverActiveChanged(bool active);

  private:
    void findLogindSession(QDBusConnection system);
    void askLogind(QDBusConnection system, const QString &method, const QVariant &argument,
                   std::function<void()> onFailure);
    void watchLogindSession(QDBusConnection system, const QString &path);

    std::function<qint64()> m_now;
    bool m_seenAny = false;
    qint64 m_lastAt = 0;
};

} // namespace trelvane::app
