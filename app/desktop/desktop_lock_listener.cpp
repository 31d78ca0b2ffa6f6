/*
 * Turns lock signals from several D-Bus sources into one locked signal. The screen savers are
 * subscribed to at once, while the logind session must first be looked up with asynchronous calls,
 * and its signals are connected only when a reply gives its object path. The slots pass on what
 * counts as a lock to notifyLocked, which drops repeats within the merge window; unlock notices
 * are ignored.
 */
#include "app/desktop/desktop_lock_listener.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>

#include <unistd.h>

namespace trelvane::app {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");

// Interface and the object paths on which desktops send ActiveChanged.
struct ScreenSaver {
    const char *interface;
    const char *path;
};
constexpr ScreenSaver kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

qint64 monotonicMilliseconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

DesktopLockListener::DesktopLockListener(QObject *parent, std::function<qint64()> now)
    : QObject(parent), m_now(now ? std::move(now) : monotonicMilliseconds) {}

void DesktopLockListener::listen() {
    listen(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

void DesktopLockListener::listen(const QDBusConnection &system, const QDBusConnection &session) {
    if (session.isConnected()) {
        QDBusConnection bus = session;
        for (const auto &saver : kScreenSavers) {
            // Any sender: the screen saver of each desktop owns a different name, and a false
            // lock notice can only lock the vaults.
            bus.connect(QString(), QString::fromLatin1(saver.path),
                        QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"), this,
                        SLOT(onScreenSaverActiveChanged(bool)));
        }
    }
    if (system.isConnected()) {
        findLogindSession(system);
    }
}

// Our own session: the one of this process, else the one the environment names, else the one
// logind picks for the caller.
void DesktopLockListener::findLogindSession(QDBusConnection system) {
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    // Runs only when the lookup by process id fails, for example when this process belongs to no
    // session. Its own failure handler is empty, so after a second failure only the screen saver
    // subscriptions remain.
    auto byName = [this, system, sessionId] {
        askLogind(system, QStringLiteral("GetSession"),
                  sessionId.isEmpty() ? QStringLiteral("auto") : sessionId, [] {});
    };
    // The cast matters: GetSessionByPID takes an unsigned 32-bit argument, and a signed pid would
    // be marshalled as another D-Bus type.
    askLogind(system, QStringLiteral("GetSessionByPID"),
              QVariant::fromValue(static_cast<uint>(::getpid())), byName);
}

void DesktopLockListener::askLogind(QDBusConnection system, const QString &method,
                                    const QVariant &argument, std::function<void()> onFailure) {
    auto call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, method);
    call << argument;
    // A child of the listener, so a call still unanswered is cleaned up with it. The lambda uses
    // deleteLater because the watcher is still emitting finished at that point.
    auto *watcher = new QDBusPendingCallWatcher(system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, system, watcher, onFailure = std::move(onFailure)] {
                watcher->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                if (reply.isError() || reply.value().path().isEmpty()) {
                    onFailure();
                    return;
                }
                watchLogindSession(system, reply.value().path());
            });
}

void DesktopLockListener::watchLogindSession(QDBusConnection system, const QString &path) {
    // Only logind itself may say that the session is locked.
    system.connect(kLogindService, path, kLogindSession, QStringLiteral("Lock"), this,
                   SLOT(onLogindLock()));
    // SLOT is matched by text at run time, so this signature and the slot's declaration must
    // change together; a mismatch still compiles but leaves the signal unconnected.
    system.connect(kLogindService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"), this,
                   SLOT(onLogindPropertiesChanged(QString, QVariantMap, QStringList)));
    emit logindSessionWatched(path);
}

void DesktopLockListener::onLogindLock() {
    notifyLocked();
}

void DesktopLockListener::onLogindPropertiesChanged(const QString &interface,
                                                    const QVariantMap &changed,
                                                    const QStringList &) {
    // When LockedHint is not among the changed properties, value returns an invalid QVariant,
    // whose toBool is false.
    if (interface == kLogindSession && changed.value(QStringLiteral("LockedHint")).toBool()) {
        notifyLocked();
    }
}

void DesktopLockListener::onScreenSaverActiveChanged(bool active) {
    if (active) {
        notifyLocked();
    }
}

void DesktopLockListener::notifyLocked() {
    const qint64 now = m_now();
    // m_seenAny lets the first signal through even when the clock reads below 1000, where an
    // m_lastAt of 0 would look recent. m_lastAt moves only when locked is emitted: after one at
    // 5000, signals at 5400 and 5999 are dropped and one at 6000 is emitted, so a steady stream
    // cannot postpone the next notice.
    if (m_seenAny && now - m_lastAt < kMergeWindow.count()) {
        return;
    }
    m_seenAny = true;
    m_lastAt = now;
    emit locked();
}

} // namespace trelvane::app
