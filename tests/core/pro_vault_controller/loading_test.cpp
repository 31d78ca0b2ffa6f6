// Loading and unlocking a professional vault against the organisation stand-in over loopback
// HTTP: the first data, the online load with its shared vaults and the offline copy it keeps,
// the offline unlock, and the biometric unlock's answers.
#include "pro_controller_test_support.h"

#include "api/local_persistors/biometry_persistor.h"
#include "api/local_persistors/simple_storage.h"
#include "testing/fake_host_channel.h"

#include <QFile>

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgServerHttp;

class ProLoadingTest : public OrganisationSuite {};

TEST_F(ProLoadingTest, FirstDataIsCreatedWithOneBackup) {
    auto ann = device();
    ann->enrol(kPassword);
    RedEvoraOrchestrator &vault = *ann->vault;

    ASSERT_FALSE(vault.value().isLocked());
    EXPECT_TRUE(vault.value().unlocked()->folders().isEmpty());
    const auto stored = server().vault(m_email);
    ASSERT_TRUE(stored);
    EXPECT_EQ(vault.lastUpdatedAt(), stored->lastUpdatedAt);
    // Stored with its login proof, and opening with the password to the new content.
    const QStringList fieldList = stored->encryptedData.split(u'-');
    // The text splits on dashes into tag, algorithm, two limits, salt, challenge, response, nonce
    // and ciphertext, which makes nine. Indexes 5 and 6 below are therefore the challenge and the
    // response that make up the login proof. The count is asserted first because reading past the
    // end of the list would be undefined.
    ASSERT_EQ(fieldList.size(), 9);
    EXPECT_EQ(fieldList[0], q("formatP003"));
    EXPECT_FALSE(fieldList[5].isEmpty());
    EXPECT_FALSE(fieldList[6].isEmpty());
    const DecryptionResult opened =
        await(TrelvaneCryptographyV2::decryptWithPassword(stored->encryptedData, kPassword));
    ASSERT_TRUE(opened.authenticationSuccess());
    // Both sides are compared as parsed content rather than as text, so the check does not depend
    // on how the JSON was laid out before encryption.
    EXPECT_EQ(RawRedEvoraContent::fromJson(Json::parse(opened.value()->toStdString())),
              vault._rawRedEvoraContent());
    EXPECT_EQ(vault._rawRedEvoraContent().devicePasswordBackupPublicKeyList.size(), 1);

    // One backup, for this device, that its own backup key opens to the password.
    EXPECT_EQ(server().requestsFor(q("backup-password")).size(), 1);
    const auto backup = server().passwordBackup(m_email, q("device-1"));
    ASSERT_TRUE(backup);
    // The pair is read from the device's local storage under vault index 1. Opening the server's
    // backup with it proves that the backup was sealed to the key this device kept, not merely
    // that some backup was sent.
    const auto keys = await(LocalStorage::of(*ann->context).devicePasswordBackupKeyPairs->get(1));
    EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(
                  *backup, Base64KeyPair(keys->publicKey, keys->privateKey)),
              kPassword);
    EXPECT_FALSE(QFile::exists(ann->offlineCacheFile()));
    EXPECT_TRUE(vault.checkPassword(kPassword));
    EXPECT_FALSE(vault.checkPassword(kPassword + u'!'));
}

TEST_F(ProLoadingTest, UnreadableSharedVaultsAreReportedInOrderAndNeverLeft) {
    auto ann = device();
    ann->enrol(kPassword);
    const std::int64_t first = createSharedVault(*ann->vault, "First");
    // The false makes this the shared vault that cannot be decrypted later. It sits between two
    // readable ones, so the test shows both that loading goes on after a failure and that the
    // order of the rest is kept.
    createSharedVault(*ann->vault, "Second", false);
    const std::int64_t third = createSharedVault(*ann->vault, "Third");
    await(ann->vault->lock());

    // Failures of single shared vaults come back as a list while the unlock itself succeeds. A
    // caller that ignores the list would not learn that a vault is absent.
    const QList<std::exception_ptr> errors = ann->unlock(kPassword);
    EXPECT_EQ(errorNames(errors), QStringList({q("UnableToDecryptProSharedVaultException")}));
    EXPECT_EQ(ann->vault->sharedVaultOrchestrators().keys(), (QList<std::int64_t>{first, third}));
    QStringList roots;
    for (const FolderState &folder : ann->vault->value().unlocked()->folders()) {
        roots.append(folder.name());
    }
    EXPECT_EQ(roots, QStringList({q("First"), q("Third")}));
    // The failed vault is left out of this session only. A request to take the user off its
    // recipients would turn a decryption failure into a lasting loss of access.
    EXPECT_TRUE(server().requestsFor(q("remove-recipient-from-shared-vault")).isEmpty());
    EXPECT_EQ(ann->vault->getOwnedSharedVaultIds(),
              QStringList({QString::number(first), QString::number(third)}));
    // The shared vault's number follows the sv prefix, so a third id of 7 gives sv7/4.
    EXPECT_EQ(ann->vault->getSharedVaultName(QStringLiteral("sv%1/4").arg(third)), q("Third"));
    EXPECT_TRUE(ann->vault->amIOwner(QStringLiteral("sv%1/4").arg(first)));
    // An id whose shared vault is not loaded answers false instead of throwing.
    EXPECT_FALSE(ann->vault->amIOwner(q("sv99/4")));
}

