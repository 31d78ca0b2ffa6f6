/*
 * Answers encrypted request frames of paired browser extensions over WebSocket, pushes encrypted
 * messages to them, and runs the pairing and revocation that decide who is paired. A text frame
 * goes from acceptConnection through answerFrame to _secureProtocolWrapper, which turns any
 * exception of encryptedResponseOf into an error code; a frame of an id that is only awaiting
 * pairing branches off to answerPendingSetup. Other frames, revocations and pairings can run
 * during a co_await, so values needed later are copied before it and the shared state is looked up
 * again after it. initOnMainThread comes first, and a shared_ptr must own the server, because its
 * coroutines keep it alive through shared_from_this.
 */
#include "features/browser_extension_channel/trelvane_socket_server.h"

#include "api/local_persistors/local_storage.h"
#include "cryptography/legacy_cryptography_v1.h"
#include "features/browser_extension_channel/browser_channel_listener.h"
#include "features/browser_extension_channel/browser_extension_event.h"
#include "utils/core_context.h"
#include "utils/trelvane_password_generator.h"

#include <QHostAddress>
#include <QTimer>
#include <QWebSocket>
#include <qcoro/qcorosignal.h>

#include <sodium.h>

#include <cstdio>
#include <stdexcept>

namespace trelvane {

namespace {

// These texts go out unchanged in the answer's "error" member, so a change here changes the
// protocol. A frame that cannot be parsed, lacks a member or holds bad Base64 gives
// secure_protocol_error; members of the wrong type and failures of the handler give app_error.
constexpr const char *kSecureProtocolError = "secure_protocol_error";
constexpr const char *kAppError = "app_error";
constexpr const char *kUnauthorizedClient = "unauthorized_client";
constexpr const char *kEmptyRequest = "empty_request";
constexpr const char *kDecryptionFailed = "decryption_failed";

// A frame check that failed: its error code goes into the answer.
struct FrameRefusal {
    // Points to one of the constants above, whose static storage outlives the stack unwinding
    // between throw and catch.
    const char *code;
};

// Strict standard Base64 with padding; anything else is a format error of the frame.
QByteArray strictBase64(const QString &text) {
    // Throws FormatError, which _secureProtocolWrapper maps to secure_protocol_error. "QUI="
    // passes with one padding sign and gives the two bytes "AB"; "QU=I" fails because a letter
    // follows the padding, and "QUI" because its length is not a multiple of four. An empty text
    // passes and gives no bytes.
    const auto invalid = [] { return FormatError("malformed Base64 text"); };
    if (text.size() % 4 != 0) {
        throw invalid();
    }
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                              (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (c == u'=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            throw invalid();
        }
    }
    if (padding > 2) {
        throw invalid();
    }
    // The loop has let through ASCII characters only, so toLatin1 loses nothing here.
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw invalid();
    }
    return *decoded;
}

// A decrypted text as a JSON object: malformed JSON is a format error, another JSON value a
// failure of the application.
Json parseObject(const QString &text) {
    // The two failures end as different codes: text that is not JSON gives secure_protocol_error,
    // while a valid array or number throws invalid_argument and gives app_error.
    Json value = json::parse(text.toStdString());
    if (!value.is_object()) {
        throw std::invalid_argument("not a JSON object");
    }
    return value;
}

// Pages of the web (and documents without origin) may not open the channel; browser extensions
// and local programs that send no origin may.
bool isAllowedOrigin(const QString &origin) {
    // Normalised first, so "HTTPS:" is refused just like "https:". The list below names what is
    // refused; a scheme not on it, such as chrome-extension:, passes.
    const QString lower = origin.trimmed().toLower();
    if (lower.isEmpty()) {
        return true;
    }
    if (lower == u"null") {
        return false;
    }
    for (const char *scheme : {"http:", "https:", "file:"}) {
        if (lower.startsWith(QLatin1String(scheme))) {
            return false;
        }
    }
    return true;
}

// Compares without telling by its duration how many leading characters of a guess were right.
// sodium_memcmp reads the same number of bytes from both sides, so the sizes must be found equal
// first.
bool sameSecret(const QString &a, const QString &b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return x.size() == y.size() &&
           sodium_memcmp(x.constData(), y.constData(), static_cast<std::size_t>(x.size())) == 0;
}

} // namespace

