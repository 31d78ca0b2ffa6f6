#include "api/perso_json.h"
#include "backups_test_support.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/trusted_contacts/data_backup.h"

namespace trelvane::backups_test {
using contacts_test::befriend;
using contacts_test::eventsOf;
using contacts_test::pull;
using trelvane::testing::HttpFault;
using namespace std::chrono_literals;

namespace {

class BackupsTest : public contacts_test::StandInTest {
  protected:
    // Every request body the stand-in received.
    QString allBodies() const {
        QString out;
        for (const auto &request : sync.requestLog()) {
            // The line break keeps the end of one body and the start of the next from forming a
            // match together when a test searches for a secret.
            out += QString::fromUtf8(request.body) + QLatin1Char('\n');
        }
        return out;
    }
    // The data backup `holder` keeps for `owner` opens with the owner's password in use.
    static void expectContactBackupOpensWithOwnerPassword(Owner &owner, User &holder,
                                                          const QString &relationshipId) {
        // Takes the whole way back: the holder issues a transfer code, the owner's context turns
        // it into the payload, and the password opens the backup inside. A backup made under
        // another password makes recover throw, which fails the calling test.
        const DataBackupToRestore backup = DataBackupToRestore::fromJson(decodeJson(transferPayload(
            *owner.context, await(holder.vault->sendContactDataBackupToRestore(relationshipId)),
            PhysicalDataTransferType::dataRecovery)));
        EXPECT_EQ(await(backup.recover(QString::fromLatin1(kOwnerPassword))).authCode(),
                  owner.authCode);
    }
    int requests(const QString &path) const {
        return static_cast<int>(sync.requestLog(path).size());
    }
};

// Meant to be streamed after an assertion. The streamed part is evaluated only when the assertion
// fails, so the indicator's error is not read after a success.
std::string failureOf(User &user) {
    return contacts_test::errorText(user.indicator().error()).toStdString();
}

TEST_F(BackupsTest, DataBackupHeldByContactRestoresVaultOnFreshDevice) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    // Gives the vault one recognisable item, so that the restored vault can be checked by its
    // content and not only by the fact that it opens.
    await(x.vault->createSecureCode(QStringLiteral("4711"), QStringLiteral("Door"), std::nullopt,
                                    QStringLiteral("0_0")));

    await(x.vault->initDataBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    EXPECT_EQ(eventsOf<MyDataBackup>(x.events()).size(), 1);
    EXPECT_TRUE(x.contact(rel.id)->hasMyDataBackup);
    EXPECT_EQ(requests("/api2/entrust-contact-with-data-backups"), 1);

    pull(y, rel.id);
    EXPECT_EQ(eventsOf<ContactDataBackup>(y.events()).size(), 1);
    const PhysicalDataTransferDTO code = await(y.vault->sendContactDataBackupToRestore(rel.id));

    // X lost every device: a new one reads the code and opens the backup with X's password.
    FreshDevice z(sync.baseUrl());
    // The payload is read in the new device's context, so nothing stored on X's device helps to
    // open it.
    const DataBackupToRestore backup = DataBackupToRestore::fromJson(
        decodeJson(transferPayload(*z.context, code, PhysicalDataTransferType::dataRecovery)));
    EXPECT_EQ(backup.contactSyncID(), x.syncId);
    // The contact removed only its own layer: without X's password nothing opens.
    EXPECT_THROW(await(backup.recover(QStringLiteral("not-the-password"))),
                 CannotDecryptBackupData);
    // Opening the backup with the password yields the sync key and the auth code, both of which
    // the restore below needs.
    const DataBackupToEncrypt inner = await(backup.recover(QString::fromLatin1(kOwnerPassword)));
    EXPECT_EQ(inner.syncKey(), x.vault->content().metadata.syncKey());

    const auto restored = await(PersoVaultOrchestrator::restorePersoVault(
        *z.context, PersoVaultPublicDescription({.index = 1, .name = QStringLiteral("Perso")}),
        inner.syncKey(), inner.authCode(), backup, QString::fromLatin1(kOwnerPassword)));
    // Stops the test here if the vault is still locked, because the next line goes through the
    // result of unlocked().
    ASSERT_TRUE(restored->value().unlocked());
    const auto &codes = restored->value().unlocked()->secureCodes();
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().name(), QStringLiteral("Door"));

