// The personal-sync stand-in over real loopback HTTP, driven by a plain Qt client the way two
// devices of one vault would drive it.
#include "http_client.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/testing/sample_texts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace trelvane::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

const char *const kVersion = "6.0.0";

class PersonalSyncStandInTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test talks to a server that did
    // not start.
    void SetUp() override { ASSERT_TRUE(sync.start()); }

    // Puts appVersion first and appends the given members in their own order. The order matters:
    // the server refuses a frame whose members are rearranged, as FrameChecksComeFirst shows, and
    // ordered_json keeps insertion order where plain json would sort the keys.
    ClientReply call(const QString &path, const json &members) {
        json body;
        body["appVersion"] = kVersion;
        body.update(members);
        return post(client, sync.url(path), body);
    }

    // Gives an empty id when the answer lacks one. The failed status check does not stop the test,
    // so a caller that needs the vault has to check the id itself.
    QString registerVault(const QString &authCode) {
        const ClientReply created =
            call("/api2/create-perso-vault", {{"syncAuthCode", authCode.toStdString()}});
        EXPECT_EQ(created.status, 200);
        return QString::fromStdString(created.json().value("vaultSyncId", ""));
    }

    // Reads the vault member at the time of the call, so a test must assign it from registerVault
    // first, and with the code "auth", which is fixed here. The order of the three members is part
    // of what the server checks.
    json vaultFrame(int device) const {
        return {{"vaultSyncId", vault.toStdString()},
                {"syncAuthCode", "auth"},
                {"deviceIndex", device}};
    }

    // The last argument is the highest index the device already holds: -1 asks for the whole log,
    // and 2 asks for index 3 onwards. Events the device reported missing can come back as well,
    // even below that index.
    ClientReply fetch(int device, qint64 last) {
        json members = vaultFrame(device);
        members["lastEventIndex"] = last;
        return call("/api2/get-perso-vault-events", members);
    }

    // Carries two separate lists: queue holds new events under temporary ids, which the server
    // appends, and missing holds events already in the log under their real index, whose data is
    // sent again. Build them with queued and resent.
    ClientReply upload(int device, const json &queue, const json &missing = json::array()) {
        json members = vaultFrame(device);
        members["encryptedEventsQueue"] = queue;
        members["encryptedMissingEvents"] = missing;
        return call("/api2/update-perso-vault-events", members);
    }

    // Tells the server how far the device has read and which indexes up to there it could not
    // read. The report also confirms the previous fetch, which decides whether a missing event is
    // handed back again.
    ClientReply reportStatus(int device, qint64 last, const json &missing) {
        json members = vaultFrame(device);
        members["lastEventIndex"] = last;
        members["missingEventIds"] = missing;
        return call("/api2/update-device-sync-status", members);
    }

    // Uses at, so an event without an eventIndex throws and fails the test instead of slipping
    // through as a default value.
    static std::vector<qint64> indexes(const json &events) {
        std::vector<qint64> result;
        for (const json &event : events) {
            result.push_back(event.at("eventIndex").get<qint64>());
        }
        return result;
    }

    // The stored text of each plain text, for the comparisons.
    std::string event(const char *plain) {
        // Each plain text is converted once and then kept, so an expected value built after an
        // upload is the very text that was uploaded, and two uploads of "a" carry identical data.
        auto [found, created] = events.try_emplace(plain);
        if (created) {
            found->second = secretKeyText(QString::fromLatin1(plain)).toStdString();
        }
        return found->second;
    }

    // The initializer list keeps its order, and so does the array; the server hands out indexes by
    // that order, not by the temporary ids.
    json queued(std::initializer_list<std::pair<int, const char *>> items) {
        json queue = json::array();
        for (const auto &[tempId, plain] : items) {
            queue.push_back({{"tempId", tempId}, {"encryptedData", event(plain)}});
        }
        return queue;
    }

    // Here the number is the event's index in the log, not a temporary id.
    json resent(std::initializer_list<std::pair<int, const char *>> items) {
        json list = json::array();
        for (const auto &[index, plain] : items) {
            list.push_back({{"eventIndex", index}, {"encryptedData", event(plain)}});
        }
        return list;
    }

    // Members are destroyed in reverse order, so the client and its connections go before the
    // server they point to.
    PersonalSyncStandIn sync;
    QNetworkAccessManager client;
    QString vault;
    std::map<std::string, std::string> events;
};

