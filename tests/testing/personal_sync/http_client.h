/*
 * Sends one HTTP request through a caller's QNetworkAccessManager and hands back the outcome as
 * plain values. The blocking helpers post, get and head pass a method name, a body and a time-out
 * to the coroutine sendRequest, then wait for its task. Network failures and HTTP error codes come
 * back as fields of ClientReply rather than as exceptions, so tests can assert on them directly.
 */
#pragma once
// A plain HTTP client for the stand-in tests: JSON POSTs over real loopback sockets, awaited
// under the test time-out.

#include "testing/await.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <memory>

namespace trelvane::testing {

struct ClientReply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0; // 0 when no answer came
    QByteArray body;
    QByteArray contentType;

    [[nodiscard]] nlohmann::ordered_json json() const {
        // Parsing runs with exceptions off, so an HTML page or a body cut short gives a null value
        // here and the test fails on its comparison instead of on a throw.
        auto parsed =
            nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
        return parsed.is_discarded() ? nlohmann::ordered_json() : parsed;
    }
};

// The url, method and body are taken by value because the coroutine frame outlives the call
// expression while suspended; the manager is only referenced and must outlive the task.
inline QCoro::Task<ClientReply> sendRequest(QNetworkAccessManager &manager, QUrl url,
                                            QByteArray method, QByteArray body,
                                            std::chrono::milliseconds transferTimeout) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; Charset=UTF-8");
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    // A reply must not be deleted outright while its signals may still be running, hence
    // deleteLater on each way out.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        method == "GET"    ? manager.get(request)
        : method == "HEAD" ? manager.head(request)
                           : manager.sendCustomRequest(request, method, body),
        [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();
    ClientReply result;
    result.error = reply->error();
    // Without a response head the attribute is an invalid QVariant, which toInt turns into 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) { // closed when the client gave up
        result.body = reply->readAll();
    }
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    co_return result;
}

// Sends and waits; the transfer time-out is the client's, the test's own time-out stays above it.
inline ClientReply post(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &body,
                        std::chrono::milliseconds transferTimeout = std::chrono::seconds(10)) {
    return await(sendRequest(manager, url, "POST", body, transferTimeout));
}

inline ClientReply post(QNetworkAccessManager &manager, const QUrl &url,
                        const nlohmann::ordered_json &body) {
    return post(manager, url, QByteArray::fromStdString(body.dump()));
}

inline ClientReply get(QNetworkAccessManager &manager, const QUrl &url) {
    return await(sendRequest(manager, url, "GET", {}, std::chrono::seconds(10)));
}

inline ClientReply head(QNetworkAccessManager &manager, const QUrl &url) {
    return await(sendRequest(manager, url, "HEAD", {}, std::chrono::seconds(10)));
}

} // namespace trelvane::testing