// A member left empty in `changes` keeps its present value. usedPort is doubly optional: the outer
// level says whether to change it, the inner one may be empty to clear the port.
TrelvaneSocketServerState
TrelvaneSocketServerState::copyWith(const TrelvaneSocketServerState::Changes &changes) const {
    TrelvaneSocketServerState next = *this;
    if (changes.authorizedSocketClients) {
        next.authorizedSocketClients = *changes.authorizedSocketClients;
    }
    if (changes.usedPort) {
        next.usedPort = *changes.usedPort;
    }
    return next;
}

// One object is registered under two types, so a refresh asked of the BrowserExtensionRefresher
// reaches the same connections that this server remembers.
std::shared_ptr<TrelvaneSocketServer> TrelvaneSocketServer::registerWith(CoreContext &context,
                                                                         Options options) {
    auto server = std::make_shared<TrelvaneSocketServer>(context, std::move(options));
    context.registry().registerSingleton<TrelvaneSocketServer>(server);
    context.registry().registerSingleton<BrowserExtensionRefresher>(server);
    return server;
}

TrelvaneSocketServer::TrelvaneSocketServer(CoreContext &context, Options options, QObject *parent)
    : QObject(parent), m_context(context), m_options(std::move(options)), m_persistor(context) {
    if (!m_options.timers) {
        m_options.timers = TimerSource::eventLoopTimers();
    }
}

TrelvaneSocketServer::~TrelvaneSocketServer() = default;

// Replaces the whole state before emitting, so slots see the new value both in the argument and in
// value(). Pointers obtained from pairedClient point into the old list and must not be used after
// this call.
void TrelvaneSocketServer::publish(TrelvaneSocketServerState value) {
    m_value = std::move(value);
    emit valueChanged(m_value);
}

// The order matters: a failure to read the clients leaves before anything is bound, and both the
// paired records and the handler are in place before the first connection can arrive.
QCoro::Task<void> TrelvaneSocketServer::initOnMainThread(RequestHandler handler) {
    QList<AuthorizedSocketClient> clients = co_await m_persistor.getClients();
    publish(m_value.copyWith({.authorizedSocketClients = std::move(clients)}));
    m_delegate = std::move(handler);
    // With the default options this tries 49275 up to 49294 and stops at the first that binds.
    // When all are taken the coroutine still ends normally, with usedPort left empty.
    for (int i = 0; i < m_options.portCount; ++i) {
        const auto port = static_cast<quint16>(m_options.firstPort + i);
        if (bindPort(port)) {
            publish(m_value.copyWith({.usedPort = std::optional<quint16>(port)}));
            co_return;
        }
        const QByteArray line =
            "port " + QByteArray::number(port) + " is occupied. Trying next one...\n";
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
    }
}

// Returns whether the port is bound on IPv4. The listener is made on the first attempt and used
// again for the following ports, so the connection limits and the origin check are set up once.
bool TrelvaneSocketServer::bindPort(quint16 port) {
    if (!m_listener) {
        m_listener = std::make_unique<BrowserChannelListener>(
            m_options.connections, isAllowedOrigin,
            [this](QWebSocket *socket) { acceptConnection(socket); });
    }
    // The loopback interface only: any other interface would open the channel to the network.
    const QHostAddress addresses[] = {QHostAddress(QHostAddress::LocalHost),
                                      QHostAddress(QHostAddress::LocalHostIPv6)};
    // True from the IPv4 success on. A failure before that ends the attempt without trying IPv6,
    // and a later failure on IPv6 leaves the result true.
    bool bound = false;
    for (const QHostAddress &address : addresses) {
        if (!m_listener->listen(address, port)) {
            if (!bound) {
                return false; // IPv4 decides; IPv6 is added where available
            }
            continue;
        }
        bound = true;
    }
    return bound;
}

// Takes ownership of the socket by making it a child of the server; the disconnected signal
// deletes it earlier. The greeting goes out last, when the answers to it can already be received.
void TrelvaneSocketServer::acceptConnection(QWebSocket *socket) {
    socket->setParent(this);
    // Both limits are 1 MiB. The second is needed because one message may be spread over several
    // frames, each within the first limit.
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    // Turns null once the socket is deleted, so a coroutine resuming after a disconnect can test
    // it instead of touching freed memory.
    QPointer<QWebSocket> connection(socket);
    // Binary frames are not listened to: they get no answer and the connection stays open.
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, connection](const QString &frame) { answerFrame(connection, frame); });
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->sendTextMessage(QStringLiteral("Trelvane"));
}