// Follows one log through uploads from both devices: indexes 0 to 2 come from device 1 and index 3
// from device 2, with no gap and no numbering per device.
TEST_F(PersonalSyncStandInTest, TwoDevicesShareOneContiguousLog) {
    vault = registerVault("auth");
    ASSERT_FALSE(vault.isEmpty());
    EXPECT_FALSE(vault.contains(u'-'));

    // Temporary ids come back as decimal keys, mapped to indexes in queue order.
    const ClientReply first = upload(1, queued({{7, "e-a"}, {3, "e-b"}, {12, "e-c"}}));
    ASSERT_EQ(first.status, 200);
    // Objects of ordered_json compare member by member in order, so this also checks that the keys
    // come back in queue order 7, 3, 12 and not sorted.
    EXPECT_EQ(first.json(), json::parse(R"({"insertedEventIdsMap":{"7":0,"3":1,"12":2}})"));
    EXPECT_EQ(upload(2, json::array()).json(), json::parse(R"({"insertedEventIdsMap":{}})"));

    // The second device gets everything it lacks, ascending, with the stored data and dates.
    const json fetched = fetch(2, -1).json();
    ASSERT_EQ(indexes(fetched["events"]), (std::vector<qint64>{0, 1, 2}));
    EXPECT_EQ(fetched["events"][1]["encryptedData"], event("e-b"));
    const QRegularExpression utcDate(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    EXPECT_TRUE(
        utcDate.match(QString::fromStdString(fetched["events"][0]["createdAt"])).hasMatch());
    EXPECT_EQ(fetched["otherDevicesMissingEventIds"], json::array());

    // Its upload continues the log; the first device then fetches only the new event.
    EXPECT_EQ(upload(2, queued({{1, "e-d"}})).json()["insertedEventIdsMap"], json({{"1", 3}}));
    EXPECT_EQ(indexes(fetch(1, 2).json()["events"]), (std::vector<qint64>{3}));
    EXPECT_EQ(call("/api2/get-all-perso-vault-events",
                   {{"vaultSyncId", vault.toStdString()}, {"syncAuthCode", "auth"}})
                  .json()["allEvents"]
                  .size(),
              4U);

    // An upload is all or nothing: duplicate temporary ids store nothing.
    const ClientReply refused = upload(1, queued({{1, "x"}, {1, "y"}}));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json(), json({{"error", "bad_request"}}));
    // Three events from device 1 and one from device 2; neither x nor y was stored, although the
    // first of them had an unused id.
    EXPECT_EQ(sync.model().snapshot().vaults.at(vault).log.events.size(), 4U);
    EXPECT_EQ(sync.protocolViolations(),
              QStringList{"/api2/update-perso-vault-events: two queued events share the "
                          "temporary id 1"});
}

