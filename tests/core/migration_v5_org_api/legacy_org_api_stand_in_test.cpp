// The legacy client against the organisation server stand-in, over loopback HTTP through the real
// transport and the Linux host: the stand-in checks the legacy password proof and the RSA
// signature of the device challenge, wants the legacy session afterwards, and takes the first
// current upload and shared vaults under that session.
#include "legacy_org_api_test_support.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "linux/legacy_cipher.h"
#include "testing/org_server/org_server_http.h"

namespace trelvane::legacy_org_test {
namespace {

using namespace trelvane::testing;

// The account that SetUp creates and client() logs in as; its e-mail and device id together select
// the legacy account on the server.
const QString kAnn = QStringLiteral("ann@example.org");
// Takes part only as the recipient of a folder and of a shared vault, and never logs in.
const QString kBob = QStringLiteral("bob@example.org");
const QString kPassword = QStringLiteral("legacy password");
const QString kDevice = QStringLiteral("device-5");
// The server never derives anything: the fastest derivation keeps the test quick.
constexpr auto kFast = PasswordDerivationLimits::minimumForTests;

// Gives outcomeOf a string to print; the tests use it as the simplest request that needs a valid
// session.
QCoro::Task<QString> getLastUpdate(RedEvoraApiV5 &api) {
    co_return (co_await api.getVaultData()).lastUpdateDate;
}
// The key is taken by value so that the coroutine owns its copy for as long as it runs.
QCoro::Task<QString> resetStatus(RedEvoraApiV5 &api, QString privateKey) {
    co_return toString(co_await api.requestPasswordReset(std::move(privateKey)));
}

// Each test gets its own server with one legacy account, while the slow RSA keys are shared. The
// scripted server of the base class is not used here: client() passes no transport, so requests
// travel over HTTP to m_org.
class LegacyStandInTest : public LegacyOrgApiTest {
  protected:
    // RSA key generation is slow: one device key and one recipient key for the whole suite.
    static void SetUpTestSuite() {
        // Done before the first test, as the tests use the static functions of this class
        // directly.
        await(TrelvaneCryptographyV2::init());
        s_keys = LegacyRsaKeyPair::generate();
        // Only the public half is kept, since no test signs or decrypts as this user.
        s_bobKey = LegacyRsaKeyPair::generate().publicKey;
    }

    void SetUp() override {
        // The base registers the Linux host and the app version in m_context, which the clients
        // and the signing calls below work with.
        LegacyOrgApiTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server to talk to.
        ASSERT_TRUE(m_org.start());
        server().addUser(kAnn);
        server().addUser(kBob, s_bobKey);
        OrgLegacyAccount account;
        account.email = kAnn;
        account.deviceId = kDevice;
        // The server holds the public half only; logIn and the reset calls sign with the private
        // half.
        account.devicePublicKey = m_keys.publicKey;
        account.password = kPassword;
        account.passwordDerivationSalt = QStringLiteral("c2EkeC1vLg52kOJfnZEebn==");
        // Encrypted with the same password the login proves, so the test can decrypt what it
        // downloads and compare it with this text.
        account.encryptedData =
            host::LegacyCipher::encryptWithPassword(QStringLiteral("{\"v\":5}"), kPassword);
        // More than a date to show: the first current upload has to present this exact text as its
        // token.
        account.lastUpdateDate = QStringLiteral("2023-07-01T10:00:00Z");
        // Item 7 starts out unmigrated; the first test marks it and then reads the mark back.
        account.sharedItems = Json::array({Json{{"id", 7}, {"type", "SINGLE_CODE"}}});
        account.folderContacts[3] = Json::array(
            {Json{{"id", 2}, {"sharing_public_key", "pk"}, {"email", kBob.toStdString()}}});
        account.encryptedPasswordBackup = QStringLiteral("sealed-for-the-backup-key");
        // Stores the account under its e-mail and device id. Later changes have to go through the
        // pointer from legacy().account(), not through this local variable.
        server().legacy().setAccount(account);
    }