// Nobody awaits this task, so an exception leaving it would go unnoticed; hence the catch around
// everything. Frames of one connection can overlap at the suspension points, and their answers may
// leave in another order than they came; the requestId tells them apart.
QCoro::Task<void> TrelvaneSocketServer::answerFrame(QPointer<QWebSocket> connection,
                                                    QString frame) {
    try {
        auto self = shared_from_this(); // the server outlives the frames it answers
        const QString answer = co_await _secureProtocolWrapper(connection, std::move(frame));
        if (connection) {
            connection->sendTextMessage(answer);
        }
    } catch (...) {
        reportFailure(std::current_exception());
    }
}

// Builds one answer for each frame, whatever happens inside: either {"requestId": 7,
// "encryptedResponse": ...} or {"requestId": 7, "error": "empty_request"}.
QCoro::Task<QString> TrelvaneSocketServer::_secureProtocolWrapper(QPointer<QWebSocket> connection,
                                                                  QString frame) {
    // Filled in by encryptedResponseOf as soon as the frame's shape is accepted. A refusal before
    // that point leaves it empty, and the answer then carries no requestId.
    std::optional<Json> requestId;
    const char *error = nullptr;
    Json encryptedResponse;
    try {
        encryptedResponse = co_await encryptedResponseOf(connection, std::move(frame), requestId);
    } catch (const FrameRefusal &refusal) {
        error = refusal.code;
    } catch (const nlohmann::json::parse_error &) {
        error = kSecureProtocolError;
    } catch (const FormatError &) {
        error = kSecureProtocolError;
    } catch (...) {
        error = kAppError;
    }
    Json answer = Json::object();
    if (requestId) {
        answer["requestId"] = *requestId;
    }
    if (error) {
        answer["error"] = error;
    } else {
        answer["encryptedResponse"] = std::move(encryptedResponse);
    }
    co_return QString::fromStdString(answer.dump());
}

QCoro::Task<Json> TrelvaneSocketServer::encryptedResponseOf(QPointer<QWebSocket> connection,
                                                            QString frameText,
                                                            std::optional<Json> &requestId) {
    const Json frame = json::parse(frameText.toStdString());
    if (!frame.is_object()) {
        throw FrameRefusal{kAppError};
    }
    // Presence is checked before the reads below, since operator[] on a constant JSON object
    // requires the key to exist.
    for (const char *member : {"authorizationId", "encryptedRequest", "requestId"}) {
        if (!frame.contains(member)) {
            throw FrameRefusal{kSecureProtocolError};
        }
    }
    const Json &authorization = frame["authorizationId"];
    const Json &encrypted = frame["encryptedRequest"];
    const Json &id = frame["requestId"];
    // An id of 7 passes, while 7.5 or "7" gives app_error. As requestId is set only afterwards,
    // the answer to such a frame does not echo the id.
    if (!authorization.is_string() || !encrypted.is_string() || !id.is_number_integer()) {
        throw FrameRefusal{kAppError};
    }
    requestId = id;
    const QString authorizationId = json::toQString(authorization.get<std::string>());
    const QString encryptedRequest = json::toQString(encrypted.get<std::string>());

    // Points into m_value's list, which a publish during a co_await may replace. It is therefore
    // not used past the first suspension; the key is copied out below and the record is looked up
    // anew after the handler.
    const AuthorizedSocketClient *paired = pairedClient(authorizationId);
    if (!paired) {
        // Reached only for an id that is not paired. While an old record of the same id still
        // exists, its frames are opened with the old key even though a new pairing is pending.
        if (m_pending && m_pending->client.authorizationId == authorizationId) {
            co_return co_await answerPendingSetup(connection, encryptedRequest);
        }
        throw FrameRefusal{kUnauthorizedClient};
    }
    if (encryptedRequest.isEmpty()) {
        throw FrameRefusal{kEmptyRequest};
    }
    const QString secretKeyBase64 = paired->secretKeyBase64;
    const QByteArray key = strictBase64(secretKeyBase64);
    // The raw bytes serve the replay check below, so that it does not depend on how the text was
    // spelled.
    const QByteArray sealedRequest = strictBase64(encryptedRequest);
    const DecryptionResult opened = co_await TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(
        m_context, encryptedRequest, key);
    if (!opened.authenticationSuccess()) {
        throw FrameRefusal{kDecryptionFailed};
    }
    // The extension never sends one ciphertext twice: a frame captured and sent again, on any
    // connection, under any request id and in any Base64 spelling of the same bytes, is not run
    // again (nor takes over the pushes).
    if (!acceptOnce(authorizationId, sealedRequest)) {
        throw FrameRefusal{kDecryptionFailed};
    }
    // Only a sender holding the extension's key takes over its pushes, and keeps its connection.
    rememberConnection(authorizationId, connection);
    if (m_listener && connection) {
        m_listener->markProven(connection.data());
    }
    // A missing text counts as empty, which is not JSON and ends as secure_protocol_error. The
    // frame is already recorded by now, so a request that fails from here on can be repeated only
    // as a newly encrypted frame.
    Json request = parseObject(opened.value().value_or(QString()));
    const Json response = co_await m_delegate(std::move(request));
    // An extension revoked (or paired anew) while its request ran gets nothing of the answer.
    const AuthorizedSocketClient *stillPaired = pairedClient(authorizationId);
    // The key is compared as well as the id: an id paired again under another key is found, but
    // must not receive an answer to a request made under the old one.
    if (!stillPaired || stillPaired->secretKeyBase64 != secretKeyBase64) {
        throw FrameRefusal{kUnauthorizedClient};
    }
    const QString sealed = co_await TrelvaneCryptographyV1::encryptToStringWithKey(
        m_context, QString::fromStdString(response.dump()), key);
    co_return json::text(sealed);
}

