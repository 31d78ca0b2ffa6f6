// New personal vaults: an empty one (online and offline), a restored one, and the builders of
// the migration, against the personal-sync stand-in.

#include "api/local_persistors/file_io.h"
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "features/perso_vault/no_password_master_password.h"
#include "tests/core/perso_vault_pairing/pairing_test_support.h"
#include "utils/app_version.h"

#include <QSysInfo>
#include <gtest/gtest.h>

namespace trelvane::pairing_test {
using trelvane::testing::HttpFault;

namespace {

// The index is chosen by the test because file names and setting keys are built from it: index 1
// goes with vault1.DATA.txt and the keys that start with VAULT_1_.
PersoVaultPublicDescription persoDescription(std::int64_t index) {
    return PersoVaultPublicDescription({.index = index, .name = QStringLiteral("Perso")});
}

// Reads the flag from the settings of the given device, not from the vault object, so the answer
// is what a later start of the application would find there.
bool hasPassword(Device &device, int index) {
    return await(
        HasPasswordPersistor::hasPassword(*LocalStorage::of(*device.context).settings, index));
}

class PersoVaultCreate : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sync.start()); }
    void TearDown() override { EXPECT_EQ(sync.protocolViolations(), QStringList()); }

    // GoogleTest builds a new fixture for each test, so seeded vaults, injected faults and the
    // request log do not pass from one test to the next.
    trelvane::testing::PersonalSyncStandIn sync;
};

// Made on this device alone, whether the server answers or not: the person never waits on it.
// The first synchronisation registers the vault.
TEST_F(PersoVaultCreate, AnEmptyVaultIsMadeLocallyErasesLeftoversAndIsWrittenWithoutPassword) {
    SyncedDevice device(sync.baseUrl());
    // What an earlier vault 1 left, and vault 10's data, which is not vault 1's.
    writeWholeFile(device.file("vault1.sharedVault1_5.txt"), "old");
    // The name also begins with "vault1", so an erasure matching that bare prefix would take vault
    // 10's data along with vault 1's.
    writeWholeFile(device.file("vault10.DATA.txt"), "vault ten");
    auto &settings = *LocalStorage::of(*device.context).settings;
    await(settings.set("VAULT_1_HAS_FORCED_BACKUP_UPDATES", true));
    // The same trap for the settings: a match on VAULT_1 without the underscore after it would
    // also clear this key.
    await(settings.set("VAULT_10_HAS_FORCED_BACKUP_UPDATES", true));

    auto vault =
        await(PersoVaultOrchestrator::createViriginVault(*device.context, persoDescription(1)));

    // Must stay ahead of the synchronisation launched further down, which does send requests and
    // would fill the log.
    EXPECT_TRUE(sync.requestLog().isEmpty());
    EXPECT_FALSE(QFile::exists(device.file("vault1.sharedVault1_5.txt")));
    EXPECT_TRUE(QFile::exists(device.file("vault10.DATA.txt")));
    EXPECT_FALSE(await(settings.get<bool>("VAULT_1_HAS_FORCED_BACKUP_UPDATES")).has_value());
    EXPECT_TRUE(await(settings.get<bool>("VAULT_10_HAS_FORCED_BACKUP_UPDATES")).has_value());

    // The new vault is already open: its content can be read without a separate unlocking step.
    ASSERT_NE(vault->value().unlocked(), nullptr);
    const RawPersoVaultContent &content = *vault->rawContent();
    const PersoVaultMetadata &metadata = content.metadata;
    EXPECT_TRUE(content.eventList.empty());
    // Both first events wait in the queue and the event list is empty, because no server has
    // accepted anything yet. Their order is fixed: the backup key comes first, then the device.
    ASSERT_EQ(content.eventQueue.size(), 2);
    const auto *key = content.eventQueue[0].as<PasswordBackupKeyGenerationEvent>();
    const auto *added = content.eventQueue[1].as<DeviceAdditionEvent>();
    ASSERT_TRUE(key && added);
    // The key travels as Base64 text in the event, so its length is checked on the decoded bytes.
    EXPECT_EQ(QByteArray::fromBase64(key->passwordBackupKey().toLatin1()).size(), 32);
    EXPECT_EQ(added->deviceIndex(), 1);
    EXPECT_EQ(added->name(), QSysInfo::machineHostName());
    EXPECT_EQ(added->appVersion(), appVersion());
    EXPECT_EQ(metadata.currentDeviceIndex(), 1);
    EXPECT_EQ(metadata.lastElementIndex(), -1);
    EXPECT_EQ(metadata.syncAuthCode().size(), 22);
    EXPECT_EQ(QByteArray::fromBase64(metadata.syncKey().toLatin1()).size(), 32);
    // The two keys are made separately. The sync key encrypts the events sent to the server, while
    // the backup key, itself carried by an event, opens the backup of the master password.
    EXPECT_NE(metadata.syncKey(), key->passwordBackupKey());
    // The id comes from the server at registration, so its absence is what marks the vault as
    // still to be registered.
    EXPECT_FALSE(metadata.syncID().has_value());

    // Written, without password; the backup line opens with the new key to that password.
    EXPECT_EQ(*vault->_masterPassword(), noPasswordMasterPassword());
    // The vault does have a master password, the built-in one, but the flag tells whether the
    // person chose one, so it stays false.
    EXPECT_FALSE(hasPassword(device, 1));
    const auto file = await(vault->_readDataFile());
    ASSERT_TRUE(file.has_value());
    // The backup line on disk must be the one held in memory. Were they made separately, a later
    // write could replace one that had been read with another.
    EXPECT_EQ(file->encryptedMasterPasswordBackup, *vault->_encryptedMasterPasswordBackup());
    // Decryption with a secret key takes raw bytes, hence the Base64 decoding of the key taken
    // from the first event.
    const DecryptionResult backup = TrelvaneCryptographyV2::decryptWithSecretKey(
        file->encryptedMasterPasswordBackup,
        QByteArray::fromBase64(key->passwordBackupKey().toLatin1()));
    EXPECT_EQ(backup.value(), noPasswordMasterPassword());
    // The content itself is encrypted under the master password, not under the sync key or the
    // backup key.
    const DecryptionResult stored = await(TrelvaneCryptographyV2::decryptWithPassword(
        file->encryptedContent, noPasswordMasterPassword()));
    ASSERT_TRUE(stored.value().has_value());
    // Comparing the JSON text covers the event list, the queue and the metadata at once, and needs
    // the same content to give the same text each time.
    EXPECT_EQ(stored.value()->toStdString(), content.toJsonString());

    // The first synchronisation registers it, under the auth code made with it.
    await(vault->_launchDeviceSynchro());
    // Read again from the vault, since the id was absent when the content was first examined.
    const std::optional<QString> syncID = vault->rawContent()->metadata.syncID();
    ASSERT_TRUE(syncID.has_value());
    const auto server = sync.model().snapshot().vaults;
    ASSERT_TRUE(server.contains(*syncID));
    EXPECT_EQ(server.at(*syncID).authCode, metadata.syncAuthCode());
}

