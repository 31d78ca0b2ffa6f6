// The host's HTTP against small loopback servers made here and the personal-sync stand-in.
#include "linux/linux_host.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "utils/core_context.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

struct ReceivedRequest {
    QByteArray method;
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Returns the first match, ignoring case. An absent header gives an empty array, which reads
    // as zero when the caller wants a length.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
};

// Answers by path: enough HTTP/1.1 for one request per connection.
class LoopbackServer : public QObject {
  public:
    // No port is given to listen(), so the system picks a free one and port() tells which; tests
    // can then run beside each other.
    explicit LoopbackServer(const QHostAddress &address = QHostAddress::LocalHost) {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Sockets belong to this object and are not deleted before it. A pointer used as a
                // key in m_buffers is therefore not reused by a later connection.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onData(socket); });
            }
        });
        m_listening = m_server.listen(address);
    }
    bool isListening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    const QList<ReceivedRequest> &received() const { return m_received; }

  private:
    // Data arrives in pieces of any size. It is gathered per socket and parsed from the start on
    // each call, until the head and the whole body are there.
    void onData(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        ReceivedRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // value() gives an empty array where an index does not exist, so a malformed first line
        // leads to empty fields and not to a crash. "GET /ok?x=1 HTTP/1.1" gives the method "GET"
        // and the target "/ok?x=1".
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        const qsizetype length = request.header("Content-Length").toLongLong();
        // The 4 is the blank line that ends the head. With the head ending at 100 and a length of
        // 5, nothing happens before 109 bytes have come.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        // Recorded before the answer is chosen, so requests that are held, cut short or never
        // answered are in the list too.
        m_received.append(request);
        answer(socket, request);
    }

    void answer(QTcpSocket *socket, const ReceivedRequest &request) {
        // The query is removed for the choice of answer: "/ok?x=1" becomes "/ok". A request that
        // comes through a proxy has a whole address as its target, matches none of the paths and
        // gets the general answer.
        const QByteArray path = request.target.left(
            request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
        if (path == "/silent") {
            return; // never answers
        }
        if (path == "/together") {
            // Answered only once three such requests are open at the same time.
            m_held.append(socket);
            if (m_held.size() == 3) {
                // The list is emptied before the loop runs, so another three requests would again
                // be counted from zero.
                for (QTcpSocket *held : std::exchange(m_held, {})) {
                    held->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    held->disconnectFromHost();
                }
            }
            return;
        }
        if (path == "/cut") {
            // Announces ten bytes and sends three. disconnectFromHost() writes what is pending
            // before it closes, so the client does get those three.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
            socket->disconnectFromHost();
            return;
        }
        QByteArray status = "200 OK";
        QByteArray extra;
        // Six bytes for five characters, because the accented letter takes two bytes in UTF-8. A
        // length counted in characters would be wrong.
        QByteArray body = "h\xc3\xa9llo";
        if (path == "/moved") {
            status = "301 Moved Permanently";
            extra = "Location: /ok\r\n";
            body = "moved";
        } else if (path == "/missing") {
            status = "404 Not Found";
            body = "not here";
        } else if (path == "/bytes") {
            // The size is passed explicitly because the first byte is zero and would end the array
            // as a C string.
            body = QByteArray("\x00\xff\xfe\x01", 4);
        } else if (path == "/echo") {
            body = request.body;
        } else {
            // The general answer, also for "/ok". X-Other is sent twice to see how repeated
            // headers are brought together.
            extra = "WWW-Authenticate: Basic realm=\"x\"\r\nX-Other: one\r\nX-Other: two\r\n";
        }
        QByteArray response = "HTTP/1.1 " + status + "\r\n" + extra +
                              "Content-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n";
        // An answer to HEAD announces the length of the body but must not carry it.
        if (request.method != "HEAD") {
            response += body;
        }
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    bool m_listening = false;
    // Sockets of "/together" that wait for the third one.
    QList<QTcpSocket *> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<ReceivedRequest> m_received;
};

// Keeps connections open between requests, as HTTP/1.1 servers do, and answers every request at
// once, except the second it receives: that one is read whole, then its connection is closed
// without a byte of answer.
class ClosingServer : public QObject {
  public:
    struct Received {
        // Counted from 1 in the order of acceptance; two requests on a kept-open connection share
        // the number.
        int connection;
        QByteArray requestLine;
        QByteArray body;
    };

    ClosingServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                const int connection = ++m_connections;
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket, connection]() { onData(socket, connection); });
            }
        });
        m_listening = m_server.listen(QHostAddress::LocalHost);
    }
    bool isListening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    const QList<Received> &received() const { return m_received; }

  private:
    void onData(QTcpSocket *socket, int connection) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A connection stays open here, so the buffer may hold more than one request. The loop
        // takes them one by one and leaves when what remains is incomplete.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    // 15 is the length of "content-length:". Without such a header the length
                    // stays 0 and the request ends with its head.
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            if (buffer.size() < end + 4 + length) {
                return;
            }
            m_received.append(
                {connection, buffer.left(buffer.indexOf("\r\n")), buffer.mid(end + 4, length)});
            // Removes just the request that was handled, so the next turn starts at the following
            // one.
            buffer.remove(0, end + 4 + length);
            // The count runs over all connections, so the second request is dropped whether the
            // client reuses the first connection or opens a new one. A third would be answered
            // normally, which is how a request repeated by the client would show.
            if (m_received.size() == 2) {
                // buffer refers to the entry removed here and must not be touched afterwards,
                // hence the return straight after the abort.
                m_buffers.remove(socket);
                // abort() closes at once without sending anything, unlike disconnectFromHost().
                socket->abort();
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    }

    QTcpServer m_server;
    bool m_listening = false;
    int m_connections = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Received> m_received;
};