    // Runs after every test, so requests that a test means to be refused must still be well
    // formed: only breaches of the protocol are listed here.
    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerStandIn &server() { return m_org.standIn(); }
    // Starts without a session, so a test that needs one calls logIn first.
    std::unique_ptr<RedEvoraApiV5> client() {
        return std::make_unique<RedEvoraApiV5>(m_context, m_org.baseUrl() + u'/', kAnn, kDevice);
    }

    // The legacy login with `password`.
    void logIn(RedEvoraApiV5 &api, const QString &password) {
        // The ASSERT lines leave only this helper, not the test that called it. A caller that
        // depends on the login should check deviceSession() afterwards, as the first test does.
        const auto challenges = await(api.getV5OrV6AuthenticationChallenges());
        ASSERT_TRUE(challenges.has_value());
        // The answer is one of two kinds. An account without data in the current format gets the
        // V5 kind; the other kind is covered by the test that sets encryptedDataV6.
        const auto *legacy = std::get_if<DeviceAndPasswordChallengeV5>(&*challenges);
        ASSERT_NE(legacy, nullptr);
        // A wrong password does not fail here. It gives a different proof, which the server turns
        // down in authenticate.
        const QString proof = await(TrelvaneCryptographyV1::computePasswordChallengeResponse(
            m_context, password, legacy->passwordChallenge, legacy->passwordDerivationSalt));
        const QString signature = await(
            TrelvaneRSA::signChallengeV1(m_context, legacy->deviceChallenge, m_keys.privateKey));
        await(api.authenticate(proof, signature));
    }

