/*
 * Tests how ProxiedRequest describes a request to the host and how it turns the host's answer into
 * a response or an exception. Most tests script the answer on a fake host, then look at the
 * recorded arguments and at how many errors were reported. The JSON operations report their
 * failures, while the silent post, the byte download and the basic authentication probe do not.
 * The last test sends the same calls through the Linux host to a loopback server, with faults
 * injected on the way.
 */
#include "api/proxied_request.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "testing/http/loopback_http_server.h"
#include "testing/recording_reporter.h"
#include "utils/core_context.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::FakeHostChannel;

namespace {

// Members are initialized in the order of declaration, so the context must stay first: the fake
// host registers itself with it. The reporter is held under its concrete type to read its count,
// while the registry knows it as ErrorReporter.
struct RequestFixture {
    CoreContext context;
    FakeHostChannel::Registered host = FakeHostChannel::registerWith(context);
    std::shared_ptr<trelvane::testing::RecordingReporter> reporter =
        std::make_shared<trelvane::testing::RecordingReporter>();
    RequestFixture() { context.registry().registerSingleton<ErrorReporter>(reporter); }

    // "success" says that the host obtained an answer, not that the status is a good one. A status
    // of 500 is still sent with success set to true.
    void answer(int status, const QString &body) {
        host.fake->answer("makeProxiedNativeRequest",
                          ChannelValue{{"success", true},
                                       {"responseStatusCode", status},
                                       {"responseContent", body.toStdString()}});
    }
    // Looks at the latest recorded request, so at least one must have been made before.
    ChannelValue lastArguments() const {
        return host.fake->callsOf("makeProxiedNativeRequest").last().arguments;
    }
};

} // namespace

TEST(ProxiedRequestTest, DescribesTheRequestForTheHost) {
    RequestFixture f;
    f.answer(200, "{}");
    nlohmann::ordered_json body;
    body["a"] = 1;
    body["b"] = "c";
    await(ProxiedRequest::postForJSON(f.context, QUrl("https://h.example/p?x=1#frag"), body));
    const auto args = f.lastArguments();
    // The whole text is compared, so the order of the keys and the explicit nulls count as well.
    // The address loses "#frag", keeps "?x=1" as part of the path, and gets port 443 from its
    // scheme.
    EXPECT_EQ(
        args.dump(),
        R"({"host":"h.example","scheme":"https","path":"/p?x=1","port":443,"method":"POST",)"
        R"("data":"{\"a\":1,\"b\":\"c\"}","dataBytes":null,"acceptHeader":"application/json",)"
        R"("timeoutSeconds":10,"headers":{"Content-Type":"application/json; Charset=UTF-8"},)"
        R"("responseHeadersToFetch":[]})");

    // An explicit port wins over the default of the scheme, and a GET sends a null body rather
    // than an empty text.
    await(ProxiedRequest::getForJSON(f.context, QUrl("http://h.example:8080/q")));
    EXPECT_EQ(f.lastArguments()["path"], "/q");
    EXPECT_EQ(f.lastArguments()["port"], 8080);
    EXPECT_EQ(f.lastArguments()["method"], "GET");
    EXPECT_TRUE(f.lastArguments()["data"].is_null());
}