// The log built here has the backup key at 0, device 1 at 1, the folder "Mine" at 2 and device 3
// at 3. A foreign event then takes 4, and the answer to the restoring device is altered to list 2
// a second time.
TEST_F(PersoVaultCreate, ARestoredVaultKeepsTheEventsItsKeyOpensAndTheLastOfAnIndex) {
    SyncedDevice source(sync.baseUrl());
    const RawPersoVaultContent original =
        registeredVault(*source.api, {backupKeyEvent(), deviceAdded(1),
                                      perso_vault_test::folder("1_0", "Mine"), deviceAdded(3)});
    const QString syncId = *original.metadata.syncID();
    const QString syncKey = original.metadata.syncKey();
    const QString authCode = original.metadata.syncAuthCode();
    // Index 4 was written under another key; index 2 is listed twice, the later entry holding a
    // renamed folder; "addDevice" 3 is in the log, so the restored device takes 4.
    const QString otherKey = QString::fromLatin1(QByteArray(32, 'o').toBase64());
    (void)await(source.api->updatePersoVaultEvents(
        syncId, authCode, 1, encryptedQueue({perso_vault_test::folder("1_1", "Foreign")}, otherKey),
        {}));
    // Encrypted with the vault's real key, so the duplicate can be opened and the choice between
    // the two entries depends on their order alone.
    const std::string renamed =
        encryptedQueue({perso_vault_test::folder("1_0", "Renamed")}, syncKey)[0]
            .encryptedData()
            .toStdString();
    sync.injectFault("/api2/get-all-perso-vault-events",
                     HttpFault::rewritingJson([=](nlohmann::ordered_json &answer) {
                         auto &events = answer["allEvents"];
                         // Taken as a copy, so the original entry stays as it is and the new one
                         // keeps its index. The answer then lists 0, 1, 2, 3, 4 and 2 again, the
                         // last with the renamed folder.
                         auto later = events[2];
                         later["encryptedData"] = renamed;
                         events.push_back(later);
                     }));

    SyncedDevice fresh(sync.baseUrl());
    const DataBackupToRestore backup(syncId, "[]");
    // The local index is 2, whatever index the vault had on its first device. The password given
    // here is new and belongs to this device; the sync key and auth code are those of the existing
    // vault.
    auto vault = await(PersoVaultOrchestrator::restorePersoVault(
        *fresh.context, persoDescription(2), syncKey, authCode, backup, "new device password"));

    const RawPersoVaultContent &content = *vault->rawContent();
    // (The synchronisation that ends the restoration may add this device's own event to the log.)
    for (const std::int64_t index : {0, 1, 2, 3}) {
        EXPECT_TRUE(content.eventList.contains(index)) << index;
    }
    // The foreign event is left out of the list, yet it does not stop the restoration or hide the
    // events before it.
    EXPECT_FALSE(content.eventList.contains(4));
    EXPECT_EQ(content.eventList.at(2), perso_vault_test::folder("1_0", "Renamed"));
    // Looks at the events of the list and of the queue together, because this device's own event
    // may or may not have been sent by now.
    const QList<TrelvaneEvent> all = vault->_allVaultEvents();
    const auto *own = all.last().as<DeviceAdditionEvent>();
    ASSERT_NE(own, nullptr);
    // One more than the highest device index in the log: devices 1 and 3 give 4. Counting the
    // devices instead would give 3, which is already taken.
    EXPECT_EQ(own->deviceIndex(), 4);
    EXPECT_EQ(content.metadata.currentDeviceIndex(), 4);
    EXPECT_EQ(content.metadata.syncID(), syncId);
    EXPECT_EQ(content.metadata.syncKey(), syncKey);
    EXPECT_EQ(content.metadata.lastElementIndex(), -1);
    EXPECT_EQ(*vault->_masterPassword(), "new device password");
    // A chosen password sets the flag, under the local index 2 and not the index used by the
    // source.
    EXPECT_TRUE(hasPassword(fresh, 2));
    // The backup is made anew for the new password, but under the backup key found in the restored
    // log, so that key opens it and yields the password of this device.
    EXPECT_EQ(
        TrelvaneCryptographyV2::decryptWithSecretKey(*vault->_encryptedMasterPasswordBackup(),
                                                     QByteArray::fromBase64(kBackupKey.toLatin1()))
            .value(),
        "new device password");
    ASSERT_NE(vault->value().unlocked(), nullptr);
    // Events of another key are dropped silently.
    EXPECT_FALSE(fresh.logsAndReports().contains("Report exception"));
    // Unlike the refused vaults of the next test, a restoration that succeeds leaves a data file
    // that can be read back.
    EXPECT_TRUE(await(vault->_readDataFile()).has_value());
}

