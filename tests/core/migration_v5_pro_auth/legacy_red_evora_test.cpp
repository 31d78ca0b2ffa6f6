// A legacy professional vault on a device with its legacy list, files and keychain items, logging
// in to the organisation server stand-in over loopback HTTP through the Linux host: the legacy
// login, the server's answers about the device, the legacy biometric item and the password reset.
#include "legacy_pro_device_support.h"

#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "linux/legacy_cipher.h"
#include "linux/linux_host.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "platform_interface/method_channel.h"
#include "testing/await.h"
#include "testing/org_server/org_server_http.h"
#include "testing/recording_reporter.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trelvane {
namespace {

using namespace trelvane::testing;

const QString kAnn = QStringLiteral("ann@example.org");
const QString kAnnNew = QStringLiteral("ann.new@example.org");
const QString kDevice = QStringLiteral("device-4");
const QString kPassword = QStringLiteral("legacy password");
// Keeps password derivation cheap where a test has to encrypt current-format data itself.
constexpr auto kFast = PasswordDerivationLimits::minimumForTests;

class LegacyRedEvoraTest : public ::testing::Test {
  protected:
    // RSA key generation is slow: one device key and one backup key for the whole suite.
    static void SetUpTestSuite() {
        // Done once before the tests, since some of them encrypt with this class directly.
        await(TrelvaneCryptographyV2::init());
        s_deviceKeys = LegacyRsaKeyPair::generate();
        s_backupKeys = LegacyRsaKeyPair::generate();
    }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_context = std::make_unique<CoreContext>(AppFlavor::prod, m_dir.path());
        m_host = std::make_unique<host::RegisteredLinuxHost>(host::registerLinuxHost(*m_context));
        m_context->registry().registerValue(QStringLiteral("APP_VERSION"), QStringLiteral("6.1.0"));
        m_context->registry().registerSingleton<ErrorReporter>(m_reporter);
        // The folder comes from the context, so the files written here lie where the code under
        // test looks for them.
        m_folder = await(TrelvaneFiles::filesDir(*m_context));
        // QFile creates a file but not its parent folders, so writing the legacy device below
        // would fail without this.
        ASSERT_TRUE(QDir().mkpath(m_folder));

        // Started before the legacy list is written, because the list stores the server's base
        // URL.
        ASSERT_TRUE(m_org.start());
        server().addUser(kAnn);
        OrgLegacyAccount account;
        account.email = kAnn;
        account.deviceId = kDevice;
        // The public half of the key whose private half goes into the device's keychain file
        // below; the login signature checks out only if the two belong together.
        account.devicePublicKey = s_deviceKeys.publicKey;
        account.password = kPassword;
        account.passwordDerivationSalt = QStringLiteral("c2EkeC1vLg52kOJfnZEebn==");
        // An empty object is enough: these tests log in and fetch the data but do not convert it.
        account.encryptedData =
            host::LegacyCipher::encryptWithPassword(QStringLiteral("{}"), kPassword);
        account.lastUpdateDate = QStringLiteral("2023-07-01T10:00:00Z");
        // Sealed for the backup key whose private half the device holds, so a password reset can
        // hand back kPassword itself.
        account.encryptedPasswordBackup =
            await(TrelvaneRSA::rsaEncrypt(*m_context, kPassword, s_backupKeys.publicKey));
        // Tests that need another server state reach this account again through account(kAnn,
        // kDevice) and change it there.
        server().legacy().setAccount(account);

