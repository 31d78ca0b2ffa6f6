#pragma once
// The loopback WebSocket server through which paired browser extensions reach the engine. It
// greets every connection with "Trelvane", checks and decrypts each request frame, hands the
// request to its handler, encrypts the answer, remembers one connection per paired extension for
// pushes, tells extensions to refresh, pairs new extensions by a six-digit code and revokes them.
// Its listener keeps the connections few (BrowserChannelListener).
//
// Every frame check happens before anything is read or changed; an answer never says more than
// the check that failed. Decrypted requests and answers are never logged.

#include "features/browser_extension_channel/authorized_socket_client.h"
#include "features/perso_vault/browser_extension_refresher.h"
#include "features/perso_vault/utils/insertion_ordered_map.h"
#include "utils/strict_json.h"
#include "utils/timer_source.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace trelvane {

class BrowserChannelListener;
class CoreContext;
class Completer;

class TrelvaneSocketServerState {
  public:
    // The paired extensions, in pairing order.
    QList<AuthorizedSocketClient> authorizedSocketClients;
    // The bound port; none until one is bound, and for the whole run when none could be.
    std::optional<quint16> usedPort;

    static TrelvaneSocketServerState none() { return {}; }

    struct Changes {
        std::optional<QList<AuthorizedSocketClient>> authorizedSocketClients{};
        std::optional<std::optional<quint16>> usedPort{};
    };
    TrelvaneSocketServerState copyWith(const Changes &changes) const;
};

// What generateSetupCode hands back: the code to show and the handle completed when the extension
// proves it (never completed when the pairing is dropped).
struct BrowserSetup {
    QString code;
    std::shared_ptr<Completer> completion;
};

// How many connections the server keeps (BrowserChannelListener).
struct ChannelConnectionOptions {
    // Connections that have not yet sent a frame opening under an extension's key: any local
    // program can open them.
    int maxWaiting = 16;
    // Connections that have.
    int maxProven = 64;
    // How long accepting stops after the system refused a connection (no descriptor left), on
    // `timers` (the event loop's by default).
    std::chrono::milliseconds acceptPause{1000};
    std::shared_ptr<TimerSource> timers;
    // Takes one connection from a listening socket: a descriptor, or -1 with errno set (the
    // system's accept4 by default; tests make it fail).
    std::function<int(int listeningDescriptor)> accept;
};

struct TrelvaneSocketServerOptions {
    static constexpr quint16 kFirstPort = 49275;
    static constexpr int kPortCount = 20;

    quint16 firstPort = kFirstPort;
    int portCount = kPortCount;
    // The pairing expiry's timer (the event loop's by default).
    std::shared_ptr<TimerSource> timers;
    // How long a revoked connection's close handshake may take before it is cut.
    std::chrono::milliseconds closeTimeout{2000};
    ChannelConnectionOptions connections;
};