// Without the backup key event no password backup can be made, so both ways of taking over an
// existing vault must stop before a file exists.
TEST_F(PersoVaultCreate, AVaultWithoutPasswordBackupKeyIsRefusedBeforeBeingWritten) {
    SyncedDevice source(sync.baseUrl());
    // The log holds a device addition alone; the backupKeyEvent() that the other tests put first
    // is left out on purpose.
    const RawPersoVaultContent original = registeredVault(*source.api, {deviceAdded(1)});
    SyncedDevice fresh(sync.baseUrl());
    EXPECT_THROW((void)await(PersoVaultOrchestrator::restorePersoVault(
                     *fresh.context, persoDescription(1), original.metadata.syncKey(),
                     original.metadata.syncAuthCode(),
                     DataBackupToRestore(*original.metadata.syncID(), "[]"), "pw")),
                 StateError);
    // The same refusal when the events come from pairing data instead of the server. No password
    // is given, which shows that the key is required even for a vault without one.
    EXPECT_THROW((void)await(PersoVaultOrchestrator::createPersoVaultFromPairingData(
                     *fresh.context, persoDescription(1),
                     DevicePairingDataToTransfer{.syncID = *original.metadata.syncID(),
                                                 .syncAuthCode = original.metadata.syncAuthCode(),
                                                 .syncKey = original.metadata.syncKey(),
                                                 .eventList = original.eventList},
                     std::nullopt)),
                 StateError);
    // Checked after both attempts, as they use the same index 1 and so the same file name.
    EXPECT_FALSE(QFile::exists(fresh.file("vault1.DATA.txt")));
    // A wrong auth code is the server's refusal.
    EXPECT_THROW((void)await(PersoVaultOrchestrator::restorePersoVault(
                     *fresh.context, persoDescription(1), original.metadata.syncKey(), "wrong",
                     DataBackupToRestore(*original.metadata.syncID(), "[]"), "pw")),
                 OtherAPIException);
}