    // Neither the sync key, a password nor the contact's key ever reached the server.
    const QString bodies = allBodies();
    for (const QString &secret :
         {inner.syncKey(), QString::fromLatin1(kOwnerPassword), rel.secretKey}) {
        EXPECT_FALSE(bodies.contains(secret));
    }
}

TEST_F(BackupsTest, WithdrawingDataBackupDropsServerCopyAndContactLosesIt) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    await(x.vault->initDataBackupWithTrustedContact(rel.id));
    pull(y, rel.id);

    // Withdrawing has to show on both sides: X's flag is cleared and the server is told once, and
    // after the next pull Y holds a cancellation event and can no longer hand the backup back.
    await(x.vault->cancelDataBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    EXPECT_FALSE(x.contact(rel.id)->hasMyDataBackup);
    EXPECT_EQ(requests("/api2/stop-trusting-contact-with-data-backups"), 1);
    pull(y, rel.id);
    EXPECT_EQ(eventsOf<ContactDataBackupCancellation>(y.events()).size(), 1);
    EXPECT_THROW(await(y.vault->sendContactDataBackupToRestore(rel.id)),
                 NoDataBackupForThisContact);
}

// Neither kind of backup may leave an event behind when entrusting fails, since such an event
// would claim that the contact holds something it never got.
TEST_F(BackupsTest, RefusedOrFailedEntrustingQueuesNothing) {
    struct Case {
        const char *name;
        bool withoutPassword;
        bool offline;
    };
    for (const Case c :
         {Case{"vault without password", true, false}, Case{"server unreachable", false, true}}) {
        SCOPED_TRACE(c.name);
        Owner x(sync.baseUrl());
        User y(sync.baseUrl());
        const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
        if (c.withoutPassword) {
            // Replaced only after the two users are befriended, so the missing password affects
            // nothing but the entrusting.
            x.vault->_setMasterPassword(noPasswordMasterPassword());
        }
        if (c.offline) {
            // Both paths are cut because the test tries both kinds of backup, and each attempt has
            // to fail.
            sync.injectFault(QStringLiteral("/api2/entrust-contact-with-data-backups"),
                             trelvane::testing::HttpFault::dropBeforeHandling(), 5);
            sync.injectFault(QStringLiteral("/api2/send-message-to-trusted-contact"),
                             trelvane::testing::HttpFault::dropBeforeHandling(), 5);
        }
        const int uploads = requests("/api2/entrust-contact-with-data-backups");
        await(x.vault->initDataBackupWithTrustedContact(rel.id));
        EXPECT_EQ(x.indicator().kind(), SyncState::Kind::failure);
        await(x.vault->initMasterPasswordBackupWithTrustedContact(rel.id));
        EXPECT_EQ(x.indicator().kind(), SyncState::Kind::failure);
        EXPECT_TRUE(eventsOf<MyDataBackup>(x.events()).isEmpty());
        EXPECT_TRUE(eventsOf<MyPasswordBackup>(x.events()).isEmpty());
        // Without a password the refusal must come before any upload is tried, so the count stays
        // the same. With the server unreachable an attempt is expected, so the count is not
        // checked there.
        if (c.withoutPassword) {
            EXPECT_EQ(requests("/api2/entrust-contact-with-data-backups"), uploads);
        }
        // The server is shared by the passes of this loop, so faults left over would disturb a
        // case added after this one.
        sync.clearFaults();
    }
}

TEST_F(BackupsTest, PasswordBackupRecoversForgottenPasswordUnderNewOne) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    await(x.vault->initMasterPasswordBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    EXPECT_TRUE(x.contact(rel.id)->hasMyMasterPasswordBackup);
    pull(y, rel.id);
    const auto received = eventsOf<ContactPasswordBackup>(y.events());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().passwordBackupKey(), x.backupKey);

