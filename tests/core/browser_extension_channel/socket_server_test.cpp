// The server against the reference extension (a real WebSocket peer with its own WebCrypto
// cipher): greeting, the frame table with its exact answers, origins, pushes, revocation and the
// port range.
#include "browser_channel_test_support.h"

#include "api/local_persistors/local_storage.h"
#include "platform_interface/trelvane_core_platform.h"

#include <QWebSocket>

namespace trelvane::browser_channel_test {

namespace {

// Builds a frame whose three fields are present and correctly typed, so the paired rows fail for
// what their encryptedRequest holds.
Json frame(const std::string &id, const std::string &encrypted, int requestId) {
    return {{"authorizationId", id}, {"encryptedRequest", encrypted}, {"requestId", requestId}};
}

} // namespace

// The stages build on each other: frames refused before pairing, frames refused after it, then a
// good request. The oversized frame comes last because it costs the connection. Answers are
// compared as raw text, so member order and spacing count too.
TEST(SocketServer, EveryFrameCheckAnswersExactly) {
    ChannelDevice device;
    device.start();
    NodeExtension extension;
    ASSERT_EQ(extension.discover(device.port())["port"], device.port()); // greeted "Trelvane"

    // Checks that need no key.
    const struct {
        // Sent verbatim, so a row can hold text that is not JSON. Text that does not parse, or an
        // object with a field missing, gives secure_protocol_error; JSON of another shape, or a
        // field of the wrong type, gives app_error, and a requestId of 1.5 counts as a wrong type.
        // The last row alone gets its id echoed: its frame is well formed and fails on the unknown
        // client.
        std::string frame;
        std::string answer;
    } unpaired[] = {
        {"hello", R"({"error":"secure_protocol_error"})"},
        {"[1]", R"({"error":"app_error"})"},
        {"7", R"({"error":"app_error"})"},
        {R"({"authorizationId":"a","encryptedRequest":"b"})",
         R"({"error":"secure_protocol_error"})"},
        {R"({"authorizationId":"a","requestId":1})", R"({"error":"secure_protocol_error"})"},
        {R"({"authorizationId":"a","encryptedRequest":"b","requestId":"7"})",
         R"({"error":"app_error"})"},
        {R"({"authorizationId":"a","encryptedRequest":"b","requestId":1.5})",
         R"({"error":"app_error"})"},
        {R"({"authorizationId":3,"encryptedRequest":"b","requestId":1})",
         R"({"error":"app_error"})"},
        {R"({"authorizationId":"unknown","encryptedRequest":"abc","requestId":7})",
         R"({"requestId":7,"error":"unauthorized_client"})"},
    };
    for (const auto &row : unpaired) {
        EXPECT_EQ(extension.raw(row.frame), row.answer) << row.frame;
    }

    ASSERT_EQ(device.pair(extension)["response"], Json({{"isVerified", true}}));
    const std::string id = extension.authorizationId.toStdString();
    // Sealed with the extension's real key, so decryption succeeds and the frame fails at the next
    // step, parsing. The list below gets one step further: it parses but is not an object.
    const std::string sealedNotJson =
        extension.call({{"cmd", "seal"}, {"text", "not json"}})["text"];
    const std::string sealedList = extension.call({{"cmd", "seal"}, {"text", "[1]"}})["text"];
    // Not a key but a ciphertext made without one: 80 bytes of x in valid base64. It passes the
    // decoding that @@@@ fails, then does not authenticate under the paired key.
    const std::string otherKey(QByteArray(80, 'x').toBase64().toStdString());
    const struct {
        Json frame;
        std::string answer;
        // Whether the server remembers a connection for this client after the row. It turns true
        // once a frame decrypts under the paired key, even if the content is then rejected. The
        // state carries over between rows, so those expecting false come first.
        bool remembered;
    } paired[] = {
        {frame(id, "", 8), R"({"requestId":8,"error":"empty_request"})", false},
        {frame(id, "@@@@", 9), R"({"requestId":9,"error":"secure_protocol_error"})", false},
        {frame(id, otherKey, 10), R"({"requestId":10,"error":"decryption_failed"})", false},
        {frame(id, sealedNotJson, 11), R"({"requestId":11,"error":"secure_protocol_error"})", true},
        {frame(id, sealedList, 12), R"({"requestId":12,"error":"app_error"})", true},
    };
    for (const auto &row : paired) {
        EXPECT_EQ(extension.raw(row.frame.dump()), row.answer) << row.frame.dump();
        EXPECT_EQ(device.server->hasRememberedConnection(extension.authorizationId), row.remembered)
            << row.frame.dump();
    }

    // A request that passes every check: an encrypted answer only the extension can read.
    const Json answered = extension.request({{"request", "generateStrongPassword"}}, 13);
    EXPECT_EQ(answered["frame"]["requestId"], 13);
    EXPECT_EQ(answered["response"]["generatedPassword"].get<std::string>().size(), 18u);
    EXPECT_EQ(answered["frame"].begin().key(), "requestId");

    // A binary frame gets no answer and leaves the connection open.
    extension.call({{"cmd", "binary"}});
    // Collects messages for 150 ms, and an empty list proves the silence. The usual error to the
    // next text frame shows that the socket survived.
    EXPECT_EQ(extension.call({{"cmd", "silence"}, {"ms", 150}})["messages"], Json::array());
    EXPECT_EQ(extension.raw("hello"), R"({"error":"secure_protocol_error"})");

    // A frame above 1 MiB is refused with the connection. The server closes with 1009 while the
    // client may still be sending the frame; the client then sees the socket drop (1006) rather
    // than the close frame, depending on timing.
    extension.call({{"cmd", "send"}, {"text", std::string(1024 * 1024 + 1, 'x')}});
    const Json closed = extension.call({{"cmd", "closed"}, {"ms", 3000}});
    const int code = closed["code"].get<int>();
    EXPECT_TRUE(code == 1009 || code == 1006) << code;
}

// Seals on one side and opens on the other, in both directions, to show that the two ciphers share
// a format. The device is not started, as the server takes no part.
TEST(SocketServer, BothCiphersOpenEachOthersTexts) {
    ChannelDevice device;
    NodeExtension extension;
    extension.identity();
    const QByteArray key = QByteArray::fromBase64(extension.secretKey.toLatin1());
    // Covers several encoded lengths: in UTF-8 é takes two bytes, ✓ three and 😀 four, the last
    // being a surrogate pair in a QString. A mismatch in text encoding would change the message.
    const QString message = QStringLiteral("{\"x\":\"é ✓ 😀\"}");
    auto platform = TrelvaneCorePlatform::instance(*device.context);

    const QString ours = await(platform->encryptToStringWithKey(message, key));
    EXPECT_EQ(extension.call({{"cmd", "open"}, {"text", ours.toStdString()}})["text"],
              message.toStdString());
    const std::string theirs =
        extension.call({{"cmd", "seal"}, {"text", message.toStdString()}})["text"];
    const DecryptionResult opened =
        await(platform->decryptStringWithKey(QString::fromStdString(theirs), key));
    ASSERT_TRUE(opened.authenticationSuccess());
    EXPECT_EQ(opened.value(), message);
}

// Browsers set the Origin header themselves and page scripts cannot change it, so the server can
// tell a web page from an extension by it.
TEST(SocketServer, WebPagesCannotOpenTheChannel) {
    ChannelDevice device;
    device.start();
    const struct {
        QString origin;
        bool accepted;
    } cases[] = {
        {"", true},
        {"chrome-extension://abcdefghijklmnop", true},
        {"moz-extension://0b5c7e8e-1111-2222-3333-444455556666", true},
        {"https://evil.example", false},
        {"http://127.0.0.1:8080", false},
        {"file://", false},
        {"null", false},
    };
    for (const auto &row : cases) {
        QWebSocket socket(row.origin);
        QStringList received;
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [&received](const QString &text) { received << text; });
        // The path is arbitrary: the accepted rows show that the server does not insist on a
        // particular one.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/any/path").arg(device.port())));
        // Waits about one second at most, 100 turns of 10 ms, and stops early on a greeting or a
        // disconnected socket. Client and server share this process, so events must be processed
        // for the handshake to advance.
        for (int i = 0;
             i < 100 && received.isEmpty() && socket.state() != QAbstractSocket::UnconnectedState;
             ++i) {
            trelvane::testing::processEventsFor(std::chrono::milliseconds(10));
        }
        if (row.accepted) {
            EXPECT_EQ(received, QStringList{"Trelvane"}) << row.origin.toStdString();
        } else {
            EXPECT_TRUE(received.isEmpty()) << row.origin.toStdString();
            // Silence alone would also fit a connection that was opened but not greeted, so the
            // state is checked as well.
            EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState) << row.origin.toStdString();
        }
    }
}