TEST_F(ProLoadingTest, OfflineCopyFollowsTheOrganisationsPermission) {
    auto ann = device();
    ann->enrol(kPassword);
    createSharedVault(*ann->vault, "Team");
    await(ann->vault->lock());

    // The permission changes on the server while the vault is locked, so the device learns of it
    // from the unlock that follows.
    server().setUserAllowedOffline(m_email, true);
    EXPECT_TRUE(ann->unlock(kPassword).isEmpty());
    EXPECT_TRUE(ann->vault->allowedOffline());
    const auto cache = await(RedEvoraOfflineCache::readOfflineCache(*ann->context, 1));
    ASSERT_TRUE(cache);
    // The server's text goes through the same masking before the comparison: the copy must equal
    // it except for the challenge and the response.
    EXPECT_EQ(cache->encryptedDataWithoutChallenge,
              RedEvoraOfflineCache::_hideChallenges(server().vault(m_email)->encryptedData));
    EXPECT_EQ(cache->lastUpdatedAt, server().vault(m_email)->lastUpdatedAt);
    EXPECT_EQ(cache->sharedVaults.size(), 1);

    // A wrong password changes nothing and keeps no password.
    await(ann->vault->lock());
    ann->vault->proApi().setMasterPassword(kPassword + u'x');
    EXPECT_THROW(await(ann->vault->initVaultData(true)), WrongMasterPasswordException);
    EXPECT_TRUE(ann->vault->value().isLocked());
    EXPECT_FALSE(ann->vault->proApi().hasMasterPassword());
    // Both sides are whole optional contents, so this fails if the refused password caused the
    // copy to be rewritten or deleted.
    EXPECT_EQ(await(RedEvoraOfflineCache::readOfflineCache(*ann->context, 1)), cache);

    // The failed attempt left the vault locked, so the next unlock needs no lock before it. That
    // unlock must delete the existing copy as soon as the permission is gone, not just stop
    // updating it.
    server().setUserAllowedOffline(m_email, false);
    ann->unlock(kPassword);
    EXPECT_FALSE(ann->vault->allowedOffline());
    EXPECT_FALSE(QFile::exists(ann->offlineCacheFile()));

    // The copy is brought back first; otherwise its absence after the revocation would prove
    // nothing.
    server().setUserAllowedOffline(m_email, true);
    await(ann->vault->lock());
    ann->unlock(kPassword);
    ASSERT_TRUE(QFile::exists(ann->offlineCacheFile()));
    ASSERT_TRUE(server().revokeDevice(m_email, q("device-1"), true));
    // The vault is still unlocked here. Loading again is what meets the revocation, and the copy
    // has to go even though the load ends in an exception.
    EXPECT_THROW(await(ann->vault->initVaultData(true)), RevokedByAdminException);
    EXPECT_FALSE(QFile::exists(ann->offlineCacheFile()));
}