// The caller has checked that m_pending is set; it is read here before the first suspension. The
// key is a local copy, so the verdict can still be encrypted after the pairing has been dropped.
QCoro::Task<Json> TrelvaneSocketServer::answerPendingSetup(QPointer<QWebSocket> connection,
                                                           QString encryptedRequest) {
    // Identifies this pairing after the suspension, when m_pending may hold another one under the
    // same id.
    const std::uint64_t generation = m_pending->generation;
    const QByteArray key = strictBase64(m_pending->client.secretKeyBase64);
    // Called only for its check: malformed text throws here and is answered as
    // secure_protocol_error before decryption is tried.
    strictBase64(encryptedRequest);
    const DecryptionResult opened = co_await TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(
        m_context, encryptedRequest, key);
    if (!opened.authenticationSuccess()) {
        throw FrameRefusal{kDecryptionFailed};
    }
    // The extension being paired holds the key: its connection is kept for its next attempts.
    if (m_listener && connection) {
        m_listener->markProven(connection.data());
    }
    const Json request = parseObject(opened.value().value_or(QString()));
    // The pairing this frame was written for may have ended, or been replaced, meanwhile.
    if (!m_pending || m_pending->generation != generation) {
        throw FrameRefusal{kUnauthorizedClient};
    }
    // A frame that does not decrypt, or that asks for something else, leaves before the counter
    // and uses up no attempt.
    const Json *name = json::find(request, "request");
    if (!name || *name != "verifySetupCode") {
        throw FrameRefusal{kUnauthorizedClient};
    }
    const Json verification = _handlePendingClientVerifyRequest(request);
    // The attempt counts when the code is checked, so frames sent together cannot try more codes
    // than the pairing allows.
    if (m_pending && m_pending->generation == generation && --m_pending->remainingAttempts <= 0) {
        cancelOrCleanupSetup();
    }
    const QString sealed = co_await TrelvaneCryptographyV1::encryptToStringWithKey(
        m_context, QString::fromStdString(verification.dump()), key);
    co_return json::text(sealed);
}

// Checks the code and, when it is right, completes the handle given out by generateSetupCode. A
// code that is absent or not a string throws and becomes app_error, unlike a wrong code, which is
// answered with isVerified false.
Json TrelvaneSocketServer::_handlePendingClientVerifyRequest(const Json &request) {
    const Json *code = json::find(request, "code");
    if (!code || !code->is_string()) {
        throw std::invalid_argument("the set-up code is not a text");
    }
    Json answer = Json::object();
    const bool verified =
        m_pending && m_pending->completion &&
        sameSecret(json::toQString(code->get<std::string>()), m_pending->expectedCode);
    if (verified) {
        // Everything needed later is copied out first, so neither the completion nor the queued
        // call depends on m_pending still being set.
        const std::uint64_t generation = m_pending->generation;
        AuthorizedSocketClient client = m_pending->client;
        std::shared_ptr<Completer> completion = m_pending->completion;
        completion->complete();
        // Defers the change of the paired list to a later pass of the event loop, outside this
        // check. With `this` as context object the call is dropped if the server is destroyed
        // before then.
        QTimer::singleShot(0, this, [this, generation, client = std::move(client)] {
            onSetupCompleted(generation, client);
        });
    }
    answer["isVerified"] = verified;
    return answer;
}

