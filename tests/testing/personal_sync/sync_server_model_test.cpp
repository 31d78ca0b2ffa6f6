// The stand-in's logic without sockets: trust relationships and shared vaults between two vaults.
#include "testing/personal_sync/sync_server_model.h"
#include "tests/testing/sample_texts.h"

#include <gtest/gtest.h>

namespace trelvane::testing {
namespace {

using json = nlohmann::ordered_json;

// Sends JSON requests straight into a SyncServerModel and checks the answers, the recorded
// violations and the snapshot of its state. The helpers build a request in layers: a frame naming
// vault, code and device, then the members of one operation, then call(), which adds the app
// version and path. GoogleTest constructs a fresh fixture for each test, so a test starts from
// three new vaults and an otherwise unused model. Within a test the model keeps state from call to
// call, so reordering requests changes what later ones are answered. The violation list also
// accumulates until takeViolations() drains it.
class SyncServerModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // These codes must stay equal to the ones codeOf() returns, because the frames
        // authenticate with codeOf() and not with what was sent here.
        alice = createVault("alice-code");
        bob = createVault("bob-code");
        carol = createVault("carol-code");
    }

    // Takes the bare operation name and puts it under "/api2/"; requests under "/api/" go to
    // model.handle() directly. The update() overwrites existing keys, so a test that passes its
    // own "appVersion" replaces the default one.
    SyncServerModel::Answer call(const QString &operation, const json &members) {
        json body{{"appVersion", "6.0.0"}};
        body.update(members);
        return model.handle("/api2/" + operation, body);
    }

    // The request names no device, yet the model counts the creator as device 1. That is why
    // device 1 can be used in the frames straight after SetUp().
    QString createVault(const char *code) {
        return QString::fromStdString(
            call("create-perso-vault", {{"syncAuthCode", code}}).json()["vaultSyncId"]);
    }

    // Falls through to Carol's code for any id that is neither Alice's nor Bob's. A vault that a
    // test seeds itself therefore has to be given its code explicitly, not through the frame
    // helpers.
    const char *codeOf(const QString &vault) const {
        return vault == alice ? "alice-code" : vault == bob ? "bob-code" : "carol-code";
    }

    // Opens the relationship and shared-vault operations. The default device 1 is known from the
    // vault's creation, so it adds no violation; another index that has not synchronised yet is
    // served but recorded.
    json frame(const QString &vault, int device = 1) const {
        return {{"vaultId", vault.toStdString()},
                {"vaultAuthCode", codeOf(vault)},
                {"deviceIndex", device}};
    }

    // The members that open the operations on a vault's own log.
    json logFrame(const QString &vault, int device) const {
        // Carries the same three facts as frame(), but under "vaultSyncId" and "syncAuthCode"
        // instead of "vaultId" and "vaultAuthCode". The two frames are not interchangeable.
        return {{"vaultSyncId", vault.toStdString()},
                {"syncAuthCode", codeOf(vault)},
                {"deviceIndex", device}};
    }

    // `last` is the highest index the device already holds, with -1 for a device that holds
    // nothing. The call has side effects: a first fetch makes the device known to the vault, and
    // the events missing elsewhere that its answer lists may then be sent again by this device.
    SyncServerModel::Answer fetchLog(const QString &vault, int device, qint64 last) {
        json members = logFrame(vault, device);
        members["lastEventIndex"] = last;
        return call("get-perso-vault-events", members);
    }

    // The queue holds new events, which get their index from the model, while `resent` holds
    // events that already have one and are to be replaced in place. The upload is accepted or
    // refused as a whole, so one bad entry in either list keeps the other list out too.
    SyncServerModel::Answer uploadLog(const QString &vault, int device, const json &queue,
                                      const json &resent = json::array()) {
        json members = logFrame(vault, device);
        members["encryptedEventsQueue"] = queue;
        members["encryptedMissingEvents"] = resent;
        return call("update-perso-vault-events", members);
    }

    // `last` is the highest index the device holds, or -1 for none, and `missing` lists the gaps
    // below it in strictly ascending order. With last 3 and missing {0, 2}, the device holds
    // events 1 and 3.
    SyncServerModel::Answer status(const QString &vault, int device, qint64 last,
                                   const json &missing = json::array()) {
        json members = logFrame(vault, device);
        members["lastEventIndex"] = last;
        members["missingEventIds"] = missing;
        return call("update-device-sync-status", members);
    }

    // Mixes the two naming schemes: "vaultId" as in frame(), "syncAuthCode" as in logFrame().
    // Neither helper can build this request.
    SyncServerModel::Answer revoke(const QString &vault, int device, int target) {
        return call("revoke-device", {{"vaultId", vault.toStdString()},
                                      {"syncAuthCode", codeOf(vault)},
                                      {"deviceIndex", device},
                                      {"deviceToRevokeIndex", target}});
    }

    // Temporary ids count from 0 in each queue and matter within one upload only; the stored index
    // continues the log. queueOf(4) on an empty log becomes events 0 to 3.
    static json queueOf(int count) {
        json queue = json::array();
        for (int i = 0; i < count; ++i) {
            queue.push_back({{"tempId", i}, {"encryptedData", sealed("queued")}});
        }
        return queue;
    }

    // Keeps the indexes exactly as given, unsorted and with duplicates, because some tests need
    // lists such as {1, 0} or {0, 0, 1} to reach the model.
    static json resentOf(std::initializer_list<int> indexes) {
        json events = json::array();
        for (const int index : indexes) {
            events.push_back({{"eventIndex", index}, {"encryptedData", sealed("again")}});
        }
        return events;
    }

