// A hostile local program against the channel: a flood of connections under a lowered limit of
// open descriptors, the system refusing connections, and the limits on waiting and proven
// connections.
#include "browser_channel_test_support.h"

#include "platform_interface/trelvane_core_platform.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QWebSocket>

#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>

#include <set>

namespace trelvane::browser_channel_test {
using namespace std::chrono_literals;

namespace {

std::set<int> openDescriptorNumbers() {
    std::set<int> numbers;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString &entry : entries) {
        numbers.insert(entry.toInt());
    }
    return numbers;
}

int openDescriptors() {
    return static_cast<int>(openDescriptorNumbers().size());
}

// Lowers this process's limit of open descriptors so that only `available` more can be opened, as
// a desktop's limit of 1024 does for a process that uses most of it; restores it when destroyed.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(int available) {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const std::set<int> used = openDescriptorNumbers();
        rlim_t limit = 0;
        for (int free = 0; free < available; ++limit) {
            if (!used.contains(static_cast<int>(limit))) {
                ++free;
            }
        }
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

  private:
    rlimit m_saved{};
};

// How often the event loop went back to waiting during `duration`: an idle loop a few times, a
// loop that retries a ready descriptor at once thousands of times.
int loopWakeUpsDuring(std::chrono::milliseconds duration) {
    int wakeUps = 0;
    const QMetaObject::Connection counting =
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, [&wakeUps] { ++wakeUps; });
    trelvane::testing::processEventsFor(duration);
    QObject::disconnect(counting);
    return wakeUps;
}

Json floodOf(NodeExtension &flooder, quint16 port, int count, int ms) {
    return flooder.call({{"cmd", "flood"}, {"port", port}, {"count", count}, {"ms", ms}});
}

// A program of this machine on the channel, in this process.
class LocalPeer {
  public:
    explicit LocalPeer(quint16 port) {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { m_received << text; });
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
        for (int i = 0; i < 200 && m_received.isEmpty() && isOpen(); ++i) {
            trelvane::testing::processEventsFor(10ms);
        }
        EXPECT_EQ(m_received, QStringList{"Trelvane"});
    }

    bool isOpen() const { return m_socket.state() != QAbstractSocket::UnconnectedState; }

    // Sends the request sealed with `key` under `authorizationId` and waits for the answer frame.
    Json send(CoreContext &context, const QString &authorizationId, const QByteArray &key,
              const Json &request) {
        const QString sealed = trelvane::testing::await(
            TrelvaneCorePlatform::instance(context)->encryptToStringWithKey(
                QString::fromStdString(request.dump()), key));
        const int requestId = ++m_requestId;
        const Json frame = {{"authorizationId", authorizationId.toStdString()},
                            {"encryptedRequest", sealed.toStdString()},
                            {"requestId", requestId}};
        const qsizetype before = m_received.size();
        m_socket.sendTextMessage(QString::fromStdString(frame.dump()));
        for (int i = 0; i < 500 && m_received.size() == before && isOpen(); ++i) {
            trelvane::testing::processEventsFor(10ms);
        }
        return m_received.size() > before ? Json::parse(m_received.last().toStdString()) : Json();
    }

  private:
    QWebSocket m_socket;
    QStringList m_received;
    int m_requestId = 0;
};

} // namespace

TEST(ConnectionLimits, AFloodOfLocalConnectionsLeavesRoomAndTheLoopIdle) {
    constexpr int kWaitingLimit = 16; // the server's default
    ChannelDevice device;
    device.start();
    NodeExtension extension;
    ASSERT_EQ(extension.discover(device.port())["port"], device.port());
    ASSERT_EQ(device.pair(extension)["response"]["isVerified"], true);
    NodeExtension flooder;
    const int before = openDescriptors();
    Json flood;
    Json reconnected;
    Json answered;
    int wakeUps = 0;
    {
        // Room for 100 more descriptors; the flood asks for 300. Nothing is checked before the
        // limit is restored: a failing check would need descriptors to report.
        const DescriptorLimit limit(100);
        flood = floodOf(flooder, device.port(), 300, 2000);
        // The paired extension connects again (as after a restart of the browser) and is served.
        reconnected = extension.call({{"cmd", "reconnect"}});
        answered = extension.request({{"request", "generateStrongPassword"}}, 2);
        wakeUps = loopWakeUpsDuring(500ms);
    }
    EXPECT_GT(flood["greeted"], 0);
    EXPECT_EQ(reconnected["greeting"], true);
    const Json password = answered["response"]["generatedPassword"];
    EXPECT_TRUE(password.is_string() && password.get<std::string>().size() == 18) << answered;
    EXPECT_LT(wakeUps, 100);
    // The flood holds no more than the waiting connections: the rest stays to the program.
    EXPECT_LE(openDescriptors(), before + kWaitingLimit + 2);
}

