// Pairing by code (attempts, expiry on a manual clock, re-pairing) with the reference extension,
// and the stored list of paired extensions with its protected keys.
#include "browser_channel_test_support.h"

#include "api/local_persistors/local_storage.h"
#include "tests/core/utils/manual_timer_source.h"

namespace trelvane::browser_channel_test {

namespace {

struct PendingPairing {
    std::shared_ptr<trelvane::testing::ManualTimerSource> clock =
        std::make_shared<trelvane::testing::ManualTimerSource>();
    ChannelDevice device{ChannelDevice::onFreePort(clock)};
    NodeExtension extension;
    BrowserSetup setup;

    PendingPairing() {
        device.start();
        extension.discover(device.port());
        const SetupLink link = readLink(extension.identity());
        setup =
            device.server->generateSetupCode(link.name, link.authorizationId, link.secretKey, 1);
    }
    QString wrongCode() const { return setup.code == "000000" ? "111111" : "000000"; }
    Json verify(const QString &code, int requestId) {
        Json verified = extension.verify(code, requestId);
        trelvane::testing::processEventsFor(std::chrono::milliseconds(20));
        return verified;
    }
};

} // namespace

TEST(ExtensionPairing, ThreeAttemptsRightOrWrong) {
    {
        PendingPairing pairing;
        EXPECT_EQ(pairing.setup.code.size(), 6);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            EXPECT_EQ(pairing.verify(pairing.wrongCode(), attempt)["response"],
                      Json({{"isVerified", false}}));
            EXPECT_EQ(pairing.device.server->remainingSetupAttempts(), 3 - attempt);
        }
        EXPECT_EQ(pairing.verify(pairing.setup.code, 4)["frame"],
                  Json({{"requestId", 4}, {"error", "unauthorized_client"}}));
        EXPECT_FALSE(pairing.setup.completion->isCompleted());
        EXPECT_TRUE(pairing.device.server->value().authorizedSocketClients.isEmpty());
    }
    {
        PendingPairing pairing;
        // Another request does not use an attempt; a code that is not text fails the frame.
        EXPECT_EQ(
            pairing.extension.request({{"request", "getVaultListContent"}}, 1)["frame"]["error"],
            "unauthorized_client");
        EXPECT_EQ(pairing.extension.request({{"request", "verifySetupCode"}, {"code", 123456}},
                                            2)["frame"]["error"],
                  "app_error");
        EXPECT_EQ(pairing.device.server->remainingSetupAttempts(), 3);
        pairing.verify(pairing.wrongCode(), 3);
        pairing.verify(pairing.wrongCode(), 4);
        const DateTime beforeConfirmation = DateTime::now();
        EXPECT_EQ(pairing.verify(pairing.setup.code, 5)["response"], Json({{"isVerified", true}}));
        EXPECT_TRUE(pairing.setup.completion->isCompleted());
        EXPECT_FALSE(pairing.device.server->hasPendingSetup());

        const auto clients = pairing.device.server->value().authorizedSocketClients;
        ASSERT_EQ(clients.size(), 1);
        EXPECT_EQ(clients[0].name, "Firefox ✓");
        EXPECT_EQ(clients[0].authorizerVaultIndex, 1);
        EXPECT_FALSE(clients[0].creationDate.isBefore(beforeConfirmation));
        // Paired: its requests are answered.
        EXPECT_TRUE(
            pairing.extension.request({{"request", "generateStrongPassword"}}, 6)["response"]
                .contains("generatedPassword"));
        // Stored, with its key protected.
        const auto stored =
            await(AuthorizationSocketClientsPersistor(*pairing.device.context).getClients());
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0], clients[0]);
    }
}

TEST(ExtensionPairing, ExpiresAfterSixtySeconds) {
    PendingPairing pairing;
    pairing.clock->advance(std::chrono::seconds(59));
    EXPECT_TRUE(pairing.device.server->hasPendingSetup());
    pairing.clock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(pairing.device.server->hasPendingSetup());
    EXPECT_EQ(pairing.verify(pairing.setup.code, 1)["frame"]["error"], "unauthorized_client");
}