TEST_F(ProLoadingTest, UnlocksFromTheOfflineCopyWithoutServer) {
    // The test runs a server of its own because it closes the listener partway through.
    OrgServerHttp org;
    ASSERT_TRUE(org.start());
    org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
    org.standIn().setAllowedOffline(true);
    org.standIn().setAllowedToExport(true);
    org.standIn().addUser(m_email);
    Device ann(org.baseUrl(), m_email);
    ann.enrol(kPassword);
    createSharedVault(*ann.vault, "Team");
    ann.queue([](RawRedEvoraContent &content) {
        return QList<TrelvaneEvent>{createFolder(content.nextElementID(), q("Work"), q("0_0"))};
    });
    // The queued folder has to reach the server before the lock, so that the next online unlock
    // loads it and the offline copy contains it.
    await(ann.vault->_launchRedEvoraSynchro());
    await(ann.vault->lock());
    ann.unlock(kPassword);
    await(ann.vault->lock());
    // From here on nothing answers over HTTP, so whatever opens below was opened from the file.
    org.listener().close();

    // With no server to ask and the login proof masked in the copy, a wrong password has to be
    // recognised by trying to open the encrypted text.
    EXPECT_THROW(ann.unlockOffline(kPassword + u'x'), WrongMasterPasswordException);
    EXPECT_TRUE(ann.vault->value().isLocked());
    EXPECT_FALSE(ann.vault->proApi().hasMasterPassword());

    // Taken after the refused attempt, so the two refreshes expected below belong to the
    // successful unlock alone.
    const int refreshes = ann.refresher->count;
    EXPECT_TRUE(ann.unlockOffline(kPassword).isEmpty());
    const RedEvoraStateUnlocked *state = ann.vault->value().unlocked();
    ASSERT_TRUE(state);
    QStringList names;
    for (const FolderState &folder : state->folders()) {
        names.append(folder.name());
    }
    // The vault's own folder comes before the one contributed by the shared vault, although the
    // shared vault was created first.
    EXPECT_EQ(names, QStringList({q("Work"), q("Team")}));
    EXPECT_TRUE(ann.vault->allowedOffline());
    EXPECT_TRUE(ann.vault->allowedToExport());
    EXPECT_EQ(ann.refresher->count, refreshes + 2);
    // An offline unlock makes no login, so there is no device session even though the vault is
    // open.
    EXPECT_FALSE(ann.vault->proApi().deviceSession());
}

TEST_F(ProLoadingTest, RenewsThisDevicesBackupOnlyWhenItsKeyDoesNotMatch) {
    auto ann = device();
    ann->enrol(kPassword);
    // The server can also ask for a new backup through this flag, as a later test does. Clearing
    // it leaves the key comparison as the only cause of a renewal here.
    server().setUserNeedsPasswordBackup(m_email, false);
    const auto keysOf = [&] {
        return await(LocalStorage::of(*ann->context).devicePasswordBackupKeyPairs->get(1));
    };
    const auto renewals = [&] { return server().requestsFor(q("backup-password")).size(); };
    const QString firstKey = keysOf()->publicKey;

    await(ann->vault->lock());
    // Enrolling already sent a backup, so the log is emptied to make the counts below start from
    // zero.
    server().clearRequestLog();
    ann->unlock(kPassword);
    EXPECT_EQ(renewals(), 0);

    // The stored pair no longer matches the published key: a new pair, published and backed up.
    const Base64KeyPair other = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    // The replacement is a valid pair that was never published. Only a comparison with the
    // published key can reveal the mismatch, since the pair itself is well formed.
    await(LocalStorage::of(*ann->context)
              .devicePasswordBackupKeyPairs->set(
                  1, StoredKeyPair{other.publicKey(), other.privateKey()}));
    await(ann->vault->lock());
    ann->unlock(kPassword);
    EXPECT_EQ(renewals(), 1);
    const QString renewed = keysOf()->publicKey;
    EXPECT_NE(renewed, firstKey);
    // The planted pair is not simply published as it stands: the renewal generates a third one.
    EXPECT_NE(renewed, other.publicKey());
    const QList<DevicePasswordBackupPublicKey> published =
        serverContent().devicePasswordBackupPublicKeyList;
    // The device's published entry is replaced rather than joined by a second one.
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published[0].publicKey(), renewed);
    const auto keys = keysOf();
    EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(
                  *server().passwordBackup(m_email, q("device-1")),
                  Base64KeyPair(keys->publicKey, keys->privateKey)),
              kPassword);
}

