// One application per user and data folder: a later start hands its link to the first and ends; a
// socket left by a killed application does not block the next start; what is not one message of
// ours is dropped without reaching the application.
#include "app/desktop/single_instance.h"
#include "testing/await.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace trelvane::app {
namespace {

using Outcome = SingleInstance::Outcome;

struct RuntimeFolder {
    QTemporaryDir dir;
    QString key = SingleInstance::keyFor(QStringLiteral("/data/of/a/test"), QStringLiteral("dev"));

    std::unique_ptr<SingleInstance> make() {
        return std::make_unique<SingleInstance>(dir.path(), key);
    }
};

Outcome startOf(SingleInstance &instance, const QString &link) {
    return testing::await(instance.start(link));
}

TEST(SingleInstance, ALaterStartHandsItsLinkToTheFirst) {
    RuntimeFolder folder;
    auto first = folder.make();
    QSignalSpy received(first.get(), &SingleInstance::received);
    ASSERT_EQ(startOf(*first, QString()), Outcome::First);
    EXPECT_TRUE(first->isListening());
    // Only the user may connect.
    EXPECT_EQ(QFile::permissions(first->serverPath()) &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());

    const QString link =
        QStringLiteral("trelvane://contact-protocol?code=abcdefgh-ijklmnop-qrstuvwx");
    const QString longest(SingleInstance::kMaxLinkBytes, QLatin1Char('a'));
    const QString tooLong(SingleInstance::kMaxLinkBytes + 1, QLatin1Char('a'));
    // (what the later start sends, what the first receives): an over-long link only brings the
    // window forward.
    const QList<QPair<QString, QString>> cases = {
        {link, link},
        {QString(), QString()},
        {QStringLiteral("otpauth://totp/ACME:é?secret=JBSWY3DP"),
         QStringLiteral("otpauth://totp/ACME:é?secret=JBSWY3DP")},
        {longest, longest},
        {tooLong, QString()},
    };
    for (const auto &[sent, expected] : cases) {
        auto later = folder.make();
        EXPECT_EQ(startOf(*later, sent), Outcome::HandedOver) << sent.left(40).toStdString();
        EXPECT_FALSE(later->isListening());
        ASSERT_TRUE(received.size() > 0 || received.wait(5000));
        EXPECT_EQ(received.takeFirst().at(0).toString(), expected) << sent.left(40).toStdString();
    }
    EXPECT_TRUE(first->isListening());
}

TEST(SingleInstance, DataFoldersAndFlavoursEachHaveTheirOwnApplication) {
    const QString a =
        SingleInstance::keyFor(QStringLiteral("/home/u/.local/share"), QStringLiteral("prod"));
    EXPECT_EQ(a, SingleInstance::keyFor(QStringLiteral("/home/u/./.local/share/"),
                                        QStringLiteral("prod")));
    EXPECT_NE(
        a, SingleInstance::keyFor(QStringLiteral("/home/u/.local/share"), QStringLiteral("dev")));
    EXPECT_NE(a,
              SingleInstance::keyFor(QStringLiteral("/tmp/journey/data"), QStringLiteral("prod")));

    QTemporaryDir dir;
    SingleInstance user(dir.path(), a);
    SingleInstance journey(dir.path(), SingleInstance::keyFor(QStringLiteral("/tmp/journey/data"),
                                                              QStringLiteral("prod")));
    EXPECT_EQ(startOf(user, QString()), Outcome::First);
    EXPECT_EQ(startOf(journey, QStringLiteral("trelvane://pro-setup?url=x")), Outcome::First);
}

// A socket file that nobody listens on, as a killed application leaves it.
void leaveStaleSocket(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(static_cast<size_t>(native.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, native.constData(), native.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

TEST(SingleInstance, WhatAKilledApplicationLeftDoesNotBlockTheNextStart) {
    RuntimeFolder folder;
    auto probe = folder.make();
    leaveStaleSocket(probe->serverPath());
    // And the lock of a start that was killed during its own check.
    QFile lock(probe->serverPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147483600\ntrelvane\n\n");
    lock.close();

    auto next = folder.make();
    QSignalSpy received(next.get(), &SingleInstance::received);
    EXPECT_EQ(startOf(*next, QStringLiteral("trelvane://browser-setup")), Outcome::First);
    EXPECT_TRUE(next->isListening());
    auto later = folder.make();
    EXPECT_EQ(startOf(*later, QStringLiteral("trelvane://device-protocol?code=1")),
              Outcome::HandedOver);
    ASSERT_TRUE(received.size() > 0 || received.wait(5000));
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("trelvane://device-protocol?code=1"));

    // An application that ends cleanly removes its socket.
    const QString path = next->serverPath();
    next.reset();
    EXPECT_FALSE(QFile::exists(path));
}

// Sends raw bytes to the application; true when it closed the connection without answering.
bool refused(const QString &server, const QByteArray &bytes) {
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(2000)) {
        return false;
    }
    socket.write(bytes);
    bool closed = false;
    QObject::connect(&socket, &QLocalSocket::disconnected, [&closed] { closed = true; });
    for (int i = 0; i < 50 && !closed; ++i) {
        testing::processEventsFor(std::chrono::milliseconds(20));
    }
    return closed && socket.readAll().isEmpty();
}

TEST(SingleInstance, WhatIsNotOneMessageOfOursIsDropped) {
    RuntimeFolder folder;
    auto first = folder.make();
    QSignalSpy received(first.get(), &SingleInstance::received);
    ASSERT_EQ(startOf(*first, QString()), Outcome::First);

    QByteArray oversized = QByteArrayLiteral("TLNK");
    oversized.append("\x00\x01\x00\x00", 4); // 64 KiB announced
    oversized.append(QByteArray(1000, 'a'));
    const QList<QPair<const char *, QByteArray>> junk = {
        {"not ours", QByteArrayLiteral("GET / HTTP/1.1\r\n\r\n")},
        {"oversized", oversized},
        {"not UTF-8", singleInstanceMessage(QByteArrayLiteral("trelvane://x?code=\xff\xfe"))},
    };
    for (const auto &[what, bytes] : junk) {
        EXPECT_TRUE(refused(first->serverPath(), bytes)) << what;
    }
    EXPECT_EQ(received.size(), 0);

    // One message per connection: what follows it is not read.
    QLocalSocket socket;
    socket.connectToServer(first->serverPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(singleInstanceMessage(QByteArrayLiteral("trelvane://one")) +
                 singleInstanceMessage(QByteArrayLiteral("trelvane://two")));
    ASSERT_TRUE(received.wait(5000));
    testing::processEventsFor(std::chrono::milliseconds(200));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("trelvane://one"));

    // The application still takes links.
    auto later = folder.make();
    EXPECT_EQ(startOf(*later, QStringLiteral("trelvane://three")), Outcome::HandedOver);
}

} // namespace
} // namespace trelvane::app