// Runs an OpenSSL PEM writer against a memory BIO. The bytes belong to the BIO, so they are copied
// into the array before it is freed.
QByteArray pemOf(const std::function<int(BIO *)> &write) {
    BIO *bio = BIO_new(BIO_s_mem());
    EXPECT_EQ(write(bio), 1);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

// A server on 127.0.0.1 whose certificate nobody vouches for (self-signed, made here).
void configureSelfSigned(QSslServer &server) {
    EVP_PKEY *key = EVP_RSA_gen(2048);
    X509 *certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from now for 3600 seconds, so the dates give no reason to refuse the certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    // This pointer belongs to the certificate and is not freed separately.
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, and the key that signs is the one certified: that
    // makes it self-signed.
    X509_set_issuer_name(certificate, name);
    // Signing comes last because the signature covers the fields set above; changing one later
    // would make it invalid.
    X509_sign(certificate, key, EVP_sha256());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // PEM text is the bridge from OpenSSL's objects to Qt's. Qt parses its own copies from it, so
    // the originals can be freed at the end.
    configuration.setLocalCertificate(QSslCertificate(
        pemOf([&](BIO *bio) { return PEM_write_bio_X509(bio, certificate); }), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(pemOf([&](BIO *bio) {
                                            return PEM_write_bio_PrivateKey(
                                                bio, key, nullptr, nullptr, 0, nullptr, nullptr);
                                        }),
                                        QSsl::Rsa, QSsl::Pem));
    server.setSslConfiguration(configuration);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

// Sets environment variables for one test and puts the previous values back afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    // A copy would restore the same variables a second time, possibly over values set since.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment() {
        // Goes backwards because a name can be set twice, as setProxy does in one test. The second
        // entry holds the first proxy and the first entry holds the original, so the original must
        // be put back last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                qputenv(it->first, *it->second);
            } else {
                // A variable that did not exist is removed again, since an empty one is not the
                // same as none.
                qunsetenv(it->first);
            }
        }
    }
    void set(const char *name, const QByteArray &value) {
        m_saved.append({name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt});
        qputenv(name, value);
    }

  private:
    // Names are kept as pointers and not copied, so set() needs strings that outlive this object,
    // such as literals.
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Sets both spellings because programs differ in which one they read. The no_proxy lists are set
// as well, so that an exemption inherited from the machine does not decide the outcome.
void setProxy(ScopedEnvironment &environment, const QByteArray &proxy) {
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.set(name, proxy);
    }
    environment.set("no_proxy", "");
    environment.set("NO_PROXY", "");
}

