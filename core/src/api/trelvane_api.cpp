/*
 * Holds the common core of the personal-sync client: it checks the server address, builds request
 * addresses and bodies, and sends them through a transport. An operation arrives as a path and a
 * body, _post adds the server address and version prefix, and the transport sends it. call and
 * callAlways then have the answer examined against the operation's own error codes, while postV1
 * returns it as it came. Address and transport are checked once, in the constructor, and later
 * calls rely on that.
 */
#include "api/trelvane_api.h"

#include "api/trelvane_api_transport.h"
#include "utils/core_context.h"

#include <QHostAddress>

#include <stdexcept>

namespace trelvane {

QUrl TrelvaneApi::defaultServerUrl() {
    // Strict parsing leaves a malformed built-in address invalid instead of repairing it, and the
    // constructor then refuses it.
    return QUrl(QStringLiteral(TRELVANE_SYNC_SERVER_URL), QUrl::StrictMode);
}

bool TrelvaneApi::isAcceptableServerUrl(const QUrl &address) {
    // A relative address can be valid and still have no host, so both tests are needed.
    if (!address.isValid() || address.host().isEmpty()) {
        return false;
    }
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    // Plain http only where nothing leaves the machine: the test stand-ins.
    const QString host = address.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress ip;
    // setAddress only parses literal addresses and looks up no names, so a host name other than
    // localhost is refused even if it resolves to this machine. An IPv4 address in 127/8 passes;
    // one on a private network does not.
    return ip.setAddress(host) && ip.isLoopback();
}

namespace {

QString checkedServerUrl(const QUrl &address) {
    if (!TrelvaneApi::isAcceptableServerUrl(address)) {
        throw std::invalid_argument("the personal-sync server address must be https (plain http "
                                    "only to a loopback host)");
    }
    QString text = address.toString(QUrl::FullyEncoded);
    // addressOf adds a prefix that starts with a slash, so all trailing ones must go: a base
    // ending in "/sync//" becomes "/sync" and then "/sync/api2/…".
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

} // namespace

TrelvaneApi::TrelvaneApi(CoreContext &context, AppFlavor flavor, QString appVersion, QUrl serverUrl)
    : TrelvaneApi(makeProxiedTransport(context), flavor, std::move(appVersion),
                  std::move(serverUrl)) {}

TrelvaneApi::TrelvaneApi(std::shared_ptr<TrelvaneApiTransport> transport, AppFlavor flavor,
                         QString appVersion, QUrl serverUrl)
    : m_transport(std::move(transport)), m_flavor(flavor), m_appVersion(std::move(appVersion)),
      m_serverUrl(checkedServerUrl(serverUrl)) {
    // Tests the member because the parameter has already been moved from. The address was checked
    // in the initialiser list, so when both are bad the address error is raised.
    if (!m_transport) {
        throw std::invalid_argument("the personal-sync client needs a transport");
    }
}

TrelvaneApi::~TrelvaneApi() = default;

std::shared_ptr<TrelvaneApi> TrelvaneApi::of(CoreContext &context) {
    return context.registry().get<TrelvaneApi>();
}

QUrl TrelvaneApi::addressOf(const QString &path, ApiVersion version) const {
    const QString prefix =
        version == ApiVersion::v2 ? QStringLiteral("/api2/") : QStringLiteral("/api/");
    // The path must come without a leading slash and already percent-encoded, since strict parsing
    // turns a path with a space into an invalid address. With v2, "ping" gives the server address
    // followed by "/api2/ping"; with v1, "/api/ping".
    return QUrl(m_serverUrl + prefix + path, QUrl::StrictMode);
}

Json TrelvaneApi::body(std::initializer_list<std::pair<const char *, Json>> members) const {
    Json object = Json::object();
    object["appVersion"] = json::text(m_appVersion);
    // A member that is itself named appVersion would overwrite the value set above. Elements of an
    // initializer list are const, so the values are copied, not moved.
    for (const auto &[name, value] : members) {
        object[name] = value;
    }
    return object;
}

QCoro::Task<TrelvaneApiResponse> TrelvaneApi::_post(QString path, Json body, ApiVersion version) {
    // The local copy keeps the transport alive until the request ends, even if the client is
    // destroyed while this is suspended.
    const std::shared_ptr<TrelvaneApiTransport> transport = m_transport;
    const QUrl address = addressOf(path, version);
    co_return co_await transport->post(address, std::move(body));
}

QCoro::Task<TrelvaneApiResponse> TrelvaneApi::_maybePostInBackgroundOrThrow(QString path,
                                                                            Json body) {
    const std::shared_ptr<TrelvaneApiTransport> transport = m_transport;
    const QUrl address = addressOf(path, ApiVersion::v2);
    // Uses the transport's silentPost, always with the v2 prefix, and returns the answer
    // unexamined.
    co_return co_await transport->silentPost(address, std::move(body));
}

// Arguments handed to a coroutine inside a co_await are named locals, never temporaries: g++ 12
// may destroy such temporaries twice.
QCoro::Task<std::optional<Json>> TrelvaneApi::call(const char *path, Json body, AnswerRule rule,
                                                   std::span<const ErrorCodeMapping> ownCodes) {
    QString operation = QString::fromLatin1(path);
    const TrelvaneApiResponse answer =
        co_await _post(std::move(operation), std::move(body), ApiVersion::v2);
    // ownCodes is a view, read only after the request has finished, so the table behind it must
    // outlive the task.
    co_return examineAnswer(answer, rule, ownCodes);
}

QCoro::Task<Json> TrelvaneApi::callAlways(const char *path, Json body,
                                          std::span<const ErrorCodeMapping> ownCodes) {
    QString operation = QString::fromLatin1(path);
    const TrelvaneApiResponse answer =
        co_await _post(std::move(operation), std::move(body), ApiVersion::v2);
    // Returns a plain Json where call returns an optional, so callers have no empty case to
    // handle. The lifetime rule for ownCodes is the same.
    co_return examineAlways(answer, ownCodes);
}

QCoro::Task<TrelvaneApiResponse> TrelvaneApi::postV1(const char *path, Json body) {
    QString operation = QString::fromLatin1(path);
    co_return co_await _post(std::move(operation), std::move(body), ApiVersion::v1);
}

Json TrelvaneApi::contactBody(const QString &contactRelationshipId, const QString &vaultId,
                              const QString &vaultAuthCode, std::int64_t deviceIndex) const {
    // The index is sent as a number, the other three as texts, and body() adds appVersion in front
    // of them.
    return body({{"contactRelationshipId", json::text(contactRelationshipId)},
                 {"vaultId", json::text(vaultId)},
                 {"vaultAuthCode", json::text(vaultAuthCode)},
                 {"deviceIndex", deviceIndex}});
}

} // namespace trelvane
