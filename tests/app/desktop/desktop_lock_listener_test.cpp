// The desktop-lock listener: which D-Bus signals mean "the session was locked", from whom, and
// that the signals of one lock are merged into one call. On a private bus started by the test,
// with a logind stand-in on it.
#include "app/desktop/desktop_lock_listener.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/desktop/fake_logind.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using test_support::waitUntil;

using test_support::kSessionPath;
using test_support::LogindManager;

// A bus of the test's own, with one connection as logind and one as anybody else.
class PrivateBus {
  public:
    // Starts a daemon and opens three connections to it. If the daemon does not start, or prints
    // no address within the time-out, the constructor returns early and the connections stay the
    // unconnected ones from the member initialisers, so ok() is false and the test is skipped.
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) {
            return;
        }
        // The daemon prints its address followed by a newline, which has to go before the address
        // can be used to connect.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        listener = connect(QStringLiteral("listener"));
        logind = connect(QStringLiteral("logind"));
        stranger = connect(QStringLiteral("stranger"));
        // The object is exported before the service name is claimed, so whoever finds the name on
        // the bus can already call the manager.
        logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_manager,
                              QDBusConnection::ExportAllSlots);
        logind.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~PrivateBus() {
        for (const auto &name :
             {QStringLiteral("listener"), QStringLiteral("logind"), QStringLiteral("stranger")}) {
            // The names must be built exactly as connect() builds them, and the connections are
            // closed before the daemon they depend on is killed.
            QDBusConnection::disconnectFromBus(name + m_address);
        }
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    bool ok() const { return listener.isConnected() && logind.isConnected(); }

    // Emits a signal from the given connection. The bus stamps it with that connection's own name
    // as the sender, so the choice of `from` is what makes a signal come from logind or from a
    // stranger.
    static void send(QDBusConnection &from, const QString &path, const QString &interface,
                     const QString &name, const QVariantList &arguments = {}) {
        auto signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        from.send(signal);
    }

    QDBusConnection listener{QString()};
    QDBusConnection logind{QString()};
    QDBusConnection stranger{QString()};

  private:
    QDBusConnection connect(const QString &name) {
        // Qt keeps bus connections in a process-wide table by name, and connecting under a name
        // already in use returns the existing connection. Appending the address keeps connections
        // to different buses apart.
        return QDBusConnection::connectToBus(m_address, name + m_address);
    }
    QProcess m_daemon;
    QString m_address;
    LogindManager m_manager;
};

// Each reading may move the clock past the merge window, so that every signal that gets through
// is counted.
struct Clock {
    qint64 now = 100000;
    bool leapOnEachReading = false;
    std::function<qint64()> source() {
        // The returned function points at this Clock, so the Clock must outlive the listener using
        // it; the tests declare it first for that reason. When leaping, the first reading gives
        // 105000, the next 110000.
        return [this] { return leapOnEachReading ? (now += 5000) : now; };
    }
};

TEST(DesktopLockListener, SignalsWithinOneSecondCountOnce) {
    Clock clock;
    DesktopLockListener listener(nullptr, clock.source());
    int locks = 0;
    QObject::connect(&listener, &DesktopLockListener::locked, [&locks] { ++locks; });
    // Each pair is a time in milliseconds and the total of calls expected by then. The window runs
    // from the last counted signal, not from the last one received: 1000 counts although 999 came
    // just before it, because the counted one was at 0. It is also exactly one second later, so
    // the boundary itself counts. 1500 is merged into the one at 1000, and 5000 starts afresh.
    const std::vector<std::pair<qint64, int>> steps = {{0, 1},    {400, 1},  {999, 1},
                                                       {1000, 2}, {1500, 2}, {5000, 3}};
    for (const auto &[at, expected] : steps) {
        clock.now = 100000 + at;
        listener.notifyLocked();
        EXPECT_EQ(locks, expected) << "at " << at << " ms";
    }
}