class NativeHttp : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running against a server that is not
    // there.
    void SetUp() override { ASSERT_TRUE(server.isListening()); }
    // A request to the fixture's own server over plain HTTP. Tests change the fields they are
    // about, so the ten-second limit applies unless they set another.
    NativeRequest request(const QString &path, const QString &method = "GET") const {
        NativeRequest r;
        r.host = "127.0.0.1";
        r.scheme = "http";
        r.path = path;
        r.port = server.port();
        r.method = method;
        r.timeoutSeconds = 10;
        r.headers = QList<std::pair<QString, QString>>{};
        return r;
    }
    // A JSON POST as the sync clients send it.
    NativeRequest post(quint16 port, const QString &path, const QString &body) const {
        // Starts from the common request and then replaces the port, since these posts go to other
        // servers than the fixture's.
        NativeRequest r = request(path, "POST");
        r.port = port;
        r.data = body;
        r.acceptHeader = "application/json";
        r.headers =
            QList<std::pair<QString, QString>>{{"Content-Type", "application/json; Charset=UTF-8"}};
        return r;
    }
    // Waits for the answer before returning, so requests sent this way never overlap;
    // RequestsRunSideBySide goes to the platform directly for that reason.
    ChannelValue send(const NativeRequest &r) {
        return await(TrelvaneCorePlatform::instance(context)->sendNativeRequest(r));
    }

    // The order of these members matters: the context needs the folder's path and the host needs
    // the context. They are destroyed in reverse, so the folder outlives both.
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    host::RegisteredLinuxHost host = host::registerLinuxHost(context);
    LoopbackServer server;
};

QByteArray bytesMember(const ChannelValue &answer) {
    return bytesOf(answer["responseContentAsBytes"]);
}

} // namespace

TEST_F(NativeHttp, EveryStatusIsAnAnswerWithItsBodyAndRequestedHeaders) {
    struct Case {
        const char *path;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"/ok?x=1", 200, "h\xc3\xa9llo"},
        {"/missing", 404, "not here"},
        {"/moved", 301, "moved"},
        {"/bytes", 200, QByteArray("\x00\xff\xfe\x01", 4)},
    };
    for (const Case &c : cases) {
        NativeRequest r = request(c.path);
        // The names differ in case from what the server sends, and one is not sent at all, to
        // check the matching and the handling of absent headers.
        r.responseHeadersToFetch = {"www-authenticate", "Location", "X-Other", "X-Absent"};
        const ChannelValue answer = send(r);
        // Success means that an answer arrived, so 404 and 301 count as success as well.
        ASSERT_EQ(answer["success"], true) << c.path << answer.dump();
        EXPECT_EQ(answer["responseStatusCode"], c.status) << c.path;
        EXPECT_EQ(bytesMember(answer), c.body) << c.path;
        // For "/bytes" the text form cannot keep 0xff and 0xfe, which are invalid in UTF-8 and
        // become replacement characters. The exact content is available from the byte form alone.
        EXPECT_EQ(answer["responseContent"], QString::fromUtf8(c.body).toStdString()) << c.path;
        EXPECT_FALSE(answer["responseHeaders"].contains("X-Absent"));
        if (QByteArray(c.path).startsWith("/ok")) {
            // The value is found under the spelling that was asked for, although the server wrote
            // "WWW-Authenticate".
            EXPECT_EQ(answer["responseHeaders"]["www-authenticate"], "Basic realm=\"x\"");
            EXPECT_EQ(answer["responseHeaders"]["X-Other"], "one, two");
        }
        if (QByteArray(c.path) == "/moved") {
            EXPECT_EQ(answer["responseHeaders"]["Location"], "/ok");
        }
    }
    // Four cases make four requests; following the 301 to "/ok" would have added a fifth.
    EXPECT_EQ(server.received().size(), 4) << "the redirection is not followed";
    EXPECT_EQ(server.received()[0].target, "/ok?x=1");
}