// Makes the extension paired in the running state first and stores it afterwards, so its next
// frame need not wait for the storage. The creation date becomes the time of completion, replacing
// the one set when the code was generated.
void TrelvaneSocketServer::onSetupCompleted(std::uint64_t generation,
                                            AuthorizedSocketClient client) {
    client.creationDate = DateTime::now();
    QList<AuthorizedSocketClient> clients = m_value.authorizedSocketClients;
    clients.append(client);
    publish(m_value.copyWith({.authorizedSocketClients = std::move(clients)}));
    // The lambda captures nothing and gets its values as parameters on purpose: parameters are
    // moved into the coroutine's frame, while captures would die with the temporary lambda at the
    // first suspension.
    [](std::shared_ptr<TrelvaneSocketServer> self,
       AuthorizedSocketClient stored) -> QCoro::Task<void> {
        try {
            co_await self->m_persistor.addClient(std::move(stored));
        } catch (...) {
            // The pairing holds for this run; without its entry it is lost at the next start.
            self->reportFailure(std::current_exception());
        }
    }(shared_from_this(), client);
    // A newer pairing may have begun since the code was checked; the generation keeps it from
    // being dropped here.
    if (m_pending && m_pending->generation == generation) {
        cancelOrCleanupSetup();
    }
}

BrowserSetup TrelvaneSocketServer::generateSetupCode(QString name, QString authorizationId,
                                                     QString secretKeyBase64,
                                                     std::int64_t authorizerVaultIndex) {
    // Only the records paired before are revoked: the new pairing may complete first.
    QList<AuthorizedSocketClient> previous;
    for (const AuthorizedSocketClient &client : m_value.authorizedSocketClients) {
        if (client.authorizationId == authorizationId) {
            previous.append(client);
        }
    }
    // Runs on its own because this method returns the code at once. The snapshot in `previous` is
    // what limits the revocation, as the id alone would also match the record of the new pairing.
    if (!previous.isEmpty()) {
        [](std::shared_ptr<TrelvaneSocketServer> self, QString id,
           QList<AuthorizedSocketClient> old) -> QCoro::Task<void> {
            try {
                std::function<bool(const AuthorizedSocketClient &)> wasPaired =
                    [old](const AuthorizedSocketClient &client) { return old.contains(client); };
                co_await self->revoke(id, std::move(wasPaired));
            } catch (...) {
                self->reportFailure(std::current_exception());
            }
        }(shared_from_this(), authorizationId, previous);
    }

    PendingSetup pending;
    pending.expectedCode = TrelvanePasswordGenerator::generateRandomDigicode();
    pending.client.authorizationId = std::move(authorizationId);
    pending.client.secretKeyBase64 = std::move(secretKeyBase64);
    pending.client.name = std::move(name);
    pending.client.creationDate = DateTime::now();
    pending.client.authorizerVaultIndex = authorizerVaultIndex;
    pending.completion = std::make_shared<Completer>();
    // Counts up with each pairing, so a late callback can recognise its own: the timer of
    // generation 4 does nothing when generation 5 is pending.
    pending.generation = ++m_setupGeneration;
    const std::uint64_t generation = pending.generation;
    m_pending.reset(); // the pairing pending before is dropped, its handle never completed
    pending.timer = m_options.timers->startOneShot(kSetupLifetime, [this, generation] {
        if (m_pending && m_pending->generation == generation) {
            cancelOrCleanupSetup();
        }
    });
    // Copies the code and the handle before `pending` is moved away. The handle is shared, so
    // completing it in the verification reaches the holder of this result.
    BrowserSetup setup{pending.expectedCode, pending.completion};
    m_pending = std::move(pending);
    return setup;
}

// Shared by expiry, used-up attempts, completion and cancelling. It does not complete the handle,
// and calling it with nothing pending has no effect.
void TrelvaneSocketServer::cancelOrCleanupSetup() {
    m_pending.reset();
}