TEST(ProxiedRequestTest, MapsAnswersPerOperation) {
    // "returned" means a response and no report. The other two mean an exception and exactly one
    // report, and differ in the exception type.
    enum class Outcome { returned, bigProblem, plainError };
    // The rows mark the borders. A POST returns status 499 but raises at 500. The test for an HTML
    // page minds the case: "<!DOCTYPE html>" raises even with status 200, "<!doctype html>" is
    // returned. A GET follows other rules: 503 is returned, and the HTML page raises
    // TransportError.
    struct Case {
        bool post;
        int status;
        const char *body;
        Outcome outcome;
    } cases[] = {
        {true, 499, R"({"error":"x"})", Outcome::returned},
        {true, 500, R"({"error":"x"})", Outcome::bigProblem},
        {true, 200, "<!DOCTYPE html><p>", Outcome::bigProblem},
        {true, 200, "<!doctype html><p>", Outcome::returned},
        {true, 301, "", Outcome::returned},
        {false, 200, "<!DOCTYPE html><p>", Outcome::plainError},
        {false, 503, "{}", Outcome::returned},
    };
    for (const auto &c : cases) {
        // A new fixture for each row keeps the report count at what this row alone caused.
        RequestFixture f;
        f.answer(c.status, c.body);
        const QUrl address("https://h.example/api2/op");
        // The request is wrapped in a lambda so that each outcome below can decide whether to let
        // it return or to catch what it throws.
        auto run = [&]() {
            return c.post ? await(ProxiedRequest::postForJSON(f.context, address, {{"k", 1}}))
                          : await(ProxiedRequest::getForJSON(f.context, address));
        };
        SCOPED_TRACE(std::string(c.body) + " " + std::to_string(c.status));
        switch (c.outcome) {
        case Outcome::returned: {
            const auto response = run();
            EXPECT_EQ(response.statusCode, c.status);
            EXPECT_EQ(response.body, c.body);
            // The scripted answer carries no reason phrase, which reads as an empty text.
            EXPECT_EQ(response.reasonPhrase, "");
            EXPECT_EQ(f.reporter->count(), 0);
            break;
        }
        case Outcome::bigProblem:
            try {
                run();
                // Reached when nothing was thrown. An exception of another type leaves this try
                // block uncaught and fails the test as well.
                ADD_FAILURE() << "no exception";
            } catch (const ServerBigProblemException &e) {
                EXPECT_EQ(e.text(), "https://h.example/api2/op returned " +
                                        QString::number(c.status) + " - " + c.body);
            }
            EXPECT_EQ(f.reporter->count(), 1);
            break;
        case Outcome::plainError:
            EXPECT_THROW(run(), TransportError);
            EXPECT_EQ(f.reporter->count(), 1);
            break;
        }
    }
}

TEST(ProxiedRequestTest, HostFailuresAndTheSilentVariants) {
    RequestFixture f;
    // Here the host itself failed, so there is no status. Its "error" text becomes the message of
    // the exception.
    f.host.fake->answer("makeProxiedNativeRequest",
                        ChannelValue{{"success", false}, {"error", "unreachable"}});
    const QUrl address("https://h.example/x");
    try {
        await(ProxiedRequest::postForJSON(f.context, address, {}));
        ADD_FAILURE();
    } catch (const TransportError &e) {
        EXPECT_STREQ(e.what(), "unreachable");
    }
    EXPECT_EQ(f.reporter->count(), 1);

    // The background post hides the failure behind an empty answer with status 200, so its callers
    // cannot tell an unreachable server from an empty success.
    const auto fallback = await(ProxiedRequest::silentPostForJSON(f.context, address, {}));
    EXPECT_EQ(fallback, (TrelvaneApiResponse{"", 200, "OK"}));
    // The download still raises but reports nothing, and the probe turns the failure into a plain
    // "no".
    EXPECT_THROW(await(ProxiedRequest::getBytes(f.context, address)), TransportError);
    EXPECT_FALSE(await(ProxiedRequest::isHTTPBasicUrl(f.context, address)));
    EXPECT_EQ(f.reporter->count(), 1); // only the JSON request reported

    // An answer of the wrong shape fails and is reported too, raising the count from 1 to 2. The
    // exception type is left open.
    f.host.fake->answer("makeProxiedNativeRequest", ChannelValue{{"ok", true}}); // no "success"
    EXPECT_ANY_THROW(await(ProxiedRequest::postForJSON(f.context, address, {})));
    EXPECT_EQ(f.reporter->count(), 2);
}