        legacy_pro_test::writeLegacyProDevice(m_folder, kAnn, kDevice, m_org.baseUrl(),
                                              s_deviceKeys.privateKey.toUtf8(),
                                              s_backupKeys.privateKey.toUtf8());
        // The list is read after the files exist; prepared() relies on entry 0 being loaded.
        m_list = std::make_unique<VaultListV5>(*m_context);
        ASSERT_TRUE(await(m_list->fetchVaultList()).has_value());
    }

    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerStandIn &server() { return m_org.standIn(); }
    QString path(const QString &name) const { return QDir(m_folder).filePath(name); }
    void write(const QString &name, const QByteArray &content) {
        legacy_pro_test::writeFile(m_folder, name, content);
    }
    // Counts the logged requests of one operation. The "v5/" prefix is added here, so callers pass
    // just "authenticate".
    qsizetype sent(const char *operation) {
        return server().requestsFor(QStringLiteral("v5/") + QLatin1String(operation)).size();
    }

    // The vault of the list, prepared.
    std::unique_ptr<RedEvoraV5> prepared() {
        // std::get throws if entry 0 is not a professional vault; the fixture writes exactly one
        // entry, of that kind.
        auto vault = std::make_unique<RedEvoraV5>(
            *m_context, *m_list, std::get<RedEvoraPublicDescriptionV5>(m_list->value().at(0)));
        // Throws when the device key is missing, so a caller testing that case gets no object back
        // from here.
        await(vault->initVaultForDeviceAndDataMigration());
        return vault;
    }

    // Members are destroyed in reverse order: the list and the host go before the context they
    // were built from, and the temporary folder is deleted last.
    QTemporaryDir m_dir;
    std::unique_ptr<CoreContext> m_context;
    std::unique_ptr<host::RegisteredLinuxHost> m_host;
    std::shared_ptr<RecordingReporter> m_reporter = std::make_shared<RecordingReporter>();
    QString m_folder;
    OrgServerHttp m_org;
    std::unique_ptr<VaultListV5> m_list;
    // Filled by SetUpTestSuite and shared by the tests, which must not change them.
    static inline LegacyRsaKeyPair s_deviceKeys;
    static inline LegacyRsaKeyPair s_backupKeys;
};

TEST_F(LegacyRedEvoraTest, LogsInWithTheLegacyPasswordAndDeviceKey) {
    auto vault = prepared();
    EXPECT_EQ(vault->v5DeviceAuthenticationPrivateKey(), s_deviceKeys.privateKey);
    EXPECT_EQ(vault->v5DevicePasswordBackupPrivateKey(), s_backupKeys.privateKey);

    auto challenges = await(vault->getRedEvoraChallengesV5());
    ASSERT_TRUE(challenges.has_value());
    // The account holds legacy data alone, so the server asks for the legacy form of the password
    // proof.
    ASSERT_TRUE(std::holds_alternative<DeviceAndPasswordChallengeV5>(*challenges));
    EXPECT_THROW(
        await(vault->tryAuthenticationWithMasterPassword(*challenges, QStringLiteral("wrong"))),
        WrongMasterPasswordException);
    // A refused password must not leave a session behind.
    EXPECT_FALSE(vault->apiV5Instance().deviceSession().has_value());

    // The second attempt gets fresh challenges, so it does not depend on the first ones outliving
    // a wrong answer.
    challenges = await(vault->getRedEvoraChallengesV5());
    await(vault->tryAuthenticationWithMasterPassword(*challenges, kPassword));
    const std::optional<QString> session = vault->apiV5Instance().deviceSession();
    ASSERT_TRUE(session.has_value());
    // Looking the session up on the server shows that it was issued there, for this user, and not
    // just filled in locally.
    const auto owner = server().legacy().sessionOwner(*session);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->first, kAnn);
    // The session opens the legacy data.
    EXPECT_EQ(await(vault->apiV5Instance().getVaultData()).lastUpdateDate,
              QStringLiteral("2023-07-01T10:00:00Z"));
}

