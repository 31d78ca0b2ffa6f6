// The stand-in's logic without sockets: trust relationships and shared vaults between two vaults.
#include "testing/personal_sync/sync_server_model.h"

#include <gtest/gtest.h>

namespace trelvane::testing {
namespace {

using json = nlohmann::ordered_json;

class SyncServerModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        alice = createVault("alice-code");
        bob = createVault("bob-code");
        carol = createVault("carol-code");
    }

    SyncServerModel::Answer call(const QString &operation, const json &members) {
        json body{{"appVersion", "6.0.0"}};
        body.update(members);
        return model.handle("/api2/" + operation, body);
    }

    QString createVault(const char *code) {
        return QString::fromStdString(
            call("create-perso-vault", {{"syncAuthCode", code}}).json()["vaultSyncId"]);
    }

    json frame(const QString &vault, int device = 0) const {
        const char *code = vault == alice ? "alice-code" : vault == bob ? "bob-code" : "carol-code";
        return {{"vaultId", vault.toStdString()}, {"vaultAuthCode", code}, {"deviceIndex", device}};
    }

    // The four members that open the relationship operations, relationship id first.
    json relationshipFrame(const QString &relationship, const QString &vault) const {
        json members{{"contactRelationshipId", relationship.toStdString()}};
        members.update(frame(vault));
        return members;
    }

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
        json invitation = frame(inviter);
        invitation["encryptedContactData"] = "sealed-contact";
        invitation["invitationAuthCode"] = "HALF1234";
        invitation["contactRelationshipId"] = relationship.toStdString();
        const QString invitationId = QString::fromStdString(
            call("generate-contact-invitation", invitation).json()["invitationId"]);
        json open = frame(invitee);
        open["invitationId"] = invitationId.toStdString();
        open["invitationAuthCode"] = "HALF1234";
        EXPECT_EQ(call("get-contact-invitation-data", open).json()["encryptedContactData"],
                  "sealed-contact");
        EXPECT_EQ(call("get-contact-vault-id", relationshipFrame(relationship, invitee))
                      .json()["contactVaultId"],
                  inviter.toStdString());
        return relationship;
    }

    SyncServerModel model;
    QString alice, bob, carol;
};

TEST_F(SyncServerModelTest, InvitationBindsTheFirstVaultThatConfirms) {
    const QString relationship = QString::fromStdString(
        call("create-trusted-contact-relationship", frame(alice)).json()["contactRelationshipId"]);
    json invitation = frame(alice);
    invitation["encryptedContactData"] = "sealed-contact";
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
    model.advanceClock(std::chrono::hours(24 * 7));
    json late = frame(carol);
    late["invitationId"] = second.toStdString();
    late["invitationAuthCode"] = "HALF1234";
    EXPECT_EQ(errorOf(call("get-contact-invitation-data", late)), "expired");
}

TEST_F(SyncServerModelTest, MessagesBackupsAndRevocationBetweenContacts) {
    const QString relationship = befriend(alice, bob);
    const auto send = [&](const QString &from, const char *text) {
        json members = frame(from);
        members["contactRelationshipId"] = relationship.toStdString();
        members["encryptedMessage"] = text;
        return call("send-message-to-trusted-contact", members);
    };
    ASSERT_EQ(send(alice, "m1").status, 200);
    ASSERT_EQ(send(alice, "m2").status, 200);
    EXPECT_EQ(call("get-contact-messages", relationshipFrame(relationship, bob)).json(),
              json::parse(R"({"messages":["m1","m2"]})"));
    EXPECT_EQ(call("get-contact-messages", relationshipFrame(relationship, alice)).json(),
              json::parse(R"({"messages":[]})"));
    // A message that arrives between the fetch and the clean-up survives it.
    send(alice, "m3");
    call("clean-up-contact-messages", relationshipFrame(relationship, bob));
    EXPECT_EQ(call("get-contact-messages", relationshipFrame(relationship, bob)).json(),
              json::parse(R"({"messages":["m3"]})"));

    // Each side holds the backup the other entrusted to it.
    json entrust = relationshipFrame(relationship, alice);
    entrust["encryptedDeviceBackups"] = "alice-backup";
    ASSERT_EQ(call("entrust-contact-with-data-backups", entrust).status, 200);
    EXPECT_EQ(call("get-contact-data-backups", relationshipFrame(relationship, bob)).json(),
              json::parse(R"({"backups":"alice-backup"})"));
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
    const SyncServerModel::Answer refused = send(alice, "m4");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errorOf(refused), "revoked");
    EXPECT_EQ(errorOf(call("get-contact-vault-id", relationshipFrame(relationship, alice))),
              "revoked");
    EXPECT_EQ(call("clean-up-contact-relationship", relationshipFrame(relationship, alice)).status,
              200);
    EXPECT_EQ(call("clean-up-contact-relationship", relationshipFrame(relationship, bob)).status,
              200);
    EXPECT_FALSE(model.snapshot().relationships.contains(relationship));
}