TEST(DesktopLockListener, HearsLogindForItsOwnSessionAndTheScreenSavers) {
    PrivateBus bus;
    if (!bus.ok()) {
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    }
    Clock clock;
    DesktopLockListener listener(nullptr, clock.source());
    int locks = 0;
    QObject::connect(&listener, &DesktopLockListener::locked, [&locks] { ++locks; });
    QString watched;
    QObject::connect(&listener, &DesktopLockListener::logindSessionWatched,
                     [&watched](const QString &path) { watched = path; });
    // The private bus is passed for both connections, so logind and the screen savers are all
    // heard on the one bus.
    listener.listen(bus.listener, bus.listener);
    // The session path is only known once the fake manager has answered over the bus, which needs
    // the event loop. Sending signals before this point could lose those meant for the session.
    ASSERT_TRUE(waitUntil([&] { return !watched.isEmpty(); }));
    EXPECT_EQ(watched, kSessionPath);

    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    // The three arguments of the standard PropertiesChanged signal: the interface concerned, the
    // changed properties with their new values, and the names of invalidated ones.
    const QVariantList lockedHint = {session, QVariantMap{{QStringLiteral("LockedHint"), true}},
                                     QStringList()};
    const QVariantList unlockedHint = {session, QVariantMap{{QStringLiteral("LockedHint"), false}},
                                       QStringList()};
    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
    const QString activeChanged = QStringLiteral("ActiveChanged");
    struct Case {
        const char *name;
        QDBusConnection *from;
        QString path;
        QString interface;
        QString member;
        QVariantList arguments;
        // Whether the signal itself must count as a lock. Where it must not, the loop sends a
        // second signal that does.
        bool locks;
    };
    const std::vector<Case> cases = {
        {"logind's Lock of our session",
         &bus.logind,
         kSessionPath,
         session,
         QStringLiteral("Lock"),
         {},
         true},
        {"LockedHint turning true", &bus.logind, kSessionPath, properties,
         QStringLiteral("PropertiesChanged"), lockedHint, true},
        {"the freedesktop screen saver starting",
         &bus.stranger,
         QStringLiteral("/org/freedesktop/ScreenSaver"),
         freedesktop,
         activeChanged,
         {true},
         true},
        {"the GNOME screen saver starting",
         &bus.stranger,
         QStringLiteral("/org/gnome/ScreenSaver"),
         gnome,
         activeChanged,
         {true},
         true},
        {"a screen saver ending",
         &bus.stranger,
         QStringLiteral("/org/freedesktop/ScreenSaver"),
         freedesktop,
         activeChanged,
         {false},
         false},
        {"LockedHint turning false", &bus.logind, kSessionPath, properties,
         QStringLiteral("PropertiesChanged"), unlockedHint, false},
        {"Lock of another session",
         &bus.logind,
         QStringLiteral("/org/freedesktop/login1/session/c9"),
         session,
         QStringLiteral("Lock"),
         {},
         false},
        {"Lock sent by someone other than logind",
         &bus.stranger,
         kSessionPath,
         session,
         QStringLiteral("Lock"),
         {},
         false},
    };
    // From here each reading is five seconds after the previous one, so no signal falls into the
    // merge window of another. With a still clock, a wrongly accepted signal would swallow the one
    // after it and the count would look right.
    clock.leapOnEachReading = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = locks;
        PrivateBus::send(*c.from, c.path, c.interface, c.member, c.arguments);
        // An absence cannot be waited for, so a rejected signal is followed by one that is
        // accepted. If both counted, the total would be before + 2 and the check after the pause
        // would fail.
        if (!c.locks) {
            // A lock sent next by the same sender arrives after it: the one call seen must be
            // that one.
            PrivateBus::send(*c.from, QStringLiteral("/ScreenSaver"), freedesktop, activeChanged,
                             {true});
        }
        // The same total holds for both kinds of case: either the signal itself counted, or only
        // the one sent after it.
        EXPECT_TRUE(waitUntil([&] { return locks == before + 1; }));
        // waitUntil stops as soon as the first call is seen; running the loop a little longer
        // gives a surplus call the chance to show.
        testing::processEventsFor(std::chrono::milliseconds(50));
        EXPECT_EQ(locks, before + 1);
    }

    // One lock seen by logind and a screen saver at once: one call.
    clock.leapOnEachReading = false;
    // Moves past the window of the last lock counted in the loop, so the first signal below
    // counts. The clock then stands still, which puts all three signals at the same instant
    // whatever the order in which the two senders' signals arrive.
    clock.now += 5000;
    const int before = locks;
    PrivateBus::send(bus.stranger, QStringLiteral("/org/freedesktop/ScreenSaver"),
                     QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                     {true});
    PrivateBus::send(bus.logind, kSessionPath, session, QStringLiteral("Lock"));
    PrivateBus::send(bus.logind, kSessionPath, properties, QStringLiteral("PropertiesChanged"),
                     lockedHint);
    EXPECT_TRUE(waitUntil([&] { return locks == before + 1; }));
    // Leaves time for the remaining signals to be delivered, so that the final count shows they
    // were merged rather than still on their way.
    testing::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(locks, before + 1);
}

} // namespace
} // namespace trelvane::app