// Data already in the current format: the current password proof, signed with the legacy key.
TEST_F(LegacyRedEvoraTest, LogsInWhenTheServerDataIsAlreadyCurrent) {
    // This field is the one change to the account, and it turns the answer from
    // DeviceAndPasswordChallengeV5 into DeviceAndPasswordChallenge. The login method has to choose
    // the proof by the alternative it is given.
    server().legacy().account(kAnn, kDevice)->encryptedDataV6 = await(
        TrelvaneCryptographyV2::encryptWithPassword(QStringLiteral("{}"), kPassword, true, kFast));
    auto vault = prepared();
    const auto challenges = await(vault->getRedEvoraChallengesV5());
    ASSERT_TRUE(challenges.has_value());
    ASSERT_TRUE(std::holds_alternative<DeviceAndPasswordChallenge>(*challenges));
    await(vault->tryAuthenticationWithMasterPassword(*challenges, kPassword));
    EXPECT_TRUE(vault->apiV5Instance().deviceSession().has_value());
}

// Challenges that no password answers fail before anything is sent.
TEST_F(LegacyRedEvoraTest, RefusesChallengesWithoutAPasswordProof) {
    auto vault = prepared();
    DeviceAndPasswordChallenge v4;
    v4.deviceChallenge = QStringLiteral("ZGM=");
    // With this text in place of a challenge there is nothing a password could answer, which is
    // reported as V4DataException.
    v4.passwordChallenge = QStringLiteral("NONE");
    v4.passwordDerivationSalt = QStringLiteral("c2FsdA==");
    EXPECT_THROW(await(vault->tryAuthenticationWithMasterPassword(v4, kPassword)), V4DataException);
    // Tells three outcomes apart: no exception and a TrelvaneCoreException both fail the test,
    // another std::exception passes. The core handler stands first because the general one could
    // otherwise take its exceptions too.
    try {
        await(vault->tryAuthenticationWithMasterPassword(DeviceChallenge{QStringLiteral("ZGM=")},
                                                         kPassword));
        ADD_FAILURE() << "a device challenge was answered with a password";
    } catch (const TrelvaneCoreException &) {
        ADD_FAILURE() << "a device challenge is a plain error";
    } catch (const std::exception &) {
    }
    EXPECT_EQ(sent("authenticate"), 0);
}

// The two keys weigh differently: without the backup key the vault is still prepared and just the
// reset is refused, while without the device key preparation itself fails.
TEST_F(LegacyRedEvoraTest, NeedsTheDeviceKeyButNotTheBackupKey) {
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("keychain_user4.passwordBackupPrivateKey"))));
    auto vault = prepared();
    EXPECT_FALSE(vault->v5DevicePasswordBackupPrivateKey().has_value());
    // Both halves of the reset get the same check: pass 0 asks for the reset, pass 1 redeems a
    // token.
    for (int operation = 0; operation < 2; ++operation) {
        try {
            if (operation == 0) {
                (void)await(vault->requestPasswordReset());
            } else {
                (void)await(vault->verifyResetTokenV5(QStringLiteral("token")));
            }
            ADD_FAILURE() << "reset operation " << operation << " ran without the backup key";
        } catch (const UnhandledException &error) {
            EXPECT_EQ(error.toString(), RedEvoraV5::kBackupKeyMissing);
        }
    }
    // The missing key is noticed before the network is used, so the server sees neither operation.
    EXPECT_EQ(sent("request-password-reset") + sent("get-password-backup"), 0);

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("keychain_user4.devicePrivateKey"))));
    // A new object is needed here, because the first one loaded its device key before the file was
    // removed.
    RedEvoraV5 withoutDeviceKey(*m_context, *m_list,
                                std::get<RedEvoraPublicDescriptionV5>(m_list->value().at(0)));
    try {
        await(withoutDeviceKey.initVaultForDeviceAndDataMigration());
        ADD_FAILURE() << "prepared without the device key";
    } catch (const UnhandledException &error) {
        EXPECT_EQ(error.toString(), RedEvoraV5::kDeviceKeyMissing);
    }
}

// Folds the answer into a text, so one expression serves both EXPECT_THROW and the check for an
// empty optional. Exceptions pass through. The vault is taken by reference and must outlive the
// task; callers await it at once.
QCoro::Task<QString> challengeKind(RedEvoraV5 &vault) {
    const auto challenges = co_await vault.getRedEvoraChallengesV5();
    co_return challenges ? QStringLiteral("challenges") : QStringLiteral("none");
}

