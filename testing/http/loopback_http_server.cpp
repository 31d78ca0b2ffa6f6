/*
 * Accepts loopback TCP connections and serves HTTP/1 requests on them from the event loop. Each
 * accepted socket gets a Connection, which collects bytes in a buffer until parse() can take out
 * one whole request, hands that to the dispatcher and lets complete() send, cut off or drop the
 * answer as the outcome says. m_busy holds back the next request until the current answer is
 * written; m_closing ends parsing for good. The connections share the server's dispatcher, so its
 * routes, faults and log apply across them.
 */
#include "testing/http/loopback_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace trelvane::testing {

namespace {

constexpr qsizetype kMaxHeadSize = 64 * 1024;
constexpr qsizetype kMaxBodySize = 64 * 1024 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Statuses that never carry a body (RFC 9110); a test that asks for one with a body gets the body
// dropped rather than a stream the client cannot frame.
bool statusHasNoBody(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

} // namespace

// One accepted socket: parses requests one after the other and writes their answers.
class LoopbackHttpServer::Connection : public QObject {
  public:
    Connection(QTcpSocket *socket, HttpDispatcher &dispatcher, QObject *parent)
        : QObject(parent), m_socket(socket), m_dispatcher(dispatcher) {
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::process);
        connect(m_socket, &QTcpSocket::disconnected, this, &Connection::finish);
        // Bytes may have arrived before readyRead was connected, and no signal need follow for
        // them, so the socket is read once here.
        process();
    }

  private:
    enum class Parse { Incomplete, Done, Failed };

    // Runs on readyRead, once from the constructor and again after a kept-alive answer. While a
    // request is being answered it returns early and leaves new bytes in the socket for that later
    // run.
    void process() {
        if (m_busy || m_closing) {
            return;
        }
        m_buffer.append(m_socket->readAll());
        HttpRequest request;
        bool keepAlive = true;
        switch (parse(request, keepAlive)) {
        case Parse::Incomplete:
            return;
        case Parse::Failed:
            return;
        case Parse::Done:
            break;
        }
        // Set before dispatching, since a handler that spins the event loop could otherwise
        // re-enter process() and start the next request, whose answer might overtake this one.
        m_busy = true;
        m_headRequest = request.method == "HEAD";
        HttpOutcome outcome = m_dispatcher.dispatch(std::move(request));
        if (outcome.delay.count() > 0) {
            // With this object as context the timer is dropped when the connection is deleted, so
            // a client that hangs up during the delay leaves no callback on a dead object.
            QTimer::singleShot(
                outcome.delay, this,
                [this, outcome = std::move(outcome), keepAlive] { complete(outcome, keepAlive); });
        } else {
            complete(outcome, keepAlive);
        }
    }