// The locked state is published, and the master password forgotten, before the server hears of
// the logout; a vault unlocked again while the logout is under way keeps its new login.
TEST_F(ProLoadingTest, LockPublishesFirstAndALaterUnlockKeepsItsLogin) {
    auto ann = device();
    ann->enrol(kPassword);
    RedEvoraOrchestrator &vault = *ann->vault;
    // The delay holds the logout open for 1.5 seconds, so that the unlock below overlaps it.
    s_org->listener().injectFault(OrgServerHttp::operationPath(q("disconnect")),
                                  testing::HttpFault::delayed(std::chrono::milliseconds(1500)));
    // A QCoro task starts running when it is created and returns at its first suspension. The
    // checks that follow therefore see what lock() has done before its logout completes, without
    // awaiting it.
    QCoro::Task<void> locking = vault.lock();
    EXPECT_TRUE(vault.value().isLocked());
    EXPECT_FALSE(vault.proApi().hasMasterPassword());
    EXPECT_FALSE(vault.checkPassword(kPassword));
    EXPECT_FALSE(vault.proApi().deviceSession());

    EXPECT_TRUE(ann->unlock(kPassword).isEmpty());
    // The old logout finishes only after the new login. Its remaining steps must not clear the
    // session or the password, which now belong to the later unlock.
    await(std::move(locking));
    EXPECT_FALSE(vault.value().isLocked());
    EXPECT_TRUE(vault.checkPassword(kPassword));
    EXPECT_TRUE(vault.proApi().deviceSession());
}

// A lock while an unlock is under way wins, online and from the offline copy: the unlock gives
// up and the vault stays locked.
TEST_F(ProLoadingTest, LockDuringAnUnlockWins) {
    server().setUserAllowedOffline(m_email, true);
    // The openings must still derive their key when the lock comes: the application's limits.
    minimumDerivationLimitsForDevices() = false;
    auto ann = device();
    // The setting is shared by reference, so it is restored as soon as this device exists and
    // devices built later get the minimum limits again.
    minimumDerivationLimitsForDevices() = true;
    ann->enrol(kPassword);
    RedEvoraOrchestrator &vault = *ann->vault;
    await(vault.lock());
    // With offline use allowed, this online unlock makes sure there is a copy for the offline half
    // of the test to open.
    ASSERT_TRUE(ann->unlock(kPassword).isEmpty());
    await(vault.lock());

    // Offline: the copy is being opened (the password already taken) when the lock comes.
    const auto cache = await(RedEvoraOfflineCache::readOfflineCache(*ann->context, ann->index()));
    ASSERT_TRUE(cache);
    vault.proApi().setMasterPassword(kPassword);
    // The task is kept without being awaited: it has already begun when lock() is called on the
    // next line.
    QCoro::Task<QList<std::exception_ptr>> offline = vault.initVaultDataOffline(*cache);
    await(vault.lock());
    EXPECT_THROW(await(std::move(offline)), VaultLockedException);
    EXPECT_TRUE(vault.value().isLocked());
    // Being locked is not enough. The decrypted content must be gone too, so a late result of the
    // abandoned opening may not be stored.
    EXPECT_FALSE(vault.hasContent());
    EXPECT_FALSE(vault.proApi().hasMasterPassword());

    // Online: the lock comes while the vault's data is on its way.
    vault.proApi().setMasterPassword(kPassword);
    // Logging in beforehand places the lock in the loading of the data rather than in the login.
    await(vault.proApi().fullReauth());
    QCoro::Task<QList<std::exception_ptr>> online = vault.initVaultData(true);
    await(vault.lock());
    EXPECT_THROW(await(std::move(online)), VaultLockedException);
    EXPECT_TRUE(vault.value().isLocked());
    EXPECT_FALSE(vault.hasContent());
    EXPECT_FALSE(vault.proApi().hasMasterPassword());

    // Nothing is left half done: the next unlock works.
    EXPECT_TRUE(ann->unlock(kPassword).isEmpty());
    EXPECT_FALSE(vault.value().isLocked());
}

// An unlock whose last step (this device's backup renewal) fails leaves the vault locked, never
// unlocked without its master password.
TEST_F(ProLoadingTest, UnlockWhoseBackupRenewalFailsLeavesTheVaultLocked) {
    auto ann = device();
    ann->enrol(kPassword);
    RedEvoraOrchestrator &vault = *ann->vault;
    await(vault.lock());
    // This flag makes the next unlock renew the backup even though the device's key still matches.
    server().setUserNeedsPasswordBackup(m_email, true);
    // The scripted error is used up by the first request, which is why the second unlock below can
    // succeed without resetting anything.
    server().script(q("backup-password"), testing::OrgServerFault::error(500, q("boom")));
    EXPECT_ANY_THROW(ann->unlock(kPassword));
    EXPECT_TRUE(vault.value().isLocked());
    EXPECT_FALSE(vault.hasContent());
    EXPECT_FALSE(vault.proApi().hasMasterPassword());
    // The opening that was given up must leave no event behind to be sent by a later
    // synchronisation.
    EXPECT_TRUE(vault.eventQueue().isEmpty());

    // The next unlock renews the backup and completes.
    EXPECT_TRUE(ann->unlock(kPassword).isEmpty());
    EXPECT_FALSE(vault.value().isLocked());
    EXPECT_TRUE(vault.checkPassword(kPassword));
    EXPECT_FALSE(await(vault.hasMismatchedPublicPasswordBackupKey()));
}