// What the server says about the device, as the caller sees it.
TEST_F(LegacyRedEvoraTest, PassesOnTheDeviceStatusAndMissingData) {
    auto vault = prepared();
    OrgLegacyAccount *account = server().legacy().account(kAnn, kDevice);
    account->status = OrgLegacyDeviceStatus::OtherAuthorizationStatus;
    EXPECT_THROW(await(challengeKind(*vault)), PendingAuthorizationException);
    account->status = OrgLegacyDeviceStatus::RevokedByAdmin;
    EXPECT_THROW(await(challengeKind(*vault)), RevokedByAdminException);
    // Back to an accepted device, so the empty answer below comes from the missing data and not
    // from the status.
    account->status = OrgLegacyDeviceStatus::Authorized;
    account->encryptedData.clear();
    EXPECT_EQ(await(challengeKind(*vault)), QStringLiteral("none"));
    // None of these removes the legacy vault.
    EXPECT_EQ(m_list->value().size(), 1);
}

// Unlike RevokedByAdmin, the status Revoked costs the device its list entry and the biometric
// marker file, and the caller still receives the exception.
TEST_F(LegacyRedEvoraTest, ARevokedDeviceLosesItsLegacyVault) {
    write(QStringLiteral("user4.BIOMETRICS"), "true");
    auto vault = prepared();
    server().legacy().account(kAnn, kDevice)->status = OrgLegacyDeviceStatus::Revoked;
    EXPECT_THROW(await(challengeKind(*vault)), ProDeviceRevokedException);
    EXPECT_TRUE(m_list->value().isEmpty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("user4.BIOMETRICS"))));

    // A list that cannot be changed does not hide the revocation; its failure is reported.
    VaultListV5 unread(*m_context);
    // The list given to this object was not fetched, so the removal fails. The object is not
    // prepared either, which is why it gets its API instance by hand.
    RedEvoraV5 other(*m_context, unread, vault->description());
    other.setApiV5Instance(
        std::make_unique<RedEvoraApiV5>(*m_context, m_org.baseUrl(), kAnn, kDevice));
    EXPECT_THROW(await(challengeKind(other)), ProDeviceRevokedException);
    // One report, from the failed removal; the successful one above added none.
    EXPECT_EQ(m_reporter->count(), 1);
}

// An enrolled vault's id is its vault index, which may well be the id of an unrelated legacy
// vault: what its server answers never reaches the legacy list.
TEST_F(LegacyRedEvoraTest, AnEnrolledVaultsAnswersLeaveTheLegacyListAlone) {
    write(QStringLiteral("user4.BIOMETRICS"), "true");
    RedEvoraPublicDescription::Fields fields;
    // The same number as the legacy vault's id, so a removal or address change that matched by id
    // alone would hit the wrong vault.
    fields.index = 4;
    fields.deviceId = kDevice;
    fields.email = kAnn;
    fields.config = RedEvoraConfig(RedEvoraConfig::Fields{QStringLiteral("Acme Bank")});
    fields.serverUrl = m_org.baseUrl();
    fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
    const auto enrolled =
        RedEvoraV5::fromDTOV6(*m_context, *m_list, RedEvoraPublicDescription(fields));
    // fromDTOV6 leaves the object without an API instance, and it has to ask the server here.
    enrolled->setApiV5Instance(
        std::make_unique<RedEvoraApiV5>(*m_context, m_org.baseUrl(), kAnn, kDevice));

    const QString operation = QStringLiteral("v5/get-v5-or-v6-authentication-challenges");
    // Applies to the first request, which is sent to the new address. The repeated request is
    // answered from the moved account and meets the revocation.
    server().script(operation,
                    OrgServerFault::json(200, Json{{"newEmailAddress", kAnnNew.toStdString()}}));
    // The address moves, and the device is revoked under the new one.
    OrgLegacyAccount moved = *server().legacy().account(kAnn, kDevice);
    moved.email = kAnnNew;
    moved.status = OrgLegacyDeviceStatus::Revoked;
    server().legacy().setAccount(moved);
    EXPECT_THROW(await(challengeKind(*enrolled)), ProDeviceRevokedException);
    // The object's own description follows the move, while the list entry with the same id keeps
    // the old address.
    EXPECT_EQ(enrolled->description().email(), kAnnNew);

    ASSERT_EQ(m_list->value().size(), 1);
    EXPECT_EQ(std::get<RedEvoraPublicDescriptionV5>(m_list->value().at(0)).email(), kAnn);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("user4.BIOMETRICS"))));
    // No report either: the list was left alone, not changed without success.
    EXPECT_EQ(m_reporter->count(), 0);
}