TEST_F(PersonalSyncStandInTest, MissingEventsAreAskedForAndHandedBackOnce) {
    vault = registerVault("auth");
    upload(1, queued({{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}));
    // Device 2 holds 0, 2 and 3 but lacks 1 (it failed to read it).
    ASSERT_EQ(reportStatus(2, 3, {1}).status, 200);
    ASSERT_EQ(reportStatus(1, 3, json::array()).status, 200);

    // The other device is asked to send it again; the device itself gets it back once only,
    // counted from its next status report (which proves the answer arrived).
    EXPECT_EQ(fetch(1, 3).json()["otherDevicesMissingEventIds"], json({1}));
    // Device 2 already read up to 3, so nothing is new; index 1 is returned only because the
    // status report listed it as missing.
    EXPECT_EQ(indexes(fetch(2, 3).json()["events"]), (std::vector<qint64>{1}));
    ASSERT_EQ(reportStatus(2, 3, {1}).status, 200); // still unreadable
    // The report in between confirmed the delivery, so the same data is not offered a second time
    // even though the event is still listed as missing.
    EXPECT_EQ(indexes(fetch(2, 3).json()["events"]), std::vector<qint64>{});

    // Re-sent by device 1, it comes back with the new data.
    const ClientReply again = upload(1, json::array(), resent({{1, "b2"}}));
    // The map covers newly queued events only; a re-sent event keeps its index 1 and so has no
    // entry.
    EXPECT_EQ(again.json()["insertedEventIdsMap"], json::object());
    const json handedBack = fetch(2, 3).json()["events"];
    ASSERT_EQ(indexes(handedBack), (std::vector<qint64>{1}));
    EXPECT_EQ(handedBack[0]["encryptedData"], event("b2"));
    // The new data replaced what index 1 held, so the log still has the four events of the first
    // upload.
    EXPECT_EQ(sync.model().snapshot().vaults.at(vault).log.events.size(), 4U);

    // Once it reports holding everything, nobody is asked any more.
    reportStatus(2, 3, json::array());
    EXPECT_EQ(fetch(1, 3).json()["otherDevicesMissingEventIds"], json::array());
    EXPECT_EQ(sync.protocolViolations(), QStringList());
}

TEST_F(PersonalSyncStandInTest, AMissingEventWhoseFetchAnswerIsLostComesBackAgain) {
    vault = registerVault("auth");
    upload(1, queued({{0, "a"}, {1, "b"}, {2, "c"}}));
    ASSERT_EQ(reportStatus(2, 2, {1}).status, 200);

    // Device 2's fetch is answered, then the connection drops; device 1's fetch in between is
    // not touched by the fault aimed at device 2.
    sync.injectFault("/api2/get-perso-vault-events", HttpFault::dropMidAnswer(), 1,
                     RequestMatch().vault(vault).device(2));
    // The fault is limited to one use and to device 2, so this fetch on the same path neither
    // triggers it nor uses it up.
    EXPECT_EQ(fetch(1, 2).status, 200);
    EXPECT_EQ(fetch(2, 2).error, QNetworkReply::RemoteHostClosedError);
    // The run failed before its status report: the event is handed back again.
    EXPECT_EQ(indexes(fetch(2, 2).json()["events"]), (std::vector<qint64>{1}));
    // Only now does a status report follow an answered fetch, so this one uses up the single
    // hand-back and the next fetch is empty.
    ASSERT_EQ(reportStatus(2, 2, {1}).status, 200);
    EXPECT_EQ(indexes(fetch(2, 2).json()["events"]), std::vector<qint64>{});
}

TEST_F(PersonalSyncStandInTest, DeviceStatusesAndRevocation) {
    vault = registerVault("auth");
    upload(1, queued({{0, "a"}, {1, "b"}}));
    reportStatus(1, 1, json::array());
    reportStatus(2, 1, {0});
    // Moves the model's clock, not real time. Without it both dates could fall in the same
    // millisecond and the strict comparison below would fail; the fetch that follows is device 2's
    // only call after the jump.
    sync.model().advanceClock(1min);
    ASSERT_EQ(fetch(2, 1).status, 200);

    const json devices = call("/api2/get-device-sync-statuses", vaultFrame(1)).json()["devices"];
    ASSERT_EQ(devices.size(), 2U);
    EXPECT_EQ(devices[1]["deviceIndex"], 2);
    EXPECT_EQ(devices[1]["appVersion"], kVersion);
    EXPECT_EQ(devices[1]["lastEventIndex"], 1);
    EXPECT_EQ(devices[1]["missingEventIndices"], json({0}));
    // Dates of this fixed-width UTC form sort as text in the same order as in time, so comparing
    // the strings is enough.
    EXPECT_LT(devices[1]["createdAt"].get<std::string>(),
              devices[1]["activeAt"].get<std::string>());
    // Looking members up by name would not notice a changed order, so the keys are collected in
    // sequence and compared as a list.
    std::vector<std::string> members;
    for (const auto &member : devices[0].items()) {
        members.push_back(member.key());
    }
    EXPECT_EQ(members, (std::vector<std::string>{"deviceIndex", "appVersion", "lastEventIndex",
                                                 "missingEventIndices", "createdAt", "activeAt"}));

    // Device 1 revokes device 2 (the revocation names the vault "vaultId").
    const ClientReply revoked = call("/api2/revoke-device", {{"vaultId", vault.toStdString()},
                                                             {"syncAuthCode", "auth"},
                                                             {"deviceIndex", 1},
                                                             {"deviceToRevokeIndex", 2}});
    EXPECT_EQ(revoked.status, 200);
    const ClientReply refused = fetch(2, 1);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json(), json({{"error", "device_revoked"}}));
    EXPECT_EQ(upload(2, queued({{0, "late"}})).json(), json({{"error", "device_revoked"}}));
    // The late upload was refused before anything was stored, leaving the two events from the
    // start.
    EXPECT_EQ(sync.model().snapshot().vaults.at(vault).log.events.size(), 2U);

    // The revoked device disappears from the list and no longer asks for anything.
    EXPECT_EQ(call("/api2/get-device-sync-statuses", vaultFrame(1)).json()["devices"].size(), 1U);
    // Device 2 had reported index 0 as missing, which would have device 1 asked to send it again;
    // the revocation withdraws that request.
    EXPECT_EQ(fetch(1, 1).json()["otherDevicesMissingEventIds"], json::array());
    // Calls refused because of a revocation are not counted as breaches of the protocol, unlike
    // the duplicate ids in the first test.
    EXPECT_EQ(sync.protocolViolations(), QStringList());
}

