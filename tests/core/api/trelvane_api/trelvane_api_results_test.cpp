// The results the client reads from success answers, its server address and its registration.

#include "scripted_transport.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trelvane::api_test {
using trelvane::testing::await;

namespace {

// The order of the members matters: api is built from transport, so transport must be initialised
// first. Both hold the same object, which is how an answer set here reaches the client's next
// call.
struct Client {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<TrelvaneApi> api = clientOver(transport);

    // The whole answer is replaced, status included, and it stays in force until the next call of
    // this method.
    void answer(int status, const char *body) {
        transport->answer = TrelvaneApiResponse{QString::fromUtf8(body), status, {}};
    }
};

TEST(TrelvaneApiResults, EventsAndTheIndexesOtherDevicesLack) {
    Client c;
    // The two dates differ on purpose, one with milliseconds and one without, and both must parse
    // although the results compared below carry only index and data.
    c.answer(
        200,
        R"({"events":[{"eventIndex":15,"encryptedData":"d15","createdAt":"2024-03-05T13:07:09.120Z"},
                               {"eventIndex":16,"encryptedData":"d16","createdAt":"2024-03-05T13:07:10Z"}],
                     "otherDevicesMissingEventIds":[3,4]})");
    const auto events = await(c.api->getPersoVaultEvents("S", "A", 14, 2));
    // Stops the test on a wrong count, before the two elements are indexed.
    ASSERT_EQ(events.events().size(), 2);
    EXPECT_EQ(events.events()[0], ServerEventResponse(15, "d15"));
    EXPECT_EQ(events.events()[1], ServerEventResponse(16, "d16"));
    EXPECT_EQ(events.otherDevicesMissingEventIndices(), (QList<std::int64_t>{3, 4}));
    EXPECT_EQ(events.toString(),
              "PersoVaultEventsResponse(events: [ServerEventResponse(eventIndex: 15, "
              "encryptedData: d15), ServerEventResponse(eventIndex: 16, encryptedData: d16)], "
              "otherDevicesMissingEventIndices: [3, 4])");

    // One event whose date does not parse fails the whole answer; so does an index written 1.0.
    c.answer(200, R"({"events":[{"eventIndex":1,"encryptedData":"d","createdAt":"yesterday"}],
                     "otherDevicesMissingEventIds":[]})");
    EXPECT_THROW(await(c.api->getPersoVaultEvents("S", "A", -1, 2)), JsonReadError);
    c.answer(200, R"({"events":[],"otherDevicesMissingEventIds":[1.0]})");
    EXPECT_THROW(await(c.api->getPersoVaultEvents("S", "A", -1, 2)), JsonReadError);

    c.answer(200, R"({"allEvents":[]})");
    // An empty list is a valid answer and not an error.
    EXPECT_TRUE(await(c.api->getAllPersoVaultEvents("S", "A")).isEmpty());
    // A date without a time is accepted too, and so is 0 as an event index.
    c.answer(200,
             R"({"allEvents":[{"eventIndex":0,"encryptedData":"d0","createdAt":"2024-03-05"}]})");
    EXPECT_EQ(await(c.api->getAllPersoVaultEvents("S", "A")),
              (QList<ServerEventResponse>{ServerEventResponse(0, "d0")}));
}