class TrelvaneSocketServer : public QObject,
                             public BrowserExtensionRefresher,
                             public std::enable_shared_from_this<TrelvaneSocketServer> {
    Q_OBJECT
  public:
    static constexpr quint16 kFirstPort = TrelvaneSocketServerOptions::kFirstPort;
    static constexpr int kPortCount = TrelvaneSocketServerOptions::kPortCount;
    static constexpr qint64 kMaxFrameBytes = 1024 * 1024;
    static constexpr int kSetupAttempts = 3;
    static constexpr std::chrono::seconds kSetupLifetime{60};
    // How many accepted frames are remembered per paired extension to refuse replays.
    static constexpr qsizetype kRememberedFramesPerClient = 4096;

    using Options = TrelvaneSocketServerOptions;

    // A request object in, an answer object out; never raises on a request's content.
    using RequestHandler = std::function<QCoro::Task<Json>(Json request)>;

    // A server bound to `context`, registered there as TrelvaneSocketServer and as its
    // BrowserExtensionRefresher.
    static std::shared_ptr<TrelvaneSocketServer> registerWith(CoreContext &context,
                                                              Options options = Options());
    TrelvaneSocketServer(CoreContext &context, Options options, QObject *parent = nullptr);
    ~TrelvaneSocketServer() override;

    // The observable state; every new state emits valueChanged.
    const TrelvaneSocketServerState &value() const { return m_value; }

    // Loads the paired extensions, keeps the handler and binds the first free port of the range
    // on the loopback interface (127.0.0.1, and ::1 where available). Completes when a port is
    // bound or none could be. An unreadable stored entry raises and nothing is started.
    QCoro::Task<void> initOnMainThread(RequestHandler handler);

    // Pushes {"msgFromApp": "forceRefresh"} to every remembered connection; returns at once.
    void refreshAllVaultsInBrowserExtensions() override;
    // Pushes `message` to every remembered connection, in the order remembered; returns at once.
    void broadcast(Json message);
    // Tells the extension it is revoked and closes its connection (1000, "revoked"), forgets it
    // and removes it from the state and the stored list.
    QCoro::Task<void> revokeAuthorizedSocketClient(QString authorizationId);

    // Starts a pairing (replacing one pending) and answers the code to show.
    BrowserSetup generateSetupCode(QString name, QString authorizationId, QString secretKeyBase64,
                                   std::int64_t authorizerVaultIndex);
    // Drops the pending pairing, if any.
    void cancelOrCleanupSetup();
    // Removes the extensions approved from that vault from the stored list and the state.
    QCoro::Task<void> removeForVaultIndex(std::int64_t vaultIndex);

    // One frame's answer text (exactly one per text frame).
    QCoro::Task<QString> _secureProtocolWrapper(QPointer<QWebSocket> connection, QString frame);
    // Encrypts `message` for the paired extension `authorizationId` and sends it as a push; sends
    // nothing for an id that is not paired. A failed send is ignored.
    QCoro::Task<void> _sendMessageToBrowser(Json message, QString authorizationId,
                                            QPointer<QWebSocket> connection);

    // For tests: whether a connection is remembered for pushes under the id.
    bool hasRememberedConnection(const QString &authorizationId) const;
    bool hasPendingSetup() const { return m_pending.has_value(); }
    int remainingSetupAttempts() const { return m_pending ? m_pending->remainingAttempts : 0; }

  signals:
    void valueChanged(const trelvane::TrelvaneSocketServerState &value);

  private:
    struct PendingSetup {
        QString expectedCode;
        AuthorizedSocketClient client;
        int remainingAttempts = kSetupAttempts;
        std::unique_ptr<OneShotTimer> timer;
        std::shared_ptr<Completer> completion;
        std::uint64_t generation = 0;
    };

    void publish(TrelvaneSocketServerState value);
    bool bindPort(quint16 port);
    void acceptConnection(QWebSocket *socket);
    QCoro::Task<void> answerFrame(QPointer<QWebSocket> connection, QString frame);
    QCoro::Task<Json> encryptedResponseOf(QPointer<QWebSocket> connection, QString frame,
                                          std::optional<Json> &requestId);
    QCoro::Task<Json> answerPendingSetup(QPointer<QWebSocket> connection, QString encryptedRequest);
    Json _handlePendingClientVerifyRequest(const Json &request);
    void onSetupCompleted(std::uint64_t generation, AuthorizedSocketClient client);
    // Revokes the records `matches` selects among those paired under `authorizationId`.
    QCoro::Task<void> revoke(QString authorizationId,
                             std::function<bool(const AuthorizedSocketClient &)> matches);
    QCoro::Task<void> closeRevoked(QPointer<QWebSocket> connection);
    void rememberConnection(const QString &authorizationId, QPointer<QWebSocket> connection);
    // Records a ciphertext (its bytes) that opened under the extension's key; false when it was
    // recorded before (a replayed frame).
    bool acceptOnce(const QString &authorizationId, const QByteArray &sealedRequest);
    const AuthorizedSocketClient *pairedClient(const QString &authorizationId) const;
    void reportFailure(std::exception_ptr error);

    CoreContext &m_context;
    Options m_options;
    TrelvaneSocketServerState m_value;
    AuthorizationSocketClientsPersistor m_persistor;
    RequestHandler m_delegate;
    std::unique_ptr<BrowserChannelListener> m_listener;
    InsertionOrderedMap<QString, QPointer<QWebSocket>> m_connections;
    // Per paired extension, digests of the ciphertexts accepted lately, the oldest first out.
    struct AcceptedFrames {
        QSet<QByteArray> digests;
        std::deque<QByteArray> order;
    };
    QHash<QString, AcceptedFrames> m_acceptedFrames;
    std::optional<PendingSetup> m_pending;
    std::uint64_t m_setupGeneration = 0;
};

} // namespace trelvane