    // A shared vault of Alice's holding `count` events.
    QString aliceSharedVault(int count) {
        const QString shared = QString::fromStdString(
            call("create-shared-vault", frame(alice)).json()["sharedVaultId"]);
        json upload = frame(alice);
        upload["sharedVaultId"] = shared.toStdString();
        upload["encryptedEventsQueue"] = queueOf(count);
        upload["encryptedMissingEvents"] = json::array();
        // EXPECT is needed here because a fatal ASSERT returns without a value and does not
        // compile in a function that returns one. If the upload fails, the test is marked failed
        // but still goes on with the returned id.
        EXPECT_EQ(call("update-shared-vault-events", upload).status, 200);
        return shared;
    }

    // The faults recorded since the last call, as "refused: fault" or "served: fault".
    QStringList takeViolations() {
        QStringList lines;
        for (const SyncViolation &violation : model.violations()) {
            lines << (violation.refused ? QStringLiteral("refused: ")
                                        : QStringLiteral("served: ")) +
                         violation.fault;
        }
        // Without the clearing, each later expected list would have to repeat the earlier faults.
        // A test that wants the faults of its whole run must read violations() or
        // protocolViolations() before calling this.
        model.clearViolations();
        return lines;
    }

    // The four members that open the relationship operations, relationship id first.
    json relationshipFrame(const QString &relationship, const QString &vault) const {
        json members{{"contactRelationshipId", relationship.toStdString()}};
        members.update(frame(vault));
        return members;
    }

    // Yields an empty string when the body is no object or has no "error" member. Comparing the
    // result with an error name therefore also fails cleanly when the request was unexpectedly
    // served. It does not look at the status.
    static QString errorOf(const SyncServerModel::Answer &answer) {
        const json body = answer.json();
        return body.is_object() && body.contains("error")
                   ? QString::fromStdString(body["error"].get<std::string>())
                   : QString();
    }

    // Alice invites Bob; Bob opens the invitation and confirms. Returns the relationship id.
    QString befriend(const QString &inviter, const QString &invitee) {
        const QString relationship =
            QString::fromStdString(call("create-trusted-contact-relationship", frame(inviter))
                                       .json()["contactRelationshipId"]);
        // The inviter chooses "invitationAuthCode" and the model returns the invitation id; the
        // invitee has to present both. The same code must therefore appear in the request that
        // opens the invitation.
        json invitation = frame(inviter);
        invitation["encryptedContactData"] = contactData;
        invitation["invitationAuthCode"] = "HALF1234";
        invitation["contactRelationshipId"] = relationship.toStdString();
        const QString invitationId = QString::fromStdString(
            call("generate-contact-invitation", invitation).json()["invitationId"]);
        // Opening hands over the contact data but binds nobody yet; several vaults can open the
        // same invitation.
        json open = frame(invitee);
        open["invitationId"] = invitationId.toStdString();
        open["invitationAuthCode"] = "HALF1234";
        EXPECT_EQ(call("get-contact-invitation-data", open).json()["encryptedContactData"],
                  contactData);
        // This query is the confirmation. The first invitee to ask for the contact's vault id
        // becomes the other party, and until then the inviter is answered "pending_invitation".
        // Leaving it out would make tests that build on befriend() work with an unconfirmed
        // relationship.
        EXPECT_EQ(call("get-contact-vault-id", relationshipFrame(relationship, invitee))
                      .json()["contactVaultId"],
                  inviter.toStdString());
        return relationship;
    }

    // Texts of the shapes the personal engine sends.
    static std::string sealed(const char *plain) {
        // Produces the kind of text the model demands for events, messages and backups. It is
        // refused as contact data and in a one-time transfer, which need the kind held in
        // contactData.
        return secretKeyText(QString::fromLatin1(plain)).toStdString();
    }
    const std::string contactData = passwordTextWithoutChallenge().toStdString();

    SyncServerModel model;
    QString alice, bob, carol;
};