TEST(ProxiedRequestTest, BasicAuthenticationProbe) {
    // "calls" counts host requests. The plain http address is answered with false before any
    // request, whatever header is scripted. The https addresses cost one request each, and the
    // result then follows the header: "Basic realm=x" gives true, "Bearer" or no header gives
    // false, though the status is 401 each time.
    struct Case {
        const char *url;
        std::optional<const char *> header;
        bool expected;
        int calls;
    } cases[] = {{"http://h.example/", "Basic realm=x", false, 0},
                 {"https://h.example/", "Basic realm=x", true, 1},
                 {"https://h.example/", "Bearer", false, 1},
                 {"https://h.example/", std::nullopt, false, 1}};
    for (const auto &c : cases) {
        RequestFixture f;
        // Starts as an empty object, so a row without a header sends {} and not null.
        ChannelValue headers = ChannelValue::object();
        if (c.header) {
            headers["WWW-Authenticate"] = *c.header;
        }
        f.host.fake->answer("makeProxiedNativeRequest", ChannelValue{{"success", true},
                                                                     {"responseStatusCode", 401},
                                                                     {"responseHeaders", headers}});
        EXPECT_EQ(await(ProxiedRequest::isHTTPBasicUrl(f.context, QUrl(c.url))), c.expected)
            << c.url;
        // Must be an ASSERT: the lines below read the last call, which has to exist.
        ASSERT_EQ(f.host.fake->callsOf("makeProxiedNativeRequest").size(), c.calls);
        if (c.calls) {
            // The probe asks for headers alone and waits 3 seconds, against the 10 of the JSON
            // requests.
            EXPECT_EQ(f.lastArguments()["method"], "HEAD");
            EXPECT_EQ(f.lastArguments()["timeoutSeconds"], 3);
        }
    }
}

// The whole path: transport, channel, Linux host, a real loopback server.
TEST(ProxiedRequestTest, ThroughTheLinuxHostToALoopbackServer) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto host = host::registerLinuxHost(context);
    trelvane::testing::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // One route serves every path under "/api2". The body is pasted in as JSON, not as a quoted
    // text, so {"appVersion":"6.0.0"} comes back as {"echo":{"appVersion":"6.0.0"}}.
    server.addRoute("/api2", [](const trelvane::testing::HttpRequest &request) {
        trelvane::testing::HttpResponse response;
        response.status = request.path.endsWith("missing") ? 404 : 200;
        response.body = request.path.endsWith("missing") ? QByteArray("not here")
                                                         : "{\"echo\":" + request.body + "}";
        return response;
    });
    const auto ok = await(ProxiedRequest::postForJSON(
        context, QUrl(server.baseUrl().toString() + "/api2/op"), {{"appVersion", "6.0.0"}}));
    EXPECT_EQ(ok.statusCode, 200);
    EXPECT_EQ(ok.body, R"({"echo":{"appVersion":"6.0.0"}})");
    // A 404 does not raise here: the caller gets the bytes of the error page.
    EXPECT_EQ(await(ProxiedRequest::getBytes(context,
                                             QUrl(server.baseUrl().toString() + "/api2/missing"))),
              QByteArray("not here"));

    // Each fault is set just before the request that is to meet it. A page in place of JSON and a
    // server error both end in the same exception type.
    server.injectFault("/api2/op", trelvane::testing::HttpFault::html());
    EXPECT_THROW(await(ProxiedRequest::postForJSON(
                     context, QUrl(server.baseUrl().toString() + "/api2/op"), {})),
                 ServerBigProblemException);
    server.injectFault("/api2/op", trelvane::testing::HttpFault::serverError());
    EXPECT_THROW(await(ProxiedRequest::postForJSON(
                     context, QUrl(server.baseUrl().toString() + "/api2/op"), {})),
                 ServerBigProblemException);

    // An answer cut off in the middle is a failure, never a shorter body.
    server.injectFault("/api2/op", trelvane::testing::HttpFault::dropMidAnswer());
    EXPECT_THROW(await(ProxiedRequest::postForJSON(
                     context, QUrl(server.baseUrl().toString() + "/api2/op"), {{"k", 1}})),
                 TransportError);

    // Nothing listens on the port any more: the host fails, the background post does not.
    const QUrl gone(server.baseUrl().toString() + "/api2/op");
    // The address above had to be built before this call, while the server still held its port.
    server.close();
    EXPECT_EQ(await(ProxiedRequest::silentPostForJSON(context, gone, {})),
              (TrelvaneApiResponse{"", 200, "OK"}));
    EXPECT_THROW(await(ProxiedRequest::postForJSON(context, gone, {})), TransportError);
}