TEST(TrelvaneApiResults, InsertedIdsMapNamesAreStrictIntegers) {
    Client c;
    c.answer(200, R"({"insertedEventIdsMap":{"0":15,"1":16}})");
    const auto map = await(c.api->updatePersoVaultEvents("S", "A", 2, {}, {}));
    // JSON names are strings, so "0" and "1" have to be converted to integers before they can be
    // keys.
    EXPECT_EQ(map, (std::map<std::int64_t, std::int64_t>{{0, 15}, {1, 16}}));
    c.answer(200, R"({"insertedEventIdsMap":{}})");
    EXPECT_TRUE(await(c.api->updateSharedVaultEvents("V", "A", 2, "SV", {}, {})).empty());
    // One way to fail per row: letters, a trailing space, an empty name, a doubled sign, a number
    // beyond 64 bits, a value given as a string, and a list where an object belongs. A lenient
    // parser would let some of these through, such as "1 " read as 1.
    for (const char *bad :
         {R"({"insertedEventIdsMap":{"a":1}})", R"({"insertedEventIdsMap":{"1 ":1}})",
          R"({"insertedEventIdsMap":{"":1}})", R"({"insertedEventIdsMap":{"+-1":1}})",
          R"({"insertedEventIdsMap":{"99999999999999999999":1}})",
          R"({"insertedEventIdsMap":{"1":"2"}})", R"({"insertedEventIdsMap":[]})"}) {
        SCOPED_TRACE(bad);
        c.answer(200, bad);
        EXPECT_THROW(await(c.api->updatePersoVaultEvents("S", "A", 2, {}, {})), JsonReadError);
    }
}

TEST(TrelvaneApiResults, DeviceStatusesContactsBackupsAndChecks) {
    Client c;
    c.answer(200, R"({"devices":[{"deviceIndex":1,"appVersion":"7.0","lastEventIndex":9,
                     "missingEventIndices":[2],"createdAt":"2024-01-01T00:00:00.000Z",
                     "activeAt":"2024-02-01T00:00:00.000Z"}]})");
    const auto devices = await(c.api->listDeviceSyncStatuses("S", "A", 1));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].deviceIndex(), 1);
    EXPECT_EQ(devices[0].appVersion(), "7.0");
    EXPECT_EQ(devices[0].lastEventIndex(), 9);
    EXPECT_EQ(devices[0].missingEventIndices(), (QList<std::int64_t>{2}));
    EXPECT_EQ(devices[0].activeAt(), *DateTime::utc(2024, 2, 1));

    // A missing field and an explicit null mean the same here: no backup, and no exception.
    c.answer(200, "{}");
    EXPECT_EQ(await(c.api->getContactDataBackups("R", "V", "A", 2)), std::nullopt);
    c.answer(200, R"({"backups":null})");
    EXPECT_EQ(await(c.api->getContactDataBackups("R", "V", "A", 2)), std::nullopt);
    c.answer(200, R"({"backups":"B"})");
    EXPECT_EQ(await(c.api->getContactDataBackups("R", "V", "A", 2)), QString("B"));

    c.answer(200, R"({"messages":["m1","m2"]})");
    EXPECT_EQ(await(c.api->getContactMessages("R", "V", "A", 2)), (QStringList{"m1", "m2"}));
    c.answer(200, R"({"invitationId":"INV","expirationDate":"2030-01-01T00:00:00.000Z"})");
    EXPECT_EQ(await(c.api->generateContactInvitation("V", "A", 2, "E", "H", "R")),
              TrustedContactInvitationResponse("INV", *DateTime::utc(2030, 1, 1)));

    // The status decides the result: 204 with an empty body is a yes, while a 200 with an empty
    // object is a no.
    c.answer(204, "");
    EXPECT_TRUE(await(c.api->checkIsPartner("https://p.example")));
    c.answer(200, "{}");
    EXPECT_FALSE(await(c.api->checkIsPartner("https://p.example")));

    // For this call 404 is an expected outcome, returned as an empty optional instead of being
    // thrown.
    c.answer(404, "");
    EXPECT_EQ(await(c.api->v5MigrateTrustedContactRelationship("S", "O", "C")), std::nullopt);
    c.answer(200, R"({"contactRelationShipId":"R"})");
    // The vault id may be missing from the answer; the relationship id is then returned with an
    // empty second part.
    EXPECT_EQ(await(c.api->v5MigrateTrustedContactRelationship("S", "O", "C")),
              V5MigrateTrustedContactRelationshipResult("R", std::nullopt));
    c.answer(200, R"({"contactRelationShipId":"R","contactVaultId":"W"})");
    EXPECT_EQ(await(c.api->v5MigrateTrustedContactRelationship("S", "O", "C")),
              V5MigrateTrustedContactRelationshipResult("R", QString("W")));

    c.answer(200, R"({"syncStatus":"COMPLETE"})");
    EXPECT_EQ(await(c.api->getPhysicalTransferStatus("ID", "H")),
              PhysicalDataTransferStatus::complete);
    c.answer(
        200,
        R"({"minimumAllowedAppVersion":"7","mostRecentVersionByPlatform":{"windows":"7.2"},"appVersionCheckIntervalInMinutes":60})");
    // The versions are keyed by platform name in the answer, so the enum value has to find the
    // "windows" entry.
    EXPECT_EQ(
        await(c.api->fetchAppVersionInformations()).mostRecentVersionFor(PlatformName::windows),
        QString("7.2"));
}

