// The client against the personal-sync stand-in over real loopback HTTP, through the Linux host:
// devices of one vault exchanging events, and two vaults as trusted contacts.

#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "features/trusted_contacts/data_backup.h"
#include "features/trusted_contacts/trusted_contact_data.h"
#include "features/trusted_contacts/trusted_contact_message.h"
#include "stand_in_device.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"

#include <gtest/gtest.h>

namespace trelvane::api_test {
using trelvane::testing::await;
using trelvane::testing::PersonalSyncStandIn;

namespace {

class TrelvaneApiStandIn : public ::testing::Test {
  protected:
    // Runs once before the first test, so the asynchronous init has finished by the time a test
    // generates a key or encrypts.
    static void SetUpTestSuite() { await(TrelvaneCryptographyV2::init()); }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test talks to a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(sync.start()); }

    // GoogleTest builds a new fixture object for each test, so vaults, a raised minimum version,
    // an injected fault or a closed server end with the test that made them.
    PersonalSyncStandIn sync;
};

// The event text a device would encrypt; the marker must never reach the server.
QString eventText(int n) {
    // The number replaces %1, so eventText(3) ends in marker-3, while the common prefix lets one
    // search cover the text of all events.
    return QStringLiteral(R"({"T":"addFolder","name":"plaintext-marker-%1"})").arg(n);
}

// Temporary ids restart at 0 on each call and `first` only selects the texts: encryptedQueue(key,
// 3, 2) gives ids 0 and 1 carrying texts 3 and 4.
QList<EncryptedEventQueueItem> encryptedQueue(const QByteArray &key, int first, int count) {
    QList<EncryptedEventQueueItem> queue;
    for (int i = 0; i < count; ++i) {
        queue.append(EncryptedEventQueueItem(
            i, TrelvaneCryptographyV2::encryptWithSecretKey(eventText(first + i), key)));
    }
    return queue;
}

// Keeps the order of the answer, so comparing the result with a list also checks the order in
// which the server returned the events.
QStringList decrypted(const QList<ServerEventResponse> &events, const QByteArray &key) {
    QStringList texts;
    for (const auto &event : events) {
        texts.append(TrelvaneCryptographyV2::decryptWithSecretKey(event.encryptedData(), key)
                         .value()
                         .value());
    }
    return texts;
}

TEST_F(TrelvaneApiStandIn, TwoDevicesExchangeEventsAndOneIsRevoked) {
    StandInDevice first(sync.baseUrl());
    StandInDevice second(sync.baseUrl());
    const QString auth = QStringLiteral("auth-code");
    const QByteArray syncKey = TrelvaneCryptographyV2::generateSecretKeyForEncryption();

    // The first device registers the vault and uploads three events under temporary ids.
    const QString vault = await(first.api->getVaultSyncID(auth));
    // Fatal, because every later call needs this id.
    ASSERT_FALSE(vault.isEmpty());
    const auto inserted =
        await(first.api->updatePersoVaultEvents(vault, auth, 1, encryptedQueue(syncKey, 0, 3), {}));
    // The map leads from temporary id to server index. The vault was empty, so the two happen to
    // be equal here.
    EXPECT_EQ(inserted, (std::map<std::int64_t, std::int64_t>{{0, 0}, {1, 1}, {2, 2}}));
    // Device 1 reports 2 as its last event index, the highest of the three it uploaded, and
    // nothing missing.
    await(first.api->updateDeviceSyncStatus(vault, auth, 1, 2, {}));

    // The second device fetches them from the start, then adds two of its own after them.
    const auto fetched = await(second.api->getPersoVaultEvents(vault, auth, -1, 2));
    // The start index -1 lies before event 0, so all three events come back.
    ASSERT_EQ(fetched.events().size(), 3);
    EXPECT_EQ(decrypted(fetched.events(), syncKey),
              (QStringList{eventText(0), eventText(1), eventText(2)}));
    const auto mine = await(
        second.api->updatePersoVaultEvents(vault, auth, 2, encryptedQueue(syncKey, 3, 2), {}));
    // The second device's temporary ids also start at 0, but the log already holds 0 to 2, so its
    // events land at 3 and 4.
    EXPECT_EQ(mine, (std::map<std::int64_t, std::int64_t>{{0, 3}, {1, 4}}));

    // It could not open event 1: it reports it missing, the first device is asked to send it
    // again, and the second device receives it once more.
    await(second.api->updateDeviceSyncStatus(vault, auth, 2, 4, {1}));
    // The last known index comes before the device index in this call, while
    // updateDeviceSyncStatus takes them the other way round. Device 1 stands at 2, so it gets 3
    // and 4.
    const auto forFirst = await(first.api->getPersoVaultEvents(vault, auth, 2, 1));
    EXPECT_EQ(decrypted(forFirst.events(), syncKey), (QStringList{eventText(3), eventText(4)}));
    EXPECT_EQ(forFirst.otherDevicesMissingEventIndices(), (QList<std::int64_t>{1}));
    // A resent event keeps its real index 1 instead of taking a temporary id, so it fills the gap
    // and is not appended to the log.
    const EncryptedEvent resent(
        {.eventIndex = 1,
         .encryptedData = TrelvaneCryptographyV2::encryptWithSecretKey(eventText(1), syncKey)});
    // With an empty queue no new index is handed out, hence the empty map.
    EXPECT_TRUE(await(first.api->updatePersoVaultEvents(vault, auth, 1, {}, {resent})).empty());
    await(first.api->updateDeviceSyncStatus(vault, auth, 1, 4, {}));
    const auto gap = await(second.api->getPersoVaultEvents(vault, auth, 4, 2));
    // Device 2 already stands at 4, so nothing is new for it; the single event is the one it had
    // reported missing.
    ASSERT_EQ(gap.events().size(), 1);
    EXPECT_EQ(gap.events()[0].eventIndex(), 1);
    // The empty list replaces the earlier {1} and closes the gap, which the statuses below
    // confirm.
    await(second.api->updateDeviceSyncStatus(vault, auth, 2, 4, {}));

    // Device statuses as the server knows them.
    const auto statuses = await(first.api->listDeviceSyncStatuses(vault, auth, 1));
    // Fatal, since the next lines index both entries.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0].deviceIndex(), 1);
    EXPECT_EQ(statuses[1].deviceIndex(), 2);
    EXPECT_EQ(statuses[1].lastEventIndex(), 4);
    EXPECT_TRUE(statuses[1].missingEventIndices().isEmpty());
    EXPECT_EQ(statuses[1].appVersion(), "7.1.0");

    // A third device restores the whole log; then the first device revokes the second.
    StandInDevice restoring(sync.baseUrl());
    // This call takes no device index, so a device without one can restore. The count is 3 + 2:
    // resending event 1 added no entry.
    EXPECT_EQ(await(restoring.api->getAllPersoVaultEvents(vault, auth)).size(), 5);
    // The caller's index comes first, then the index to revoke, and the auth code stands before
    // the vault id.
    await(first.api->revokeDevice(1, 2, auth, vault));
    // Both reading and reporting are refused from now on, although the auth code is still the
    // right one.
    EXPECT_THROW(await(second.api->getPersoVaultEvents(vault, auth, 4, 2)),
                 PersoDeviceRevokedException);
    EXPECT_THROW(await(second.api->updateDeviceSyncStatus(vault, auth, 2, 4, {})),
                 PersoDeviceRevokedException);
    EXPECT_EQ(await(first.api->listDeviceSyncStatuses(vault, auth, 1)).size(), 1);

    // A wrong auth code is a plain refusal; an old version is refused as deprecated.
    EXPECT_THROW(await(first.api->getPersoVaultEvents(vault, "wrong", 4, 1)), OtherAPIException);
    // The devices send version 7.1.0, so this is raised only after the calls that must be
    // accepted; the same request succeeded earlier.
    sync.model().setMinimumAppVersion("8.0.0");
    EXPECT_THROW(await(first.api->getPersoVaultEvents(vault, auth, 4, 1)), DeprecatedAppException);

    for (const QString &body : loggedBodies(sync)) {
        EXPECT_FALSE(body.contains("plaintext-marker")) << body.toStdString();
        EXPECT_FALSE(body.contains(QString::fromLatin1(syncKey.toBase64())));
    }
}

// One test body plays both people, so what must pass outside the server, such as the second half
// and the contact key, is simply a local variable read by both sides.
TEST_F(TrelvaneApiStandIn, TrustedContactsInviteMessageAndHandBackADataBackup) {
    StandInDevice alice(sync.baseUrl());
    StandInDevice bob(sync.baseUrl());
    const QString aliceAuth = QStringLiteral("alice-auth");
    const QString bobAuth = QStringLiteral("bob-auth");
    const QString alicePassword = QStringLiteral("alice master password");
    // This key encrypts Alice's events and is also the content of her backup, so decrypting the
    // log at the end proves the recovery.
    const QByteArray aliceSyncKey = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const QString aliceVault = await(alice.api->getVaultSyncID(aliceAuth));
    const QString bobVault = await(bob.api->getVaultSyncID(bobAuth));
    await(alice.api->updatePersoVaultEvents(aliceVault, aliceAuth, 1,
                                            encryptedQueue(aliceSyncKey, 0, 2), {}));

    // Alice invites Bob: the contact data travels under both halves, the server gets the first.
    const QByteArray contactKey = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const QString relationship =
        await(alice.api->createTrustedContactRelationship(aliceVault, aliceAuth, 1));
    // The relationship exists but has no second party yet; the same call succeeds once Bob has
    // fetched the invitation.
    EXPECT_THROW(await(alice.api->getContactVaultId(relationship, aliceVault, aliceAuth, 1)),
                 PendingInvitationException);
    const QString halfA = randomHalf();
    const QString halfB = randomHalf();
    const TrustedContactData invitation(QString::fromLatin1(contactKey.toBase64()), "Alice",
                                        relationship);
    const QString encryptedInvitation = await(invitation.encrypt(halfA + halfB));
    const auto invited = await(alice.api->generateContactInvitation(
        aliceVault, aliceAuth, 1, encryptedInvitation, halfA, relationship));
    // A vault cannot take its own invitation, and the refused attempt does not use it up: Bob's
    // request next succeeds with the same id and half.
    EXPECT_THROW(await(alice.api->getContactInvitationData(aliceVault, aliceAuth, 1,
                                                           invited.invitationId(), halfA)),
                 SelfInvitationException);
    const QString received = await(
        bob.api->getContactInvitationData(bobVault, bobAuth, 1, invited.invitationId(), halfA));
    EXPECT_EQ(await(TrustedContactData::decrypt(received, halfA + halfB)), invitation);
    // No separate accepting call is made: after Bob's fetch each side can resolve the other's
    // vault id.
    EXPECT_EQ(await(bob.api->getContactVaultId(relationship, bobVault, bobAuth, 1)), aliceVault);
    EXPECT_EQ(await(alice.api->getContactVaultId(relationship, aliceVault, aliceAuth, 1)),
              bobVault);

    // Alice entrusts Bob with a data backup and tells him so.
    const DataBackupToEncrypt secret(QString::fromLatin1(aliceSyncKey.toBase64()), aliceAuth);
    // The backup gets two layers, Alice's password inside and the contact key outside, so Bob can
    // later remove his without being able to read the content.
    const QString entrusted = await(secret.encryptForContact(
        {alicePassword}, contactKey, PasswordDerivationLimits::minimumForTests));
    await(alice.api->entrustContactWithDataBackups(relationship, aliceVault, aliceAuth, 1,
                                                   entrusted));
    const TrustedContactMessage told = DataBackupMessage{};
    await(alice.api->sendMessageToTrustedContact(aliceVault, aliceAuth, 1, relationship,
                                                 told.encrypt(contactKey)));
    const QStringList messages =
        await(bob.api->getContactMessages(relationship, bobVault, bobAuth, 1));
    ASSERT_EQ(messages.size(), 1);
    const auto opened = TrelvaneCryptographyV2::decryptWithSecretKey(messages[0], contactKey);
    EXPECT_EQ(TrustedContactMessage::fromJson(Json::parse(opened.value()->toStdString())), told);
    await(bob.api->cleanUpContactMessages(relationship, bobVault, bobAuth, 1));
    EXPECT_TRUE(await(bob.api->getContactMessages(relationship, bobVault, bobAuth, 1)).isEmpty());
    // Backups have a direction: Alice asks on the same relationship and gets nothing, because the
    // one stored there was entrusted by her, to Bob.
    EXPECT_EQ(await(alice.api->getContactDataBackups(relationship, aliceVault, aliceAuth, 1)),
              std::nullopt);

    // Alice lost her devices: Bob removes his layer and hands the backup back by code.
    const auto held = await(bob.api->getContactDataBackups(relationship, bobVault, bobAuth, 1));
    ASSERT_TRUE(held.has_value());
    const auto layer = TrelvaneCryptographyV2::decryptWithSecretKey(*held, contactKey);
    // What is left is still locked by Alice's password. Her vault id goes with it, since a fresh
    // device has no other way to learn it here.
    const DataBackupToRestore handBack(aliceVault, *layer.value());
    const auto code = await(PhysicalTransferMethods::makePhysicalDataTransfer(
        *bob.context, QString::fromStdString(handBack.toJson().dump()),
        PhysicalDataTransferType::dataRecovery, bobVault, bobAuth, 1));
    // Kept only for the final search: this part of the code must not show up in a request.
    const QString extraPart = PhysicalTransferCode::parse(code.physicalTransferCodes()).extraPart();

    // A fresh device of Alice's opens the code with her password and reads her whole log.
    StandInDevice fresh(sync.baseUrl());
    // The fresh device has neither vault id nor auth code; the code and the matching transfer type
    // are enough.
    const QString payload = await(PhysicalTransferMethods::checkPhysicalDataTransferCode(
        *fresh.context, code.physicalTransferCodes(), PhysicalDataTransferType::dataRecovery));
    const auto restore = DataBackupToRestore::fromJson(Json::parse(payload.toStdString()));
    EXPECT_EQ(restore.contactSyncID(), aliceVault);
    const DataBackupToEncrypt recovered = await(restore.recover(alicePassword));
    EXPECT_EQ(recovered, secret);
    // Vault id and auth code both come out of the recovered data, not from the variables above.
    const auto events =
        await(fresh.api->getAllPersoVaultEvents(restore.contactSyncID(), recovered.authCode()));
    EXPECT_EQ(decrypted(events, QByteArray::fromBase64(recovered.syncKey().toLatin1())),
              (QStringList{eventText(0), eventText(1)}));

    // Bob withdraws, then revokes; Alice's next call on the relationship sees it.
    await(alice.api->stopTrustingContactWithDataBackups(relationship, aliceVault, aliceAuth, 1));
    // Alice has just withdrawn the backup, so the call that returned it to Bob before now gives
    // nothing, while the relationship itself still answers.
    EXPECT_EQ(await(bob.api->getContactDataBackups(relationship, bobVault, bobAuth, 1)),
              std::nullopt);
    await(bob.api->revokeContactRelationship(relationship, bobVault, bobAuth, 1));
    EXPECT_THROW(await(alice.api->getContactMessages(relationship, aliceVault, aliceAuth, 1)),
                 RevokedContactException);
    // Cleaning up is still accepted after the other side has revoked.
    await(alice.api->cleanupContactRelationship(relationship, aliceVault, aliceAuth, 1));

    // Nothing secret reached the server: no master password, no second half, no key, no
    // decrypted event.
    const QStringList secrets{alicePassword,
                              halfB,
                              extraPart,
                              QString::fromLatin1(contactKey.toBase64()),
                              QString::fromLatin1(aliceSyncKey.toBase64()),
                              "plaintext-marker"};
    // The first half and the auth codes are left out of the list because requests carry them by
    // design.
    for (const QString &body : loggedBodies(sync)) {
        for (const QString &secretText : secrets) {
            EXPECT_FALSE(body.contains(secretText)) << body.toStdString();
        }
    }
}

TEST_F(TrelvaneApiStandIn, SharedVaultRoundTripAndPolledDocuments) {
    StandInDevice alice(sync.baseUrl());
    const QString auth = QStringLiteral("auth");
    const QString vault = await(alice.api->getVaultSyncID(auth));
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const QString shared = await(alice.api->createSharedVault(vault, auth, 1));
    // The shared vault numbers its events from 0, with the same mapping from temporary ids as a
    // personal vault.
    EXPECT_EQ(await(alice.api->updateSharedVaultEvents(vault, auth, 1, shared,
                                                       encryptedQueue(key, 0, 2), {})),
              (std::map<std::int64_t, std::int64_t>{{0, 0}, {1, 1}}));
    await(alice.api->updateSharedVaultDeviceSyncStatus(vault, auth, shared, 1, 1, {}));
    StandInDevice second(sync.baseUrl());
    EXPECT_EQ(
        decrypted(await(second.api->getSharedVaultEvents(vault, auth, -1, 2, shared)).events(),
                  key),
        (QStringList{eventText(0), eventText(1)}));
    EXPECT_THROW(await(alice.api->getSharedVaultEvents(vault, auth, -1, 1, "no-such-vault")),
                 SharedVaultMissingException);
    // Leaving it as its only member deletes it.
    await(alice.api->removeRecipientFromSharedVault(vault, auth, 1, shared, vault));
    // A deleted shared vault gives the same exception as an id that never existed.
    EXPECT_THROW(await(alice.api->getSharedVaultEvents(vault, auth, -1, 1, shared)),
                 SharedVaultMissingException);
    // Acknowledging is accepted even though the vault is already gone.
    await(alice.api->acknowledgeSharedVaultRevocation(vault, auth, 1, shared));

    // The answer holds a usable id along with status 408, so the call must fail on the status and
    // not return "late".
    sync.injectFault("/api2/create-shared-vault",
                     trelvane::testing::HttpFault::respond(
                         trelvane::testing::HttpResponse::json(408, {{"sharedVaultId", "late"}})));
    EXPECT_THROW(await(alice.api->createSharedVault(vault, auth, 1)), TimeOutAPIException);

    Json versions = Json::object();
    versions["minimumAllowedAppVersion"] = "7.0.0";
    versions["mostRecentVersionByPlatform"] = Json::object({{"windows", "7.3.0"}});
    versions["appVersionCheckIntervalInMinutes"] = 120;
    sync.model().setAppVersionsAnswer(versions);
    // The JSON integer 120 is read as a floating-point number of minutes.
    EXPECT_EQ(await(alice.api->fetchAppVersionInformations()).appVersionCheckIntervalInMinutes(),
              120.0);
    sync.model().setEmergencyMessageAnswer(Json::parse(
        R"({"emergencyMessage":{"en":"Hello"},"emergencyMessageCheckFrequencyMinutes":10})"));
    const auto emergency = await(alice.api->getEmergencyMessage());
    EXPECT_EQ(emergency.emergencyMessageDto()->en, QString("Hello"));

    // With the server gone the background post gives an empty body: a format error, no report;
    // an ordinary operation's failure is reported by the transport, then raised.
    auto reporter = std::make_shared<trelvane::testing::RecordingReporter>();
    // Registered before the server closes, so the count covers all of the failures below.
    alice.context->registry().registerSingleton<ErrorReporter>(reporter);
    sync.server().close();
    EXPECT_THROW(await(alice.api->fetchAppVersionInformations()), FormatError);
    EXPECT_THROW(await(alice.api->getEmergencyMessage()), FormatError);
    // Checked before the ordinary call, so the single report counted at the end can only come from
    // that one.
    EXPECT_EQ(reporter->count(), 0);
    EXPECT_THROW(await(alice.api->getVaultSyncID(auth)), TransportError);
    EXPECT_EQ(reporter->count(), 1);
}

} // namespace

} // namespace trelvane::api_test