TEST_F(LegacyRedEvoraTest, FollowsANewEmailAddressOnce) {
    OrgLegacyAccount moved = *server().legacy().account(kAnn, kDevice);
    moved.email = kAnnNew;
    server().legacy().setAccount(moved);
    const QString operation = QStringLiteral("v5/get-v5-or-v6-authentication-challenges");
    server().script(operation,
                    OrgServerFault::json(200, Json{{"newEmailAddress", kAnnNew.toStdString()}}));
    auto vault = prepared();
    const auto challenges = await(vault->getRedEvoraChallengesV5());
    ASSERT_TRUE(challenges.has_value());
    const auto requests = server().requestsFor(operation);
    // One request under the old address and one repeat under the new one.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].body.value("userEmail", ""), kAnnNew.toStdString());
    // The new address has to arrive in four places: the vault's description, its API instance, the
    // loaded list and the USERS file. Missing one would bring the old address back in a later
    // request or after a restart.
    EXPECT_EQ(vault->description().email(), kAnnNew);
    EXPECT_EQ(vault->apiV5Instance().userEmail(), kAnnNew);
    EXPECT_EQ(std::get<RedEvoraPublicDescriptionV5>(m_list->value().at(0)).email(), kAnnNew);
    QFile users(path(QStringLiteral("USERS")));
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    EXPECT_TRUE(users.readAll().contains(kAnnNew.toUtf8()));
    // The login goes on under the new address.
    await(vault->tryAuthenticationWithMasterPassword(*challenges, kPassword));

    // A server that keeps moving the address is not followed a second time in one request.
    server().script(operation, OrgServerFault::json(200, Json{{"newEmailAddress", "a@x.org"}}));
    server().script(operation, OrgServerFault::json(200, Json{{"newEmailAddress", "b@x.org"}}));
    try {
        (void)await(vault->getRedEvoraChallengesV5());
        ADD_FAILURE() << "followed every new address";
    } catch (const NewEmailAddressException &error) {
        EXPECT_EQ(error.newEmailAddress(), QStringLiteral("b@x.org"));
    }
    EXPECT_EQ(server().requestsFor(operation).size(), 4);
}