TEST(ExtensionPairing, PairingAgainRevokesTheOldPairingOnly) {
    PendingPairing pairing;
    ASSERT_EQ(pairing.verify(pairing.setup.code, 1)["response"]["isVerified"], true);
    pairing.extension.request({{"request", "generateStrongPassword"}}, 2); // remembered
    const AuthorizedSocketClient old = pairing.device.server->value().authorizedSocketClients[0];

    // The same extension pairs again (new key), on a new connection.
    NodeExtension again;
    again.discover(pairing.device.port());
    again.identity();
    const BrowserSetup second =
        pairing.device.server->generateSetupCode("Again", old.authorizationId, again.secretKey, 2);
    const Json verified = again.call(
        {{"cmd", "request"},
         {"requestId", 1},
         {"authorizationId", old.authorizationId.toStdString()},
         {"body", {{"request", "verifySetupCode"}, {"code", second.code.toStdString()}}}});
    EXPECT_EQ(verified["response"], Json({{"isVerified", true}}));
    EXPECT_EQ(pairing.extension.call({{"cmd", "closed"}, {"ms", 3000}})["reason"], "revoked");
    EXPECT_EQ(pairing.extension.pushes(), Json::array({{{"msgFromApp", "revoked"}}}));
    trelvane::testing::processEventsFor(std::chrono::milliseconds(100));

    const auto clients = pairing.device.server->value().authorizedSocketClients;
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients[0].secretKeyBase64, again.secretKey);
    EXPECT_EQ(clients[0].authorizerVaultIndex, 2);
    const auto stored =
        await(AuthorizationSocketClientsPersistor(*pairing.device.context).getClients());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].secretKeyBase64, again.secretKey);
}

TEST(PairedExtensionStore, KeysAreProtectedAndOlderFormsRead) {
    ChannelDevice device;
    AuthorizationSocketClientsPersistor persistor(*device.context);
    const QString key = QByteArray(64, '\x07').toBase64();
    AuthorizedSocketClient client{.authorizationId = "ext-1",
                                  .secretKeyBase64 = key,
                                  .name = "Chromium",
                                  .creationDate = *DateTime::local(2024, 5, 1, 10, 20, 30, 123000),
                                  .authorizerVaultIndex = 2};
    await(persistor.addClient(client));
    auto settings = LocalStorage::of(*device.context).settings;
    const Json stored = *await(settings->getJson(AuthorizationSocketClientsPersistor::kSettingKey));
    ASSERT_EQ(stored.size(), 1u);
    std::vector<std::string> members;
    for (const auto &member : stored[0].items()) {
        members.push_back(member.key());
    }
    EXPECT_EQ(members, (std::vector<std::string>{"authorizationId", "secretKeyBase64", "name",
                                                 "creationDate", "authorizerVaultIndex"}));
    EXPECT_EQ(stored[0]["creationDate"], "2024-05-01T10:20:30.123");
    EXPECT_EQ(stored[0]["secretKeyBase64"].get<std::string>().find(key.toStdString()),
              std::string::npos);

    // An entry of an older version: key in clear, microseconds in its date.
    Json legacy = stored;
    legacy.push_back({{"authorizationId", "ext-2"},
                      {"secretKeyBase64", key.toStdString()},
                      {"name", "Old"},
                      {"creationDate", "2023-01-02T03:04:05.123456"},
                      {"authorizerVaultIndex", 3}});
    await(settings->set(AuthorizationSocketClientsPersistor::kSettingKey, legacy));
    const auto read = await(persistor.getClients());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], client);
    EXPECT_EQ(read[1].secretKeyBase64, key);
    EXPECT_EQ(read[1].creationDate, *DateTime::local(2023, 1, 2, 3, 4, 5, 123456));

    // A damaged entry keeps the server from starting.
    Json damaged = legacy;
    damaged[1].erase("name");
    await(settings->set(AuthorizationSocketClientsPersistor::kSettingKey, damaged));
    EXPECT_ANY_THROW(device.start());
    EXPECT_EQ(device.server->value().usedPort, std::nullopt);
}

TEST(PairedExtensionStore, ErasingAVaultRemovesTheExtensionsItApproved) {
    ChannelDevice device;
    AuthorizationSocketClientsPersistor persistor(*device.context);
    for (const auto &[id, vault] : {std::pair{"a", 2}, {"b", 1}, {"c", 2}}) {
        await(persistor.addClient({.authorizationId = id,
                                   .secretKeyBase64 = QByteArray(64, 'k').toBase64(),
                                   .name = id,
                                   .creationDate = DateTime::now(),
                                   .authorizerVaultIndex = vault}));
    }
    device.start();
    ASSERT_EQ(device.server->value().authorizedSocketClients.size(), 3);
    await(device.server->removeForVaultIndex(2));
    const auto remaining = device.server->value().authorizedSocketClients;
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining[0].authorizationId, "b");
    const auto stored = await(persistor.getClients());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].authorizationId, "b");
}

} // namespace trelvane::browser_channel_test