    // X forgot the password: Y hands every key it holds back.
    const PhysicalDataTransferDTO code =
        await(y.vault->sendContactMasterPasswordBackup(rel.id, true));
    const QString payload =
        transferPayload(*x.context, code, PhysicalDataTransferType::passwordRecovery);
    // The recovery writes a new file for the vault and refuses to do so while the vault is
    // unlocked, so it has to be locked first.
    x.vault->lock();
    auto recovery = x.recovery();
    const auto data = await(recovery.retrieveVaultDataFromPasswordBackupKey(1, payload));
    EXPECT_EQ(data.passwordBackupKey, x.backupKey);

    const QString newPassword = QStringLiteral("n3w-pa55phrase");
    // Needs the content and the key that the retrieval returned. It leaves the vault unlocked
    // under the new password, as the checks below rely on.
    await(
        recovery.encryptDataWithNewPassword(1, data.content, data.passwordBackupKey, newPassword));
    ASSERT_TRUE(x.vault->value().unlocked());
    EXPECT_TRUE(x.vault->hasPassword());
    EXPECT_TRUE(x.vault->checkPassword(newPassword));
    EXPECT_TRUE(
        await(HasPasswordPersistor::hasPassword(*LocalStorage::of(*x.context).settings, 1)));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    // The new password must also be in the log as an event, and as the last update, because an
    // older update may come before it.
    const auto updates = eventsOf<MasterPasswordUpdate>(x.events());
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.last().masterPwd(), newPassword);

    x.vault->lock();
    // The vault was locked just before, so both attempts are checked against the stored file and
    // not against an open vault.
    EXPECT_ANY_THROW(await(x.vault->authWithPassword(QString::fromLatin1(kOwnerPassword))));
    await(x.vault->authWithPassword(newPassword));
    EXPECT_TRUE(x.vault->value().unlocked());
    // The new file's backup line still opens with the key.
    x.vault->lock();
    EXPECT_EQ(
        await(recovery.retrieveVaultDataFromPasswordBackupKey(1, x.backupKey)).passwordBackupKey,
        x.backupKey);
    // Covers the log lines of both retrievals: neither the payload with all keys nor the bare key
    // may leave a trace of the key itself.
    for (const QString &line : x.logs->logs) {
        EXPECT_FALSE(line.contains(x.backupKey)) << line.toStdString();
    }
}