TEST_F(LegacyRedEvoraTest, ReadsTheBiometricItemOnlyWhenTheMarkerSaysSo) {
    const QString prompt = QStringLiteral("Unlock vault");
    const QString cancel = QStringLiteral("Cancel");
    // Missing, or anything but the exact text.
    const std::optional<QByteArray> notUsed[] = {std::nullopt, QByteArray("true "),
                                                 QByteArray("true\n"), QByteArray("TRUE")};
    for (const auto &marker : notUsed) {
        // Clears the marker of the previous round. The result is ignored because there may be no
        // file yet.
        QFile::remove(path(QStringLiteral("user4.BIOMETRICS")));
        if (marker) {
            write(QStringLiteral("user4.BIOMETRICS"), *marker);
        }
        auto vault = prepared();
        EXPECT_THROW(await(vault->authenticateWithBiometryV5(prompt, cancel)),
                     BiometryNotUsedException)
            << marker.value_or("missing").toStdString();
        // usedBiometry() stays false when the marker is not accepted.
        EXPECT_FALSE(vault->usedBiometry());
    }

    write(QStringLiteral("user4.BIOMETRICS"), "true");
    auto vault = prepared();
    // This host keeps no such item: no password, and the caller falls back to asking for it.
    EXPECT_THROW(await(vault->authenticateWithBiometryV5(prompt, cancel)),
                 BiometricFailedAuthException);
    // True although no password came back: it follows the marker, not the success of the read.
    EXPECT_TRUE(vault->usedBiometry());

    // Stores the password through the host's own channel, under the vault's user id followed by
    // ".PASSWORD", the key the read below finds it by.
    ChannelValue item = ChannelValue::object();
    item["itemKey"] = "user4.PASSWORD";
    item["itemValue"] = kPassword.toStdString();
    const ChannelValue stored =
        await(m_host->channel->invokeMethod(QStringLiteral("upsertBiometricSecureItem"), item));
    ASSERT_EQ(stored.value("status", ""), "ok");
    EXPECT_EQ(await(vault->authenticateWithBiometryV5(prompt, cancel)), kPassword);
}

TEST_F(LegacyRedEvoraTest, ResetsThePasswordWithTheLegacyKeys) {
    auto vault = prepared();
    EXPECT_EQ(await(vault->requestPasswordReset()), PasswordResetRequestStatus::mailSent);
    const std::optional<QString> token = server().legacy().account(kAnn, kDevice)->resetToken;
    ASSERT_TRUE(token.has_value());
    EXPECT_THROW(await(vault->verifyResetTokenV5(QStringLiteral("bad"))),
                 PasswordResetRequestBadTokenException);
    // The reset returns the old password, opened from the backup with the device's key; it does
    // not set a new one.
    EXPECT_EQ(await(vault->verifyResetTokenV5(*token)), kPassword);

    // Changes both halves: the request reports a pending check, and the token that worked a moment
    // ago is refused with a different exception than a bad one.
    server().legacy().account(kAnn, kDevice)->resetNeedsAdminCheck = true;
    EXPECT_EQ(await(vault->requestPasswordReset()), PasswordResetRequestStatus::pendingAdminCheck);
    EXPECT_THROW(await(vault->verifyResetTokenV5(*token)),
                 PasswordResetRequestNotYetAuthorizedException);
}

TEST_F(LegacyRedEvoraTest, MakesALegacyVaultOfACurrentDescription) {
    RedEvoraPublicDescription::Fields fields;
    fields.index = 9;
    fields.deviceId = kDevice;
    fields.email = kAnn;
    fields.config = RedEvoraConfig(RedEvoraConfig::Fields{QStringLiteral("Acme Bank")});
    fields.serverUrl = QStringLiteral("https://org.example");
    fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
    const auto vault =
        RedEvoraV5::fromDTOV6(*m_context, *m_list, RedEvoraPublicDescription(fields));
    const RedEvoraPublicDescriptionV5 &description = vault->description();
    EXPECT_EQ(description.id(), 9);
    // The current configuration supplies just the bank name; isSetupV2 is added as true by the
    // conversion.
    EXPECT_EQ(description.config().toJson().dump(),
              R"({"displayName":"Acme Bank","isSetupV2":true})");
    EXPECT_EQ(description.deviceMetadata(), fields.deviceMetadata);
    EXPECT_FALSE(description.oidcConfig().has_value());
    // A converted description starts with none of the three migration marks set.
    EXPECT_FALSE(description.hasBeenMigrated() || description.hasBeenReMigrated() ||
                 description.hasBeenReReMigrated());
    EXPECT_FALSE(vault->hasApiV5Instance());
    // Asking for the missing instance throws, so callers test hasApiV5Instance() or set one first.
    EXPECT_THROW((void)vault->apiV5Instance(), std::logic_error);
}

} // namespace
} // namespace trelvane
