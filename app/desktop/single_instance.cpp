#include "app/desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>
#include <qcoro/qcorolocalsocket.h>

#include <memory>

namespace trelvane::app {

namespace {

// A message: these four bytes, the link's length in UTF-8 (32 bits, big-endian), the link.
const QByteArray kLinkMagic = QByteArrayLiteral("TLNK");
constexpr qsizetype kLinkHeaderBytes = 8;
// The one byte that tells the later start that its link was taken.
const QByteArray kLinkTaken = QByteArrayLiteral("K");

QString socketName(const QString &key) {
    return QStringLiteral("trelvane-") + key;
}

} // namespace

QByteArray singleInstanceMessage(const QByteArray &utf8Link) {
    QByteArray message = kLinkMagic;
    message.resize(kLinkHeaderBytes);
    qToBigEndian<quint32>(static_cast<quint32>(utf8Link.size()), message.data() + 4);
    message += utf8Link;
    return message;
}

SingleInstance::SingleInstance(QString runtimeFolder, QString key, QObject *parent)
    : QObject(parent), m_folder(std::move(runtimeFolder)), m_name(socketName(key)) {}

SingleInstance::~SingleInstance() {
    // Closing the server removes its socket, so the next start need not find a stale one.
    delete m_server.data();
}

QString SingleInstance::defaultRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return runtime;
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::keyFor(const QString &dataFolder, const QString &flavorName) {
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(flavorName.toUtf8());
    hash.addData(QByteArrayLiteral("\n"));
    hash.addData(folder.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

QString SingleInstance::serverPath() const {
    return m_folder + QLatin1Char('/') + m_name;
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

QCoro::Task<SingleInstance::Outcome> SingleInstance::start(QString link) {
    if (m_folder.isEmpty()) {
        co_return Outcome::Alone;
    }
    if (!QFileInfo::exists(m_folder)) {
        // The runtime folder is the user's alone.
        if (!QDir().mkpath(m_folder) ||
            !QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner)) {
            co_return Outcome::Alone;
        }
    }
    // From the connection attempt to the listening socket, one start at a time: two that both
    // found no application would otherwise both listen, the later removing the earlier's socket.
    QLockFile lock(serverPath() + QStringLiteral(".lock"));
    if (!lock.tryLock(static_cast<int>(kLockTimeout.count()))) {
        co_return Outcome::Alone;
    }
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(serverPath());
    socket->waitForConnected(static_cast<int>(kHandOverTimeout.count()));
    if (socket->state() == QLocalSocket::ConnectedState) {
        lock.unlock();
        co_return co_await handOver(socket.release(), std::move(link));
    }
    const auto error = socket->error();
    socket.reset();
    Outcome outcome = Outcome::Alone;
    if (error == QLocalSocket::ServerNotFoundError ||
        error == QLocalSocket::ConnectionRefusedError) {
        // Nobody listens: the socket, if any, was left by an application that was killed.
        outcome = listen();
    } else if (error == QLocalSocket::SocketTimeoutError) {
        outcome = Outcome::NoAnswer; // someone is there but does not take connections
    }
    lock.unlock();
    co_return outcome;
}

SingleInstance::Outcome SingleInstance::listen() {
    QLocalServer::removeServer(serverPath());
    auto *server = new QLocalServer(this);
    // Only this user may hand links to the application.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverPath())) {
        delete server;
        return Outcome::Alone;
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Outcome::First;
}

void SingleInstance::accept() {
    while (QLocalSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A sender that never finishes its message does not hold a connection for ever.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kHandOverTimeout);

        auto buffer = std::make_shared<QByteArray>();
        auto reject = [socket] {
            QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, deadline, reject] {
            // Read no further than the message: one message per connection, the rest ignored.
            qsizetype wanted = kLinkHeaderBytes;
            if (buffer->size() >= kLinkHeaderBytes) {
                wanted += qFromBigEndian<quint32>(buffer->constData() + 4);
            }
            buffer->append(socket->read(wanted - buffer->size()));
            if (buffer->size() < kLinkHeaderBytes) {
                if (!kLinkMagic.startsWith(*buffer)) {
                    reject();
                }
                return;
            }
            if (!buffer->startsWith(kLinkMagic)) {
                reject();
                return;
            }
            const quint32 length = qFromBigEndian<quint32>(buffer->constData() + 4);
            if (length > static_cast<quint32>(kMaxLinkBytes)) {
                reject();
                return;
            }
            if (buffer->size() < kLinkHeaderBytes + static_cast<qsizetype>(length)) {
                buffer->append(socket->read(kLinkHeaderBytes + length - buffer->size()));
                if (buffer->size() < kLinkHeaderBytes + static_cast<qsizetype>(length)) {
                    return;
                }
            }
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString link = decoder(buffer->sliced(kLinkHeaderBytes));
            if (decoder.hasError()) {
                reject();
                return;
            }
            buffer->clear();
            deadline->stop();
            QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
            socket->write(kLinkTaken);
            socket->disconnectFromServer();
            emit received(link);
        });
    }
}

QCoro::Task<SingleInstance::Outcome> SingleInstance::handOver(QLocalSocket *connected,
                                                              QString link) {
    std::unique_ptr<QLocalSocket> socket(connected);
    QByteArray utf8 = link.toUtf8();
    // A link longer than any of ours is not handed over; the window still comes forward.
    if (utf8.size() > kMaxLinkBytes) {
        utf8.clear();
    }
    const QByteArray message = singleInstanceMessage(utf8);
    socket->write(message);
    QDeadlineTimer deadline(kHandOverTimeout);
    while (socket->bytesAvailable() < kLinkTaken.size() &&
           socket->state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        const auto left = std::max<qint64>(deadline.remainingTime(), 1);
        co_await qCoro(socket.get()).waitForReadyRead(static_cast<int>(left));
    }
    const bool taken = socket->read(kLinkTaken.size()) == kLinkTaken;
    socket->abort();
    co_return taken ? Outcome::HandedOver : Outcome::NoAnswer;
}

} // namespace trelvane::app
