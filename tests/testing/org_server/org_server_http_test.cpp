// The organisation server stand-in over real loopback HTTP.
#include "testing/org_server/org_server_http.h"

#include "org_test_device.h"
#include "testing/await.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

using namespace trelvane::testing;
using namespace std::chrono_literals;

namespace {

struct HttpResult {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // An empty body, as a 401 has here, becomes a null value instead of reaching the parser, which
    // accepts no empty text.
    OrgJson json() const { return body.isEmpty() ? OrgJson() : OrgJson::parse(body.toStdString()); }
};

// Sent the way the product's transport sends: the JSON headers, redirects not followed.
QCoro::Task<HttpResult> postJson(QNetworkAccessManager *network, QString url, QByteArray body) {
    // Both url and body are taken by value: a coroutine keeps its own copies across the
    // suspension, where references to the caller's temporaries could dangle.
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; Charset=UTF-8");
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // In milliseconds. A transfer that stalls for 10 s is aborted, and the missing status code
    // then reads as 0, so a status check fails instead of the test hanging.
    request.setTransferTimeout(10000);
    QNetworkReply *reply = network->post(request, body);
    co_await reply;
    // Everything is copied out before the reply is released; readAll empties the reply's buffer,
    // so the body is taken just once.
    HttpResult result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    // The caller of post owns the reply. Deletion waits for the event loop because this code may
    // be resumed from within the reply's own signal.
    reply->deleteLater();
    co_return result;
}

class OrgServerHttpTest : public ::testing::Test {
  protected:
    // Joins base, "/api2/" and operation, so a base ending in "/org-a" and "bank-config" give
    // "/org-a/api2/bank-config", then waits for the coroutine and hands back its result.
    HttpResult post(const QString &base, const QString &operation, const OrgJson &body) {
        return await(postJson(&m_network, base + QStringLiteral("/api2/") + operation,
                              QByteArray::fromStdString(body.dump())));
    }
    QNetworkAccessManager m_network;
};

} // namespace

TEST_F(OrgServerHttpTest, EnrolsAndServesTheVaultOverLoopback) {
    OrgServerHttp org;
    ASSERT_TRUE(org.start());
    OrgServerStandIn &server = org.standIn();
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    server.setBankConfig(QStringLiteral("Acme"));
    server.addUser(kAnn);
    org.addPrefix(QStringLiteral("/org-a"));
    const QString base = org.baseUrl(QStringLiteral("/org-a"));
    ASSERT_TRUE(base.startsWith("http://127.0.0.1:"));
    // Supplies keys, bodies and signatures only; the requests themselves go through the fixture's
    // post, so the device's session has to be set by hand below.
    OrgTestDevice ann(server, kAnn, QStringLiteral("device-1"));

    HttpResult config = post(base, "bank-config", OrgJson::object());
    EXPECT_EQ(config.status, 200);
    EXPECT_TRUE(config.contentType.startsWith("application/json"));
    EXPECT_EQ(config.json(), (OrgJson{{"bankName", "Acme"}}));
    EXPECT_EQ(server.requestLog().back().contentTypeHeader, "application/json; Charset=UTF-8");
    EXPECT_EQ(server.requestLog().back().acceptHeader, "application/json");

    EXPECT_EQ(post(base, "request-device-access", ann.accessRequest()).status, 200);
    HttpResult challenges =
        post(base, "get-authentication-challenges",
             OrgJson{{"userEmail", s(kAnn)}, {"deviceId", "device-1"}, {"isMigration", false}});
    // Access is granted but nothing has been uploaded yet. The same body still brings the device
    // challenge that the first upload must answer.
    ASSERT_EQ(challenges.json()["error"], "empty_data");
    HttpResult added =
        post(base, "add-new-data",
             OrgJson{{"newEncryptedData", s(passwordText(ann.password, "{}"))},
                     {"sharingPublicKey", s(ann.sharingPublicKey())},
                     {"deviceChallengeResponse",
                      s(ann.sign(QString::fromStdString(
                          challenges.json()["deviceChallenge"].get<std::string>())))},
                     {"deviceId", "device-1"},
                     {"userEmail", s(kAnn)}});
    ASSERT_EQ(added.status, 200);
    // The loggedIn bodies below depend on this session; the upload opens it without a separate
    // login.
    ann.session = QString::fromStdString(added.json()["deviceSession"].get<std::string>());

    // A listener fault delays the answer; the stand-in still answers it.
    org.listener().injectFault(OrgServerHttp::operationPath("get-vault-data", "/org-a"),
                               HttpFault::delayed(20ms));
    HttpResult data = post(base, "get-vault-data", ann.loggedIn());
    EXPECT_EQ(data.status, 200);
    EXPECT_EQ(QString::fromStdString(data.json()["lastUpdatedAt"].get<std::string>()),
              server.vault(kAnn)->lastUpdatedAt);
    EXPECT_TRUE(org.listener().requestLog().back().faulted);

    server.invalidateSessions(kAnn, "device-1");
    HttpResult refused = post(base, "get-vault-data", ann.loggedIn());
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(refused.body.isEmpty());

    server.script("url-list", OrgServerFault::raw(200, "<!DOCTYPE html><p>maintenance</p>"));
    HttpResult html = post(base, "url-list", ann.loggedIn());
    EXPECT_TRUE(html.contentType.startsWith("text/html"));
    EXPECT_TRUE(html.body.startsWith("<!DOCTYPE html>"));

    // An unknown operation and an unmounted prefix both give 404, and neither counts as a protocol
    // violation at the end.
    EXPECT_EQ(post(base, "no-such-operation", OrgJson::object()).status, 404);
    EXPECT_EQ(post(org.baseUrl("/elsewhere"), "bank-config", OrgJson::object()).status, 404);
    server.setBankConfig(QStringLiteral("Acme"), std::nullopt, 301);
    EXPECT_EQ(post(base, "bank-config", OrgJson::object()).status, 301);
    EXPECT_TRUE(server.protocolViolations().isEmpty());
}

TEST_F(OrgServerHttpTest, TwoOrganisationsShareOneListener) {
    LoopbackHttpServer listener;
    OrgServerStandIn first;
    OrgServerStandIn second;
    first.setBankConfig(QStringLiteral("First"));
    second.setBankConfig(QStringLiteral("Second"));
    mountOrgServer(listener.dispatcher(), first, QStringLiteral("/first"));
    mountOrgServer(listener.dispatcher(), second, QStringLiteral("/second"));
    ASSERT_TRUE(listener.listen());
    const QString base = listener.baseUrl().toString();

    EXPECT_EQ(post(base + "/first", "bank-config", OrgJson::object()).json()["bankName"], "First");
    EXPECT_EQ(post(base + "/second", "bank-config", OrgJson::object()).json()["bankName"],
              "Second");
    // One entry each shows that a request reaches only the organisation whose prefix it names.
    EXPECT_EQ(first.requestLog().size(), 1);
    EXPECT_EQ(second.requestLog().size(), 1);
}
