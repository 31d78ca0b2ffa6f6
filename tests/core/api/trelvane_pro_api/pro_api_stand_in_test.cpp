// The client against the organisation server stand-in, over loopback HTTP through the real
// transport and the Linux host: the stand-in verifies device signatures with the registered
// public key and password proofs with the stored text's own challenge.
#include "pro_api_test_support.h"

#include "api/local_persistors/local_storage.h"
#include "linux/linux_host.h"
#include "testing/org_server/org_server_http.h"

#include <QTemporaryDir>

namespace trelvane::pro_test {
namespace {

using namespace trelvane::testing;

// Each test has this one user: SetUp registers the address on the server and the OrgDevice
// constructor puts it into the vault description, so both sides must use the same constant.
const QString kAnn = QStringLiteral("ann@example.org");
// Encrypts the vault text during enrolment and is later given to clients as the master password.
// The two uses must match, otherwise a reauthentication fails like the one with the wrong password
// in the first test.
const QString kPassword = QStringLiteral("correct horse battery staple");

// One device of the organisation: its own data folder, host and stored device keys.
class OrgDevice {
  public:
    // The host, version and reporter are registered in the context before the client is built on
    // it. The device id and the email replace those of the shared description, so a server lookup
    // by kAnn and the same device id finds this device. The key pair is generated here but reaches
    // local storage only through storeKeys().
    OrgDevice(const QString &serverUrl, const QString &deviceId) {
        m_context = std::make_unique<CoreContext>(AppFlavor::prod, m_root.path());
        host::registerLinuxHost(*m_context);
        m_context->registry().registerValue(QStringLiteral("APP_VERSION"), QStringLiteral("6.1.0"));
        m_context->registry().registerSingleton<ErrorReporter>(reporter);
        RedEvoraPublicDescription::Fields fields = description(serverUrl).fields();
        fields.deviceId = deviceId;
        fields.email = kAnn;
        m_description = RedEvoraPublicDescription(fields);
        keys = TrelvaneCryptographyV2::generateSigningKeyPair();
        api = std::make_unique<TrelvaneProApi>(*m_context, m_description);
    }

    // What the vault registry does after an access request: keep the device's signing keys.
    void storeKeys() {
        // The entry is filed under the index of the vault description. newClient() reuses that
        // description, so a later client looks under the same index.
        await(LocalStorage::of(*m_context)
                  .deviceAuthenticationKeyPairs->set(
                      static_cast<int>(m_description.index()),
                      StoredKeyPair{keys.publicKey(), keys.privateKey()}));
    }
    // A fresh client of the same vault, as after a restart.
    std::unique_ptr<TrelvaneProApi> newClient() {
        // Only the context and the description are passed on. The device keys must therefore come
        // from local storage, and the master password has to be set again or the client stays
        // locked.
        return std::make_unique<TrelvaneProApi>(*m_context, m_description);
    }
    CoreContext &context() { return *m_context; }

    // Default member initialisers run before the constructor body, so the reporter already exists
    // when the body registers it.
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    Base64KeyPair keys{QString(), QString()};
    std::unique_ptr<TrelvaneProApi> api;

  private:
    // Declared before m_context and therefore destroyed after it: the data folder is removed only
    // once the context that uses it is gone.
    QTemporaryDir m_root;
    std::unique_ptr<CoreContext> m_context;
    RedEvoraPublicDescription m_description;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own server,
// without devices, vaults or sessions from another test.
class ProApiStandInTest : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, because the OrgDevice constructor and the
    // tests already generate keys.
    static void SetUpTestSuite() { await(TrelvaneCryptographyV2::init()); }

    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test runs against a server that has
        // no address.
        ASSERT_TRUE(m_org.start());
        m_org.standIn().setBankConfig(QStringLiteral("Acme"));
        m_org.standIn().addUser(kAnn);
    }

    OrgServerStandIn &server() { return m_org.standIn(); }