// The builders return a vault that is filled but still locked and has no file. Contrast
// createViriginVault, whose result is unlocked and written at once.
TEST_F(PersoVaultCreate, MigrationBuildersAreNeitherPublishedNorWritten) {
    SyncedDevice device(sync.baseUrl());
    // 40 bytes with characters outside Base64 mixed in: dropped before decoding.
    const QByteArray legacyBytes = QByteArray("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    QString legacyKey = QString::fromLatin1(legacyBytes.toBase64());
    // Two characters outside the Base64 alphabet are put inside the text rather than at its end,
    // so a decoder that stopped at the first of them would yield too few bytes.
    legacyKey.insert(4, u'\n');
    legacyKey.insert(10, u'*');
    // Seeded before the builder runs, because the builder checks the id with the server and
    // refuses one that it does not know.
    sync.model().seedLegacyVault("legacy-vault", "old-auth");

    auto migrated = await(PersoVaultOrchestrator::createMigrationVault(
        *device.context, 3, "master", 1, "old-auth", "legacy-vault", legacyKey,
        persoDescription(1)));
    const RawPersoVaultContent &content = *migrated->rawContent();
    EXPECT_EQ(content.metadata.currentDeviceIndex(), 3);
    EXPECT_EQ(content.metadata.syncID(), "legacy-vault");
    EXPECT_EQ(content.metadata.syncAuthCode(), "old-auth");
    // Of the 40 decoded bytes the first 32 are kept and encoded again:
    // "0123456789abcdefghijklmnopqrstuv" stays and "wxyzABCD" is cut off.
    EXPECT_EQ(content.metadata.syncKey(), QString::fromLatin1(legacyBytes.first(32).toBase64()));
    EXPECT_EQ(content.metadata.lastElementIndex(), 0);
    // Just the backup key event is queued. A vault from createViriginVault would also have its
    // device addition here.
    ASSERT_EQ(content.eventQueue.size(), 1);
    EXPECT_TRUE(content.eventQueue[0].is<PasswordBackupKeyGenerationEvent>());
    EXPECT_EQ(*migrated->_masterPassword(), "master");
    // A locked vault still has its raw content and master password, as read above.
    EXPECT_EQ(migrated->value().unlocked(), nullptr);
    EXPECT_FALSE(QFile::exists(device.file("vault1.DATA.txt")));
    EXPECT_TRUE(sync.model().snapshot().vaults.contains("legacy-vault"));
    // A vault the server does not know is refused.
    EXPECT_THROW((void)await(PersoVaultOrchestrator::createMigrationVault(
                     *device.context, 1, "master", 1, "old-auth", "unknown", legacyKey,
                     persoDescription(2))),
                 OtherAPIException);

    // This builder does need the server: it returns the vault together with the id it was
    // registered under, and the metadata must carry that same id.
    auto [fresh, syncId] = await(PersoVaultOrchestrator::createViriginVaultForMigration(
        *device.context, persoDescription(4), "pw"));
    EXPECT_EQ(fresh->rawContent()->metadata.syncID(), syncId);
    EXPECT_EQ(fresh->rawContent()->metadata.currentDeviceIndex(), 1);
    ASSERT_EQ(fresh->rawContent()->eventQueue.size(), 1);
    EXPECT_TRUE(fresh->rawContent()->eventQueue[0].is<PasswordBackupKeyGenerationEvent>());
    EXPECT_EQ(fresh->value().unlocked(), nullptr);
    // Registered on the server but absent from the disk, so at this point the returned object is
    // the local copy.
    EXPECT_FALSE(QFile::exists(device.file("vault4.DATA.txt")));
    // Here the vault must be registered: the server's failure is raised.
    sync.injectFault("/api2/create-perso-vault", HttpFault::errorCode("deprecated_app"));
    // The opposite of createViriginVault, which makes no request and so cannot fail on this
    // endpoint. The code "deprecated_app" arrives as its own exception type.
    EXPECT_THROW((void)await(PersoVaultOrchestrator::createViriginVaultForMigration(
                     *device.context, persoDescription(5), "pw")),
                 DeprecatedAppException);
}

} // namespace

} // namespace trelvane::pairing_test
