#pragma once
// Accepts the browser-extension channel's connections on the loopback interface and keeps them
// few, so that no local program can take the descriptors the application needs or keep a paired
// extension out. Used by the server's source only.
//
// A connection is waiting from its acceptance until the server marks it proven (it sent a frame
// that opened under the key of a paired or pending extension). Any local program can open waiting
// connections, so they are few: beyond their limit the oldest is closed to make room, so that a
// paired extension connecting again always gets in. Proven connections are kept up to their own
// limit, the least recently proven closed first. A waiting connection is not closed for its
// silence: an extension keeps the connection on which it found the channel silent until the user
// has paired it, however long that takes. (Qt closes a connection that does not complete its
// WebSocket handshake within 10 seconds.)
//
// Connections are accepted here rather than by QTcpServer: when the process has no descriptor
// left, Qt 6.4's QTcpServer neither pauses nor reports the refused accept (EMFILE); it tries again
// at once on the still readable listening socket, a busy loop. Here a refused accept pauses
// accepting for a while.

#include "features/browser_extension_channel/trelvane_socket_server.h"
#include "utils/timer_source.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace trelvane {

class BrowserChannelListener : public QObject {
  public:
    // `allowOrigin` decides on the origin a WebSocket handshake announces; `onConnection` receives
    // each connection whose handshake completed, and becomes its parent.
    BrowserChannelListener(ChannelConnectionOptions options,
                           std::function<bool(const QString &origin)> allowOrigin,
                           std::function<void(QWebSocket *)> onConnection)
        : m_options(std::move(options)), m_onConnection(std::move(onConnection)),
          m_handshakes(std::make_unique<QWebSocketServer>(QStringLiteral("Trelvane"),
                                                          QWebSocketServer::NonSecureMode)) {
        if (!m_options.timers) {
            m_options.timers = TimerSource::eventLoopTimers();
        }
        if (!m_options.accept) {
            m_options.accept = [](int listening) {
                return ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            };
        }
        connect(m_handshakes.get(), &QWebSocketServer::originAuthenticationRequired, this,
                [allowOrigin = std::move(allowOrigin)](QWebSocketCorsAuthenticator *request) {
                    request->setAllowed(allowOrigin(request->origin()));
                });
        connect(m_handshakes.get(), &QWebSocketServer::newConnection, this,
                [this] { onHandshakeDone(); });
    }

    ~BrowserChannelListener() override {
        // The transports die with this object; their disconnection is no news to it.
        for (TrackedList *list : {&m_waiting, &m_proven}) {
            for (Tracked &entry : *list) {
                if (entry.transport) {
                    entry.transport->disconnect(this);
                }
            }
        }
    }

    BrowserChannelListener(const BrowserChannelListener &) = delete;
    BrowserChannelListener &operator=(const BrowserChannelListener &) = delete;