// Follows one relationship from creation to binding, each check relying on the state left by the
// calls before it. Bob and Carol must both open the invitation before Bob confirms; otherwise the
// test would not show that confirming, not opening, decides who is bound.
TEST_F(SyncServerModelTest, InvitationBindsTheFirstVaultThatConfirms) {
    const QString relationship = QString::fromStdString(
        call("create-trusted-contact-relationship", frame(alice)).json()["contactRelationshipId"]);
    json invitation = frame(alice);
    invitation["encryptedContactData"] = contactData;
    invitation["invitationAuthCode"] = "HALF1234";
    invitation["contactRelationshipId"] = relationship.toStdString();
    const json issued = call("generate-contact-invitation", invitation).json();
    const QString invitationId = QString::fromStdString(issued["invitationId"]);
    EXPECT_EQ(invitationId.size(), 8);
    EXPECT_TRUE(issued["expirationDate"].is_string());

    const auto open = [&](const QString &vault, const char *code) {
        json members = frame(vault);
        members["invitationId"] = invitationId.toStdString();
        members["invitationAuthCode"] = code;
        return call("get-contact-invitation-data", members);
    };
    // A wrong code does not use up the invitation, since Bob opens it with the right one below.
    // Alice presents the right code, so her refusal comes from being the inviter.
    EXPECT_EQ(errorOf(open(bob, "WRONG123")), "bad_invitation_code");
    EXPECT_EQ(errorOf(open(alice, "HALF1234")), "cannot_self_accept_invitation");
    // Before anyone confirms, the inviter waits.
    EXPECT_EQ(errorOf(call("get-contact-vault-id", relationshipFrame(relationship, alice))),
              "pending_invitation");

    ASSERT_EQ(open(bob, "HALF1234").status, 200);
    ASSERT_EQ(open(carol, "HALF1234").status, 200);
    EXPECT_EQ(
        call("get-contact-vault-id", relationshipFrame(relationship, bob)).json()["contactVaultId"],
        alice.toStdString());
    // Bound to Bob: Carol comes too late, Alice now learns Bob's vault.
    EXPECT_EQ(errorOf(open(carol, "HALF1234")), "invitation_already_used");
    EXPECT_EQ(errorOf(call("get-contact-vault-id", relationshipFrame(relationship, carol))),
              "not_a_party");
    EXPECT_EQ(call("get-contact-vault-id", relationshipFrame(relationship, alice))
                  .json()["contactVaultId"],
              bob.toStdString());

    // An invitation past its lifetime is refused.
    const QString second = QString::fromStdString(
        call("generate-contact-invitation", invitation).json()["invitationId"]);
    // Moves the model's own clock, so the test does not wait. The second invitation was issued
    // before the jump and is seven days old when Carol opens it. It belongs to the relationship
    // already bound to Bob, yet the expected answer is "expired" and not
    // "invitation_already_used".
    model.advanceClock(std::chrono::hours(24 * 7));
    json late = frame(carol);
    late["invitationId"] = second.toStdString();
    late["invitationAuthCode"] = "HALF1234";
    EXPECT_EQ(errorOf(call("get-contact-invitation-data", late)), "expired");
}