    // One server per test, so request counts and account changes do not carry over.
    OrgServerHttp m_org;
    static inline LegacyRsaKeyPair s_keys;
    static inline QString s_bobKey;
    // Lets the tests use the shared pair like an ordinary member, but read-only.
    const LegacyRsaKeyPair &m_keys = s_keys;
};

// Walks through a whole migration in order: login, legacy data, new keys, marked items, first
// current upload, shared vault. The steps build on each other, since the token comes from the
// downloaded data and the vault key is sealed with the new sharing key.
TEST_F(LegacyStandInTest, LogsInReadsTheLegacyDataAndReplacesTheKeys) {
    auto api = client();
    // Nothing but the login works before it.
    EXPECT_EQ(outcomeOf([&] { return getLastUpdate(*api); }),
              QStringLiteral("OtherAPIException: 401"));
    EXPECT_THROW(logIn(*api, QStringLiteral("wrong")), WrongMasterPasswordException);
    // A refused login must leave the client without a session.
    EXPECT_FALSE(api->deviceSession().has_value());
    logIn(*api, kPassword);
    ASSERT_TRUE(api->deviceSession().has_value());

    const ProDataResponseV5 data = await(api->getVaultData());
    EXPECT_EQ(data.lastUpdateDate, QStringLiteral("2023-07-01T10:00:00Z"));
    EXPECT_EQ(await(TrelvaneCryptographyV1::decryptStringWithPasswordOrThrow(
                        m_context, data.encryptedData, kPassword))
                  .value(),
              QStringLiteral("{\"v\":5}"));
    ASSERT_EQ(data.sharedItems.size(), 1);
    EXPECT_EQ(data.sharedItems[0].type, ProSharedItemTypeV5::SINGLE_CODE);
    // The request as it went over the wire.
    const auto sent = server().requestsFor(QStringLiteral("v5/get-data"));
    // The first entry is the request refused before the login, the second the one that succeeded;
    // only the second can carry a session.
    ASSERT_EQ(sent.size(), 2);
    // The server chooses the session, so the expected text is put together around the value the
    // client stored.
    EXPECT_EQ(sent[1].rawBody, QByteArray(R"({"appVersion":"6.1.0","userEmail":"ann@example.org",)"
                                          R"("deviceId":"device-5","deviceSession":")") +
                                   api->deviceSession()->toUtf8() + QByteArray("\"}"));

    const QList<SharedItemRecipient> contacts = await(api->getContactsForSharedFolder(3));
    ASSERT_EQ(contacts.size(), 1);
    EXPECT_EQ(contacts[0].email, kBob);
    const Base64KeyPair deviceKeys = TrelvaneCryptographyV2::generateSigningKeyPair();
    const Base64KeyPair sharingKeys = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    await(api->migrateDeviceAuthenticationKey(deviceKeys.publicKey()));
    await(api->migrateSharingKey(sharingKeys.publicKey()));
    QList<std::int64_t> migrated{7};
    await(api->markAllMigratedSharedItems(migrated));
    // Looks at the server's own record, because the three calls before it return nothing to
    // compare.
    const OrgLegacyAccount *account = server().legacy().account(kAnn, kDevice);
    EXPECT_EQ(account->newDeviceAuthenticationKey, deviceKeys.publicKey());
    EXPECT_EQ(account->newSharingPublicKey, sharingKeys.publicKey());
    EXPECT_EQ(account->migratedItemIds, QList<std::int64_t>{7});
    // Downloads again: the mark set for item 7 has to come back in the data.
    EXPECT_TRUE(await(api->getVaultData()).sharedItems[0].isMigrated);

    // The first current upload goes under the legacy data's token.
    const QString content = await(
        TrelvaneCryptographyV2::encryptWithPassword(QStringLiteral("{}"), kPassword, true, kFast));
    // A token that is not the stored one is refused, and the refusal must leave the account as it
    // was, since the next upload still succeeds with the legacy date.
    EXPECT_THROW(await(api->updateVaultData(content, QStringLiteral("other"), VaultStats())),
                 OutdatedDataException);
    // The answer is a new token, which has to match the one the server now keeps for the vault.
    const QString token = await(api->updateVaultData(content, data.lastUpdateDate, VaultStats()));
    EXPECT_EQ(server().vault(kAnn)->lastUpdatedAt, token);
    EXPECT_EQ(server().vault(kAnn)->encryptedData, content);

    // A shared vault made of a legacy shared item, shared with a legacy recipient.
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    // The content is encrypted with a random secret key, and that key, as base64 text, is sealed
    // with the sharing key migrated above.
    const CreatedProSharedVault created = await(api->createProSharedVault(
        TrelvaneCryptographyV2::encryptWithSecretKey(QStringLiteral("{}"), key),
        QStringLiteral("Team"),
        TrelvaneCryptographyV2::encryptWithPublicKey(QString::fromLatin1(key.toBase64()),
                                                     sharingKeys.publicKey())));
    // Works like the personal vault: the token from the creation is presented here, and a new one
    // is returned.
    const QString updated = await(api->updateSharedVaultData(
        created.sharedVaultId,
        TrelvaneCryptographyV2::encryptWithSecretKey(QStringLiteral("{}"), key),
        created.lastUpdatedAt, VaultStats(), SharedVaultContentDetails()));
    // userId gives an optional; it can be dereferenced because SetUp added this user.
    await(api->addRecipientToSharedVault(created.sharedVaultId, *server().userId(kBob),
                                         QStringLiteral("cnNhLXNlYWxlZA=="), false));
    const auto shared = server().sharedVault(static_cast<int>(created.sharedVaultId));
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->lastUpdatedAt, updated);
    // The creator counts as a recipient, so one added user makes two.
    EXPECT_EQ(shared->recipients.size(), 2U);

