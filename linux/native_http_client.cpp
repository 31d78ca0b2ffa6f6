#include "linux/native_http_client.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace trelvane::host {

namespace {

// The system's proxy settings, asked per request; loopback addresses are always reached directly.
class SystemProxyFactory : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            (!address.isNull() && address.isLoopback())) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return systemProxyForQuery(query);
    }
};

ChannelValue failure(const QString &error) {
    ChannelValue answer = ChannelValue::object();
    answer["success"] = false;
    answer["error"] = channelText(error);
    return answer;
}

QString headerValue(const QNetworkReply &reply, const QString &name) {
    QStringList values;
    const QByteArray wanted = name.toLatin1();
    for (const auto &[headerName, value] : reply.rawHeaderPairs()) {
        if (headerName.compare(wanted, Qt::CaseInsensitive) == 0) {
            values.append(QString::fromLatin1(value));
        }
    }
    return values.isEmpty() ? QString() : values.join(QStringLiteral(", "));
}

bool hasHeader(const QNetworkReply &reply, const QString &name) {
    const QByteArray wanted = name.toLatin1();
    for (const auto &pair : reply.rawHeaderPairs()) {
        if (pair.first.compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// RFC 9110 token characters (method and header names).
bool isToken(const QByteArray &text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool isHeaderValue(const QByteArray &value) {
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply) {
            reply->deleteLater();
        }
    }
};

} // namespace

NativeHttpClient::NativeHttpClient() {
    m_network.setProxyFactory(new SystemProxyFactory);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network.setAutoDeleteReplies(false);
}

QCoro::Task<ChannelValue> NativeHttpClient::makeProxiedNativeRequest(ChannelValue arguments) {
    const QString scheme = requiredText(arguments, "scheme").toLower();
    const QString host = requiredText(arguments, "host");
    const QString pathAndQuery = requiredText(arguments, "path");
    const qint64 port = requiredInt(arguments, "port");
    const QString method = requiredText(arguments, "method");
    const std::optional<QString> data = optionalText(arguments, "data");
    const std::optional<QByteArray> dataBytes = optionalBytes(arguments, "dataBytes");
    const std::optional<QString> acceptHeader = optionalText(arguments, "acceptHeader");
    const qint64 timeoutSeconds = requiredInt(arguments, "timeoutSeconds");
    QStringList headersToFetch;
    if (hasMember(arguments, "responseHeadersToFetch") &&
        !arguments["responseHeadersToFetch"].is_null()) {
        const ChannelValue &names = arguments["responseHeadersToFetch"];
        if (!names.is_array()) {
            throw ChannelTypeError(QStringLiteral("type error: \"responseHeadersToFetch\" is not "
                                                  "a list"));
        }
        for (const ChannelValue &name : names) {
            headersToFetch.append(textOf(name, "responseHeadersToFetch"));
        }
    }

    // Other schemes (file:, data:, …) would let a server-supplied address read local data.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        co_return failure(QStringLiteral("Unsupported scheme: %1").arg(scheme));
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host, QUrl::StrictMode);
    if (port > 0 && port <= 65535) {
        url.setPort(static_cast<int>(port));
    }
    const qsizetype question = pathAndQuery.indexOf(QLatin1Char('?'));
    url.setPath(question < 0 ? pathAndQuery : pathAndQuery.left(question), QUrl::TolerantMode);
    if (question >= 0) {
        url.setQuery(pathAndQuery.mid(question + 1), QUrl::TolerantMode);
    }
    if (!url.isValid() || url.host().isEmpty()) {
        co_return failure(QStringLiteral("Invalid address"));
    }

    if (!isToken(method.toLatin1())) {
        co_return failure(QStringLiteral("Invalid method"));
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (acceptHeader) {
        if (!isHeaderValue(acceptHeader->toUtf8())) {
            co_return failure(QStringLiteral("Invalid header: Accept"));
        }
        request.setRawHeader("Accept", acceptHeader->toUtf8());
    }
    if (hasMember(arguments, "headers") && !arguments["headers"].is_null()) {
        const ChannelValue &headers = requiredMap(arguments, "headers");
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            const QByteArray name = QByteArray::fromStdString(it.key());
            const QByteArray value = textOf(it.value(), "headers").toUtf8();
            // A line break would start another header or end the request head.
            if (!isToken(name) || !isHeaderValue(value)) {
                co_return failure(
                    QStringLiteral("Invalid header: %1").arg(QString::fromUtf8(name)));
            }
            request.setRawHeader(name, value);
        }
    }
    const QByteArray body = data ? data->toUtf8() : dataBytes.value_or(QByteArray());

    // HEAD through its own call: as a custom verb Qt would wait for a body that never comes.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        method == QLatin1String("HEAD")
            ? m_network.head(request)
            : m_network.sendCustomRequest(request, method.toLatin1(), body));
    bool timedOut = false;
    QTimer deadline;
    if (timeoutSeconds > 0) {
        deadline.setSingleShot(true);
        QPointer<QNetworkReply> watched(reply.get());
        QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, watched]() {
            timedOut = true;
            if (watched) {
                watched->abort();
            }
        });
        deadline.start(std::chrono::seconds(timeoutSeconds));
    }
    if (!reply->isFinished()) {
        co_await reply.get();
    }
    deadline.stop();

    if (timedOut) {
        co_return failure(
            QStringLiteral("The request timed out after %1 seconds").arg(timeoutSeconds));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A connection lost during the answer leaves a status but a cut body: that is a failure,
    // not an answer. HTTP-level errors (content, protocol, server) are answers with their status.
    const bool transportFailed = reply->error() != QNetworkReply::NoError &&
                                 reply->error() < QNetworkReply::ContentAccessDenied;
    if (!status.isValid() || transportFailed) {
        co_return failure(reply->errorString());
    }
    const QByteArray content = reply->readAll();
    ChannelValue responseHeaders = ChannelValue::object();
    for (const QString &name : headersToFetch) {
        if (hasHeader(*reply, name)) {
            responseHeaders[name.toStdString()] = channelText(headerValue(*reply, name));
        }
    }
    ChannelValue answer = ChannelValue::object();
    answer["success"] = true;
    answer["responseStatusCode"] = static_cast<qint64>(status.toInt());
    answer["responseContent"] = channelText(QString::fromUtf8(content));
    answer["responseContentAsBytes"] = channelBytes(content);
    answer["responseHeaders"] = std::move(responseHeaders);
    co_return answer;
}

} // namespace trelvane::host