TEST_F(BackupsTest, RecoveryTriesKeysInOrderAndLogsTheirPositions) {
    Owner x(sync.baseUrl());
    // A well-formed key that simply does not fit, so it gets past the base64 step and fails at
    // decryption. That sets it apart from the malformed key "%%%".
    const QString wrong =
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
    const QString right = x.backupKey;
    struct Case {
        const char *name;
        QString payload;
        bool emptyBackupLine;
        bool opens;
        // The complete list of lines expected from one retrieval, in order.
        QStringList logs;
    };
    const QString none =
        QStringLiteral("No password backup key could decrypt the password backup !");
    // Positions count from 0. With "%%%", a wrong key and the right one, three keys are announced,
    // key 0 fails at base64 and key 1 at decryption, and key 2 opens the backup without a line of
    // its own. Text that is not JSON is tried whole as a single key. With an empty backup line no
    // key is tried at all.
    const QList<Case> cases = {
        {"one key as plain text", right, false, true, {"1 password backup keys to test."}},
        {"text that is not JSON is one key",
         QStringLiteral("[not json"),
         false,
         false,
         {"1 password backup keys to test.",
          "The password backup key 0  could not be base64 decoded.", none}},
        {"bad, wrong, then right key",
         QStringLiteral("[\"%%%\",\"%1\",\"%2\"]").arg(wrong, right),
         false,
         true,
         {"3 password backup keys to test.",
          "The password backup key 0  could not be base64 decoded.",
          "Password backup key 1 failed to decrypt backup."}},
        {"no key opens",
         QStringLiteral("[\"%1\"]").arg(wrong),
         false,
         false,
         {"1 password backup keys to test.", "Password backup key 0 failed to decrypt backup.",
          none}},
        {"file without backup line",
         right,
         true,
         false,
         {"The encryptedMasterPasswordBackup is empty."}},
    };
    auto recovery = x.recovery();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Locking and opening again puts the vault into the same unlocked state for each case,
        // whatever the case before left.
        x.vault->lock();
        await(x.vault->authWithPassword(QString::fromLatin1(kOwnerPassword)));
        // Rewrites the backup line for each case: the password encrypted with the key's decoded
        // bytes, or nothing for the case without a line.
        x.vault->_setEncryptedMasterPasswordBackup(
            c.emptyBackupLine ? QString()
                              : TrelvaneCryptographyV2::encryptWithSecretKey(
                                    QString::fromLatin1(kOwnerPassword),
                                    QByteArray::fromBase64(right.toLatin1())));
        // The recovery works from the stored file, so the changed line has to be written before
        // the vault is locked.
        await(x.vault->_persist());
        x.vault->lock();
        // Cleared last, so that lines from opening and saving the vault do not end up in the
        // comparison below.
        x.logs->logs.clear();
        if (c.opens) {
            const auto data = await(recovery.retrieveVaultDataFromPasswordBackupKey(1, c.payload));
            EXPECT_EQ(data.passwordBackupKey, right);
            EXPECT_TRUE(decodeJson(data.content).is_object());
        } else {
            EXPECT_THROW(await(recovery.retrieveVaultDataFromPasswordBackupKey(1, c.payload)),
                         DecryptionException);
        }
        // Compares the whole list, so an extra line, a missing one or a different order fails.
        EXPECT_EQ(x.logs->logs, c.logs);
    }
}

TEST_F(BackupsTest, ContactHandsBackLastOrEveryKeyAndKeepsThemAfterCancellation) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    EXPECT_THROW(await(y.vault->sendContactMasterPasswordBackup(rel.id, false)),
                 NoMasterPasswordBackupForThisContact);
    await(x.vault->initMasterPasswordBackupWithTrustedContact(rel.id));
    const QString second =
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
    // Sends the contact a second key while the owner's own key stays as it is, so the contact ends
    // up with two different keys.
    await(x.vault->forceRefreshPasswordBackupOnContactsSide(second, rel.id, rel.secretKey));
    await(x.vault->cancelMasterPasswordBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    EXPECT_FALSE(x.contact(rel.id)->hasMyMasterPasswordBackup);
    // The only pull of this test after the backups were sent, so both keys and the cancellation
    // reach Y together.
    pull(y, rel.id);
    EXPECT_EQ(eventsOf<ContactPasswordBackupCancellation>(y.events()).size(), 1);

    // With false only the newest key comes back, as plain text. With true all keys come back as a
    // JSON array, oldest first. The recovery accepts both forms, and the cancellation removes
    // neither key.
    EXPECT_EQ(transferPayload(*x.context,
                              await(y.vault->sendContactMasterPasswordBackup(rel.id, false)),
                              PhysicalDataTransferType::passwordRecovery),
              second);
    EXPECT_EQ(transferPayload(*x.context,
                              await(y.vault->sendContactMasterPasswordBackup(rel.id, true)),
                              PhysicalDataTransferType::passwordRecovery),
              QStringLiteral("[\"%1\",\"%2\"]").arg(x.backupKey, second));
}