TEST_F(NativeHttp, PostCarriesBodyAcceptHeaderAndHeaders) {
    NativeRequest r = request("/echo?q=a%20b&r=%2F", "POST");
    r.data = R"({"a":1,"b":"ç"})";
    r.acceptHeader = "application/json";
    r.headers =
        QList<std::pair<QString, QString>>{{"Content-Type", "application/json; Charset=UTF-8"}};
    const ChannelValue answer = send(r);
    ASSERT_EQ(answer["success"], true) << answer.dump();
    EXPECT_EQ(answer["responseContent"], R"({"a":1,"b":"ç"})");

    const ReceivedRequest &received = server.received().last();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/echo?q=a%20b&r=%2F") << "the query travels still encoded";
    EXPECT_EQ(received.header("Accept"), "application/json");
    EXPECT_EQ(received.header("Content-Type"), "application/json; Charset=UTF-8");
    // The accented letter must reach the server as two bytes of UTF-8, so the comparison is made
    // on bytes.
    EXPECT_EQ(received.body, QString(R"({"a":1,"b":"ç"})").toUtf8());

    NativeRequest bytes = request("/echo", "POST");
    // A binary body with a zero at the end, which would be lost if the bytes were handled as a C
    // string.
    bytes.dataBytes = QByteArray("\x01\x02\x00", 3);
    EXPECT_EQ(bytesMember(send(bytes)), QByteArray("\x01\x02\x00", 3));

    // The answer announces six bytes that never come. A client that waited for them would not have
    // the header to deliver within the three seconds.
    NativeRequest head = request("/ok", "HEAD");
    head.timeoutSeconds = 3;
    head.responseHeadersToFetch = {"WWW-Authenticate"};
    const ChannelValue probe = send(head);
    EXPECT_EQ(server.received().last().method, "HEAD");
    EXPECT_EQ(probe["responseHeaders"]["WWW-Authenticate"], "Basic realm=\"x\"");
}

TEST_F(NativeHttp, FailuresAreAnswersCarryingTheReason) {
    NativeRequest silent = request("/silent");
    // One second keeps the test short, and the same number has to appear in the message.
    silent.timeoutSeconds = 1;
    const ChannelValue timedOut = send(silent);
    EXPECT_EQ(timedOut["success"], false);
    EXPECT_EQ(timedOut["error"], "The request timed out after 1 seconds");

    NativeRequest file = request("/etc/passwd");
    file.scheme = "file";
    const ChannelValue refusedScheme = send(file);
    EXPECT_EQ(refusedScheme["success"], false);
    EXPECT_EQ(refusedScheme["error"], "Unsupported scheme: file");

    NativeRequest injected = request("/ok");
    // Sent as it stands, this value would end its line and start a second header named X-B. The
    // error names the header and leaves its value out.
    injected.headers = QList<std::pair<QString, QString>>{{"X-A", "1\r\nX-B: 2"}};
    EXPECT_EQ(send(injected)["error"], "Invalid header: X-A");
    NativeRequest badMethod = request("/ok", "GET /x HTTP/1.1\r\n");
    EXPECT_EQ(send(badMethod)["error"], "Invalid method");

    // Listening and closing again yields a port number that was free a moment ago, so a connection
    // to it should be refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    NativeRequest nobody = request("/ok");
    // Read before close(), because a server that no longer listens reports port 0.
    nobody.port = closed.serverPort();
    closed.close();
    const ChannelValue refused = send(nobody);
    EXPECT_EQ(refused["success"], false);
    // The wording comes from below the host and may vary, so the test asks for some text and not
    // for a certain one.
    EXPECT_FALSE(textOf(refused["error"]).isEmpty());

    // The head promised ten bytes, three came before the connection closed.
    const ChannelValue cut = send(request("/cut"));
    EXPECT_EQ(cut["success"], false) << cut.dump();
    EXPECT_FALSE(textOf(cut["error"]).isEmpty());
}

