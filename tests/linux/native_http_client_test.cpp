// The host's HTTP against a small loopback server made here.
#include "linux/linux_host.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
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
    LoopbackServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onData(socket); });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    quint16 port() const { return m_server.serverPort(); }
    const QList<ReceivedRequest> &received() const { return m_received; }

  private:
    void onData(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        ReceivedRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        m_received.append(request);
        answer(socket, request);
    }

    void answer(QTcpSocket *socket, const ReceivedRequest &request) {
        const QByteArray path = request.target.left(
            request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
        if (path == "/silent") {
            return; // never answers
        }
        QByteArray status = "200 OK";
        QByteArray extra;
        QByteArray body = "h\xc3\xa9llo";
        if (path == "/moved") {
            status = "301 Moved Permanently";
            extra = "Location: /ok\r\n";
            body = "moved";
        } else if (path == "/missing") {
            status = "404 Not Found";
            body = "not here";
        } else if (path == "/bytes") {
            body = QByteArray("\x00\xff\xfe\x01", 4);
        } else if (path == "/echo") {
            body = request.body;
        } else {
            extra = "WWW-Authenticate: Basic realm=\"x\"\r\nX-Other: one\r\nX-Other: two\r\n";
        }
        QByteArray response = "HTTP/1.1 " + status + "\r\n" + extra +
                              "Content-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n";
        if (request.method != "HEAD") {
            response += body;
        }
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<ReceivedRequest> m_received;
};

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
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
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

class NativeHttp : public ::testing::Test {
  protected:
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
    ChannelValue send(const NativeRequest &r) {
        return await(TrelvaneCorePlatform::instance(context)->sendNativeRequest(r));
    }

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
        r.responseHeadersToFetch = {"www-authenticate", "Location", "X-Other", "X-Absent"};
        const ChannelValue answer = send(r);
        ASSERT_EQ(answer["success"], true) << c.path << answer.dump();
        EXPECT_EQ(answer["responseStatusCode"], c.status) << c.path;
        EXPECT_EQ(bytesMember(answer), c.body) << c.path;
        EXPECT_EQ(answer["responseContent"], QString::fromUtf8(c.body).toStdString()) << c.path;
        EXPECT_FALSE(answer["responseHeaders"].contains("X-Absent"));
        if (QByteArray(c.path).startsWith("/ok")) {
            EXPECT_EQ(answer["responseHeaders"]["www-authenticate"], "Basic realm=\"x\"");
            EXPECT_EQ(answer["responseHeaders"]["X-Other"], "one, two");
        }
        if (QByteArray(c.path) == "/moved") {
            EXPECT_EQ(answer["responseHeaders"]["Location"], "/ok");
        }
    }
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
    EXPECT_EQ(received.body, QString(R"({"a":1,"b":"ç"})").toUtf8());

    NativeRequest bytes = request("/echo", "POST");
    bytes.dataBytes = QByteArray("\x01\x02\x00", 3);
    EXPECT_EQ(bytesMember(send(bytes)), QByteArray("\x01\x02\x00", 3));

    NativeRequest head = request("/ok", "HEAD");
    head.timeoutSeconds = 3;
    head.responseHeadersToFetch = {"WWW-Authenticate"};
    const ChannelValue probe = send(head);
    EXPECT_EQ(server.received().last().method, "HEAD");
    EXPECT_EQ(probe["responseHeaders"]["WWW-Authenticate"], "Basic realm=\"x\"");
}

TEST_F(NativeHttp, FailuresAreAnswersCarryingTheReason) {
    NativeRequest silent = request("/silent");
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
    injected.headers = QList<std::pair<QString, QString>>{{"X-A", "1\r\nX-B: 2"}};
    EXPECT_EQ(send(injected)["error"], "Invalid header: X-A");
    NativeRequest badMethod = request("/ok", "GET /x HTTP/1.1\r\n");
    EXPECT_EQ(send(badMethod)["error"], "Invalid method");

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    NativeRequest nobody = request("/ok");
    nobody.port = closed.serverPort();
    closed.close();
    const ChannelValue refused = send(nobody);
    EXPECT_EQ(refused["success"], false);
    EXPECT_FALSE(textOf(refused["error"]).isEmpty());
}

TEST_F(NativeHttp, CertificatesAreVerified) {
    QSslServer tls;
    configureSelfSigned(tls);
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));
    NativeRequest r = request("/ok");
    r.scheme = "https";
    r.port = tls.serverPort();
    const ChannelValue answer = send(r);
    EXPECT_EQ(answer["success"], false) << answer.dump();
    EXPECT_TRUE(textOf(answer["error"]).contains("SSL")) << answer.dump();
}