    // A session that is no longer valid is refused, and the client does not log in by itself.
    server().legacy().invalidateSessions(kAnn, kDevice);
    EXPECT_EQ(outcomeOf([&] { return getLastUpdate(*api); }),
              QStringLiteral("OtherAPIException: 401"));
    // One login with the wrong password and one with the right one. A silent new login after the
    // 401 would make it three.
    EXPECT_EQ(server().requestsFor(QStringLiteral("v5/authenticate")).size(), 2);
}

// Runs without any login: the signature of the device challenge is what identifies the device to
// the reset requests.
TEST_F(LegacyStandInTest, ResetsThePasswordWithTheDeviceKey) {
    auto api = client();
    EXPECT_EQ(await(api->requestPasswordReset(m_keys.privateKey)),
              PasswordResetRequestStatus::mailSent);
    // No mail arrives in a test, so the token is read from the server's account. It is copied, as
    // the calls below may change the account.
    const std::optional<QString> token = server().legacy().account(kAnn, kDevice)->resetToken;
    ASSERT_TRUE(token.has_value());
    // A wrong token is refused without using up the right one, which still works on the next call.
    EXPECT_THROW(await(api->getPasswordBackupFromServer(QStringLiteral("bad"), m_keys.privateKey)),
                 PasswordResetRequestBadTokenException);
    EXPECT_EQ(await(api->getPasswordBackupFromServer(*token, m_keys.privateKey)),
              QStringLiteral("sealed-for-the-backup-key"));
    // The token is good for one download; the same call repeated finds no request any more.
    EXPECT_THROW(await(api->getPasswordBackupFromServer(*token, m_keys.privateKey)),
                 PasswordResetRequestNotFoundException);
    // Another key's signature is refused.
    const LegacyRsaKeyPair other = LegacyRsaKeyPair::generate();
    // This refusal carries no text, so nothing follows the colon.
    EXPECT_EQ(outcomeOf([&] { return resetStatus(*api, other.privateKey); }),
              QStringLiteral("OtherAPIException: "));
    // Each challenge was signed once and answered once.
    EXPECT_EQ(server().requestsFor(QStringLiteral("v5/request-password-reset")).size(), 4);
}

// A device whose data the server already holds in the current format: the login answers the
// current password proof, and the data is read and written back through the legacy endpoints.
TEST_F(LegacyStandInTest, LogsInAndRewritesDataAlreadyInTheCurrentFormat) {
    // Points into the server, so the changes below take effect at once, and later reads through it
    // show what the uploads stored.
    OrgLegacyAccount *account = server().legacy().account(kAnn, kDevice);
    // Having data in this format is what makes the server answer with the current kind of
    // challenge instead of the V5 kind.
    account->encryptedDataV6 = await(
        TrelvaneCryptographyV2::encryptWithPassword(QStringLiteral("{}"), kPassword, true, kFast));
    account->lastUpdatedAtV6 = QStringLiteral("v6-token-0");
    auto api = client();
    const auto challenges = await(api->getV5OrV6AuthenticationChallenges());
    ASSERT_TRUE(challenges.has_value());
    const auto *current = std::get_if<DeviceAndPasswordChallenge>(&*challenges);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->dataFormat, PasswordEncryptedDataFormat::p003);
    // Everything except the password is copied from the challenge. The proof depends on the salt,
    // the costs and the algorithm, so using the client's own defaults could give one the server
    // does not accept.
    PasswordChallengeParameters parameters;
    parameters.password = kPassword;
    parameters.passwordChallenge = current->passwordChallenge;
    parameters.passwordDerivationSalt = current->passwordDerivationSalt;
    parameters.cpuCost = current->cpuCost;
    parameters.memoryCost = current->memoryCost;
    parameters.derivationAlgorithm = current->derivationAlgorithm;
    parameters.format = current->dataFormat;
    const QString proof =
        await(TrelvaneCryptographyV2::computePasswordChallengeResponse(std::move(parameters)));
    // The device part is unchanged: even with a current password proof, the legacy RSA key signs
    // the challenge.
    const QString signature =
        await(TrelvaneRSA::signChallengeV1(m_context, current->deviceChallenge, m_keys.privateKey));
    await(api->authenticate(proof, signature));