TEST_F(NativeHttp, LineBreaksAndNulsInHeaderValuesAreRefused) {
    // A lone '\n' and a lone '\r' are tried as well as the pair. The lengths are explicit because
    // the strings contain a zero: '1', the zero and "X-B: 2" make 8 bytes.
    const QString values[] = {"1\r\nX-B: 2", "1\nX-B: 2", "1\rX-B: 2",
                              QString::fromUtf8("1\0X-B: 2", 8), QString::fromUtf8("\0", 1)};
    for (const QString &value : values) {
        NativeRequest header = request("/ok");
        header.headers = QList<std::pair<QString, QString>>{{"X-A", value}};
        EXPECT_EQ(send(header)["error"], "Invalid header: X-A") << value.toStdString();
        // Accept travels in a field of its own and not in the header list, so it needs the same
        // check separately.
        NativeRequest accept = request("/ok");
        accept.acceptHeader = value;
        EXPECT_EQ(send(accept)["error"], "Invalid header: Accept") << value.toStdString();
    }
    EXPECT_TRUE(server.received().isEmpty()) << "nothing was sent";
}

TEST_F(NativeHttp, LoopbackIsReachedPastTheSystemProxy) {
    QTcpServer dead;
    ASSERT_TRUE(dead.listen(QHostAddress::LocalHost));
    const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(dead.serverPort());
    dead.close();
    // Restores the variables on every way out, including the failed assertion and the skip below,
    // which both return early.
    ScopedEnvironment environment;

    // The system proxy is used for any other host: the proxy gets the whole address.
    setProxy(environment, "http://127.0.0.1:" + QByteArray::number(server.port()));
    NativeRequest remote = request("/ok");
    // Names under ".invalid" are reserved and never resolve, so an answer can come only by way of
    // the proxy.
    remote.host = "trelvane-proxy-check.invalid";
    remote.port = 80;
    const ChannelValue proxied = send(remote);
    ASSERT_EQ(proxied["success"], true) << proxied.dump();
    const QByteArray target = server.received().last().target;
    // Just the start and the end are compared, which leaves room for a port between the host and
    // the path.
    EXPECT_TRUE(target.startsWith("http://trelvane-proxy-check.invalid") && target.endsWith("/ok"))
        << target.toStdString();

    // A proxy that does not answer stands in the way of every host but this machine.
    setProxy(environment, deadProxy);
    EXPECT_EQ(send(remote)["success"], false);
    for (const char *host : {"127.0.0.1", "localhost"}) {
        NativeRequest local = request("/ok");
        local.host = host;
        const ChannelValue answer = send(local);
        // value() with a default lets a failed request show as 0 beside the full answer, where a
        // missing member could stop the test.
        EXPECT_EQ(answer.value("responseStatusCode", 0), 200) << host << answer.dump();
    }
    LoopbackServer ipv6(QHostAddress::LocalHostIPv6);
    // The IPv4 checks have already run by now; a machine without IPv6 skips just the remainder.
    if (!ipv6.isListening()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    NativeRequest local = request("/ok");
    // Given without the brackets that an IPv6 address needs inside a URL, so adding them is left
    // to the host.
    local.host = "::1";
    local.port = ipv6.port();
    const ChannelValue answer = send(local);
    EXPECT_EQ(answer.value("responseStatusCode", 0), 200) << answer.dump();
    EXPECT_EQ(ipv6.received().size(), 1);
}

TEST_F(NativeHttp, RequestsRunSideBySide) {
    // The server answers none of these before all three are open: requests that waited for one
    // another, or a blocked event loop, would time out.
    const auto platform = TrelvaneCorePlatform::instance(context);
    std::vector<QCoro::Task<ChannelValue>> running;
    for (int i = 0; i < 3; ++i) {
        NativeRequest r = request("/together");
        r.timeoutSeconds = 5;
        // A QCoro task starts running when it is created, so all three requests are under way
        // before the first is awaited.
        running.push_back(platform->sendNativeRequest(r));
    }
    for (QCoro::Task<ChannelValue> &task : running) {
        const ChannelValue answer = await(std::move(task));
        EXPECT_EQ(answer.value("responseStatusCode", 0), 200) << answer.dump();
    }
}

TEST_F(NativeHttp, CertificatesAreVerified) {
    // Plain TLS with no HTTP behind it is enough, since the client has to give up during the
    // handshake.
    QSslServer tls;
    configureSelfSigned(tls);
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));
    NativeRequest r = request("/ok");
    r.scheme = "https";
    r.port = tls.serverPort();
    const ChannelValue answer = send(r);
    EXPECT_EQ(answer["success"], false) << answer.dump();
    // Looking for "SSL" tells a refused certificate from a failure such as a connection that was
    // never made.
    EXPECT_TRUE(textOf(answer["error"]).contains("SSL")) << answer.dump();
}