// Pushes for a paired id go to the connection that last delivered a frame which decrypts under
// that client's key. The target therefore moves from the paired extension to the replaying
// stranger and back. An extension whose setup is unfinished is not a target.
TEST(SocketServer, PushesReachOnlyPairedExtensionsThatProvedTheirKey) {
    ChannelDevice device;
    device.start();
    NodeExtension paired;
    paired.discover(device.port());
    ASSERT_EQ(device.pair(paired)["response"]["isVerified"], true);
    const Json sent = paired.request({{"request", "generateStrongPassword"}}, 2);
    ASSERT_TRUE(device.server->hasRememberedConnection(paired.authorizationId));

    // Another connection replays the paired extension's frame, then sends it under its own id.
    NodeExtension stranger;
    stranger.discover(device.port());
    stranger.identity();
    // One ciphertext serves both attempts, so the outcomes differ through the authorizationId sent
    // with it: the stranger's own id is unknown to the server, while the paired id selects the key
    // that opens the text.
    const std::string ciphertext =
        paired.call({{"cmd", "seal"}, {"text", R"({"request":"getVaultListContent"})"}})["text"];
    const Json foreignId =
        stranger.call({{"cmd", "request"},
                       {"requestId", 5},
                       {"authorizationId", stranger.authorizationId.toStdString()},
                       {"ciphertext", ciphertext}});
    EXPECT_EQ(foreignId["frame"], Json({{"requestId", 5}, {"error", "unauthorized_client"}}));
    const Json replayed = stranger.call({{"cmd", "request"},
                                         {"requestId", 6},
                                         {"authorizationId", paired.authorizationId.toStdString()},
                                         {"ciphertext", ciphertext}});
    EXPECT_EQ(replayed["response"], nullptr); // sealed under a key the stranger does not hold
    // No error member means that the server answered the request; the null response above means
    // that the stranger could not open the answer.
    EXPECT_FALSE(replayed["frame"].contains("error"));

    // A pending extension is not pushed to.
    NodeExtension pending;
    pending.discover(device.port());
    const SetupLink link = readLink(pending.identity());
    const BrowserSetup setup =
        device.server->generateSetupCode(link.name, link.authorizationId, link.secretKey, 1);
    ASSERT_FALSE(setup.code.isEmpty());
    EXPECT_EQ(pending.request({{"request", "getVaultListContent"}}, 3)["frame"]["error"],
              "unauthorized_client");

    device.server->refreshAllVaultsInBrowserExtensions();
    const Json forceRefresh = {{"msgFromApp", "forceRefresh"}};
    trelvane::testing::processEventsFor(std::chrono::milliseconds(100));
    // The single null entry is a push that arrived but could not be opened with the stranger's
    // key.
    EXPECT_EQ(stranger.pushes(), Json::array({nullptr})); // the replayer took the pushes...
    EXPECT_EQ(pending.pushes(), Json::array());
    // ...until the extension's next request.
    paired.request({{"request", "generateStrongPassword"}}, 7);
    device.server->refreshAllVaultsInBrowserExtensions();
    trelvane::testing::processEventsFor(std::chrono::milliseconds(100));
    // Two refreshes were sent, yet one push is expected here, because the first went to the
    // stranger.
    EXPECT_EQ(paired.pushes(), Json::array({forceRefresh}));
    EXPECT_EQ(pending.pushes(), Json::array());
}