// Exercises what a confirmed relationship carries, in both directions, and then its end. Messages
// and backups are kept per side, so each check names the vault that reads, not the one that wrote.
TEST_F(SyncServerModelTest, MessagesBackupsAndRevocationBetweenContacts) {
    const QString relationship = befriend(alice, bob);
    const auto send = [&](const QString &from, const std::string &text) {
        json members = frame(from);
        members["contactRelationshipId"] = relationship.toStdString();
        members["encryptedMessage"] = text;
        return call("send-message-to-trusted-contact", members);
    };
    const std::string m1 = sealed("m1");
    const std::string m2 = sealed("m2");
    const std::string m3 = sealed("m3");
    ASSERT_EQ(send(alice, m1).status, 200);
    ASSERT_EQ(send(alice, m2).status, 200);
    EXPECT_EQ(call("get-contact-messages", relationshipFrame(relationship, bob)).json(),
              json({{"messages", {m1, m2}}}));
    // Alice reads the messages addressed to her, and Bob has sent none. Her own m1 and m2 must not
    // come back to her.
    EXPECT_EQ(call("get-contact-messages", relationshipFrame(relationship, alice)).json(),
              json::parse(R"({"messages":[]})"));
    // A message that arrives between the fetch and the clean-up survives it.
    send(alice, m3);
    // Clean-up removes what Bob's fetch has returned, not whatever is waiting now. He fetched m1
    // and m2, then m3 arrived, so the next fetch gives m3 alone; emptying the whole queue would
    // lose a message he had not seen.
    call("clean-up-contact-messages", relationshipFrame(relationship, bob));
    EXPECT_EQ(call("get-contact-messages", relationshipFrame(relationship, bob)).json(),
              json({{"messages", {m3}}}));

    // Each side holds the backup the other entrusted to it.
    const std::string backup = sealed("alice-backup");
    json entrust = relationshipFrame(relationship, alice);
    entrust["encryptedDeviceBackups"] = backup;
    ASSERT_EQ(call("entrust-contact-with-data-backups", entrust).status, 200);
    EXPECT_EQ(call("get-contact-data-backups", relationshipFrame(relationship, bob)).json(),
              json({{"backups", backup}}));
    // Alice asks for what Bob entrusted to her, not for her own deposit. He entrusted nothing, and
    // the model says so with null, the same answer Bob gets once Alice has withdrawn her backup.
    EXPECT_EQ(call("get-contact-data-backups", relationshipFrame(relationship, alice)).json(),
              json::parse(R"({"backups":null})"));
    call("stop-trusting-contact-with-data-backups", relationshipFrame(relationship, alice));
    EXPECT_EQ(call("get-contact-data-backups", relationshipFrame(relationship, bob)).json(),
              json::parse(R"({"backups":null})"));

    // A stranger sees nothing.
    EXPECT_EQ(errorOf(call("get-contact-messages", relationshipFrame(relationship, carol))),
              "not_a_party");

    // Bob revokes: Alice's next calls say so, until she cleans the relationship up.
    ASSERT_EQ(call("revoke-contact-relationship", relationshipFrame(relationship, bob)).status,
              200);
    // The message is well formed, so the 403 is due to the revocation alone. Malformed requests
    // are answered with 400 and "bad_request" instead.
    const SyncServerModel::Answer refused = send(alice, sealed("m4"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errorOf(refused), "revoked");
    EXPECT_EQ(errorOf(call("get-contact-vault-id", relationshipFrame(relationship, alice))),
              "revoked");
    EXPECT_EQ(call("clean-up-contact-relationship", relationshipFrame(relationship, alice)).status,
              200);
    // The side that revoked cleans up as well. The record is expected to be gone from the snapshot
    // after both sides have done so.
    EXPECT_EQ(call("clean-up-contact-relationship", relationshipFrame(relationship, bob)).status,
              200);
    EXPECT_FALSE(model.snapshot().relationships.contains(relationship));
    // The "not_a_party" and "revoked" refusals above are ordinary outcomes of the protocol and are
    // not recorded as violations. The list must still be empty although several requests were
    // turned down.
    EXPECT_EQ(model.protocolViolations(), QStringList());
}

// Takes one shared vault through grant, use, removal and deletion. The error a vault gets depends
// on its standing: "denied" before a grant and after acknowledging a removal, "revoked" between
// removal and acknowledgement, "missing" once the vault is gone.
TEST_F(SyncServerModelTest, SharedVaultMembership) {
    const QString relationship = befriend(alice, bob);
    const QString shared =
        QString::fromStdString(call("create-shared-vault", frame(alice)).json()["sharedVaultId"]);
    const auto sharedFrame = [&](const QString &vault, int device = 1) {
        json members = frame(vault, device);
        members["sharedVaultId"] = shared.toStdString();
        return members;
    };
    const auto fetch = [&](const QString &vault, int device = 1) {
        json members = frame(vault, device);
        // Starts from the beginning, so the position is valid however many events the vault holds
        // and a refusal can only be about access.
        members["lastSharedEventIndex"] = -1;
        members["sharedVaultId"] = shared.toStdString();
        return call("get-shared-vault-events", members);
    };
    const std::string s0 = sealed("s0");
    json upload = sharedFrame(alice);
    upload["encryptedEventsQueue"] = json::array({{{"tempId", 0}, {"encryptedData", s0}}});
    upload["encryptedMissingEvents"] = json::array();
    // The answer maps each temporary id, as a string key, to the index the event was given. The
    // vault was empty, so temporary id 0 becomes index 0.
    EXPECT_EQ(call("update-shared-vault-events", upload).json()["insertedEventIdsMap"],
              json({{"0", 0}}));

    // Bob asking before the grant is neither a revocation nor a missing vault.
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_access_denied");

    json invite = sharedFrame(alice);
    invite["contactRelationshipId"] = relationship.toStdString();
    invite["allVaultEvents"] = json::array({{{"eventIndex", 0}, {"encryptedData", s0}}});
    ASSERT_EQ(call("invite-contact-to-shared-vault", invite).status, 200);
    EXPECT_EQ(fetch(bob).json()["events"][0]["encryptedData"], s0);

    // Statuses are kept per member device; a missing index of Bob's is asked of Alice.
    json second = sharedFrame(alice);
    // Temporary id 0 is free for reuse in a new upload; this event is stored at index 1. Bob's
    // report below depends on it: with event 0 alone in the vault, holding up to 1 would be above
    // the highest stored index and refused.
    second["encryptedEventsQueue"] = json::array({{{"tempId", 0}, {"encryptedData", s0}}});
    second["encryptedMissingEvents"] = json::array();
    ASSERT_EQ(call("update-shared-vault-events", second).status, 200);
    json status = sharedFrame(bob);
    status["lastEventIndex"] = 1;
    status["missingEventIds"] = json({0});
    ASSERT_EQ(call("update-shared-vault-device-sync-status", status).status, 200);
    EXPECT_EQ(fetch(alice).json()["otherDevicesMissingEventIds"], json({0}));

    // Alice removes Bob: he is told until he acknowledges.
    json remove = sharedFrame(alice);
    remove["recipientVaultId"] = bob.toStdString();
    ASSERT_EQ(call("remove-recipient-from-shared-vault", remove).status, 200);
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_access_revoked");
    // Sends again the very report that was accepted while Bob was a member, so his membership is
    // the one thing that can have changed the answer.
    EXPECT_EQ(errorOf(call("update-shared-vault-device-sync-status", status)),
              "shared_vault_access_revoked");
    // Event 0 was asked of Alice on behalf of Bob's device. Once he is removed his gaps no longer
    // count, and the list goes from [0] back to empty; otherwise she would be asked to resend for
    // a vault without access.
    EXPECT_EQ(fetch(alice).json()["otherDevicesMissingEventIds"], json::array());
    ASSERT_EQ(call("acknowledge-shared-vault-revocation", sharedFrame(bob)).status, 200);
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_access_denied");

    // The last member leaving deletes it for everyone.
    remove["recipientVaultId"] = alice.toStdString();
    ASSERT_EQ(call("remove-recipient-from-shared-vault", remove).status, 200);
    EXPECT_EQ(errorOf(fetch(alice)), "shared_vault_missing_error");
    // Bob was answered "denied" a moment ago. Now that the vault is gone he hears that it is
    // missing, whatever his standing was.
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_missing_error");

    // Inviting over a relationship that is not confirmed yet waits for it.
    const QString pending = QString::fromStdString(
        call("create-trusted-contact-relationship", frame(alice)).json()["contactRelationshipId"]);
    const QString other =
        QString::fromStdString(call("create-shared-vault", frame(alice)).json()["sharedVaultId"]);
    json early = frame(alice);
    early["sharedVaultId"] = other.toStdString();
    early["contactRelationshipId"] = pending.toStdString();
    // An empty list matches the new shared vault, which holds no events. The unconfirmed
    // relationship is then the one reason left to refuse the invitation.
    early["allVaultEvents"] = json::array();
    EXPECT_EQ(errorOf(call("invite-contact-to-shared-vault", early)), "pending_invitation");
}

// Covers the operations outside the ordinary synchronisation: taking over old vaults and contacts,
// checking a configuration address and fetching the emergency message. The model has to be seeded
// or configured before each of them.
TEST_F(SyncServerModelTest, LegacyMigrationAndPublishedDocuments) {
    model.seedLegacyVault("legacy-vault", "old-code");
    const auto migrate = [&](const char *code) {
        return model.handle("/api/migrate-perso-vault", json{{"appVersion", "6.0.0"},
                                                             {"vaultSyncId", "legacy-vault"},
                                                             {"oldSyncAuthCode", code}});
    };
    // The wrong code comes first to show that a refused attempt leaves the old vault available for
    // migration.
    EXPECT_EQ(migrate("guess").status, 403);
    EXPECT_EQ(migrate("old-code").status, 200);
    EXPECT_EQ(migrate("old-code").status, 200); // a repeat after a lost answer
    EXPECT_EQ(model.snapshot().vaults.at("legacy-vault").authCode, "old-code");

    model.seedLegacyContact("old-contact", "old-contact-code");
    // Both sides send the same old id and code, and the model pairs them by these. The vault id in
    // the request is all that tells the two parties apart.
    const auto migrateContact = [&](const QString &vault) {
        return model
            .handle("/api/migrate-trusted-contact-relationship",
                    json{{"appVersion", "6.0.0"},
                         {"vaultSyncId", vault.toStdString()},
                         {"oldContactSyncId", "old-contact"},
                         {"oldContactSyncCode", "old-contact-code"}})
            .json();
    };
    const json first = migrateContact(alice);
    // This answer spells its member with a capital S in "RelationShip", unlike
    // "contactRelationshipId" elsewhere. The check depends on that exact key.
    EXPECT_TRUE(first.contains("contactRelationShipId"));
    // A missing "contactVaultId" means the other side has not migrated yet. Bob, coming second,
    // gets the same relationship with Alice's id, and when Alice repeats her call she then learns
    // Bob's.
    EXPECT_FALSE(first.contains("contactVaultId"));
    const json second = migrateContact(bob);
    EXPECT_EQ(second["contactRelationShipId"], first["contactRelationShipId"]);
    EXPECT_EQ(second["contactVaultId"], alice.toStdString());
    EXPECT_EQ(migrateContact(alice)["contactVaultId"], bob.toStdString());

    model.allowProUrl("https://org.example/config");
    const auto checkPro = [&](const char *url) {
        return model.handle("/api/checkIsPro", json{{"appVersion", "6.0.0"}, {"proUrl", url}});
    };
    // A registered address is answered by status alone: 204 means success without content, so
    // there is no body to compare.
    EXPECT_EQ(checkPro("https://org.example/config").status, 204);
    EXPECT_EQ(errorOf(checkPro("https://elsewhere.example")), "unregistered_pro");

    model.setEmergencyMessageAnswer(json::parse(
        R"({"emergencyMessage":{"en":"Update now"},"emergencyMessageCheckFrequencyMinutes":5})"));
    EXPECT_EQ(model.handle("/api2/get-emergency-message", json{{"appVersion", "6.0.0"}})
                  .json()["emergencyMessage"]["en"],
              "Update now");
}

TEST_F(SyncServerModelTest, RefusesPositionsTheLogDoesNotHold) {
    // Fixes the numbers the table relies on: with events 0 to 3 stored, 3 is a valid position that
    // leaves nothing to fetch, while 4 names an event that does not exist.
    ASSERT_EQ(uploadLog(alice, 1, queueOf(4)).status, 200); // indexes 0 to 3
    const QString shared =
        QString::fromStdString(call("create-shared-vault", frame(alice)).json()["sharedVaultId"]);
    json sharedFetch = frame(alice);
    sharedFetch["lastSharedEventIndex"] = 0; // the shared vault holds nothing yet
    sharedFetch["sharedVaultId"] = shared.toStdString();

    // Each answer is computed while the table is initialised, so all requests have run before the
    // loop compares anything. Braced initialisers are evaluated left to right, which fixes the
    // order of the recorded faults; moving a row shifts the positions checked below.
    struct Case {
        const char *what;
        SyncServerModel::Answer answer;
        int status;
    };
    // Evaluated in this order.
    const Case cases[] = {
        {"fetch after the highest stored index", fetchLog(alice, 1, 3), 200},
        {"fetch after an index not stored", fetchLog(alice, 1, 4), 400},
        {"fetch below -1", fetchLog(alice, 1, -2), 400},
        {"status with gaps below the last index", status(alice, 2, 3, {0, 2}), 200},
        {"status after an index not stored", status(alice, 2, 4), 400},
        {"missing indexes out of order", status(alice, 2, 3, {2, 0}), 400},
        {"a missing index twice", status(alice, 2, 3, {1, 1}), 400},
        {"a missing index not below the last one", status(alice, 2, 2, {2}), 400},
        {"missing indexes while holding none", status(alice, 3, -1, {0}), 400},
        {"shared-vault fetch after an index not stored",
         call("get-shared-vault-events", sharedFetch), 400},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.answer.status, c.status) << c.what;
        if (c.status == 400) {
            EXPECT_EQ(errorOf(c.answer), "bad_request") << c.what;
        }
    }
    // Every refusal is kept with its request and its answer.
    const QList<SyncViolation> recorded = model.violations();
    // Ten rows less the two that expect 200. The positions count refusals, not rows: recorded[3]
    // is the unordered list {2, 0}, the sixth row, because two accepted rows come before it.
    ASSERT_EQ(recorded.size(), 8);
    EXPECT_EQ(recorded[0].path, "/api2/get-perso-vault-events");
    EXPECT_EQ(recorded[0].fault, "\"lastEventIndex\" is 4, above the highest stored index 3");
    EXPECT_EQ(recorded[0].body["lastEventIndex"], 4);
    EXPECT_EQ(recorded[0].status, 400);
    EXPECT_EQ(recorded[0].answer, R"({"error":"bad_request"})");
    EXPECT_TRUE(recorded[0].refused);
    EXPECT_EQ(recorded[3].fault, "\"missingEventIds\" is not strictly ascending");
    EXPECT_EQ(recorded[5].fault, "missing index 2 is not below \"lastEventIndex\" 2");
    EXPECT_EQ(recorded[7].path, "/api2/get-shared-vault-events");
    EXPECT_EQ(model.protocolViolations().size(), 8);
    // The refused status reports changed nothing.
    EXPECT_EQ(model.snapshot().vaults.at(alice).log.cursors.at({alice, 2}).missingEventIndices,
              (std::set<qint64>{0, 2}));
}

