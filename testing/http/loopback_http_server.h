#pragma once
// A small HTTP/1.1 listener on 127.0.0.1 for the server stand-ins of the tests.
//
// It listens on a port chosen by the system, reads requests (request line, headers, a body of
// Content-Length bytes; persistent connections as HTTP/1.1 wants them, one request at a time per
// connection) and hands each to its HttpDispatcher, which routes it and applies the injected
// faults (see http_dispatcher.h). It runs on the thread that created it, on that thread's event
// loop, so a test that awaits a client request on the same thread is served.
//
//   LoopbackHttpServer server;
//   ASSERT_TRUE(server.listen());
//   server.addRoute("/api2", [&](const HttpRequest &r) { return standIn.handle(r); });
//   QUrl base = server.baseUrl();                    // http://127.0.0.1:<port>
//   server.injectFault("/api2/get-perso-vault-events", HttpFault::serverError());
//   server.requestLog();                             // every request, in order of arrival
//
// Several stand-ins may share one listener under different prefixes. Chunked request bodies are
// not supported (answered 501); a request head above 64 KiB or a body above 64 MiB is refused.

#include "testing/http/http_dispatcher.h"

#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace trelvane::testing {

class LoopbackHttpServer : public QObject {
    Q_OBJECT

  public:
    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1; port 0 lets the system choose. False when the port cannot be bound.
    [[nodiscard]] bool listen(quint16 port = 0);
    void close();
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QUrl baseUrl() const; // http://127.0.0.1:<port>, no trailing "/"

    HttpDispatcher &dispatcher() { return m_dispatcher; }

    // Shortcuts to the dispatcher.
    void addRoute(const QString &prefix, HttpHandler handler) {
        m_dispatcher.addRoute(prefix, std::move(handler));
    }
    void injectFault(const QString &path, HttpFault fault, int times = 1, RequestMatch match = {}) {
        m_dispatcher.injectFault(path, std::move(fault), times, std::move(match));
    }
    void clearFaults() { m_dispatcher.clearFaults(); }
    [[nodiscard]] QList<LoggedRequest> requestLog() const { return m_dispatcher.requestLog(); }
    [[nodiscard]] QList<LoggedRequest> requestLog(const QString &path) const {
        return m_dispatcher.requestLog(path);
    }
    void clearRequestLog() { m_dispatcher.clearRequestLog(); }

  private:
    class Connection;

    void onNewConnection();

    HttpDispatcher m_dispatcher;
    QTcpServer *m_server = nullptr;
    QObject *m_connections = nullptr; // parent of the open connections
};

} // namespace trelvane::testing