// A request is sent once: when the connection closes after the server read the request and before
// any byte of its answer, the caller gets a failure and decides itself whether to try again. A
// client that sent the request again by itself would make the server act twice.
TEST_F(NativeHttp, AConnectionClosedBeforeTheAnswerIsAFailureNotASecondRequest) {
    ClosingServer closing;
    ASSERT_TRUE(closing.isListening());

    // The first request leaves a connection open that a client may want to use again.
    const ChannelValue first = send(post(closing.port(), "/first", "{}"));
    ASSERT_EQ(first.value("responseStatusCode", 0), 200) << first.dump();

    // This is the second request the server receives and so the one it drops after reading it
    // whole.
    const ChannelValue lost = send(post(closing.port(), "/commit", R"({"n":2})"));
    EXPECT_EQ(lost["success"], false) << lost.dump();
    EXPECT_TRUE(lost.contains("error"));
    // One entry for "/first" and one for "/commit". A silent repeat would make three, and it would
    // have been answered with 200.
    ASSERT_EQ(closing.received().size(), 2) << "the request was sent again";
    EXPECT_EQ(closing.received()[1].requestLine, "POST /commit HTTP/1.1");
    EXPECT_EQ(closing.received()[1].body, R"({"n":2})");
}

TEST_F(NativeHttp, AnAnswerLostAfterTheStandInCommittedIsOneCommitAndAFailure) {
    trelvane::testing::PersonalSyncStandIn sync;
    ASSERT_TRUE(sync.start());
    const quint16 port = sync.baseUrl().port();
    const QString create = "/api2/create-perso-vault";
    const ChannelValue first =
        send(post(port, create, R"({"appVersion":"6.0.0","syncAuthCode":"a"})"));
    ASSERT_EQ(first.value("responseStatusCode", 0), 200) << first.dump();

    // Injected after the first vault was created, so that the fault meets the second request.
    sync.injectFault(create, trelvane::testing::HttpFault::dropAfterCommit());
    const QString second = R"({"appVersion":"6.0.0","syncAuthCode":"b"})";
    const ChannelValue lost = send(post(port, create, second));
    EXPECT_EQ(lost["success"], false) << lost.dump();
    // One vault from the first request and one from the lost one: the server did its work although
    // the client saw a failure.
    EXPECT_EQ(sync.model().snapshot().vaults.size(), 2U) << "the server committed once";
    const QList<trelvane::testing::LoggedRequest> log = sync.requestLog(create);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].dropped);

    // The caller's own retry is a new request, answered.
    const ChannelValue retried = send(post(port, create, second));
    EXPECT_EQ(retried.value("responseStatusCode", 0), 200) << retried.dump();
    // The retry adds a third vault although its body equals the lost one. A repeat therefore has
    // an effect of its own, and the decision has to stay with the caller.
    EXPECT_EQ(sync.model().snapshot().vaults.size(), 3U);
}