// The two paired clients differ in one point: the first has a remembered connection, the second
// has none. The first is told and disconnected, the second is just removed, and both must vanish
// from the server's state and from storage.
TEST(SocketServer, RevocationTellsClosesForgetsAndRemoves) {
    ChannelDevice device;
    device.start();
    NodeExtension connected;
    connected.discover(device.port());
    ASSERT_EQ(device.pair(connected)["response"]["isVerified"], true);
    connected.request({{"request", "generateStrongPassword"}}, 2);
    NodeExtension silent; // paired, never sent a request: nothing remembered
    silent.discover(device.port());
    ASSERT_EQ(device.pair(silent, 2)["response"]["isVerified"], true);
    trelvane::testing::processEventsFor(std::chrono::milliseconds(50));
    ASSERT_EQ(device.server->value().authorizedSocketClients.size(), 2);

    await(device.server->revokeAuthorizedSocketClient(connected.authorizationId));
    EXPECT_EQ(connected.pushes(), Json::array({{{"msgFromApp", "revoked"}}}));
    EXPECT_EQ(connected.call({{"cmd", "closed"}, {"ms", 2000}}),
              Json({{"code", 1000}, {"reason", "revoked"}}));
    await(device.server->revokeAuthorizedSocketClient(silent.authorizationId));
    EXPECT_EQ(silent.pushes(), Json::array());
    EXPECT_TRUE(device.server->value().authorizedSocketClients.isEmpty());
    // A newly built persistor reads the stored list, so a removal made in the server's memory
    // alone would fail here.
    EXPECT_TRUE(await(AuthorizationSocketClientsPersistor(*device.context).getClients()).isEmpty());

    // The greeting comes before any identification, so a revoked extension still gets it; the
    // refusal follows with its request.
    ASSERT_EQ(connected.call({{"cmd", "reconnect"}})["greeting"], true);
    EXPECT_EQ(connected.request({{"request", "generateStrongPassword"}}, 3)["frame"]["error"],
              "unauthorized_client");
}

