// Vaults created, paired, restored, unlocked and deleted through the facade's registry, against
// the personal-sync and organisation server stand-ins over loopback HTTP.
#include "tests/core/vault_list/vault_list_test_support.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "features/pro_vault_offline_cache/pro_vault_offline_cache.h"
#include "testing/org_server/org_server_http.h"
#include "testing/personal_sync/personal_sync_stand_in.h"

namespace trelvane::vault_list_test {
namespace {

using namespace trelvane::testing;

const QString kAnn = QStringLiteral("ann@example.org");
const QString kPassword = QStringLiteral("c0rrect h0rse");

// A device whose facade reaches the personal-sync stand-in.
TrelvaneCore &startSynced(Device &device, const QUrl &syncServer) {
    // Only the sync address differs from the device's usual options. It has to be set before
    // initialize, which is where the options are handed over. The returned reference comes from
    // the device, so the device must outlive it.
    TrelvaneCore::Options options = Device::options();
    options.syncServerUrl = syncServer;
    await(TrelvaneCore::initialize(*device.context, options));
    return device.core();
}

// The prefix becomes a wildcard pattern, so callers end it with a dot: "v6-vault1." leaves out the
// files of vault 12.
QStringList fileNamesOf(Device &device, const QString &prefix) {
    const QDir folder(await(TrelvaneFiles::filesDir(*device.context)));
    return folder.entryList({prefix + "*"}, QDir::Files);
}

// A contact's backup as it comes back: one text per master password, each holding a secret.
DataBackupToRestore backupOf(const QString &syncId,
                             const QList<std::pair<DataBackupToEncrypt, QString>> &entries) {
    // The backup is a JSON array of encrypted strings dumped to one text, in the order of the
    // entries. The restore test depends on that order being kept.
    Json texts = Json::array();
    for (const auto &[secret, password] : entries) {
        // Each entry costs a password derivation, hence the lowered limits.
        texts.push_back(await(TrelvaneCryptographyV2::encryptWithPassword(
                                  QString::fromStdString(secret.toJson().dump()), password, false,
                                  PasswordDerivationLimits::minimumForTests))
                            .toStdString());
    }
    return DataBackupToRestore(syncId, QString::fromStdString(texts.dump()));
}

class FacadeRegistry : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(sync.start()); }
    void TearDown() override { EXPECT_EQ(sync.protocolViolations(), QStringList()); }

    PersonalSyncStandIn sync;
};

TEST_F(FacadeRegistry, APersonalVaultIsCreatedSynchronisedPairedRenamedAndDeleted) {
    Device first;
    TrelvaneCore &core = startSynced(first, sync.baseUrl());
    VaultListOrchestrator &registry = core.vaultList();

    const PersoVaultPublicDescription home = await(registry.createPersoVault("Home"));
    EXPECT_EQ(home.index(), 1);
    EXPECT_EQ(indexesOf(registry.value()), QStringList({"p1"}));
    // A refused duplicate must leave no trace: the list still shows p1 alone, and the stored
    // counter below has not moved on.
    EXPECT_THROW(await(registry.createPersoVault("Home")), VaultNameAlreadyInUseException);
    EXPECT_EQ(indexesOf(registry.value()), QStringList({"p1"}));
    // Index 1 is taken, so the next one is 2. The file is compared as raw text from its first
    // character, which means key order and spacing count as well.
    EXPECT_TRUE(first.read("vaults.json").startsWith(R"({"nextVaultIndex":2,)"));

    auto vault = core.personalVault(1);
    // Creation leaves the vault open; no unlock call comes before the synchronisation.
    ASSERT_NE(vault->value().unlocked(), nullptr);
    EXPECT_TRUE(await(vault->launchFullSynchro()).isEmpty());
    // The ID is optional and is dereferenced here without a check, so the vault must have one by
    // this point.
    const QString syncId = *vault->rawContent()->metadata.syncID();
    ASSERT_TRUE(sync.model().snapshot().vaults.contains(syncId));
    EXPECT_TRUE(vault->rawContent()->eventQueue.isEmpty());

    // A second device pairs with the vault under a name of its own.
    Device second;
    TrelvaneCore &secondCore = startSynced(second, sync.baseUrl());
    // The code is made on the first device but checked in the second one's context. The check
    // yields text that is still encrypted, which the default password then opens.
    const QString code = await(vault->generateDevicePairingCode()).physicalTransferCodes();
    const QString encrypted = await(PhysicalTransferMethods::checkPhysicalDataTransferCode(
        *second.context, code, PhysicalDataTransferType::devicePairing));
    const auto pairing =
        await(PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(encrypted));
    const PersoVaultPublicDescription paired =
        await(secondCore.vaultList().createPersoVaultByPairing("Shared home", pairing, {}));
    // List indexes belong to each device, so the same vault may be number 1 on both. The sync ID
    // is what ties the two copies together, while the device index tells the devices of one vault
    // apart: the newcomer is 2.
    EXPECT_EQ(paired.index(), 1);
    EXPECT_EQ(secondCore.personalVault(1)->rawContent()->metadata.syncID(), syncId);
    EXPECT_EQ(secondCore.personalVault(1)->rawContent()->metadata.currentDeviceIndex(), 2);

    // A vault may not even be renamed to the name it already bears, as the uniqueness check makes
    // no exception for the vault being edited.
    EXPECT_THROW(await(registry.editPersoVaultName(1, "Home")), VaultNameAlreadyInUseException);
    await(registry.editPersoVaultName(1, "House"));
    ASSERT_EQ(registry._rawVaultList().persoVaultList().size(), 1);
    EXPECT_EQ(registry._rawVaultList().persoVaultList()[0].name(), "House");

    // The pointer taken before the deletion is still held, which is how the test can see that the
    // vault was locked and not merely dropped from the list.
    await(registry.deletePersoVault(1));
    EXPECT_TRUE(registry.value().isEmpty());
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_EQ(fileNamesOf(first, "v6-vault1."), QStringList());
    // The index is not given again.
    EXPECT_EQ(await(registry.createPersoVault("Home")).index(), 2);
}