TEST_F(PersonalSyncStandInTest, FrameChecksComeFirst) {
    vault = registerVault("auth");
    // Equal to the version the tests send, so the accepted case also shows that the minimum itself
    // is allowed.
    sync.model().setMinimumAppVersion("6.0.0");
    const json goodFrame = vaultFrame(1);
    json wrongCode = goodFrame;
    wrongCode["syncAuthCode"] = "other";
    // An unknown vault and a wrong code get the same answer, bad_vault_auth, so the two cases
    // below expect identical results.
    json unknownVault = goodFrame;
    unknownVault["vaultSyncId"] = "nope";
    json wrongOrder; // the same members, device index first
    wrongOrder["appVersion"] = kVersion;
    wrongOrder["deviceIndex"] = 1;
    wrongOrder["vaultSyncId"] = vault.toStdString();
    wrongOrder["syncAuthCode"] = "auth";
    // The value is numerically equal to 1 but is serialised as 1.0, and the server tells the two
    // apart.
    json realIndex = goodFrame;
    realIndex["deviceIndex"] = 1.0;

    struct Case {
        const char *name;
        QString path;
        json body;
        int status;
        const char *code;
    };
    // Builds the same layout as call, yet leaves the result open to change, so single cases can
    // alter the version or skip the helper altogether.
    const auto body = [](json members) {
        json full{{"appVersion", kVersion}};
        full.update(members);
        return full;
    };
    json old = body(goodFrame);
    // Assigning to an existing key keeps its position, so this frame is wrong in its version only
    // and not in its order.
    old["appVersion"] = "5.9.9";
    const Case cases[] = {
        {"accepted", "/api2/get-device-sync-statuses", body(goodFrame), 200, nullptr},
        {"wrong auth code", "/api2/get-device-sync-statuses", body(wrongCode), 403,
         "bad_vault_auth"},
        {"unknown vault", "/api2/get-device-sync-statuses", body(unknownVault), 403,
         "bad_vault_auth"},
        {"members out of order", "/api2/get-device-sync-statuses", wrongOrder, 400, "bad_request"},
        {"real number index", "/api2/get-device-sync-statuses", body(realIndex), 400,
         "bad_request"},
        {"old application", "/api2/get-device-sync-statuses", old, 400, "deprecated_app"},
        {"wrong generation", "/api/get-device-sync-statuses", body(goodFrame), 404, "not_found"},
        {"unknown operation", "/api2/get-everything", body(goodFrame), 404, "not_found"},
        {"outside the api", "/v3/get-device-sync-statuses", body(goodFrame), 404, "not_found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ClientReply reply = post(client, sync.url(c.path), c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.contentType, "application/json");
        // A null code marks the accepted case, whose body is not an error object.
        if (c.code) {
            EXPECT_EQ(reply.json(), json({{"error", c.code}}));
        }
    }
    EXPECT_EQ(get(client, sync.url("/api2/get-device-sync-statuses")).status, 404);
    // Even a deprecated application learns which version it needs.
    EXPECT_EQ(post(client, sync.url("/api2/get-app-versions"), json{{"appVersion", "5.0.0"}})
                  .json()["minimumAllowedAppVersion"],
              "6.0.0");

    // Every operation is routed (an empty frame is refused by the operation, not unknown).
    for (const QString &path : SyncServerModel::operationPaths()) {
        SCOPED_TRACE(path.toStdString());
        // A path missing from the routing would answer 404. With nothing but the version sent, an
        // operation that needs more members answers 400, and the two documents that need none
        // answer 200.
        const int status = post(client, sync.url(path), json{{"appVersion", kVersion}}).status;
        const bool documentWithoutMembers =
            path.endsWith("get-app-versions") || path.endsWith("get-emergency-message");
        EXPECT_EQ(status, documentWithoutMembers ? 200 : 400);
    }
}

TEST_F(PersonalSyncStandInTest, OneTimeTransferIsFetchedOnceThenConsumed) {
    // A fixed clock makes the expiry exact: a deposit at 13:07:09.120 has to expire ten minutes
    // later, at 13:17:09.120.
    sync.model().setClock(
        [] { return QDateTime::fromString("2024-03-05T13:07:09.120Z", Qt::ISODateWithMs); });
    vault = registerVault("auth");
    const std::string payload = passwordTextWithoutChallenge().toStdString();
    const auto deposit = [&](const char *type) {
        return call("/api2/sendEncryptedDataForOneTimeSync", {{"encryptedData", payload},
                                                              {"syncCode", "SYNC1234"},
                                                              {"syncType", type},
                                                              {"vaultSyncId", vault.toStdString()},
                                                              {"vaultAuthCode", "auth"},
                                                              {"deviceIndex", 1}});
    };
    // The type defaults to NEW_DEVICE, so a fetch of any other kind of transfer must name its type
    // to be matched.
    const auto transfer = [&](const char *path, const QString &id, const char *code,
                              const char *type = "NEW_DEVICE") {
        return call(path, {{"syncId", id.toStdString()}, {"syncCode", code}, {"syncType", type}});
    };

    const ClientReply deposited = deposit("NEW_DEVICE");
    ASSERT_EQ(deposited.status, 201);
    const QString id = QString::fromStdString(deposited.json()["syncId"]);
    EXPECT_EQ(id.size(), 8);
    EXPECT_FALSE(id.contains(u'-'));
    EXPECT_EQ(deposited.json()["expirationDate"], "2024-03-05T13:17:09.120Z");
    EXPECT_EQ(deposit("SOMETHING_ELSE").status, 400);

    const char *status = "/api/getOneTimeSyncStatus";
    const char *data = "/api/getEncryptedDataForOneTimeSync";
    EXPECT_EQ(transfer(status, id, "SYNC1234").json(), json({{"syncStatus", "PENDING"}}));
    EXPECT_EQ(transfer(data, id, "WRONG123").json(), json({{"error", "bad_sync_code"}}));
    // The id and the code are right here; a type that differs from the deposit is answered as if
    // the id did not exist.
    EXPECT_EQ(transfer(data, id, "SYNC1234", "DATA_RECOVERY").json(),
              json({{"error", "bad_sync_id"}}));
    EXPECT_EQ(transfer(data, "unknown1", "SYNC1234").json(), json({{"error", "bad_sync_id"}}));

    // Still succeeds after the refused attempts above, so a wrong code, type or id does not use
    // the transfer up.
    const ClientReply fetched = transfer(data, id, "SYNC1234");
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.json(), json({{"data", payload}}));
    EXPECT_EQ(transfer(data, id, "SYNC1234").json(), json({{"error", "already_consumed"}}));
    EXPECT_EQ(transfer(status, id, "SYNC1234").json(), json({{"syncStatus", "COMPLETE"}}));
    // The record itself stays, which is how a later status call can still answer COMPLETE, but the
    // payload is wiped once it has been fetched.
    EXPECT_TRUE(sync.model().snapshot().transfers.at(id).encryptedData.isEmpty());

    // A transfer left past its expiry, and one cancelled by the sender, are expired.
    const QString late = QString::fromStdString(deposit("PASSWORD_RECOVERY").json()["syncId"]);
    const QString cancelled = QString::fromStdString(deposit("NEW_DEVICE").json()["syncId"]);
    const ClientReply cancel = transfer("/api/cancelOneTimeSync", cancelled, "SYNC1234");
    EXPECT_EQ(cancel.status, 200);
    EXPECT_TRUE(cancel.body.isEmpty());
    EXPECT_EQ(transfer(status, cancelled, "SYNC1234").json(), json({{"syncStatus", "EXPIRED"}}));
    EXPECT_EQ(transfer(data, cancelled, "SYNC1234").json(), json({{"error", "expired"}}));
    // Lands exactly on the expiry time of the transfer, since the clock stood still since the
    // deposit; that instant already counts as expired.
    sync.model().advanceClock(10min);
    // The status call sends the default type although the deposit was PASSWORD_RECOVERY, and is
    // still told EXPIRED; the data call below passes the matching type.
    EXPECT_EQ(transfer(status, late, "SYNC1234").json(), json({{"syncStatus", "EXPIRED"}}));
    EXPECT_EQ(transfer(data, late, "SYNC1234", "PASSWORD_RECOVERY").json(),
              json({{"error", "expired"}}));
}

