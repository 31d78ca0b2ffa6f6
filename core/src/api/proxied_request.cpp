/*
 * Turns an address and an optional JSON body into a request for the platform host, awaits the
 * host's answer and maps it to a response or an exception. ProxiedHTTPRequest talks to the
 * platform and decodes the answer, while ProxiedRequest decides what counts as a failure and what
 * becomes of it. postForJSON and getForJSON share one path that reports a failure before raising
 * it, whereas silentPostForJSON and isHTTPBasicUrl turn exceptions into fixed answers. No state is
 * kept between requests.
 */
#include "api/proxied_request.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"

namespace trelvane {

namespace {

// Both time-outs are passed to the host in the request; nothing on this side measures the time.
constexpr qint64 kRequestTimeoutSeconds = 10;
constexpr qint64 kProbeTimeoutSeconds = 3;
// Compared case-sensitively with the very start of a body.
const QString kHtmlStart = QStringLiteral("<!DOCTYPE html>");

} // namespace

NativeRequest nativeRequestFor(const QUrl &address, QString method) {
    NativeRequest request;
    request.host = address.host();
    request.scheme = address.scheme().toLower();
    // Path and query stay percent-encoded, so an encoded question mark in the path cannot be taken
    // for the start of the query. An address ending in /a%20b?x=1#top gives "/a%20b?x=1"; the
    // fragment is never read.
    request.path = address.path(QUrl::FullyEncoded);
    const QString query = address.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        request.path += QLatin1Char('?') + query;
    }
    const int defaultPort = request.scheme == QLatin1String("https")  ? 443
                            : request.scheme == QLatin1String("http") ? 80
                                                                      : 0;
    // A port written in the address wins over the default. Without one, https gives 443, http
    // gives 80 and any other scheme gives 0.
    request.port = address.port(defaultPort);
    request.method = std::move(method);
    // requestForJSON replaces this list as a whole, so a header added here would not reach JSON
    // requests.
    request.headers = QList<std::pair<QString, QString>>{};
    return request;
}

namespace {

// "success" must be a boolean; false carries the host's error text.
bool succeeded(const ChannelValue &answer) {
    // No answer at all differs from an answer with success false: it raises here, so callers read
    // the host's error text only from a real map.
    if (!isChannelMap(answer)) {
        throw TransportError(QStringLiteral("the host gave no answer to the request"));
    }
    return requiredBool(answer, "success");
}

// A 502 with the body "down" gives the address followed by " returned 502 - down".
QString problemText(const QUrl &address, int status, const QString &body) {
    return address.toString() + QStringLiteral(" returned ") + QString::number(status) +
           QStringLiteral(" - ") + body;
}

// Does nothing when no reporter is registered. The exception pointer is taken by value, which
// keeps the exception alive while the reporter is awaited.
QCoro::Task<void> report(CoreContext &context, std::exception_ptr error) {
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(traceHere(), error);
    }
}

enum class JsonMethod { post, get };

QCoro::Task<TrelvaneApiResponse> requestReported(CoreContext &context, QUrl address,
                                                 JsonMethod method,
                                                 std::optional<nlohmann::ordered_json> body) {
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and
    // reported once the handler has ended.
    std::exception_ptr failure;
    try {
        const auto response = co_await ProxiedHTTPRequest::requestForJSON(
            context, address,
            method == JsonMethod::post ? QStringLiteral("POST") : QStringLiteral("GET"),
            std::move(body));
        // The host's error value becomes an exception inside the try block, so it is reported in
        // the same way as the failures thrown below.
        if (const auto *error = std::get_if<ProxiedNativeRequestError>(&response)) {
            throw TransportError(error->error);
        }
        const auto &result = std::get<ProxiedNativeRequestResult>(response);
        const bool html = result.responseContent.startsWith(kHtmlStart);
        // The two methods are judged differently. A POST answered with 503 and JSON raises here,
        // while a GET with the same answer is returned to the caller. A 404 with JSON is returned
        // for both, so callers must look at the status themselves.
        if (method == JsonMethod::post && (html || result.responseStatusCode >= 500)) {
            throw ServerBigProblemException(
                problemText(address, result.responseStatusCode, result.responseContent));
        }
        if (method == JsonMethod::get && html) {
            throw TransportError(
                problemText(address, result.responseStatusCode, result.responseContent));
        }
        co_return TrelvaneApiResponse{result.responseContent, result.responseStatusCode, {}};
    } catch (...) {
        failure = std::current_exception();
    }
    co_await report(context, failure);
    // Raises the original exception, so callers can still tell ServerBigProblemException from
    // TransportError.
    std::rethrow_exception(failure);
}

} // namespace

QString TrelvaneApiResponse::toString() const {
    return QStringLiteral("TrelvaneApiResponse(body: %1, statusCode: %2, reasonPhrase: %3)")
        .arg(body)
        .arg(statusCode)
        .arg(reasonPhrase);
}