    // Listens on `address`:`port` as well; false when it cannot be bound.
    bool listen(const QHostAddress &address, quint16 port) {
        // QTcpServer binds and listens; its own accepting stays paused for good.
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(address, port)) {
            return false;
        }
        server->pauseAccepting();
        const auto descriptor = static_cast<int>(server->socketDescriptor());
        auto readable = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        connect(readable.get(), &QSocketNotifier::activated, this,
                [this, descriptor] { acceptPending(descriptor); });
        readable->setEnabled(!m_resume);
        m_listening.push_back({std::move(server), std::move(readable)});
        return true;
    }

    // The connection sent a frame that opened under an extension's key: it no longer waits.
    void markProven(QWebSocket *connection) {
        for (TrackedList *list : {&m_waiting, &m_proven}) {
            for (auto entry = list->begin(); entry != list->end(); ++entry) {
                if (entry->connection && entry->connection == connection) {
                    m_proven.splice(m_proven.end(), *list, entry);
                    while (static_cast<int>(m_proven.size()) > m_options.maxProven) {
                        cut(m_proven, m_proven.begin());
                    }
                    return;
                }
            }
        }
    }

  private:
    struct Listening {
        std::unique_ptr<QTcpServer> server;
        std::unique_ptr<QSocketNotifier> readable; // declared last: gone before its socket
    };
    struct Tracked {
        std::uint64_t id = 0;
        QPointer<QTcpSocket> transport;
        QPointer<QWebSocket> connection; // once the handshake completed
    };
    using TrackedList = std::list<Tracked>;

    // Accepts per wake-up, so that a flood of connections does not hold the event loop.
    static constexpr int kAcceptsPerWakeUp = 32;

    void acceptPending(int listeningDescriptor) {
        for (int i = 0; i < kAcceptsPerWakeUp; ++i) {
            const int descriptor = m_options.accept(listeningDescriptor);
            if (descriptor < 0) {
                const int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK) {
                    return;
                }
                if (error == EINTR || error == ECONNABORTED || error == EPROTO) {
                    continue; // that one connection is gone; the others still wait
                }
                // Out of descriptors or memory: the listening socket stays readable, so trying
                // again now would only spin.
                pauseAccepting();
                return;
            }
            auto *transport = new QTcpSocket(this);
            if (!transport->setSocketDescriptor(descriptor)) {
                ::close(descriptor);
                delete transport;
                continue;
            }
            track(transport);
        }
    }

    void pauseAccepting() {
        if (m_resume) {
            return;
        }
        for (Listening &listening : m_listening) {
            listening.readable->setEnabled(false);
        }
        m_resume = m_options.timers->startOneShot(m_options.acceptPause, [this] {
            m_resume.reset();
            for (Listening &listening : m_listening) {
                listening.readable->setEnabled(true);
            }
        });
    }

    void track(QTcpSocket *transport) {
        while (!m_waiting.empty() && static_cast<int>(m_waiting.size()) >= m_options.maxWaiting) {
            cut(m_waiting, m_waiting.begin());
        }
        const std::uint64_t id = m_nextId++;
        connect(transport, &QAbstractSocket::disconnected, this, [this, id, transport] {
            forget(id);
            transport->deleteLater();
        });
        m_waiting.push_back({id, transport, {}});
        m_handshakes->handleConnection(transport);
    }

    void onHandshakeDone() {
        while (QWebSocket *connection = m_handshakes->nextPendingConnection()) {
            // The handshake ran on one of the waiting transports: the same peer, the same port.
            auto entry = m_waiting.begin();
            while (entry != m_waiting.end() &&
                   !(entry->transport && !entry->connection &&
                     entry->transport->peerPort() == connection->peerPort() &&
                     entry->transport->localPort() == connection->localPort() &&
                     entry->transport->peerAddress() == connection->peerAddress())) {
                ++entry;
            }
            if (entry == m_waiting.end()) {
                connection->abort(); // its transport was closed meanwhile
                connection->deleteLater();
                continue;
            }
            entry->connection = connection;
            m_onConnection(connection);
        }
    }

    void forget(std::uint64_t id) {
        for (TrackedList *list : {&m_waiting, &m_proven}) {
            if (const auto found = findById(*list, id); found != list->end()) {
                list->erase(found);
                return;
            }
        }
    }

    // Closes the connection at once: its descriptor is freed now, not after a close handshake.
    void cut(TrackedList &list, TrackedList::iterator entry) {
        const QPointer<QWebSocket> connection = entry->connection;
        const QPointer<QTcpSocket> transport = entry->transport;
        list.erase(entry); // first: the abort reports the disconnection at once
        if (connection) {
            connection->abort();
        } else if (transport) {
            transport->abort();
        }
    }

    static TrackedList::iterator findById(TrackedList &list, std::uint64_t id) {
        auto entry = list.begin();
        while (entry != list.end() && entry->id != id) {
            ++entry;
        }
        return entry;
    }

    ChannelConnectionOptions m_options;
    std::function<void(QWebSocket *)> m_onConnection;
    std::unique_ptr<QWebSocketServer> m_handshakes;
    std::vector<Listening> m_listening;
    std::unique_ptr<OneShotTimer> m_resume;
    TrackedList m_waiting; // in acceptance order
    TrackedList m_proven;  // least recently proven first
    std::uint64_t m_nextId = 1;
};

} // namespace trelvane