TEST_F(SyncServerModelTest, SharedVaultMembership) {
    const QString relationship = befriend(alice, bob);
    const QString shared =
        QString::fromStdString(call("create-shared-vault", frame(alice)).json()["sharedVaultId"]);
    const auto sharedFrame = [&](const QString &vault, int device = 0) {
        json members = frame(vault, device);
        members["sharedVaultId"] = shared.toStdString();
        return members;
    };
    const auto fetch = [&](const QString &vault, int device = 0) {
        json members = frame(vault, device);
        members["lastSharedEventIndex"] = -1;
        members["sharedVaultId"] = shared.toStdString();
        return call("get-shared-vault-events", members);
    };
    json upload = sharedFrame(alice);
    upload["encryptedEventsQueue"] = json::parse(R"([{"tempId":0,"encryptedData":"s0"}])");
    upload["encryptedMissingEvents"] = json::array();
    EXPECT_EQ(call("update-shared-vault-events", upload).json()["insertedEventIdsMap"],
              json({{"0", 0}}));

    // Bob asking before the grant is neither a revocation nor a missing vault.
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_access_denied");

    json invite = sharedFrame(alice);
    invite["contactRelationshipId"] = relationship.toStdString();
    invite["allVaultEvents"] = json::parse(R"([{"eventIndex":0,"encryptedData":"s0"}])");
    ASSERT_EQ(call("invite-contact-to-shared-vault", invite).status, 200);
    EXPECT_EQ(fetch(bob).json()["events"][0]["encryptedData"], "s0");

    // Statuses are kept per member device; a missing index of Bob's is asked of Alice.
    json status = sharedFrame(bob, 2);
    status["lastEventIndex"] = 0;
    status["missingEventIds"] = json({0});
    ASSERT_EQ(call("update-shared-vault-device-sync-status", status).status, 200);
    EXPECT_EQ(fetch(alice).json()["otherDevicesMissingEventIds"], json({0}));

    // Alice removes Bob: he is told until he acknowledges.
    json remove = sharedFrame(alice);
    remove["recipientVaultId"] = bob.toStdString();
    ASSERT_EQ(call("remove-recipient-from-shared-vault", remove).status, 200);
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_access_revoked");
    EXPECT_EQ(errorOf(call("update-shared-vault-device-sync-status", status)),
              "shared_vault_access_revoked");
    EXPECT_EQ(fetch(alice).json()["otherDevicesMissingEventIds"], json::array());
    ASSERT_EQ(call("acknowledge-shared-vault-revocation", sharedFrame(bob)).status, 200);
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_access_denied");

    // The last member leaving deletes it for everyone.
    remove["recipientVaultId"] = alice.toStdString();
    ASSERT_EQ(call("remove-recipient-from-shared-vault", remove).status, 200);
    EXPECT_EQ(errorOf(fetch(alice)), "shared_vault_missing_error");
    EXPECT_EQ(errorOf(fetch(bob)), "shared_vault_missing_error");

    // Inviting over a relationship that is not confirmed yet waits for it.
    const QString pending = QString::fromStdString(
        call("create-trusted-contact-relationship", frame(alice)).json()["contactRelationshipId"]);
    const QString other =
        QString::fromStdString(call("create-shared-vault", frame(alice)).json()["sharedVaultId"]);
    json early = frame(alice);
    early["sharedVaultId"] = other.toStdString();
    early["contactRelationshipId"] = pending.toStdString();
    early["allVaultEvents"] = json::array();
    EXPECT_EQ(errorOf(call("invite-contact-to-shared-vault", early)), "pending_invitation");
}

TEST_F(SyncServerModelTest, LegacyMigrationAndPublishedDocuments) {
    model.seedLegacyVault("legacy-vault", "old-code");
    const auto migrate = [&](const char *code) {
        return model.handle("/api/migrate-perso-vault", json{{"appVersion", "6.0.0"},
                                                             {"vaultSyncId", "legacy-vault"},
                                                             {"oldSyncAuthCode", code}});
    };
    EXPECT_EQ(migrate("guess").status, 403);
    EXPECT_EQ(migrate("old-code").status, 200);
    EXPECT_EQ(migrate("old-code").status, 200); // a repeat after a lost answer
    EXPECT_EQ(model.snapshot().vaults.at("legacy-vault").authCode, "old-code");

    model.seedLegacyContact("old-contact", "old-contact-code");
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
    EXPECT_TRUE(first.contains("contactRelationShipId"));
    EXPECT_FALSE(first.contains("contactVaultId"));
    const json second = migrateContact(bob);
    EXPECT_EQ(second["contactRelationShipId"], first["contactRelationShipId"]);
    EXPECT_EQ(second["contactVaultId"], alice.toStdString());
    EXPECT_EQ(migrateContact(alice)["contactVaultId"], bob.toStdString());

    model.allowProUrl("https://org.example/config");
    const auto checkPro = [&](const char *url) {
        return model.handle("/api/checkIsPro", json{{"appVersion", "6.0.0"}, {"proUrl", url}});
    };
    EXPECT_EQ(checkPro("https://org.example/config").status, 204);
    EXPECT_EQ(errorOf(checkPro("https://elsewhere.example")), "unregistered_pro");

    model.setEmergencyMessageAnswer(json::parse(
        R"({"emergencyMessage":{"en":"Update now"},"emergencyMessageCheckFrequencyMinutes":5})"));
    EXPECT_EQ(model.handle("/api2/get-emergency-message", json{{"appVersion", "6.0.0"}})
                  .json()["emergencyMessage"]["en"],
              "Update now");
}

} // namespace
} // namespace trelvane::testing
