#pragma once
// Routing, fault injection and request log shared by every loopback server stand-in.
//
// A stand-in plugs its logic in as a route: a path prefix and a handler that turns a request
// into a response. The dispatcher does not know sockets, so the same routes, faults and log serve
// a real loopback listener (LoopbackHttpServer) and any in-process fake transport, which calls
// dispatch() and honours the returned outcome (delay, dropped answer).
//
//   HttpDispatcher &d = server.dispatcher();            // or a dispatcher of one's own
//   d.addRoute("/org-a/api2", [&](const HttpRequest &r) { return myStandIn.handle(r); });
//   d.injectFault("/org-a/api2/login", HttpFault::html(), 1);   // next login answers HTML
//
// Routes match by the longest prefix that ends at a path-segment boundary ("/api2" serves
// "/api2" and "/api2/x", never "/api22"); the prefix "" or "/" serves every path. A request that
// no route serves is answered 404 {"error":"not_found"}.
//
// Faults are kept per exact request path in a FIFO: each request to that path takes the first
// entry whose RequestMatch its body satisfies (request_match.h; an empty match takes every
// request), which is removed once used as many times as it was injected for (HttpFault::kAlways
// keeps it until clearFaults()). One fault can replace the answer (the handler is not called, so
// nothing is committed), rewrite the handler's answer, delay the answer, or drop the connection
// before the handler runs or after it committed.
//
// All members are thread-safe; handlers run outside the dispatcher's lock.

#include "testing/http/request_match.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace trelvane::testing {

struct HttpRequest {
    QByteArray method; // "POST", "GET", …
    QString path;      // the target's path, without the query, as sent
    QByteArray query;  // what followed "?", still percent-encoded; empty when none
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString routePrefix; // the prefix of the route that serves the request
    QString routePath;   // the path after that prefix ("/x" for "/api2/x" under "/api2")

    [[nodiscard]] QByteArray header(const QByteArray &name) const {
        return headers.value(name.toLower());
    }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers, sent as given
    QByteArray body;

    static HttpResponse json(int status, const nlohmann::ordered_json &body);
    // {"error": code}
    static HttpResponse error(int status, const QString &code);
    static HttpResponse empty(int status);
    static HttpResponse text(int status, const QByteArray &body,
                             const QByteArray &contentType = "text/plain");
};

using HttpHandler = std::function<HttpResponse(const HttpRequest &)>;

struct HttpFault {
    enum class Drop {
        None,
        BeforeHandling, // close the connection at once: the handler never runs
        AfterHandling,  // the handler runs (the server commits), then the answer is lost
        // As AfterHandling, but the head and half the body go out first. Qt's network access
        // re-sends a request, POST included, whose connection closes before its answer's body
        // began; once part of the body arrived it reports the failure instead. So this is the
        // lost answer such a client sees, with the work done once.
        MidAnswer,
    };
    static constexpr int kAlways = -1;

    std::optional<HttpResponse> replacement;     // answered instead of the handler
    std::function<void(HttpResponse &)> rewrite; // edits the handler's answer
    std::chrono::milliseconds delay{0};          // wait before answering (or dropping)
    Drop drop = Drop::None;

    static HttpFault respond(HttpResponse response);
    // {"error": code} with the given status, instead of the handler's answer.
    static HttpFault errorCode(const QString &code, int status = 400);
    // Only a status, with an empty body.
    static HttpFault status(int status);
    static HttpFault html(int status = 200);
    static HttpFault serverError(); // 500 with a small JSON body
    static HttpFault delayed(std::chrono::milliseconds delay);
    static HttpFault dropAfterCommit();
    static HttpFault dropMidAnswer();
    static HttpFault dropBeforeHandling();
    static HttpFault rewriting(std::function<void(HttpResponse &)> rewrite);
    // Edits the handler's JSON answer; an answer that is not JSON is left alone.
    static HttpFault rewritingJson(std::function<void(nlohmann::ordered_json &)> rewrite);
};

// One request as the dispatcher saw it, for tests to inspect.
struct LoggedRequest {
    quint64 sequence = 0; // order of arrival, from 1
    QByteArray method;
    QString path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    int status = 0;       // the status answered (or that would have been, when dropped)
    bool faulted = false; // a fault applied
    bool dropped = false; // the connection was closed without an answer

    [[nodiscard]] nlohmann::ordered_json json() const; // the body parsed; null when not JSON
};

// What a transport must do with a request.
struct HttpOutcome {
    HttpResponse response;
    std::chrono::milliseconds delay{0};
    bool drop = false;      // close without answering (after the delay)
    bool truncated = false; // with drop: send the head and half the body first
};

class HttpDispatcher {
  public:
    HttpDispatcher() = default;
    HttpDispatcher(const HttpDispatcher &) = delete;
    HttpDispatcher &operator=(const HttpDispatcher &) = delete;

    // Adds or replaces the route of this prefix ("/api2" and "/api2/" are the same prefix).
    void addRoute(const QString &prefix, HttpHandler handler);
    void removeRoute(const QString &prefix);

    void injectFault(const QString &path, HttpFault fault, int times = 1, RequestMatch match = {});
    void clearFaults(const QString &path);
    void clearFaults();

    [[nodiscard]] QList<LoggedRequest> requestLog() const;
    [[nodiscard]] QList<LoggedRequest> requestLog(const QString &path) const;
    void clearRequestLog();

    [[nodiscard]] HttpOutcome dispatch(HttpRequest request);

  private:
    struct PendingFault {
        HttpFault fault;
        int remaining;
        RequestMatch match;
    };
    struct Route {
        QString prefix;
        HttpHandler handler;
    };

    static QString normalisedPrefix(const QString &prefix);
    std::optional<HttpFault> takeFault(const QString &path, const QByteArray &body);

    mutable std::mutex m_mutex;
    std::vector<Route> m_routes;
    QMap<QString, std::deque<PendingFault>> m_faults;
    QList<LoggedRequest> m_log;
    quint64 m_sequence = 0;
};

} // namespace trelvane::testing