// An event may be replaced only if some other device reported it missing, or if a fetch had asked
// this device for it. The steps change those reports one at a time, so each upload differs from
// its neighbour in a single condition.
TEST_F(SyncServerModelTest, AcceptsReSentEventsOnlyWhereAnotherDeviceLacksThem) {
    ASSERT_EQ(uploadLog(alice, 1, queueOf(4)).status, 200);
    status(alice, 1, 3);
    status(alice, 2, 3);
    // Takes a new snapshot at each call, so the comparisons see the log as it is after the latest
    // upload.
    const auto stored = [&] { return model.snapshot().vaults.at(alice).log.events; };
    const QString original = stored()[1].encryptedData;

    // Nobody lacks event 1: sending it again is refused, with the queue that came along.
    EXPECT_EQ(errorOf(uploadLog(alice, 1, queueOf(1), resentOf({1}))), "bad_request");
    // The queued event was valid by itself. The size staying at 4 instead of becoming 5 shows that
    // the refusal covers the entire upload.
    EXPECT_EQ(stored().size(), 4U);
    EXPECT_EQ(stored()[1].encryptedData, original);

    // Device 2 lacks it: accepted, in place. Event 2 along with it is not wanted: all refused.
    status(alice, 2, 3, {1});
    EXPECT_EQ(errorOf(uploadLog(alice, 1, json::array(), resentOf({1, 2}))), "bad_request");
    ASSERT_EQ(uploadLog(alice, 1, json::array(), resentOf({1})).status, 200);
    // The event keeps index 1 and gets a new text: queueOf() seals "queued" and resentOf() seals
    // "again", so the two differ.
    EXPECT_NE(stored()[1].encryptedData, original);

    // Asked for in a fetch, then the device that lacked it got it: the answer still passes.
    status(alice, 2, 3, {2});
    EXPECT_EQ(fetchLog(alice, 1, 3).json()["otherDevicesMissingEventIds"], json({2}));
    // Device 2 withdraws its gap after device 1 was asked to fill it. The model has to remember
    // what it asked for, or device 1 would be refused for an honest answer that merely arrived
    // late.
    status(alice, 2, 3);
    EXPECT_EQ(uploadLog(alice, 1, json::array(), resentOf({2})).status, 200);

    // A revoked device lacks nothing anybody must send.
    status(alice, 3, 3, {0});
    // The report just above also makes device 3 known; without it the revocation would be refused.
    // No fetch comes between report and revocation, so device 1 has not been asked for event 0 and
    // cannot resend it on that ground.
    ASSERT_EQ(revoke(alice, 1, 3).status, 200);
    EXPECT_EQ(errorOf(uploadLog(alice, 1, json::array(), resentOf({0}))), "bad_request");

    // One line per refused upload. For the upload of events 1 and 2 the fault names event 2, since
    // event 1 was wanted at that point.
    EXPECT_EQ(
        takeViolations(),
        (QStringList{"refused: event 1 sent again, but no other device reported it missing",
                     "refused: event 2 sent again, but no other device reported it missing",
                     "refused: event 0 sent again, but no other device reported it missing"}));
}