TEST(TrelvaneApiAddress, HttpsOrLoopbackHttpOnly) {
    struct Case {
        const char *address;
        bool accepted;
    };
    const Case cases[] = {
        {"https://sync.example.org", true},
        {"https://sync.example.org:8443/base", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.5.6.7", true},
        {"http://[::1]:9000", true},
        {"http://localhost:1234", true},
        {"http://LocalHost", true},
        {"http://sync.example.org", false},
        {"http://10.0.0.1", false},
        {"http://128.0.0.1", false},
        {"http://localhost.example.org", false},
        {"ftp://sync.example.org", false},
        {"https://", false},
        {"sync.example.org", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl address(QString::fromLatin1(c.address));
        EXPECT_EQ(TrelvaneApi::isAcceptableServerUrl(address), c.accepted);
        if (!c.accepted) {
            // The constructor applies the same rule as the static check, so a client cannot be
            // built on a refused address.
            EXPECT_THROW(
                TrelvaneApi(std::make_shared<ScriptedTransport>(), AppFlavor::prod, "7", address),
                std::invalid_argument);
        }
    }
    // The built-in address has to pass the rule as well, or a client made without an explicit
    // address would throw.
    EXPECT_TRUE(TrelvaneApi::isAcceptableServerUrl(TrelvaneApi::defaultServerUrl()));
    EXPECT_EQ(TrelvaneApi::defaultServerUrl().scheme(), "https");

    // The trailing slash is dropped from the stored address, so joining a path gives
    // "/base/api2/..." and not "/base//api2/...". The base path itself is kept.
    const TrelvaneApi api(std::make_shared<ScriptedTransport>(), AppFlavor::dev, "7.1",
                          QUrl("https://sync.example.org/base/"));
    EXPECT_EQ(api.serverUrl(), "https://sync.example.org/base");
    EXPECT_EQ(api.addressOf("get-perso-vault-events", ApiVersion::v2).toString(),
              "https://sync.example.org/base/api2/get-perso-vault-events");
    // The version picks the path segment: v1 goes under "api" and v2 under "api2".
    EXPECT_EQ(api.addressOf("checkIsPro", ApiVersion::v1).toString(),
              "https://sync.example.org/base/api/checkIsPro");
    EXPECT_EQ(api.flavor(), AppFlavor::dev);
    EXPECT_EQ(api.appVersion(), "7.1");
    EXPECT_EQ(toString(ApiVersion::v2), "_ApiVersion.v2");
}

TEST(TrelvaneApiRegistry, TheContextHoldsItsOwnClient) {
    CoreContext first;
    CoreContext second;
    // Looking the client up before it is registered throws; it is not created on demand.
    EXPECT_THROW(TrelvaneApi::of(first), ServiceNotRegistered);
    auto api = std::make_shared<TrelvaneApi>(first, AppFlavor::prod, "7.1");
    first.registry().registerSingleton(api);
    // The lookup returns the very object that was registered, since comparing shared pointers
    // compares addresses.
    EXPECT_EQ(TrelvaneApi::of(first), api);
    // Each context has its own registry, so registering in the first leaves the second without a
    // client.
    EXPECT_FALSE(second.registry().isRegistered<TrelvaneApi>());
    // No address was passed to the constructor above, so the client falls back to the one set at
    // build time.
    EXPECT_EQ(api->serverUrl(), QString(TRELVANE_SYNC_SERVER_URL));
}

} // namespace

} // namespace trelvane::api_test
