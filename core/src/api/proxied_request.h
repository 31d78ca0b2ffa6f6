#pragma once
// The thin layer over the host's HTTP method: builds each request's description, reads the host's
// answer and maps it to results and errors. Every server client goes through it.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <variant>

namespace trelvane {

class CoreContext;

struct TrelvaneApiResponse {
    QString body;
    int statusCode = 0;
    QString reasonPhrase; // empty for every answer of the host
    QString toString() const;
    bool operator==(const TrelvaneApiResponse &) const = default;
};

// A failure of the transport that is not a core exception (host error text, HTML from a GET).
class TransportError : public std::runtime_error {
  public:
    explicit TransportError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

struct ProxiedNativeRequestResult {
    int responseStatusCode = 0;
    QString responseContent;
};
struct ProxiedNativeRequestError {
    QString error;
};
using ProxiedNativeRequestResponse =
    std::variant<ProxiedNativeRequestResult, ProxiedNativeRequestError>;

struct NativeRequest;
// The host's description of a request to `address` (host, scheme, default port, path and query;
// the fragment is never sent), with no body, headers or time-out yet.
NativeRequest nativeRequestFor(const QUrl &address, QString method);

// The requests themselves, over the host channel.
class ProxiedHTTPRequest {
  public:
    static QCoro::Task<ProxiedNativeRequestResponse>
    requestForJSON(CoreContext &context, QUrl address, QString method,
                   std::optional<nlohmann::ordered_json> body);
    static QCoro::Task<QByteArray> requestForBytes(CoreContext &context, QUrl address);
    static QCoro::Task<std::optional<QString>> requestForWWWAuthenticateHeader(CoreContext &context,
                                                                               QUrl address);
};

class ProxiedRequest {
  public:
    // JSON POST; failures are reported, then raised.
    static QCoro::Task<TrelvaneApiResponse> postForJSON(CoreContext &context, QUrl address,
                                                        nlohmann::ordered_json body);
    static QCoro::Task<TrelvaneApiResponse> getForJSON(CoreContext &context, QUrl address);
    // Never raises: any failure gives an empty body with status 200 and reason "OK".
    static QCoro::Task<TrelvaneApiResponse> silentPostForJSON(CoreContext &context, QUrl address,
                                                              nlohmann::ordered_json body);
    static QCoro::Task<QByteArray> getBytes(CoreContext &context, QUrl address);
    // Whether an https address asks for HTTP Basic authentication; never raises.
    static QCoro::Task<bool> isHTTPBasicUrl(CoreContext &context, QUrl address);
};

} // namespace trelvane