// Each encrypted member takes one kind of text, and the code halves take exactly eight characters.
// The helpers fill in an otherwise valid request, so a refused row is wrong in the single value
// that the table varies.
TEST_F(SyncServerModelTest, RefusesMalformedEncryptedTextsAndCodeHalves) {
    const QString relationship = befriend(alice, bob);
    const QString shared = aliceSharedVault(1);
    const std::string plain = "plain text";
    const std::string underPassword = passwordTextWithoutChallenge().toStdString();
    const std::string withChallenge = passwordTextWithChallenge().toStdString();
    const std::string underKey = sealed("x");
    // Keeps the beginning of a valid text and drops the rest, so a check that looked at the
    // opening characters alone would let it through.
    const std::string truncated = underKey.substr(0, 40);

    const auto queueWith = [](const std::string &data) {
        return json::array({{{"tempId", 0}, {"encryptedData", data}}});
    };
    const auto sharedWith = [&](const std::string &data) {
        json members = frame(alice);
        members["sharedVaultId"] = shared.toStdString();
        members["encryptedEventsQueue"] = queueWith(data);
        members["encryptedMissingEvents"] = json::array();
        return call("update-shared-vault-events", members);
    };
    // The shared vault holds exactly one event, so naming index 0 satisfies the rules on order and
    // stored indexes and leaves the text as the one variable.
    const auto inviteWith = [&](const std::string &data) {
        json members = frame(alice);
        members["sharedVaultId"] = shared.toStdString();
        members["contactRelationshipId"] = relationship.toStdString();
        members["allVaultEvents"] = json::array({{{"eventIndex", 0}, {"encryptedData", data}}});
        return call("invite-contact-to-shared-vault", members);
    };
    const auto messageWith = [&](const std::string &data) {
        json members = frame(alice);
        members["contactRelationshipId"] = relationship.toStdString();
        members["encryptedMessage"] = data;
        return call("send-message-to-trusted-contact", members);
    };
    const auto backupWith = [&](const std::string &data) {
        json members = relationshipFrame(relationship, alice);
        members["encryptedDeviceBackups"] = data;
        return call("entrust-contact-with-data-backups", members);
    };
    const auto invitationWith = [&](const std::string &data, const char *half) {
        json members = frame(alice);
        members["encryptedContactData"] = data;
        members["invitationAuthCode"] = half;
        members["contactRelationshipId"] = relationship.toStdString();
        return call("generate-contact-invitation", members);
    };
    // This operation has its own mix of names, "vaultSyncId" with "vaultAuthCode", and answers
    // success with 201 rather than 200.
    const auto depositWith = [&](const std::string &data, const char *syncCode) {
        return call("sendEncryptedDataForOneTimeSync", {{"encryptedData", data},
                                                        {"syncCode", syncCode},
                                                        {"syncType", "NEW_DEVICE"},
                                                        {"vaultSyncId", alice.toStdString()},
                                                        {"vaultAuthCode", codeOf(alice)},
                                                        {"deviceIndex", 1}});
    };

    struct Case {
        const char *what;
        SyncServerModel::Answer answer;
        int status;
    };
    const Case cases[] = {
        {"event in plain text", uploadLog(alice, 1, queueWith(plain)), 400},
        {"event under a password", uploadLog(alice, 1, queueWith(underPassword)), 400},
        {"event cut short", uploadLog(alice, 1, queueWith(truncated)), 400},
        {"event under the secret key", uploadLog(alice, 1, queueWith(underKey)), 200},
        {"shared event in plain text", sharedWith(plain), 400},
        {"invitation event in plain text", inviteWith(plain), 400},
        {"invitation event under the secret key", inviteWith(underKey), 200},
        {"message in plain text", messageWith(plain), 400},
        {"message under the secret key", messageWith(underKey), 200},
        {"backup under a password", backupWith(underPassword), 400},
        {"backup under the secret key", backupWith(underKey), 200},
        {"contact data under a secret key", invitationWith(underKey, "HALF1234"), 400},
        {"contact data with a password challenge", invitationWith(withChallenge, "HALF1234"), 400},
        {"invitation half of seven characters", invitationWith(underPassword, "HALF123"), 400},
        {"invitation half of nine characters", invitationWith(underPassword, "HALF12345"), 400},
        {"invitation as the engine makes it", invitationWith(underPassword, "HALF1234"), 200},
        {"transfer under a secret key", depositWith(underKey, "SYNC1234"), 400},
        {"transfer with a password challenge", depositWith(withChallenge, "SYNC1234"), 400},
        {"sync code of seven characters", depositWith(underPassword, "SYNC123"), 400},
        {"transfer as the engine makes it", depositWith(underPassword, "SYNC1234"), 201},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.answer.status, c.status) << c.what;
    }
    // Fourteen faults for fourteen refused rows, in table order; accepted rows add none. The
    // fourth line comes from the shared vault, whose uploads are reported in the same words as
    // those to a vault's own log.
    EXPECT_EQ(
        takeViolations(),
        (QStringList{"refused: the queued event of temporary id 0 is not a \"formatK002\" text",
                     "refused: the queued event of temporary id 0 is not a \"formatK002\" text",
                     "refused: the queued event of temporary id 0 is not a \"formatK002\" text",
                     "refused: the queued event of temporary id 0 is not a \"formatK002\" text",
                     "refused: event 0 of \"allVaultEvents\" is not a \"formatK002\" text",
                     "refused: \"encryptedMessage\" is not a \"formatK002\" text",
                     "refused: \"encryptedDeviceBackups\" is not a \"formatK002\" text",
                     "refused: \"encryptedContactData\" is not a \"formatP003\" text written "
                     "without challenge",
                     "refused: \"encryptedContactData\" is not a \"formatP003\" text written "
                     "without challenge",
                     "refused: \"invitationAuthCode\" is not 8 characters",
                     "refused: \"invitationAuthCode\" is not 8 characters",
                     "refused: \"encryptedData\" is not a \"formatP003\" text written without "
                     "challenge",
                     "refused: \"encryptedData\" is not a \"formatP003\" text written without "
                     "challenge",
                     "refused: \"syncCode\" is not 8 characters"}));
}

