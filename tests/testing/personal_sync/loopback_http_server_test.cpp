// The loopback listener the server stand-ins share: parsing, routing, request log and faults,
// over real sockets with a plain Qt client.
#include "http_client.h"
#include "testing/http/loopback_http_server.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace trelvane::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

class LoopbackHttpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        // Echoes what it parsed, so tests see the request as a handler does.
        server.addRoute("/svc", [this](const HttpRequest &request) {
            ++handled;
            json echo;
            echo["method"] = request.method.toStdString();
            echo["path"] = request.path.toStdString();
            echo["query"] = request.query.toStdString();
            echo["routePrefix"] = request.routePrefix.toStdString();
            echo["routePath"] = request.routePath.toStdString();
            echo["contentType"] = request.header("Content-Type").toStdString();
            echo["body"] = request.body.toStdString();
            return HttpResponse::json(200, echo);
        });
        server.addRoute("/svc/deep", [](const HttpRequest &) {
            return HttpResponse::json(201, json{{"route", "deep"}});
        });
    }

    QUrl url(const QString &path) const { return QUrl(server.baseUrl().toString() + path); }

    LoopbackHttpServer server;
    QNetworkAccessManager client;
    std::atomic<int> handled{0};
};

TEST_F(LoopbackHttpServerTest, ParsesRoutesAndLogsRequests) {
    EXPECT_EQ(server.baseUrl().host(), "127.0.0.1");
    EXPECT_NE(server.port(), 0);

    const ClientReply echoed = post(client, url("/svc/op?x=1&y=%20"), QByteArray(R"({"a":1})"));
    ASSERT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.contentType, "application/json");
    const json echo = echoed.json();
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["path"], "/svc/op");
    EXPECT_EQ(echo["query"], "x=1&y=%20");
    EXPECT_EQ(echo["routePrefix"], "/svc");
    EXPECT_EQ(echo["routePath"], "/op");
    EXPECT_EQ(echo["contentType"], "application/json; Charset=UTF-8");
    EXPECT_EQ(echo["body"], R"({"a":1})");

    // The longest prefix wins, only at a segment boundary; nothing else is served.
    EXPECT_EQ(post(client, url("/svc/deep/x"), QByteArray("{}")).status, 201);
    EXPECT_EQ(post(client, url("/svc/deeper"), QByteArray("{}")).json()["routePath"], "/deeper");
    const ClientReply unrouted = post(client, url("/svcx"), QByteArray("{}"));
    EXPECT_EQ(unrouted.status, 404);
    EXPECT_EQ(unrouted.json(), json({{"error", "not_found"}}));

    // A HEAD answer announces its body without sending it; the connection stays usable.
    const ClientReply probed = head(client, url("/svc/probe"));
    EXPECT_EQ(probed.status, 200);
    EXPECT_TRUE(probed.body.isEmpty());

    // A body of a few megabytes arrives whole, on the same persistent connection.
    const QByteArray large(3 * 1024 * 1024, 'z');
    EXPECT_EQ(post(client, url("/svc/big"), large).json()["body"].get<std::string>().size(),
              large.size());

    const QList<LoggedRequest> log = server.requestLog();
    ASSERT_EQ(log.size(), 6);
    EXPECT_EQ(log[0].path, "/svc/op");
    EXPECT_EQ(log[0].body, R"({"a":1})");
    EXPECT_EQ(log[0].json()["a"], 1);
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[3].status, 404);
    EXPECT_EQ(server.requestLog("/svc/deep/x").size(), 1);
    server.clearRequestLog();
    EXPECT_TRUE(server.requestLog().isEmpty());
}