// The stored list goes first, so if that raises, the state stays as it was. The connections are
// not closed: later frames of these extensions get unauthorized_client and pushes to them are
// skipped.
QCoro::Task<void> TrelvaneSocketServer::removeForVaultIndex(std::int64_t vaultIndex) {
    auto self = shared_from_this();
    const auto approvedThere = [vaultIndex](const AuthorizedSocketClient &client) {
        return client.authorizerVaultIndex == vaultIndex;
    };
    co_await m_persistor.removeClients(approvedThere);
    // Read after the await, so a pairing added meanwhile is kept. Nothing is published when no
    // record matched.
    QList<AuthorizedSocketClient> clients = m_value.authorizedSocketClients;
    if (clients.removeIf(approvedThere) > 0) {
        publish(m_value.copyWith({.authorizedSocketClients = std::move(clients)}));
    }
}

void TrelvaneSocketServer::refreshAllVaultsInBrowserExtensions() {
    Json message = Json::object();
    message["msgFromApp"] = "forceRefresh";
    broadcast(std::move(message));
}

void TrelvaneSocketServer::broadcast(Json message) {
    // A copy, so the loop is not disturbed when a send changes the remembered connections. Each
    // send runs as its own coroutine with its own copy of the message, and one that fails is
    // reported without stopping the others.
    const auto remembered = m_connections.entries();
    for (const auto &[authorizationId, connection] : remembered) {
        [](std::shared_ptr<TrelvaneSocketServer> self, Json pushed, QString id,
           QPointer<QWebSocket> to) -> QCoro::Task<void> {
            try {
                co_await self->_sendMessageToBrowser(std::move(pushed), id, to);
            } catch (...) {
                self->reportFailure(std::current_exception());
            }
        }(shared_from_this(), message, authorizationId, connection);
    }
}

// Looks the key up at the time of sending, so the id must still be paired when this is called;
// revoke relies on that order for its notice.
QCoro::Task<void> TrelvaneSocketServer::_sendMessageToBrowser(Json message, QString authorizationId,
                                                              QPointer<QWebSocket> connection) {
    const AuthorizedSocketClient *client = pairedClient(authorizationId);
    if (!client) {
        co_return;
    }
    const QByteArray key = strictBase64(client->secretKeyBase64);
    const QString sealed = co_await TrelvaneCryptographyV1::encryptToStringWithKey(
        m_context, QString::fromStdString(message.dump()), key);
    if (!connection) {
        co_return; // closed meanwhile: the push is dropped
    }
    // A push has "encryptedMessage" and no requestId, which sets it apart from the answer to a
    // request.
    Json push = Json::object();
    push["encryptedMessage"] = json::text(sealed);
    connection->sendTextMessage(QString::fromStdString(push.dump()));
}

QCoro::Task<void> TrelvaneSocketServer::revokeAuthorizedSocketClient(QString authorizationId) {
    co_await revoke(authorizationId, [](const AuthorizedSocketClient &) { return true; });
}

// Works in a fixed order: notice, close, forget, remove from the state, remove from storage. The
// notice has to come first because _sendMessageToBrowser takes the key from the record that is
// removed further down.
QCoro::Task<void>
TrelvaneSocketServer::revoke(QString authorizationId,
                             std::function<bool(const AuthorizedSocketClient &)> matches) {
    auto self = shared_from_this();
    QPointer<QWebSocket> connection;
    if (const QPointer<QWebSocket> *remembered = m_connections.find(authorizationId)) {
        connection = *remembered;
    }
    if (connection) {
        Json revoked = Json::object();
        revoked["msgFromApp"] = "revoked";
        try {
            co_await _sendMessageToBrowser(std::move(revoked), authorizationId, connection);
        } catch (...) {
            // The extension is revoked all the same; it only misses the notice.
            reportFailure(std::current_exception());
        }
        co_await closeRevoked(connection);
    }
    // A newer connection of the same id (a new pairing) stays remembered.
    if (const QPointer<QWebSocket> *remembered = m_connections.find(authorizationId);
        remembered && (*remembered == connection || !*remembered || !connection)) {
        m_connections.remove(authorizationId);
    }
    // The references are to this coroutine's own parameters, which live until it ends, so they
    // stay valid across the final co_await.
    const auto revokedRecord = [&authorizationId, &matches](const AuthorizedSocketClient &client) {
        return client.authorizationId == authorizationId && matches(client);
    };
    QList<AuthorizedSocketClient> clients = m_value.authorizedSocketClients;
    clients.removeIf(revokedRecord);
    publish(m_value.copyWith({.authorizedSocketClients = std::move(clients)}));
    // While another record of the id remains, such as one from a new pairing, its accepted frames
    // stay remembered; dropping them would let its earlier frames run a second time.
    if (!pairedClient(authorizationId)) {
        m_acceptedFrames.remove(authorizationId);
    }
    // A storage failure raises to the caller, but the extension is by then already unpaired in the
    // running state.
    co_await m_persistor.removeClients(revokedRecord);
}