TEST_F(PersonalSyncStandInTest, FaultsOnOperations) {
    vault = registerVault("auth");
    const QString uploadPath = "/api2/update-perso-vault-events";

    // The answer is lost after the server stored the events: the client retries into duplicates,
    // which is what tests of duplicate repair need.
    sync.injectFault(uploadPath, HttpFault::dropMidAnswer());
    EXPECT_EQ(upload(1, queued({{0, "a"}})).error, QNetworkReply::RemoteHostClosedError);
    // The lost upload had already taken index 0, so the retry with the same temporary id and data
    // is stored as a second event at index 1.
    EXPECT_EQ(upload(1, queued({{0, "a"}})).json()["insertedEventIdsMap"], json({{"0", 1}}));
    EXPECT_EQ(sync.model().snapshot().vaults.at(vault).log.events.size(), 2U);

    sync.injectFault(uploadPath, PersonalSyncStandIn::insertedMapMissingLastEntry());
    // Both events are stored, at 2 and 3, but the answer leaves out the entry for temporary id 1.
    EXPECT_EQ(upload(1, queued({{0, "b"}, {1, "c"}})).json()["insertedEventIdsMap"],
              json({{"0", 2}}));
    sync.injectFault(uploadPath, PersonalSyncStandIn::insertedMapWithWrongKey());
    // The index 4 is right and follows on from 3, which shows the faults change the answer and not
    // the log; only the key is altered, from 5 to 1005.
    EXPECT_EQ(upload(1, queued({{5, "d"}})).json()["insertedEventIdsMap"], json({{"1005", 4}}));

    // Changes the data of event 1 in this one answer; event 0 keeps its stored text.
    sync.injectFault("/api2/get-perso-vault-events",
                     PersonalSyncStandIn::eventDataReplaced(1, "garbage"));
    const json events = fetch(2, -1).json()["events"];
    EXPECT_EQ(events[1]["encryptedData"], "garbage");
    EXPECT_EQ(events[0]["encryptedData"], event("a"));

    sync.injectFault("/api2/get-perso-vault-events", HttpFault::html());
    EXPECT_TRUE(fetch(2, -1).body.startsWith("<!DOCTYPE html>"));
    sync.injectFault("/api2/create-shared-vault",
                     HttpFault::respond(HttpResponse::json(408, json{{"sharedVaultId", "x"}})));
    EXPECT_EQ(
        call("/api2/create-shared-vault",
             {{"vaultId", vault.toStdString()}, {"vaultAuthCode", "auth"}, {"deviceIndex", 1}})
            .status,
        408);
    // The prepared answer replaced the operation entirely, so the shared vault id it contains has
    // no counterpart in the model.
    EXPECT_TRUE(sync.model().snapshot().sharedVaults.empty());

    // Every request body stays readable for assertions.
    const QList<LoggedRequest> uploads = sync.requestLog(uploadPath);
    // One entry for each call of upload, so the client did not repeat the cut-off request by
    // itself; the second entry is the test's own retry.
    ASSERT_EQ(uploads.size(), 4);
    EXPECT_TRUE(uploads[0].dropped);
    EXPECT_EQ(uploads[3].json()["encryptedEventsQueue"][0]["encryptedData"], event("d"));
}

} // namespace
} // namespace trelvane::testing
