// Password backups of every device of a user and the reset of a forgotten master password,
// against the organisation stand-in over loopback HTTP.
#include "../pro_vault_controller/pro_controller_test_support.h"

#include "features/sync_notifier/sync_state.h"

namespace trelvane::pro_controller_test {
namespace {

using testing::OrgServerFault;
using testing::OrgServerMail;

const QString kNewPassword = QStringLiteral("new horse battery staple");

class ProPasswordResetTest : public OrganisationSuite {
  protected:
    // Another device of the user, enrolled and unlocked: its load publishes its own backup key.
    std::unique_ptr<Device> joinedDevice(const char *deviceId) {
        auto other = device(deviceId);
        LocalStorage &storage = LocalStorage::of(*other->context);
        const Base64KeyPair signing = TrelvaneCryptographyV2::generateSigningKeyPair();
        await(storage.deviceAuthenticationKeyPairs->set(
            other->index(), StoredKeyPair{signing.publicKey(), signing.privateKey()}));
        EXPECT_EQ(await(other->vault->proApi().requestDeviceAccess(
                      q("Desktop"), signing.publicKey(), q("desktop"), InstallType::msi, q("12"))),
                  DeviceAccessRequestResult::authorized);
        EXPECT_TRUE(other->unlock(kPassword).isEmpty());
        return other;
    }
    static QStringList keyDevices(const RawRedEvoraContent &content) {
        QStringList ids;
        for (const DevicePasswordBackupPublicKey &key : content.devicePasswordBackupPublicKeyList) {
            ids.append(key.deviceId());
        }
        return ids;
    }
    // The device ids of the last "backup-password" upload, in the order sent.
    QStringList lastBackupDevices() const {
        const auto uploads = server().requestsFor(q("backup-password"));
        QStringList ids;
        if (!uploads.isEmpty()) {
            for (const auto &backup : uploads.last().body.at("backups")) {
                ids.append(QString::fromStdString(backup.at("deviceId").get<std::string>()));
            }
        }
        return ids;
    }
    // The stored backup of `deviceId` opens with that device's own pair to `password`.
    void expectBackupOpens(Device &device, const char *deviceId, const QString &password) {
        const auto keys =
            await(LocalStorage::of(*device.context).devicePasswordBackupKeyPairs->get(1));
        ASSERT_TRUE(keys);
        EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(
                      *server().passwordBackup(m_email, q(deviceId)),
                      Base64KeyPair(keys->publicKey, keys->privateKey)),
                  password)
            << deviceId;
    }
    bool serverOpensWith(const QString &password) const {
        return await(TrelvaneCryptographyV2::decryptWithPassword(
                         server().vault(m_email)->encryptedData, password))
            .authenticationSuccess();
    }
};

TEST_F(ProPasswordResetTest, BacksUpForEveryDeviceInListOrderAndRenewsOwnKeyLast) {
    auto ann = device("device-1");
    ann->enrol(kPassword);
    auto second = joinedDevice("device-2");
    auto third = joinedDevice("device-3");
    await(ann->vault->lock());
    ann->unlock(kPassword);
    ASSERT_EQ(keyDevices(ann->vault->_rawRedEvoraContent()),
              (QStringList{q("device-1"), q("device-2"), q("device-3")}));

    await(ann->vault->registerPasswordBackups());
    EXPECT_EQ(lastBackupDevices(), (QStringList{q("device-1"), q("device-2"), q("device-3")}));
    expectBackupOpens(*ann, "device-1", kPassword);
    expectBackupOpens(*second, "device-2", kPassword);
    expectBackupOpens(*third, "device-3", kPassword);

    // Renewal: the old entry goes, the others keep their order, the new one comes last.
    const QString oldKey =
        ann->vault->_rawRedEvoraContent().devicePasswordBackupPublicKeyList[0].publicKey();
    await(ann->vault->registerPasswordBackupForCurrentDevice());
    const RawRedEvoraContent published = serverContent();
    EXPECT_EQ(keyDevices(published), (QStringList{q("device-2"), q("device-3"), q("device-1")}));
    EXPECT_NE(published.devicePasswordBackupPublicKeyList[2].publicKey(), oldKey);
    EXPECT_EQ(lastBackupDevices(), QStringList{q("device-1")});
    EXPECT_FALSE(await(ann->vault->hasMismatchedPublicPasswordBackupKey()));
    expectBackupOpens(*ann, "device-1", kPassword);
}

TEST_F(ProPasswordResetTest, ApprovedResetUnlocksUnderTheNewPasswordAndRejectsTheOld) {
    server().setResetPolicy(testing::OrgResetPolicy::AdminCheckFirst);
    auto ann = device();
    ann->enrol(kPassword);
    auto other = joinedDevice("device-2");
    await(ann->vault->lock());
    await(other->vault->lock());
    RedEvoraOrchestrator &vault = *ann->vault;

    EXPECT_EQ(await(vault.requestPasswordReset()), PasswordResetRequestStatus::pendingAdminCheck);
    EXPECT_THROW(await(vault.verifyResetToken(q("000000"))),
                 PasswordResetRequestNotYetAuthorizedException);
    ASSERT_TRUE(server().approveReset(m_email, q("device-1")));
    const std::optional<QString> token =
        server().lastMailedCode(m_email, q("device-1"), OrgServerMail::Kind::PasswordResetToken);
    ASSERT_TRUE(token);

    // A refused code leaves the client without a password.
    server().script(q("get-password-backup"), OrgServerFault::error(403, q("expired")));
    EXPECT_THROW(await(vault.verifyResetToken(*token)), PasswordResetRequestExpiredTokenException);
    EXPECT_FALSE(vault.proApi().hasMasterPassword());

    await(vault.verifyResetToken(*token));
    EXPECT_TRUE(vault.checkPassword(kPassword));
    EXPECT_TRUE(await(vault.updateMasterPasswordFromLockedVault(kNewPassword)).isEmpty());
    EXPECT_FALSE(vault.value().isLocked());
    EXPECT_TRUE(vault.checkPassword(kNewPassword));
    EXPECT_TRUE(serverOpensWith(kNewPassword));
    EXPECT_FALSE(serverOpensWith(kPassword));
    // Every device's backup now holds the new password.
    EXPECT_EQ(lastBackupDevices(), (QStringList{q("device-1"), q("device-2")}));
    expectBackupOpens(*ann, "device-1", kNewPassword);
    expectBackupOpens(*other, "device-2", kNewPassword);

    // Another device: the old password no longer logs in, the new one unlocks.
    EXPECT_ANY_THROW(other->unlock(kPassword));
    EXPECT_TRUE(other->vault->value().isLocked());
    EXPECT_TRUE(other->unlock(kNewPassword).isEmpty());
    // And on this device after a lock, the offline copy follows the new password too.
    await(vault.lock());
    EXPECT_ANY_THROW(ann->unlockOffline(kPassword));
    EXPECT_TRUE(ann->unlockOffline(kNewPassword).isEmpty());
}

TEST_F(ProPasswordResetTest, PasswordChangeRetriesStaleTokensBoundedAndKeepsTheOldOnFailure) {
    auto ann = device();
    ann->enrol(kPassword);
    // The other device's load publishes its key: the token ann holds is now stale.
    auto other = joinedDevice("device-2");
    RedEvoraOrchestrator &vault = *ann->vault;
    SynchronizationState &indicator = synchronizationState(*ann->context);
    const auto uploads = [&] {
        return static_cast<int>(server().requestsFor(q("update-vault-data")).size());
    };

    await(vault.updateMasterPassword(kNewPassword));
    EXPECT_EQ(indicator.value().kind(), SyncState::Kind::success);
    EXPECT_TRUE(vault.checkPassword(kNewPassword));
    EXPECT_TRUE(serverOpensWith(kNewPassword));
    // The retry encrypted the reloaded content: the other device's key survived.
    EXPECT_EQ(keyDevices(vault._rawRedEvoraContent()), (QStringList{q("device-1"), q("device-2")}));
    expectBackupOpens(*other, "device-2", kNewPassword);

    // Failures leave the password in use where it was, on the server and in the client: an
    // upload refused outright, and stale tokens on every round.
    const QString third = q("third horse battery staple");
    struct Case {
        const char *name;
        OrgServerFault fault;
        int count;
    };
    const Case cases[] = {
        {"refused", OrgServerFault::error(500, q("boom")), 1},
        {"always stale", OrgServerFault::error(409, q("outdated")),
         RedEvoraOrchestrator::kMaxPasswordUpdateRounds},
    };
    for (const Case &c : cases) {
        const int before = uploads();
        server().script(q("update-vault-data"), c.fault, c.count);
        await(vault.updateMasterPassword(third));
        EXPECT_EQ(indicator.value().kind(), SyncState::Kind::failure) << c.name;
        EXPECT_EQ(uploads() - before, c.count) << c.name;
        EXPECT_TRUE(vault.checkPassword(kNewPassword)) << c.name;
        EXPECT_TRUE(serverOpensWith(kNewPassword)) << c.name;
        EXPECT_FALSE(vault.value().isLocked()) << c.name;
    }
}

// A password change that meets another device's newer data reloads it with this device's
// changes still queued: the queued new element takes an id after the other device's, the later
// edit follows it, and what waits for a shared vault stays queued there.
TEST_F(ProPasswordResetTest, PasswordChangeOnNewerDataKeepsQueuedChanges) {
    auto ann = device();
    ann->enrol(kPassword);
    RedEvoraOrchestrator &vault = *ann->vault;
    const std::int64_t team = createSharedVault(vault, "Team");
    await(vault.lock());
    ASSERT_TRUE(ann->unlock(kPassword).isEmpty());
    auto other = joinedDevice("device-2");
    const auto teamVault = [&vault, team] { return *vault.sharedVaultOrchestrators().find(team); };
    await(teamVault()->queueEvents([](RawProSharedVaultContent &content) {
        return QList<TrelvaneEvent>{createAccount(content.nextElementID(), q("Team's"), q("0_0"))};
    }));
    auto mine = std::make_shared<QString>();
    ann->queue([mine](RawRedEvoraContent &content) {
        *mine = content.nextElementID();
        return QList<TrelvaneEvent>{createAccount(*mine, q("Ann's"), q("0_0"))};
    });
    // The other device gives the same id to an element of its own.
    other->queue([](RawRedEvoraContent &content) {
        return QList<TrelvaneEvent>{createAccount(content.nextElementID(), q("Other's"), q("0_0"))};
    });
    await(other->vault->_launchRedEvoraSynchro());
    ann->queue([mine](RawRedEvoraContent &) {
        return QList<TrelvaneEvent>{
            TrelvaneEvent::editInternetAccountName({.elId = *mine, .name = q("Ann's renamed")})};
    });

    await(vault.updateMasterPassword(kNewPassword));
    ASSERT_EQ(synchronizationState(*ann->context).value().kind(), SyncState::Kind::success);
    await(vault.launchFullSynchro());
    EXPECT_TRUE(vault.eventQueue().isEmpty());
    EXPECT_TRUE(teamVault()->eventQueue().isEmpty());
    QStringList inTeam;
    for (const InternetAccountDTO &account : teamVault()->content().internetAccountList) {
        inTeam.append(account.name());
    }
    EXPECT_EQ(inTeam, QStringList{q("Team's")});
    QStringList stored;
    for (const InternetAccountDTO &account : serverContent(kNewPassword).internetAccountList) {
        stored.append(account.id() + u' ' + account.name());
    }
    EXPECT_EQ(stored, (QStringList{*mine + q(" Other's"),
                                   QString::number(mine->toInt() + 1) + q(" Ann's renamed")}));
    EXPECT_EQ(vault._rawRedEvoraContent().lastElementIndex, mine->toInt() + 1);
}

TEST_F(ProPasswordResetTest, FailedBackupAfterAResetIsReturnedNotRaised) {
    server().setResetPolicy(testing::OrgResetPolicy::MailDirectly);
    auto ann = device();
    ann->enrol(kPassword);
    await(ann->vault->lock());
    EXPECT_EQ(await(ann->vault->requestPasswordReset()), PasswordResetRequestStatus::mailSent);
    await(ann->vault->verifyResetToken(
        *server().lastMailedCode(m_email, q("device-1"), OrgServerMail::Kind::PasswordResetToken)));

    server().script(q("backup-password"), OrgServerFault::error(500, q("boom")));
    const QList<std::exception_ptr> errors =
        await(ann->vault->updateMasterPasswordFromLockedVault(kNewPassword));
    EXPECT_EQ(errorNames(errors), QStringList{q("PasswordBackupFailedException")});
    EXPECT_TRUE(ann->vault->checkPassword(kNewPassword));
    EXPECT_TRUE(serverOpensWith(kNewPassword));
}

} // namespace
} // namespace trelvane::pro_controller_test