QCoro::Task<void> TrelvaneSocketServer::closeRevoked(QPointer<QWebSocket> connection) {
    if (!connection || connection->state() == QAbstractSocket::UnconnectedState) {
        co_return;
    }
    connection->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("revoked"));
    // Tested again because close() may finish at once; the disconnected signal would then be past,
    // and waiting for it would last the whole timeout, 2 seconds by default.
    if (connection && connection->state() != QAbstractSocket::UnconnectedState) {
        // A peer that never answers the close does not hold up the revocation.
        co_await qCoro(connection.data(), &QWebSocket::disconnected, m_options.closeTimeout);
    }
    if (connection && connection->state() != QAbstractSocket::UnconnectedState) {
        connection->abort();
    }
}

// The latest connection that proved its key takes over the pushes; an earlier one stays open and
// still gets answers to its own frames. A connection already gone is ignored, so it cannot
// displace a live one.
void TrelvaneSocketServer::rememberConnection(const QString &authorizationId,
                                              QPointer<QWebSocket> connection) {
    if (connection) {
        m_connections.insertOrAssign(authorizationId, connection);
    }
}

// Stores a digest in place of the ciphertext, which keeps memory bounded: 4096 digests of 32 bytes
// make 128 KiB for one extension, besides the containers' overhead, where the frames themselves
// may reach 1 MiB each.
bool TrelvaneSocketServer::acceptOnce(const QString &authorizationId,
                                      const QByteArray &sealedRequest) {
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()),
                       static_cast<std::size_t>(digest.size()),
                       reinterpret_cast<const unsigned char *>(sealedRequest.constData()),
                       static_cast<unsigned long long>(sealedRequest.size()), nullptr, 0);
    // Creates an empty entry for the extension's first frame.
    AcceptedFrames &accepted = m_acceptedFrames[authorizationId];
    if (accepted.digests.contains(digest)) {
        return false;
    }
    // The set answers the lookup and the queue tells which digest is the oldest; both must change
    // together. The 4097th accepted frame pushes out the first, so the replay check covers the
    // latest 4096.
    accepted.digests.insert(digest);
    accepted.order.push_back(digest);
    if (static_cast<qsizetype>(accepted.order.size()) > kRememberedFramesPerClient) {
        accepted.digests.remove(accepted.order.front());
        accepted.order.pop_front();
    }
    return true;
}

// An entry whose socket has been deleted still exists but holds a null pointer, and counts as no
// connection.
bool TrelvaneSocketServer::hasRememberedConnection(const QString &authorizationId) const {
    const QPointer<QWebSocket> *remembered = m_connections.find(authorizationId);
    return remembered && *remembered;
}

// Returns the first record of the id, or null. The pointer is good only until the next publish, so
// callers do not keep it across a co_await.
const AuthorizedSocketClient *
TrelvaneSocketServer::pairedClient(const QString &authorizationId) const {
    for (const AuthorizedSocketClient &client : m_value.authorizedSocketClients) {
        if (client.authorizationId == authorizationId) {
            return &client;
        }
    }
    return nullptr;
}

// Starts the report without waiting for it, since callers are in catch handlers, where co_await is
// not allowed. A reporter registered in the context is preferred; the one of the local storage
// serves otherwise.
void TrelvaneSocketServer::reportFailure(std::exception_ptr error) {
    std::shared_ptr<ErrorReporter> reporter = m_context.registry().tryGet<ErrorReporter>();
    if (!reporter) {
        reporter = LocalStorage::of(m_context).errorReporter;
    }
    [](std::shared_ptr<ErrorReporter> to, std::exception_ptr failure) -> QCoro::Task<void> {
        try {
            co_await to->reportException(QString(), failure);
        } catch (...) {
            // the reporter never raises; nothing more can be done here
        }
    }(std::move(reporter), std::move(error));
}

} // namespace trelvane