TEST(ProBiometryTest, AnswersOfTheHostBecomeTheirErrors) {
    // Declared before the context so that it is destroyed after it: the directory stays in place
    // while the context lives.
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    const auto host = testing::FakeHostChannel::registerOverLinuxHost(context);
    context.registry().registerValue(q("APP_VERSION"), q("6.1.0"));
    RedEvoraOrchestrator vault(context,
                               proDescription(q("http://127.0.0.1:9"), q("a@b.c"), q("d"), 4));
    const QString usesBiometry = SimpleStorage::buildKeyForVault(4, q("USES_BIOMETRY"));
    // Set up as the vault does it: the master password held by the client goes behind biometry.
    const auto biometryOn = [&] {
        vault.proApi().setMasterPassword(q("secret"));
        await(vault.setupAuthenticationWithBiometrics());
        // Clearing the password again means a later answer of secret can only have come from
        // behind biometry, and gives the last check of the test its meaning.
        vault.proApi().setMasterPassword(std::nullopt);
    };
    // Folds a result or an exception into one string, such as "ok: secret" or
    // "BiometricLockoutException null", so the table can hold both. An exception of another family
    // is not caught and fails the test.
    const auto outcome = [&](bool force) -> QString {
        try {
            return q("ok: ") +
                   await(vault.authenticateWithBiometry(q("Unlock"), q("Cancel"), force));
        } catch (const TrelvaneCoreException &error) {
            return QString::fromLatin1(error.typeName()) + u' ' + error.toString();
        }
    };

    EXPECT_EQ(outcome(false), q("BiometryNotUsedException null"));
    biometryOn();
    EXPECT_TRUE(await(LocalStorage::of(context).settings->get<bool>(usesBiometry)).value_or(false));
    // With force set, the call ends as a cancellation by the user although biometry is set up. The
    // empty call list on the next line shows that the host was not asked for the item.
    EXPECT_EQ(outcome(true), q("BiometricCancelledByUserException null"));
    EXPECT_TRUE(host.fake->callsOf(q("getBiometricSecureItem")).isEmpty());

    // The last column tells whether the setup survives. Failures that may pass, such as a lockout
    // or a busy device, keep it, while not_enrolled and disabled_by_policy remove it. An
    // unrecognised status becomes BiometricOtherException and is the one row that carries the
    // host's error text; the others drop it.
    const struct {
        const char *status;
        const char *outcome;
        bool staysOn;
    } rows[] = {
        {"ok", "ok: secret", true},
        {"user_cancelled", "BiometricCancelledByUserException null", true},
        {"auth_failed", "BiometricFailedAuthException null", true},
        {"lockout", "BiometricLockoutException null", true},
        {"security_update_required", "BiometricSecurityUpdateRequiredException null", true},
        {"device_busy", "BiometricDeviseBusyException null", true},
        {"device_not_present", "BiometricMissingDeviceException null", true},
        {"not_enrolled", "BiometricNotEnrolledException null", false},
        {"disabled_by_policy", "BiometricDisabledByPolicyException null", false},
        {"strange", "BiometricOtherException broken", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.status);
        // Set up anew for each row, because a row that removes the setup would otherwise make the
        // next one answer BiometryNotUsedException.
        biometryOn();
        if (QByteArray(row.status) == "ok") {
            host.fake->forget(q("getBiometricSecureItem")); // the host's own answer
        } else {
            host.fake->answer(q("getBiometricSecureItem"),
                              ChannelValue{{"status", row.status}, {"error", "broken"}});
        }
        EXPECT_EQ(outcome(false), q(row.outcome));
        // Asked of the persistor and not of the vault, so it is the stored setup that is checked.
        EXPECT_EQ(await(BiometryPersistor::hasBiometrySetup(context, 4)), row.staysOn);
    }
    // The password released is not taken as the vault's.
    EXPECT_FALSE(vault.proApi().hasMasterPassword());
}

} // namespace
} // namespace trelvane::pro_controller_test