TEST(SocketServer, TakesTheNextPortOfTheRangeOrNone) {
    // A block of free ports, held by the test.
    quint16 base = 0;
    std::vector<std::unique_ptr<QTcpServer>> held;
    // Candidates lie 40 apart, so the runs of 21 ports do not overlap. Clearing the list frees the
    // ports of a run that was cut short.
    for (quint16 candidate = 41000; candidate < 47000 && !base; candidate += 40) {
        held.clear();
        for (int i = 0; i < 21; ++i) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(candidate + i))) {
                break;
            }
            held.push_back(std::move(server));
        }
        if (held.size() == 21) {
            base = candidate;
        }
    }
    ASSERT_NE(base, 0);
    TrelvaneSocketServer::Options options;
    options.firstPort = base;

    // Shrinking destroys the other sixteen listeners and frees their ports. With base 41000, ports
    // 41000 to 41004 stay taken and the server should settle on 41005.
    held.resize(5); // base .. base+4 stay taken
    ::testing::internal::CaptureStdout();
    ChannelDevice fallback(options);
    fallback.start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fallback.server->value().usedPort, base + 5);
    EXPECT_NE(printed.find("port " + std::to_string(base) + " is occupied. Trying next one...\n"),
              std::string::npos);
    NodeExtension extension;
    // The held ports accept TCP connections but send no greeting, so discovery has to pass over
    // five of them to find the server.
    EXPECT_EQ(extension.discover(base, 20)["port"], base + 5);

    // With all twenty taken, no port is published.
    options.firstPort = static_cast<quint16>(base + 6);
    // The range is now base+6 to base+25, which leaves out base+5, still in use by the first
    // device.
    options.portCount = 20;
    std::vector<std::unique_ptr<QTcpServer>> rest;
    for (int i = 6; i < 26; ++i) {
        auto server = std::make_unique<QTcpServer>();
        server->listen(QHostAddress::LocalHost, static_cast<quint16>(base + i));
        rest.push_back(std::move(server));
    }
    ::testing::internal::CaptureStdout();
    ChannelDevice none(options);
    none.start();
    ::testing::internal::GetCapturedStdout();
    // An empty optional, rather than zero or the last port tried, reports that no port was found.
    EXPECT_EQ(none.server->value().usedPort, std::nullopt);
}

} // namespace trelvane::browser_channel_test