TEST_F(BackupsTest, FullSynchronisationRefreshesWhatContactsHoldOncePerDevice) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    await(x.vault->initDataBackupWithTrustedContact(rel.id));
    await(x.vault->initMasterPasswordBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    pull(y, rel.id);
    const int uploads = requests("/api2/entrust-contact-with-data-backups");

    // Clears the mark that this device has already refreshed its backups. The first
    // synchronisation then refreshes them and sets the mark again, and the second finds it set,
    // which is why one upload is added and not two.
    x.forgetForcedBackupRefresh();
    await(x.vault->launchFullSynchro());
    await(x.vault->launchFullSynchro());
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    EXPECT_EQ(requests("/api2/entrust-contact-with-data-backups"), uploads + 1);
    pull(y, rel.id);
    const auto keys = eventsOf<ContactPasswordBackup>(y.events());
    // One key from the first entrusting and one from the refresh. Both are the same key, as the
    // owner's has not changed.
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys.last().passwordBackupKey(), x.backupKey);
    // The refreshed data backup still opens with the owner's password.
    expectContactBackupOpensWithOwnerPassword(x, y, rel.id);
}

TEST_F(BackupsTest, AnAbortedPasswordChangeNeverReachesTheServer) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    await(x.vault->initDataBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);

    // An item's synchronisation is waiting for its fetch when the change starts; the backup the
    // change re-creates is refused after that synchronisation could have uploaded the change.
    sync.injectFault(QStringLiteral("/api2/get-perso-vault-events"), HttpFault::delayed(200ms));
    HttpFault refused = HttpFault::serverError();
    // The refusal comes well after the 200 ms fetch, so the item's synchronisation can finish
    // while the password change is still waiting for its answer. With a shorter delay the two
    // would not overlap in the way this test needs.
    refused.delay = 600ms;
    sync.injectFault(QStringLiteral("/api2/entrust-contact-with-data-backups"), refused);
    const QString newPassword = QStringLiteral("n3w-pa55phrase");
    // A QCoro task starts running when it is created, so the item and the password change are both
    // under way before the first await.
    QCoro::Task<void> item = x.vault->createSecureCode(
        QStringLiteral("4711"), QStringLiteral("Door"), std::nullopt, QStringLiteral("0_0"));
    QCoro::Task<void> change = x.vault->registerPassword(newPassword);
    await(std::move(item));
    await(std::move(change));
    EXPECT_EQ(contacts_test::errorText(x.indicator().error()),
              QStringLiteral("PasswordChangeAbortedForBackupError"));

    // Neither the queue, nor the log, nor the server holds the change; the item went through.
    await(x.vault->launchDeviceSynchroThenRefreshState());
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    EXPECT_TRUE(x.vault->content().eventQueue.isEmpty());
    for (const MasterPasswordUpdate &update : eventsOf<MasterPasswordUpdate>(x.events())) {
        EXPECT_NE(update.masterPwd(), newPassword);
    }
    EXPECT_EQ(x.vault->value().unlocked()->secureCodes().size(), 1);
    EXPECT_TRUE(x.vault->checkPassword(QString::fromLatin1(kOwnerPassword)));
    // The backup the contact holds still opens with the password in use.
    expectContactBackupOpensWithOwnerPassword(x, y, rel.id);
}