TEST_F(SyncServerModelTest, DevicesMustBeKnownToTheVault) {
    const auto deviceIndexes = [&](const QString &vault) {
        // The snapshot needs a name. Looping directly over a member reached through the temporary
        // would, before C++23, leave the loop reading a destroyed object.
        const PersonalSyncState state = model.snapshot();
        std::vector<qint64> indexes;
        for (const auto &[index, device] : state.vaults.at(vault).devices) {
            indexes.push_back(index);
        }
        return indexes;
    };
    // The creator is device 1; another device joins with its first synchronisation.
    EXPECT_EQ(deviceIndexes(alice), std::vector<qint64>{1});
    ASSERT_EQ(fetchLog(alice, 2, -1).status, 200);
    EXPECT_EQ(deviceIndexes(alice), (std::vector<qint64>{1, 2}));

    // Revoking an index the vault never saw is refused; nothing is created.
    EXPECT_EQ(errorOf(revoke(alice, 1, 7)), "bad_request");
    EXPECT_EQ(deviceIndexes(alice), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(takeViolations(), QStringList{"refused: device 7 was never seen on this vault"});

    // A device that never synchronised is served, and recorded.
    EXPECT_EQ(call("create-trusted-contact-relationship", frame(alice, 5)).status, 200);
    // Being served does not make device 5 known: the list stays at 1 and 2. Device 2 got there
    // through its fetch of the vault's log.
    EXPECT_EQ(deviceIndexes(alice), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(takeViolations(),
              QStringList{"served: device 5 of vault " + alice + " never synchronised"});

    // Two devices behind index 2: one reports a position, the other an older one.
    ASSERT_EQ(uploadLog(alice, 2, queueOf(3)).status, 200);
    ASSERT_EQ(status(alice, 2, 2).status, 200);
    EXPECT_TRUE(takeViolations().isEmpty());
    EXPECT_EQ(fetchLog(alice, 2, 0).status, 200);
    EXPECT_EQ(status(alice, 2, 1).status, 200);
    // Events 0 to 2 are stored and device 2 reported holding 2, so fetching after 0 and reporting
    // 1 both step backwards. The second line still says "after 2", which shows that the fetch did
    // not lower the remembered position. Both calls are served, as the model records the suspicion
    // without refusing.
    EXPECT_EQ(takeViolations(),
              (QStringList{"served: device 2 of vault " + alice +
                               " fetches after index 0 but reported holding 2: two devices may "
                               "share one index",
                           "served: device 2 of vault " + alice +
                               " reports holding up to 1 after 2: two devices may share one "
                               "index"}));

    // A migrated vault knows the devices it is given, or takes any index when given none.
    model.seedLegacyVault("known", "code", std::set<qint64>{2, 5});
    model.seedLegacyVault("unknown", "code");
    // Seeding alone is not enough; both vaults are migrated before the current operations are used
    // on them.
    for (const char *id : {"known", "unknown"}) {
        ASSERT_EQ(model
                      .handle("/api/migrate-perso-vault", json{{"appVersion", "6.0.0"},
                                                               {"vaultSyncId", id},
                                                               {"oldSyncAuthCode", "code"}})
                      .status,
                  200);
    }
    const auto statuses = [&](const char *vault, int device) {
        return call("get-device-sync-statuses",
                    {{"vaultSyncId", vault}, {"syncAuthCode", "code"}, {"deviceIndex", device}});
    };
    EXPECT_EQ(statuses("known", 5).status, 200);
    EXPECT_EQ(statuses("unknown", 9).status, 200);
    EXPECT_TRUE(takeViolations().isEmpty());
    // Device 3 is not in the seeded set {2, 5}, so it is recorded, whereas index 9 passed on the
    // vault seeded without a set.
    EXPECT_EQ(statuses("known", 3).status, 200);
    EXPECT_EQ(takeViolations(), QStringList{"served: device 3 of vault known never synchronised"});
}

TEST_F(SyncServerModelTest, RecordsRemovalOfANonMemberAndOrdersInvitationEvents) {
    const QString relationship = befriend(alice, bob);
    const QString shared = aliceSharedVault(2);

    const auto invite = [&](std::initializer_list<int> indexes) {
        json members = frame(alice);
        members["sharedVaultId"] = shared.toStdString();
        members["contactRelationshipId"] = relationship.toStdString();
        members["allVaultEvents"] = resentOf(indexes);
        return call("invite-contact-to-shared-vault", members);
    };
    // The vault holds events 0 and 1, and each list breaks one rule: {1, 0} the order, {0, 0, 1}
    // uniqueness, {0, 1, 2} that the event is stored. The snapshot check after them shows that no
    // refused invitation made Bob a member.
    EXPECT_EQ(errorOf(invite({1, 0})), "bad_request");
    EXPECT_EQ(errorOf(invite({0, 0, 1})), "bad_request");
    EXPECT_EQ(errorOf(invite({0, 1, 2})), "bad_request");
    EXPECT_FALSE(model.snapshot().sharedVaults.at(shared).members.contains(bob));
    EXPECT_EQ(invite({0, 1}).status, 200);
    EXPECT_EQ(takeViolations(),
              (QStringList{
                  "refused: \"allVaultEvents\" is not in ascending index order without duplicates",
                  "refused: \"allVaultEvents\" is not in ascending index order without duplicates",
                  "refused: \"allVaultEvents\" names event 2, which is not stored"}));

    const auto remove = [&](const QString &recipient) {
        json members = frame(alice);
        members["sharedVaultId"] = shared.toStdString();
        members["recipientVaultId"] = recipient.toStdString();
        return call("remove-recipient-from-shared-vault", members);
    };
    // Removing a vault that was never a member is served, and recorded; removing Bob twice (an
    // answer lost) is not a fault.
    EXPECT_EQ(remove(carol).status, 200);
    EXPECT_EQ(remove(bob).status, 200);
    // Bob was a member once, so repeating his removal is told apart from removing Carol, who never
    // was. Alice stays in throughout, which keeps the shared vault in existence for these calls.
    EXPECT_EQ(remove(bob).status, 200);
    EXPECT_EQ(takeViolations(),
              QStringList{"served: vault " + carol + " removed from shared vault " + shared +
                          ", of which it is no member"});
}

} // namespace
} // namespace trelvane::testing