QCoro::Task<ProxiedNativeRequestResponse>
ProxiedHTTPRequest::requestForJSON(CoreContext &context, QUrl address, QString method,
                                   std::optional<nlohmann::ordered_json> body) {
    NativeRequest request = nativeRequestFor(address, std::move(method));
    // Without a body the data member is left untouched. dump() writes compact JSON and raises on
    // text that is not valid UTF-8, in which case nothing has been sent.
    if (body) {
        request.data = QString::fromStdString(body->dump());
    }
    request.acceptHeader = QStringLiteral("application/json");
    request.headers = QList<std::pair<QString, QString>>{
        {QStringLiteral("Content-Type"), QStringLiteral("application/json; Charset=UTF-8")}};
    request.timeoutSeconds = kRequestTimeoutSeconds;
    auto platform = TrelvaneCorePlatform::instance(context);
    const ChannelValue answer = co_await platform->sendNativeRequest(std::move(request));
    if (!succeeded(answer)) {
        // A failure named by the host is returned as a value, not thrown, so each caller chooses
        // how to treat it. A missing or malformed answer still raises.
        co_return ProxiedNativeRequestError{requiredText(answer, "error")};
    }
    co_return ProxiedNativeRequestResult{
        static_cast<int>(requiredInt(answer, "responseStatusCode")),
        requiredText(answer, "responseContent")};
}

QCoro::Task<QByteArray> ProxiedHTTPRequest::requestForBytes(CoreContext &context, QUrl address) {
    NativeRequest request = nativeRequestFor(address, QStringLiteral("GET"));
    request.timeoutSeconds = kRequestTimeoutSeconds;
    auto platform = TrelvaneCorePlatform::instance(context);
    const ChannelValue answer = co_await platform->sendNativeRequest(std::move(request));
    if (!succeeded(answer)) {
        // The return type has no place for an error, so the host's text is raised here.
        throw TransportError(requiredText(answer, "error"));
    }
    (void)requiredInt(answer, "responseStatusCode");
    // The status must be present but is not judged: the body of a 404 answer is returned as bytes
    // too.
    co_return requiredBytes(answer, "responseContentAsBytes");
}

QCoro::Task<std::optional<QString>>
ProxiedHTTPRequest::requestForWWWAuthenticateHeader(CoreContext &context, QUrl address) {
    // HEAD asks for the headers without the body, and the probe waits 3 seconds where the other
    // requests wait 10.
    NativeRequest request = nativeRequestFor(address, QStringLiteral("HEAD"));
    request.timeoutSeconds = kProbeTimeoutSeconds;
    request.responseHeadersToFetch = {QStringLiteral("WWW-Authenticate")};
    auto platform = TrelvaneCorePlatform::instance(context);
    const ChannelValue answer = co_await platform->sendNativeRequest(std::move(request));
    if (!succeeded(answer)) {
        throw TransportError(requiredText(answer, "error"));
    }
    // An answer without a header map counts as one without the header, not as a failure.
    if (!hasMember(answer, "responseHeaders")) {
        co_return std::nullopt;
    }
    co_return optionalText(requiredMap(answer, "responseHeaders"), "WWW-Authenticate");
}

QCoro::Task<TrelvaneApiResponse> ProxiedRequest::postForJSON(CoreContext &context, QUrl address,
                                                             nlohmann::ordered_json body) {
    co_return co_await requestReported(context, std::move(address), JsonMethod::post,
                                       std::move(body));
}

QCoro::Task<TrelvaneApiResponse> ProxiedRequest::getForJSON(CoreContext &context, QUrl address) {
    co_return co_await requestReported(context, std::move(address), JsonMethod::get, std::nullopt);
}

QCoro::Task<TrelvaneApiResponse>
ProxiedRequest::silentPostForJSON(CoreContext &context, QUrl address, nlohmann::ordered_json body) {
    try {
        // Calls requestForJSON directly, which skips both the reporting and the checks in
        // requestReported: a 503 with an HTML body is handed back as it came.
        const auto response = co_await ProxiedHTTPRequest::requestForJSON(
            context, std::move(address), QStringLiteral("POST"), std::move(body));
        if (const auto *result = std::get_if<ProxiedNativeRequestResult>(&response)) {
            co_return TrelvaneApiResponse{result->responseContent, result->responseStatusCode, {}};
        }
    } catch (...) {
        // Background posts (version check, emergency message) never fail.
    }
    // Reached after an exception and after an error value from the host. Callers cannot recognise
    // a failure by the status; the empty body is what they have to go by.
    co_return TrelvaneApiResponse{QString(), 200, QStringLiteral("OK")};
}

QCoro::Task<QByteArray> ProxiedRequest::getBytes(CoreContext &context, QUrl address) {
    // Errors go straight to the caller without being reported.
    co_return co_await ProxiedHTTPRequest::requestForBytes(context, std::move(address));
}

QCoro::Task<bool> ProxiedRequest::isHTTPBasicUrl(CoreContext &context, QUrl address) {
    // Other schemes are answered without sending a request.
    if (address.scheme() != QLatin1String("https")) {
        co_return false;
    }
    try {
        const auto header =
            co_await ProxiedHTTPRequest::requestForWWWAuthenticateHeader(context, address);
        // A header of Basic realm="x" gives true; no header, or one that names only Bearer, gives
        // false.
        co_return header && header->contains(QLatin1String("Basic"));
    } catch (...) {
        co_return false;
    }
}

} // namespace trelvane