TEST_F(LoopbackHttpServerTest, ReplacingFaultsAnswerWithoutRunningTheHandler) {
    struct Case {
        const char *name;
        HttpFault fault;
        int status;
        QByteArray bodyStart;
    };
    const Case cases[] = {
        {"error code", HttpFault::errorCode("device_revoked", 403), 403,
         R"({"error":"device_revoked"})"},
        {"html page", HttpFault::html(), 200, "<!DOCTYPE html>"},
        {"server error", HttpFault::serverError(), 500, R"({"error":)"},
        {"bare status", HttpFault::status(408), 408, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.injectFault("/svc/op", c.fault);
        const ClientReply faulted = post(client, url("/svc/op"), QByteArray("{}"));
        EXPECT_EQ(faulted.status, c.status);
        EXPECT_TRUE(faulted.body.startsWith(c.bodyStart)) << faulted.body.toStdString();
        EXPECT_EQ(handled, 0);
        // Used once, then the route answers again.
        EXPECT_EQ(post(client, url("/svc/op"), QByteArray("{}")).status, 200);
        EXPECT_EQ(handled, 1);
        handled = 0;
    }
    const QList<LoggedRequest> log = server.requestLog("/svc/op");
    ASSERT_EQ(log.size(), 8);
    EXPECT_TRUE(log[0].faulted);
    EXPECT_EQ(log[0].status, 403);
    EXPECT_FALSE(log[1].faulted);
}

TEST_F(LoopbackHttpServerTest, FaultsQueuePerPathAndCanStay) {
    server.injectFault("/svc/a", HttpFault::status(409), 2);
    server.injectFault("/svc/a", HttpFault::status(410));
    server.injectFault("/svc/b", HttpFault::status(503), HttpFault::kAlways);
    std::vector<int> statuses;
    for (int i = 0; i < 4; ++i) {
        statuses.push_back(post(client, url("/svc/a"), QByteArray("{}")).status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{409, 409, 410, 200}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(post(client, url("/svc/b"), QByteArray("{}")).status, 503);
    }
    server.clearFaults();
    EXPECT_EQ(post(client, url("/svc/b"), QByteArray("{}")).status, 200);

    // An answer rewritten after the handler ran.
    server.injectFault("/svc/c", HttpFault::rewritingJson([](json &body) { body["extra"] = 7; }));
    const json rewritten = post(client, url("/svc/c"), QByteArray("{}")).json();
    EXPECT_EQ(rewritten["routePath"], "/c");
    EXPECT_EQ(rewritten["extra"], 7);
}

TEST_F(LoopbackHttpServerTest, FaultsCanTargetOneVaultDeviceOrUser) {
    // Two synchronisations of different vaults on one path: each takes only its own fault, in
    // the order injected, whatever the order of arrival.
    server.injectFault("/svc/sync", HttpFault::status(409), 1, RequestMatch().vault("B"));
    server.injectFault("/svc/sync", HttpFault::status(410), 1, RequestMatch().vault("A").device(2));
    server.injectFault("/svc/sync", HttpFault::status(411), 1, RequestMatch().user("ann@x"));
    const auto status = [&](const json &body) {
        return post(client, url("/svc/sync"), body).status;
    };
    EXPECT_EQ(status(json{{"vaultSyncId", "A"}, {"deviceIndex", 1}}), 200);
    EXPECT_EQ(status(json{{"vaultId", "A"}, {"deviceIndex", 2}}), 410); // either name of the id
    EXPECT_EQ(status(json{{"vaultSyncId", "A"}, {"deviceIndex", 2}}), 200);
    EXPECT_EQ(status(json{{"userEmail", "bob@x"}}), 200);
    EXPECT_EQ(post(client, url("/svc/sync"), QByteArray("not json")).status, 200);
    EXPECT_EQ(status(json{{"vaultSyncId", "B"}, {"deviceIndex", 1}}), 409);
    EXPECT_EQ(status(json{{"userEmail", "ann@x"}, {"deviceId", "laptop"}}), 411);
    EXPECT_EQ(status(json{{"vaultSyncId", "B"}, {"deviceIndex", 1}}), 200);

    // Shared vaults by their id, text (personal) or integer (organisation).
    server.injectFault("/svc/shared", HttpFault::status(409), 1, RequestMatch().sharedVault(12));
    server.injectFault("/svc/shared", HttpFault::status(410), 1,
                       RequestMatch().sharedVault(QStringLiteral("s-1")));
    EXPECT_EQ(post(client, url("/svc/shared"), json{{"sharedVaultId", "12"}}).status, 200);
    EXPECT_EQ(post(client, url("/svc/shared"), json{{"sharedVaultId", "s-1"}}).status, 410);
    EXPECT_EQ(post(client, url("/svc/shared"), json{{"sharedVaultId", 12}}).status, 409);
}

TEST_F(LoopbackHttpServerTest, DelayedAnswersArriveLateOrNeverWithinTheClientTimeout) {
    server.injectFault("/svc/slow", HttpFault::delayed(60ms));
    QElapsedTimer elapsed;
    elapsed.start();
    const ClientReply late = post(client, url("/svc/slow"), QByteArray("{}"));
    EXPECT_GE(elapsed.elapsed(), 60);
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.json()["routePath"], "/slow");

    // A client that gives up before the answer: the request was still handled.
    server.injectFault("/svc/slower", HttpFault::delayed(5s));
    const ClientReply abandoned = post(client, url("/svc/slower"), QByteArray("{}"), 100ms);
    EXPECT_NE(abandoned.error, QNetworkReply::NoError);
    EXPECT_EQ(abandoned.status, 0);
    EXPECT_EQ(handled, 2);
    // The listener still serves others meanwhile.
    EXPECT_EQ(post(client, url("/svc/op"), QByteArray("{}")).status, 200);
}

TEST_F(LoopbackHttpServerTest, DroppedAnswersCloseTheConnection) {
    // After the handler committed, cut off in the body: the client reports the failure (the
    // head did arrive) and the work was done once.
    server.injectFault("/svc/commit", HttpFault::dropMidAnswer());
    const ClientReply lost = post(client, url("/svc/commit"), QByteArray("{}"));
    EXPECT_EQ(lost.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(handled, 1);
    const QList<LoggedRequest> log = server.requestLog("/svc/commit");
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].dropped);
    EXPECT_EQ(log[0].status, 200);

    // Closed before any byte of an answer: Qt's client sends the request again by itself, so
    // every attempt it makes is handled and lost.
    handled = 0;
    server.injectFault("/svc/silent", HttpFault::dropAfterCommit(), HttpFault::kAlways);
    const ClientReply silent = post(client, url("/svc/silent"), QByteArray("{}"));
    EXPECT_EQ(silent.error, QNetworkReply::RemoteHostClosedError);
    const QList<LoggedRequest> attempts = server.requestLog("/svc/silent");
    EXPECT_GE(attempts.size(), 1);
    EXPECT_EQ(handled, attempts.size());
    EXPECT_TRUE(std::all_of(attempts.begin(), attempts.end(),
                            [](const LoggedRequest &entry) { return entry.dropped; }));
    server.clearFaults();

    // Before handling: nothing was done.
    handled = 0;
    server.injectFault("/svc/never", HttpFault::dropBeforeHandling(), HttpFault::kAlways);
    EXPECT_EQ(post(client, url("/svc/never"), QByteArray("{}")).status, 0);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(server.requestLog("/svc/never").value(0).status, 0);
    server.clearFaults();

    // The next request opens a new connection and is answered.
    EXPECT_EQ(post(client, url("/svc/after"), QByteArray("{}")).status, 200);
}

} // namespace
} // namespace trelvane::testing