    // Access request, mailed code, challenges and the first data.
    void enrol(OrgDevice &device) {
        // An ASSERT in this helper returns from the helper only; the calling test goes on. When
        // enrolment fails, look at its message first, since later failures may just follow from
        // it.
        TrelvaneProApi &api = *device.api;
        EXPECT_EQ(await(api.requestDeviceAccess(QStringLiteral("Laptop"), device.keys.publicKey(),
                                                QStringLiteral("desktop"), InstallType::msi,
                                                QStringLiteral("Debian GNU/Linux 12"))),
                  DeviceAccessRequestResult::mailSent);
        // The request carried only the public key, and signDeviceChallenge() below is given no key
        // at all. The private key has to be in local storage before that call.
        device.storeKeys();
        const auto code = server().lastMailedCode(kAnn, api.vaultDescription().deviceId(),
                                                  OrgServerMail::Kind::DeviceValidationCode);
        ASSERT_TRUE(code);
        await(api.checkDevice(*code));

        // The user has no vault yet, so there is no stored text to prove a password against and
        // the answer holds only a device challenge. The variant is checked first because std::get
        // throws on another alternative.
        const AuthenticationChallenges challenges = await(api.getAuthenticationChallenges(false));
        ASSERT_TRUE(std::holds_alternative<DeviceChallenge>(challenges));
        const QString signedChallenge =
            await(api.signDeviceChallenge(std::get<DeviceChallenge>(challenges).deviceChallenge));
        const QString content = await(TrelvaneCryptographyV2::encryptWithPassword(
            QStringLiteral("{\"vault\":1}"), kPassword, true));
        // The signed challenge takes the place of a login here, and the call leaves the client
        // with a session, which the tests rely on. The encryption key pair is a temporary: only
        // its public half is sent.
        const AddRedEvoraDataResult added = await(
            api.addRedEvoraData(signedChallenge, content,
                                TrelvaneCryptographyV2::generateEncryptionKeyPair().publicKey()));
        EXPECT_FALSE(added.lastUpdatedAt.isEmpty());
        EXPECT_TRUE(api.deviceSession().has_value());
    }

    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerHttp m_org;
};

TEST_F(ProApiStandInTest, EnrolsThenUnlocksOnAFreshClient) {
    // The stored address ends with "/": exactly one "/" before "api2/" on the wire.
    OrgDevice device(m_org.baseUrl() + u'/', QStringLiteral("device-1"));
    // Needs no client and no enrolment, only a context and the address.
    const ProConfigResponse config =
        await(TrelvaneProApi::getProConfig(device.context(), m_org.baseUrl() + u'/'));
    EXPECT_EQ(config.bankName, QStringLiteral("Acme"));
    EXPECT_FALSE(config.newUrl.has_value());

    enrol(device);
    const auto registered = server().device(kAnn, QStringLiteral("device-1"));
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->devicePublicKey, device.keys.publicKey());
    EXPECT_EQ(registered->status, OrgDeviceStatus::Authorized);
    // Enrolment sent an OS text naming Debian together with InstallType::msi, so the family
    // recorded here does not follow that text.
    EXPECT_EQ(registered->osFamily, QStringLiteral("windows"));
    EXPECT_EQ(registered->installType, QStringLiteral("msi"));

    const ProDataResponse data = await(device.api->getVaultData());
    EXPECT_EQ(data.encryptedData, server().vault(kAnn)->encryptedData);
    EXPECT_TRUE(data.sharedVaults.isEmpty());
    // No backup has been sent yet; the backupPassword() call below supplies the first one.
    EXPECT_TRUE(data.needsPasswordBackup);
    const QString sealed = TrelvaneCryptographyV2::encryptWithPublicKey(
        kPassword, TrelvaneCryptographyV2::generateEncryptionKeyPair().publicKey());
    await(device.api->backupPassword({ProPasswordBackup{sealed, QStringLiteral("device-1")}}));
    EXPECT_EQ(server().passwordBackup(kAnn, QStringLiteral("device-1")), sealed);

    // After a restart: the unlock puts the password in and logs in with both proofs.
    auto restarted = device.newClient();
    restarted->setMasterPassword(kPassword);
    await(restarted->fullReauth());
    EXPECT_TRUE(restarted->deviceSession().has_value());
    EXPECT_EQ(await(restarted->getVaultData()).lastUpdatedAt, data.lastUpdatedAt);

    auto wrong = device.newClient();
    wrong->setMasterPassword(QStringLiteral("wrong"));
    EXPECT_THROW(await(wrong->fullReauth()), WrongMasterPasswordException);

    // Enrolment opened one session, the restarted client a second, and the wrong password none.
    // Disconnecting ends the second, so 2 - 1 = 1 remains.
    await(restarted->disconnect());
    EXPECT_FALSE(restarted->hasMasterPassword());
    EXPECT_EQ(server().validSessionCount(kAnn, QStringLiteral("device-1")), 1); // the first login
}