    void complete(const HttpOutcome &outcome, bool keepAlive) {
        if (outcome.drop && outcome.truncated) {
            m_closing = true;
            write(outcome.response, false, Send::CutOff);
            m_socket->disconnectFromHost(); // after what was written went out
            return;
        }
        if (outcome.drop) {
            closeNow();
            return;
        }
        write(outcome.response, keepAlive, m_headRequest ? Send::HeadOnly : Send::Whole);
        // Cleared before the queued process() below, which would otherwise return at once. Queuing
        // it instead of calling it keeps a row of pipelined requests from nesting ever deeper on
        // the stack.
        m_busy = false;
        if (!keepAlive) {
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        // A pipelined request may already wait in the buffer.
        QTimer::singleShot(0, this, &Connection::process);
    }

    // Takes one request off the front of the buffer. Nothing is removed until head and body are
    // complete, so a later call starts again from the request line: with 40 bytes of head before
    // the blank line and Content-Length 10, it waits for 40 + 4 + 10 = 54 bytes and leaves what
    // follows for the next request.
    Parse parse(HttpRequest &request, bool &keepAlive) {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (m_buffer.size() > kMaxHeadSize) {
                refuse(431);
                return Parse::Failed;
            }
            return Parse::Incomplete;
        }
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            refuse(400);
            return Parse::Failed;
        }
        request.method = requestLine[0];
        QByteArray target = requestLine[1];
        const qsizetype queryStart = target.indexOf('?');
        if (queryStart >= 0) {
            request.query = target.mid(queryStart + 1);
            target.truncate(queryStart);
        }
        request.path = QString::fromUtf8(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                refuse(400);
                return Parse::Failed;
            }
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
        }
        // Only Content-Length tells where a body ends here, so chunks would be taken for the next
        // request.
        if (request.headers.contains("transfer-encoding")) {
            refuse(501);
            return Parse::Failed;
        }
        qsizetype length = 0;
        if (request.headers.contains("content-length")) {
            bool ok = false;
            length = request.headers.value("content-length").toLongLong(&ok);
            if (!ok || length < 0) {
                refuse(400);
                return Parse::Failed;
            }
            // Judged by the announced length, so an oversized body is refused without waiting for
            // it.
            if (length > kMaxBodySize) {
                refuse(413);
                return Parse::Failed;
            }
        }
        const qsizetype bodyStart = headEnd + 4;
        if (m_buffer.size() - bodyStart < length) {
            return Parse::Incomplete;
        }
        request.body = m_buffer.mid(bodyStart, length);
        m_buffer.remove(0, bodyStart + length);

        const QByteArray connection = request.headers.value("connection").toLower();
        // HTTP/1.1 stays open unless the client says close; other HTTP/1 versions close unless it
        // says keep-alive.
        keepAlive = requestLine[2] == "HTTP/1.1" ? !connection.contains("close")
                                                 : connection.contains("keep-alive");
        return Parse::Done;
    }

    enum class Send {
        Whole,
        HeadOnly, // the answer to HEAD: the body is announced, not sent
        // Announces the body but sends only half of it (none of an empty one, announced as one
        // byte), so no client can take it for a whole answer; an answer whose status has no
        // body is cut off in its headers instead.
        CutOff,
    };

    void write(const HttpResponse &response, bool keepAlive, Send send = Send::Whole) {
        const bool hasBody = !statusHasNoBody(response.status);
        const QByteArray body = hasBody ? response.body : QByteArray();
        const qsizetype announced =
            send == Send::CutOff ? std::max<qsizetype>(body.size(), 1) : body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                          reasonPhrase(response.status) + "\r\n";
        if (!response.contentType.isEmpty() && hasBody) {
            head += "Content-Type: " + response.contentType + "\r\n";
        }
        if (hasBody) {
            head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        }
        head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        for (const auto &[name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        // An answer without a body is whole at the blank line that ends its head, so holding that
        // line back is what leaves it unfinished.
        if (send == Send::CutOff && !hasBody) {
            m_socket->write(head);
            return;
        }
        head += "\r\n";
        switch (send) {
        case Send::Whole:
            m_socket->write(head + body);
            break;
        case Send::HeadOnly:
            m_socket->write(head);
            break;
        case Send::CutOff:
            // Half is rounded down: a body of 5 bytes is announced as 5 and sends 2, one of 1 byte
            // sends none.
            m_socket->write(head + body.left(body.size() / 2));
            break;
        }
    }

    // Answers a request that parse() rejects and gives up the connection, since the buffer is not
    // advanced to a next request. The dispatcher never sees such a request, so it is not logged.
    void refuse(int status) {
        m_closing = true;
        write(HttpResponse::empty(status), false);
        m_socket->disconnectFromHost();
    }

    void closeNow() {
        m_closing = true;
        // Unlike disconnectFromHost(), abort() discards unsent bytes. It may emit disconnected and
        // so run finish() already; a second deleteLater() does no harm.
        m_socket->abort();
        finish();
    }

    void finish() {
        m_closing = true;
        // Deferred because finish() can run inside a signal of the socket, a child of this object
        // that would be destroyed during its own call.
        deleteLater();
    }

    QTcpSocket *m_socket;
    HttpDispatcher &m_dispatcher;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closing = false;
    bool m_headRequest = false; // the request being answered is a HEAD
};

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_connections(new QObject(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

// m_dispatcher is destroyed before QObject's destructor deletes the remaining connections, so
// nothing a connection does on destruction may touch it.
LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

void LoopbackHttpServer::close() {
    m_server->close();
    // Connections are the holder's only children.
    qDeleteAll(m_connections->children());
}

bool LoopbackHttpServer::isListening() const {
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const {
    // This is 0 while not listening, so baseUrl() is of use only after listen() succeeded.
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::baseUrl() const {
    QUrl url;
    url.setScheme("http");
    // The numeric address, because only IPv4 loopback is bound and "localhost" may resolve to ::1.
    url.setHost("127.0.0.1");
    url.setPort(port());
    return url;
}

void LoopbackHttpServer::onNewConnection() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        new Connection(socket, m_dispatcher, m_connections);
    }
}

} // namespace trelvane::testing