TEST_F(FacadeRegistry, ARestoredVaultTakesTheLastBackupEntryThatOpens) {
    // The vault to restore: registered by a device that has since been lost.
    Device lost;
    TrelvaneCore &lostCore = startSynced(lost, sync.baseUrl());
    await(lostCore.vaultList().createPersoVault("Lost"));
    auto source = lostCore.personalVault(1);
    await(source->launchFullSynchro());
    // This reference points into the source vault's content and is read until the end of the test,
    // so that vault has to stay open until then.
    const PersoVaultMetadata &metadata = source->rawContent()->metadata;
    const DataBackupToEncrypt real(metadata.syncKey(), metadata.syncAuthCode());
    // Same shape as the real secret but with a fresh random key: it decrypts properly and yet
    // leads to the wrong vault data.
    const DataBackupToEncrypt stale(
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64()),
        "stale-auth-code");
    // Two entries open with the password; only the last holds the vault's secret.
    const DataBackupToRestore backup = backupOf(
        *metadata.syncID(), {{real, "other password"}, {stale, kPassword}, {real, kPassword}});

    Device device;
    TrelvaneCore &core = startSynced(device, sync.baseUrl());
    VaultListOrchestrator &registry = core.vaultList();
    // Occupies index 1 as well as the name, so the restored vault is expected at index 2.
    await(registry.createPersoVault("Taken"));

    // A wrong password wins over a taken name; neither adds anything.
    EXPECT_THROW(await(registry.createPersoVaultFromBackup("Taken", backup, "wrong")),
                 CannotDecryptBackupData);
    EXPECT_THROW(await(registry.createPersoVaultFromBackup("Taken", backup, kPassword)),
                 VaultNameAlreadyInUseException);
    EXPECT_EQ(indexesOf(registry.value()), QStringList({"p1"}));

    const PersoVaultPublicDescription restored =
        await(registry.createPersoVaultFromBackup("Restored", backup, kPassword));
    EXPECT_EQ(restored.index(), 2);
    EXPECT_EQ(indexesOf(registry.value()), QStringList({"p1", "p2"}));
    const auto vault = core.personalVault(2);
    ASSERT_NE(vault->value().unlocked(), nullptr);
    // Traces the choice among three entries: the first does not open with this password, the
    // second opens but holds the stale key, the third opens and holds this one. Stopping at the
    // first entry that opens would give the stale key.
    EXPECT_EQ(vault->rawContent()->metadata.syncKey(), metadata.syncKey());
    // The lost device still counts as number 1 of this vault, so the restoring device becomes
    // number 2.
    EXPECT_EQ(vault->rawContent()->metadata.currentDeviceIndex(), 2);
}