TEST_F(ProApiStandInTest, A401LeadsToExactlyOneReauthentication) {
    OrgDevice device(m_org.baseUrl(), QStringLiteral("device-1"));
    enrol(device);
    TrelvaneProApi &api = *device.api;
    // enrol() encrypts with the password but never hands it to the client. Without this line the
    // client would have no password for its proof after the 401.
    api.setMasterPassword(kPassword);
    // Copied before the session is invalidated, because the reauthentication replaces the client's
    // value.
    const QString refused = *api.deviceSession();
    server().invalidateSessions(kAnn, QStringLiteral("device-1"));
    // Enrolment has already asked for challenges once; without clearing, the counts below would
    // include that request.
    server().clearRequestLog();

    // One call produces four requests: a read refused with 401, the challenges, the
    // authentication, and the read repeated with the new session.
    await(api.getVaultData());
    const QList<OrgServerLogEntry> reads = server().requestsFor(QStringLiteral("get-vault-data"));
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0].status, 401);
    EXPECT_EQ(reads[1].status, 200);
    EXPECT_EQ(QString::fromStdString(reads[0].body["deviceSession"]), refused);
    EXPECT_EQ(QString::fromStdString(reads[1].body["deviceSession"]), *api.deviceSession());
    EXPECT_EQ(server().requestsFor(QStringLiteral("authenticate")).size(), 1);
    EXPECT_EQ(server().requestsFor(QStringLiteral("get-authentication-challenges")).size(), 1);

    // A second 401 goes to the operation; nothing more is sent.
    server().clearRequestLog();
    // Two faults are needed, one for the first request and one for its repeat. With a single fault
    // the repeat would succeed and nothing would be thrown.
    server().script(QStringLiteral("url-list"), OrgServerFault::raw(401, {}), 2);
    EXPECT_THROW(await(api.getUrlList()), OtherAPIException);
    EXPECT_EQ(server().requestsFor(QStringLiteral("url-list")).size(), 2);
    EXPECT_EQ(server().requestsFor(QStringLiteral("authenticate")).size(), 1);
}

TEST_F(ProApiStandInTest, AStaleTokenIsOutdated) {
    OrgDevice device(m_org.baseUrl(), QStringLiteral("device-1"));
    enrol(device);
    const QString first = await(device.api->getVaultData()).lastUpdatedAt;
    const QString content = await(TrelvaneCryptographyV2::encryptWithPassword(
        QStringLiteral("{\"vault\":2}"), kPassword, true));
    // lastUpdatedAt works as a version token: a write must name the version it is based on and
    // gets the next one back. Repeating the write with the first token is refused, and the server
    // stays at the second.
    const QString second = await(device.api->updateVaultData(first, content, VaultStats()));
    EXPECT_NE(second, first);
    EXPECT_THROW(await(device.api->updateVaultData(first, content, VaultStats())),
                 OutdatedDataException);
    EXPECT_EQ(server().vault(kAnn)->lastUpdatedAt, second);
}

TEST_F(ProApiStandInTest, ResetsAForgottenPasswordInSteps) {
    OrgDevice device(m_org.baseUrl(), QStringLiteral("device-1"));
    enrol(device);
    // The master password sealed for this device's password-backup key.
    const Base64KeyPair backupKeys = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    const QString sealed =
        TrelvaneCryptographyV2::encryptWithPublicKey(kPassword, backupKeys.publicKey());
    await(device.api->backupPassword({ProPasswordBackup{sealed, QStringLiteral("device-1")}}));
    await(device.api->disconnect());

    // Locked: no login, the device proves itself by signing the server's challenges.
    auto locked = device.newClient();
    EXPECT_EQ(await(locked->requestPasswordReset()), PasswordResetRequestStatus::mailSent);
    const auto token = server().lastMailedCode(kAnn, QStringLiteral("device-1"),
                                               OrgServerMail::Kind::PasswordResetToken);
    ASSERT_TRUE(token);
    // The refused attempt does not use up the real token, which still works in the next call.
    EXPECT_THROW(await(locked->getPasswordBackup(QStringLiteral("not-the-token"))),
                 PasswordResetRequestBadTokenException);
    const QString backup = await(locked->getPasswordBackup(*token));
    EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(backup, backupKeys), kPassword);

    server().setResetPolicy(OrgResetPolicy::AdminCheckFirst);
    EXPECT_EQ(await(locked->requestPasswordReset()), PasswordResetRequestStatus::pendingAdminCheck);
    // Before approval the answer is "not yet authorized" and not "bad token", whatever text is
    // passed.
    EXPECT_THROW(await(locked->getPasswordBackup(QStringLiteral("any"))),
                 PasswordResetRequestNotYetAuthorizedException);
    ASSERT_TRUE(server().approveReset(kAnn, QStringLiteral("device-1")));
    // The first request's token went to the same address, so the code is read again after the
    // approval.
    const auto approved = server().lastMailedCode(kAnn, QStringLiteral("device-1"),
                                                  OrgServerMail::Kind::PasswordResetToken);
    ASSERT_TRUE(approved);
    EXPECT_EQ(await(locked->getPasswordBackup(*approved)), sealed);
}