    const ProDataResponse data = await(api->getVaultDataV6());
    EXPECT_EQ(data.encryptedData, *account->encryptedDataV6);
    EXPECT_FALSE(data.needsPasswordBackup);
    // Different content from the stored "{}", so the comparison after the upload shows that it was
    // really replaced.
    const QString rewritten = await(TrelvaneCryptographyV2::encryptWithPassword(
        QStringLiteral("{\"a\":1}"), kPassword, true, kFast));
    const QString token = await(api->updateVaultDataV6(data.lastUpdatedAt, rewritten));
    EXPECT_NE(token, data.lastUpdatedAt);
    EXPECT_EQ(account->encryptedDataV6, rewritten);
    // The upload above replaced the token, so the one from the download is now out of date, even
    // with identical content.
    EXPECT_THROW(await(api->updateVaultDataV6(data.lastUpdatedAt, rewritten)),
                 OutdatedDataException);
}

// Reduces the optional to a word for outcomeOf; "none" would mean that the server offered no
// challenges.
QCoro::Task<QString> challengeKind(RedEvoraApiV5 &api) {
    const auto challenges = co_await api.getV5OrV6AuthenticationChallenges();
    co_return challenges ? QStringLiteral("challenges") : QStringLiteral("none");
}

// A device the organisation no longer lets in, or not yet, learns it from the login and from
// the data requests alike.
TEST_F(LegacyStandInTest, TellsTheDeviceItsStatus) {
    // The expected outcomeOf lines, one for the login challenges and one for the data request.
    struct Case {
        OrgLegacyDeviceStatus status;
        const char *challenges;
        const char *data;
    };
    // The last case differs between the two requests: the challenges raise an exception of their
    // own, while the data request gives the general one with the server's text.
    const Case cases[] = {
        {OrgLegacyDeviceStatus::OtherAuthorizationStatus, "PendingAuthorizationException: null",
         "PendingAuthorizationException: null"},
        {OrgLegacyDeviceStatus::Revoked, "ProDeviceRevokedException: null",
         "ProDeviceRevokedException: null"},
        {OrgLegacyDeviceStatus::RevokedByAdmin, "RevokedByAdminException: null",
         "OtherAPIException: revoked_by_admin"},
    };
    auto api = client();
    // Logs in while the device is still accepted, so the data requests below are refused for the
    // device's status and not for a missing session.
    logIn(*api, kPassword);
    for (const Case &c : cases) {
        server().legacy().account(kAnn, kDevice)->status = c.status;
        EXPECT_EQ(outcomeOf([&] { return challengeKind(*api); }), QLatin1String(c.challenges));
        EXPECT_EQ(outcomeOf([&] { return getLastUpdate(*api); }), QLatin1String(c.data));
    }
}

TEST_F(LegacyStandInTest, ScriptedAnswersAndUnknownDevices) {
    auto stranger =
        std::make_unique<RedEvoraApiV5>(m_context, m_org.baseUrl(), kAnn, QStringLiteral("other"));
    // The server knows the user but has no account for this device id, and the client reports that
    // like a revoked device. The base URL has no slash at its end here, unlike in client().
    EXPECT_THROW(await(stranger->getV5OrV6AuthenticationChallenges()), ProDeviceRevokedException);
    server().script(QStringLiteral("v5/get-v5-or-v6-authentication-challenges"),
                    OrgServerFault::raw(404, "nothing here"));
    // A 404 means no challenges, not an error, even when its body is not JSON.
    EXPECT_FALSE(await(client()->getV5OrV6AuthenticationChallenges()).has_value());
    server().script(QStringLiteral("v5/get-data"),
                    OrgServerFault::raw(502, "<!DOCTYPE html><p>down</p>"));
    // An HTML page with status 502 becomes an exception of its own instead of a JSON error. No
    // login is needed, because the scripted answer replaces the server's usual one.
    EXPECT_THROW(await(client()->getVaultData()), ServerBigProblemException);
}

} // namespace
} // namespace trelvane::legacy_org_test