TEST_F(BackupsTest, RemovingThePasswordWithdrawsTheDataBackupsContactsHold) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    await(x.vault->initDataBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    pull(y, rel.id);
    // Both counts are taken before the password goes, so that only the requests caused by its
    // removal are compared.
    const int uploads = requests("/api2/entrust-contact-with-data-backups");
    const int stops = requests("/api2/stop-trusting-contact-with-data-backups");

    await(x.vault->removePassword());
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    EXPECT_FALSE(x.vault->hasPassword());
    EXPECT_FALSE(x.contact(rel.id)->hasMyDataBackup);
    // A vault without password cannot have a data backup, so the old one is withdrawn and not
    // replaced: no new upload and exactly one more stop request.
    EXPECT_EQ(requests("/api2/entrust-contact-with-data-backups"), uploads);
    EXPECT_EQ(requests("/api2/stop-trusting-contact-with-data-backups"), stops + 1);
    EXPECT_EQ(eventsOf<MyDataBackupCancellation>(x.events()).size(), 1);
    // Synchronised: the change and the cancellation are on the server.
    EXPECT_TRUE(x.vault->content().eventQueue.isEmpty());

    // The contact learns of the withdrawal through its own pull and from then on refuses to hand
    // the backup back.
    pull(y, rel.id);
    EXPECT_EQ(eventsOf<ContactDataBackupCancellation>(y.events()).size(), 1);
    EXPECT_THROW(await(y.vault->sendContactDataBackupToRestore(rel.id)),
                 NoDataBackupForThisContact);
}

TEST_F(BackupsTest, ForcedRefreshOfAVaultWithoutPasswordCompletesOnce) {
    Owner x(sync.baseUrl());
    User y(sync.baseUrl());
    const auto rel = befriend(x, QStringLiteral("Xavier"), y, QStringLiteral("Yasmin"));
    await(x.vault->initDataBackupWithTrustedContact(rel.id));
    await(x.vault->initMasterPasswordBackupWithTrustedContact(rel.id));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    pull(y, rel.id);
    // The vault went without password while the contact kept its data backup.
    x.vault->_queueEvent(TrelvaneEvent::updateMasterPassword(
        {.deviceIndex = 1, .masterPwd = noPasswordMasterPassword(), .date = DateTime::now()}));
    // The event and the password are set directly because removePassword would also withdraw the
    // data backup, and this test needs the contact to keep it.
    x.vault->_setMasterPassword(noPasswordMasterPassword());
    const int uploads = requests("/api2/entrust-contact-with-data-backups");

    x.forgetForcedBackupRefresh();
    // Several runs show that the refused backup neither turns a later synchronisation into a
    // failure nor starts the refresh again.
    for (int run = 0; run < 3; ++run) {
        await(x.vault->launchFullSynchro());
        ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureOf(x);
    }
    // The refused data backup counts as done: one refresh, then none.
    EXPECT_TRUE(
        await(ShouldForceBackupUpdates::getForced(*LocalStorage::of(*x.context).settings, 1)));
    EXPECT_EQ(requests("/api2/entrust-contact-with-data-backups"), uploads);
    pull(y, rel.id);
    // The password backup is still refreshed although the data backup is refused: one key from the
    // start and one from the first run, with none added by the other two.
    EXPECT_EQ(eventsOf<ContactPasswordBackup>(y.events()).size(), 2);
}

TEST_F(BackupsTest, RecoveryRefusesAnUnlockedVaultAndLeavesItsFileAlone) {
    Owner x(sync.baseUrl());
    auto recovery = x.recovery();
    // Retrieving only reads, so it works on an unlocked vault; the refusal comes at the step that
    // would write.
    const auto data = await(recovery.retrieveVaultDataFromPasswordBackupKey(1, x.backupKey));
    EXPECT_THROW(await(recovery.encryptDataWithNewPassword(1, data.content, data.passwordBackupKey,
                                                           QStringLiteral("n3w-pa55phrase"))),
                 StateError);
    EXPECT_TRUE(x.vault->checkPassword(QString::fromLatin1(kOwnerPassword)));
    // Checking the password on the open vault says nothing about the file. Locking and opening
    // again with the old password shows that the file was not rewritten.
    x.vault->lock();
    await(x.vault->authWithPassword(QString::fromLatin1(kOwnerPassword)));
    EXPECT_TRUE(x.vault->value().unlocked());
    EXPECT_TRUE(
        await(HasPasswordPersistor::hasPassword(*LocalStorage::of(*x.context).settings, 1)));
}

} // namespace

} // namespace trelvane::backups_test