TEST(ConnectionLimits, ARefusedAcceptPausesAcceptingInsteadOfSpinning) {
    // The system refuses accepts as when the process has no descriptor left (lowering the limit
    // in this process would also starve the sanitizers, which need descriptors to report).
    int attempts = 0;
    bool outOfDescriptors = true;
    TrelvaneSocketServer::Options options = ChannelDevice::onFreePort();
    options.connections.acceptPause = 200ms;
    options.connections.accept = [&](int listening) {
        ++attempts;
        if (outOfDescriptors) {
            errno = EMFILE;
            return -1;
        }
        return ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    };
    ChannelDevice device(options);
    device.start();
    QTcpSocket knocking; // keeps the listening socket readable
    knocking.connectToHost(QHostAddress::LocalHost, device.port());
    ASSERT_TRUE(knocking.waitForConnected(5000));

    EXPECT_LT(loopWakeUpsDuring(500ms), 100);
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 4); // once, then once after each pause

    // With descriptors back, accepting resumes after the pause.
    outOfDescriptors = false;
    LocalPeer peer(device.port());
    EXPECT_TRUE(peer.isOpen());
}

TEST(ConnectionLimits, WaitingAndProvenConnectionsHaveTheirOwnLimits) {
    TrelvaneSocketServer::Options options = ChannelDevice::onFreePort();
    options.connections.maxWaiting = 3;
    options.connections.maxProven = 2;
    ChannelDevice device(options);
    device.start();
    const auto settle = [] { trelvane::testing::processEventsFor(50ms); };
    const auto openStates = [](const std::vector<std::unique_ptr<LocalPeer>> &peers) {
        std::vector<bool> states;
        for (const auto &peer : peers) {
            states.push_back(peer->isOpen());
        }
        return states;
    };

    // Beyond three waiting connections, the oldest is closed to make room.
    std::vector<std::unique_ptr<LocalPeer>> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_unique<LocalPeer>(device.port()));
    }
    settle();
    EXPECT_EQ(openStates(waiting), (std::vector<bool>{false, false, true, true, true}));

    // An extension being paired proves its key with the code, then on new connections with
    // requests; the frames of a stranger prove nothing.
    const QString id = QStringLiteral("local-extension");
    QByteArray key(64, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<std::size_t>(key.size()));
    const BrowserSetup setup =
        device.server->generateSetupCode("Local", id, QString::fromLatin1(key.toBase64()), 1);
    const Json generate = {{"request", "generateStrongPassword"}};
    std::vector<std::unique_ptr<LocalPeer>> proven;
    proven.push_back(std::make_unique<LocalPeer>(device.port())); // closes waiting[2]
    EXPECT_TRUE(proven[0]
                    ->send(*device.context, id, key,
                           {{"request", "verifySetupCode"}, {"code", setup.code.toStdString()}})
                    .contains("encryptedResponse"));
    settle(); // the pairing lands
    EXPECT_EQ(waiting[3]->send(*device.context, "someone", key, generate)["error"],
              "unauthorized_client");
    proven.push_back(std::make_unique<LocalPeer>(device.port()));
    EXPECT_TRUE(proven[1]->send(*device.context, id, key, generate).contains("encryptedResponse"));
    settle();
    EXPECT_EQ(openStates(waiting), (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(openStates(proven), (std::vector<bool>{true, true}));

    // Beyond two proven connections, the least recently proven is closed.
    EXPECT_TRUE(proven[0]->send(*device.context, id, key, generate).contains("encryptedResponse"));
    proven.push_back(std::make_unique<LocalPeer>(device.port()));
    EXPECT_TRUE(proven[2]->send(*device.context, id, key, generate).contains("encryptedResponse"));
    settle();
    EXPECT_EQ(openStates(proven), (std::vector<bool>{true, false, true}));
}

} // namespace trelvane::browser_channel_test