class FacadeProfessional : public ::testing::Test {
  protected:
    // The server is set up before the device starts. The test needs the Authorized policy for its
    // access request to be granted at once, and offline access for the cache it unlocks from
    // later.
    void SetUp() override {
        ASSERT_TRUE(org.start());
        server().setBankConfig("Acme");
        server().setAccessPolicy(OrgAccessPolicy::Authorized);
        server().setAllowedOffline(true);
        server().addUser(kAnn);
        device.start();
    }
    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerStandIn &server() { return org.standIn(); }
    VaultListOrchestrator &registry() { return device.registry(); }
    // Also asked after the deletion, so it relies on the core still answering for an index that
    // has left the list.
    QString deviceId(std::int64_t index) {
        return device.core().redEvora(index)->description().deviceId();
    }

    OrgServerHttp org;
    Device device;
};

TEST_F(FacadeProfessional, EnrolledThenUnlockedOnlineAndOfflineThenRevokedAndDeleted) {
    // Enrolment takes three calls in this order: the request yields the index, the challenge is
    // fetched for that index, and the answer to it sets the master password and leaves the vault
    // unlocked.
    const auto [result, index] = await(registry().initNonValidatedRedEvora(
        kAnn, org.baseUrl(), RedEvoraConfig({.bankName = "Acme"})));
    EXPECT_EQ(result, DeviceAccessRequestResult::authorized);
    const auto challenges = await(registry().getRedEvoraChallenges(index));
    ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
    await(registry().createRedEvoraData(index, kPassword, std::get<DeviceChallenge>(*challenges)));
    auto vault = device.core().redEvora(index);
    EXPECT_FALSE(vault->value().isLocked());
    await(vault->lock());

    // Online: a wrong password keeps neither the password nor a login.
    EXPECT_THROW(await(registry().unlockRedEvoraWithPassword(index, "wrong")),
                 WrongMasterPasswordException);
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_FALSE(vault->proApi().hasMasterPassword());
    EXPECT_FALSE(vault->proApi().deviceSession().has_value());
    // Proving the password only leaves the vault locked, logged out.
    EXPECT_TRUE(await(registry().unlockRedEvoraWithPassword(index, kPassword, true)).isEmpty());
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_FALSE(vault->proApi().hasMasterPassword());
    EXPECT_FALSE(vault->proApi().deviceSession().has_value());
    EXPECT_TRUE(await(registry().unlockRedEvoraWithPassword(index, kPassword)).isEmpty());
    EXPECT_FALSE(vault->value().isLocked());
    // The offline unlocks below depend on this cache, so it is checked while the server is still
    // up.
    EXPECT_TRUE(await(device.core().hasOfflineCache(index)));
    await(vault->lock());

    // Offline, with the server stopped.
    const quint16 port = org.listener().port();
    org.listener().close();
    // With no server to ask, the wrong password has to be recognised from local data alone.
    EXPECT_THROW(await(registry().unlockRedEvoraWithPasswordOffline(index, "wrong")),
                 WrongMasterPasswordException);
    EXPECT_FALSE(vault->proApi().hasMasterPassword());
    EXPECT_TRUE(await(registry().unlockRedEvoraWithPasswordOffline(index, kPassword)).isEmpty());
    EXPECT_FALSE(vault->value().isLocked());
    await(vault->lock());

    // Revocation changes the device's status on the server, so the server has to listen again
    // first.
    ASSERT_TRUE(org.listener().listen(port));
    await(registry().revokeAndDeleteRedEvora(index, true));
    EXPECT_EQ(server().device(kAnn, deviceId(index))->status, OrgDeviceStatus::Revoked);
    EXPECT_TRUE(registry().value().isEmpty());
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_FALSE(await(device.core().hasOfflineCache(index)));
    EXPECT_EQ(fileNamesOf(device, QStringLiteral("v6-vault%1.").arg(index)), QStringList());
    // Once the vault and its cache are gone even the right password fails, and not as a
    // wrong-password error.
    EXPECT_THROW(await(registry().unlockRedEvoraWithPasswordOffline(index, kPassword)),
                 UnhandledException);
}

} // namespace
} // namespace trelvane::vault_list_test