TEST_F(ProApiStandInTest, PlainOperationsProveTheDevice) {
    OrgDevice device(m_org.baseUrl(), QStringLiteral("device-1"));
    enrol(device);
    await(device.api->updateDeviceMetadata(QStringLiteral("Office PC"), QStringLiteral("desktop"),
                                           InstallType::store, QStringLiteral("Debian 13")));
    EXPECT_EQ(server().device(kAnn, QStringLiteral("device-1"))->deviceName,
              QStringLiteral("Office PC"));

    const QList<ProAuthorizedDevice> devices = await(device.api->getAuthorizedDevices());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].deviceName, QStringLiteral("Office PC"));
    EXPECT_EQ(devices[0].installType, InstallType::store);

    auto locked = device.newClient();
    // This client has neither a password nor a session. The device record stays on the server as
    // revoked, and afterwards even challenges are refused, so no login can begin.
    await(locked->selfRevokeDeviceWhithoutFullAuthentication(QStringLiteral("device-1")));
    EXPECT_EQ(server().device(kAnn, QStringLiteral("device-1"))->status, OrgDeviceStatus::Revoked);
    EXPECT_THROW(await(locked->getAuthenticationChallenges(false)), ProDeviceRevokedException);
}

TEST_F(ProApiStandInTest, SharedVaultsAndRecipients) {
    OrgDevice device(m_org.baseUrl(), QStringLiteral("device-1"));
    enrol(device);
    TrelvaneProApi &api = *device.api;
    // The content is encrypted with a secret key, and that key, as Base64 text, is sealed with the
    // user's public key. The server receives only the two encrypted texts.
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const QString content = TrelvaneCryptographyV2::encryptWithSecretKey(QStringLiteral("{}"), key);
    const QString sealed = TrelvaneCryptographyV2::encryptWithPublicKey(
        QString::fromLatin1(key.toBase64()), *server().sharingPublicKey(kAnn));
    const CreatedProSharedVault created =
        await(api.createProSharedVault(content, sealed, QStringLiteral("Team")));
    SharedVaultContentDetails details;
    details.accounts.append(SharedAccountPublicDetails{QStringLiteral("1"),
                                                       {QStringLiteral("https://a.example")},
                                                       QStringLiteral("A"),
                                                       QStringLiteral("ann")});
    // The same token rule as for the personal vault: the token from creation is good for one
    // update, and its second use below is refused.
    const QString token = await(api.updateSharedVaultData(details, created.lastUpdatedAt, content,
                                                          created.sharedVaultId, VaultStats()));
    EXPECT_THROW(await(api.updateSharedVaultData(details, created.lastUpdatedAt, content,
                                                 created.sharedVaultId, VaultStats())),
                 OutdatedDataException);
    await(api.renameSharedVaultData(QStringLiteral("Team B"), created.sharedVaultId));
    const ProSharedVaultRemoteData shared = await(api.getSharedVaultData(created.sharedVaultId));
    EXPECT_EQ(shared.name, QStringLiteral("Team B"));
    // The token still equals the one from the update, so renaming in between did not advance it.
    EXPECT_EQ(shared.lastUpdatedAt, token);
    EXPECT_TRUE(shared.isManager);
    EXPECT_EQ(shared.encryptedKey, sealed);
    const auto recipients = await(api.getRecipientsForSharedVaults(created.sharedVaultId));
    ASSERT_EQ(recipients.size(), 1);
    EXPECT_EQ(recipients[0].email, kAnn);
    // Ann is the only recipient and a manager, so taking that right away would leave the vault
    // with no manager.
    EXPECT_THROW(await(api.updateRecipientRightsOnSharedVault(recipients[0].id,
                                                              created.sharedVaultId, false)),
                 LastManagerException);
    await(api.deleteSharedVaultData(created.sharedVaultId));
    EXPECT_FALSE(server().sharedVault(static_cast<int>(created.sharedVaultId)).has_value());
}

} // namespace
} // namespace trelvane::pro_test
