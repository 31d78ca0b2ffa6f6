// A legacy professional vault opened read-only on a device started through the facade: the legacy
// login against the organisation server stand-in over loopback HTTP, the legacy content and its
// shared items converted in memory, and the temporary vault the registry shows for it.
#include "../migration_v5_org_api/legacy_org_api_test_support.h"
#include "../migration_v5_pro_auth/legacy_pro_device_support.h"
#include "../vault_list/vault_list_test_support.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "exceptions/trelvane_core_exception.h"
#include "linux/legacy_cipher.h"
#include "migrations/from_v5_to_v6/legacy_red_evora_read_only.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "testing/org_server/org_server_http.h"
#include "utils/strict_json.h"

namespace trelvane {
namespace {

using namespace trelvane::testing;
using vault_list_test::Device;

const QString kAnn = QStringLiteral("ann@example.org");
const QString kAnnNew = QStringLiteral("ann.new@example.org");
const QString kDevice = QStringLiteral("device-4");
// One value plays three parts: the password the server account expects at login, the one its
// content is encrypted with, and the plain text held in the password backup. The tests rely on the
// three being equal.
const QString kPassword = QStringLiteral("legacy password");

// "id|parent|name" of each element, in list order.
template <class List> std::string placesOf(const List &list) {
    // Joining everything into one string checks ids, parents, names, order and count in a single
    // comparison, and a failure prints the whole list. An empty list gives an empty string.
    QStringList out;
    for (const auto &element : list) {
        out << element.id() + u'|' + element.parentID() + u'|' + element.name();
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

// The conversion of the legacy lists alone, on one content that holds every case.
TEST(ReadOnlyConversionTest, ConvertsTheLegacyListsForDisplay) {
    // Each entry stands for one case: a category without an id, an empty name against a missing
    // one, a category id that matches no folder, a code of the wrong type, and an account with no
    // value at all.
    const Json legacy = json::parse(R"({
      "categories": [{"id": "c1", "value": "Work"}, {"value": "no id"}],
      "singleCodes": [
        {"id": "s1", "value": {"categoryId": "c1", "displayedName": "Door", "code": "1234",
                               "note": "front"}},
        {"id": "s2", "value": {"displayedName": ""}},
        {"id": "s3", "value": {"categoryId": "gone", "code": "9"}},
        {"id": "s4", "value": {"categoryId": "c1", "code": 5}}
      ],
      "accounts": [
        {"id": "a1", "value": {"categoryId": "c1", "displayedName": "Mail",
                               "url": "mail.example.org", "login": "ann", "password": "pw"}},
        {"id": "a2", "value": {"categoryId": "nowhere", "url": "https://example.org:8443/in"}},
        {"id": "a3", "value": {}},
        {"id": "a4", "value": {"isPartnerAccount": true, "url": "https://partner.example",
                               "data": [{"type": "firstname", "key": "k", "value": "f1"}]}},
        {"id": "a5", "value": {"isPartnerAccount": true, "displayedName": "No address"}},
        {"id": "a6"}
      ],
      "firstnames": [{"id": "f1", "value": "Ann"}]
    })");
    const ProDataV5Json data = ProDataV5Json::fromMap(legacy, {});
    const QList<FolderDTO> folders = RedEvoraV5ReadOnly::categoriesToFolder(data.categories);
    // The category without an id is dropped, since nothing could refer to it. The one that is kept
    // hangs from the root, whose id is "0_0".
    EXPECT_EQ(placesOf(folders), "c1|0_0|Work");

    const auto codes = RedEvoraV5ReadOnly::singleCodesToSecureCodes(data.singleCodes, folders);
    // The empty name stays empty; no name, or no value at all, is "Code".
    EXPECT_EQ(placesOf(codes), "s1|c1|Door, s2|0_0|, s3|0_0|Code, s4|0_0|Code");
    EXPECT_EQ(codes[0].code(), QStringLiteral("1234"));
    EXPECT_EQ(codes[0].note(), QStringLiteral("front"));
    // The item with the unusable value is still listed, with an empty code, so one bad entry
    // neither vanishes nor stops the conversion of the others.
    EXPECT_EQ(codes[3].code(), QString());

    const auto accounts = RedEvoraV5ReadOnly::v5AccountsToInternetAccounts(data.accounts, folders);
    EXPECT_EQ(
        placesOf(accounts),
        "a1|c1|Mail, a2|0_0|example.org:8443, a3|0_0|Compte sans nom, a6|0_0|Compte sans nom");
    EXPECT_EQ(accounts[0].urls(), QStringList{"https://mail.example.org"});
    EXPECT_EQ(accounts[0].password(), QStringLiteral("pw"));
    // No address gives an empty list, not a list holding one empty string.
    EXPECT_EQ(accounts[2].urls(), QStringList());
    EXPECT_EQ(accounts[2].login(), QString());

    // Partner accounts only here, with their details resolved, and never without an address.
    const auto partners =
        RedEvoraV5ReadOnly::v5AccountsToConnectorAccounts(data.accounts, folders, data);
    // a5 has a name but no address and is skipped; a4 has an address but no name and takes its
    // host as name.
    EXPECT_EQ(placesOf(partners), "a4|0_0|partner.example");
    ASSERT_EQ(partners[0].accountData().size(), 1);
    // The value "f1" was the id of an entry in "firstnames" and is replaced by that entry's text,
    // "Ann". Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(partners[0].accountData()[0].dump(),
              R"({"type":"firstname","key":"k","value":"Ann"})");

    // An object with none of the expected lists must convert to empty lists without throwing.
    const ProDataV5Json empty = ProDataV5Json::fromMap(Json::object(), {});
    EXPECT_TRUE(RedEvoraV5ReadOnly::categoriesToFolder(empty.categories).isEmpty());
    EXPECT_TRUE(RedEvoraV5ReadOnly::singleCodesToSecureCodes(empty.singleCodes, {}).isEmpty());
    EXPECT_TRUE(RedEvoraV5ReadOnly::v5AccountsToInternetAccounts(empty.accounts, {}).isEmpty());
    EXPECT_TRUE(
        RedEvoraV5ReadOnly::v5AccountsToConnectorAccounts(empty.accounts, {}, empty).isEmpty());
}

// SetUp prepares the server account and the legacy files but does not start the device. A test can
// therefore still change either before initialised(), which starts the device and reads the keys.
class ReadOnlyOpeningTest : public ::testing::Test {
  protected:
    // RSA key generation is slow: one of each for the whole suite.
    static void SetUpTestSuite() {
        // The halves of each pair are split between the two sides. The server account gets the
        // device public key and a password encrypted with the backup one, while the device files
        // get both private keys. The sharing private key travels inside the encrypted content.
        s_deviceKeys = LegacyRsaKeyPair::generate();
        s_backupKeys = LegacyRsaKeyPair::generate();
        s_sharingKeys = LegacyRsaKeyPair::generate();
    }

    void SetUp() override {
        // Registered before the device starts, so that what is logged during the opening reaches
        // m_reporter.
        m_device.context->registry().registerSingleton<ErrorReporter>(m_reporter);
        m_folder = await(TrelvaneFiles::filesDir(*m_device.context));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The server has to run before the device files are written, because they record its
        // baseUrl().
        ASSERT_TRUE(m_org.start());
        server().addUser(kAnn);

        OrgLegacyAccount account;
        account.email = kAnn;
        account.deviceId = kDevice;
        account.devicePublicKey = s_deviceKeys.publicKey;
        account.password = kPassword;
        account.passwordDerivationSalt = QStringLiteral("c2EkeC1vLg52kOJfnZEebn==");
        account.lastUpdateDate = QStringLiteral("2023-07-01T10:00:00Z");
        // This is what a password reset gives back: the password itself, readable with the backup
        // private key stored on the device.
        account.encryptedPasswordBackup =
            await(TrelvaneRSA::rsaEncrypt(*m_device.context, kPassword, s_backupKeys.publicKey));
        // Must come before setContent, which edits the account in place through account().
        server().legacy().setAccount(account);
        // The sharing private key is part of the content encrypted with the password, so the
        // shared items can't be opened until the content has been decrypted.
        setContent(
            Json{{"categories", Json::array({{{"id", "c1"}, {"value", "Work"}}})},
                 {"accounts", Json::array({{{"id", "7"},
                                            {"value",
                                             {{"categoryId", "c1"},
                                              {"displayedName", "Mail"},
                                              {"url", "https://mail.example.org"},
                                              {"login", "ann"},
                                              {"password", "pw"}}}}})},
                 {"sharingKeyPair", {{"privateKey", s_sharingKeys.privateKey.toStdString()}}}});

        legacy_pro_test::writeLegacyProDevice(m_folder, kAnn, kDevice, m_org.baseUrl(),
                                              s_deviceKeys.privateKey.toUtf8(),
                                              s_backupKeys.privateKey.toUtf8());
    }

    // Runs after each test, so a malformed request fails even a test that doesn't look at
    // requests. Comparing with an empty list prints the violations found.
    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerStandIn &server() { return m_org.standIn(); }
    // Looks the account up at each call and needs SetUp to have registered it. Writing through the
    // reference changes what the server answers from then on.
    OrgLegacyAccount &account() { return *server().legacy().account(kAnn, kDevice); }
    void setContent(const Json &content) {
        account().encryptedData = host::LegacyCipher::encryptWithPassword(
            QString::fromStdString(content.dump()), kPassword);
    }
    void write(const QString &name, const QByteArray &content) {
        legacy_pro_test::writeFile(m_folder, name, content);
    }
    // The "v5/" prefix is added here, so callers pass the bare operation name.
    qsizetype sent(const char *operation) {
        return server().requestsFor(QStringLiteral("v5/") + QLatin1String(operation)).size();
    }

    // A legacy shared item as the server holds it: the payload under its own key, that key for
    // the user's legacy sharing key.
    Json sharedItem(int id, const char *type, const Json &payload, Json extra = Json::object()) {
        // The payload is encrypted with the raw 64 bytes, whereas the RSA layer carries their
        // base64 text. A reader has to decode that text before using it as the key.
        const QByteArray key = TrelvaneCryptographyV2::generateSecureRandomBytes(64);
        Json out{
            {"id", id},
            {"type", type},
            {"aesEncryptedData",
             await(TrelvaneCryptographyV1::encryptToStringWithKey(
                       *m_device.context, QString::fromStdString(payload.dump()), key))
                 .toStdString()},
            {"encryptedAesKey",
             await(TrelvaneRSA::rsaEncrypt(*m_device.context, QString::fromLatin1(key.toBase64()),
                                           s_sharingKeys.publicKey))
                 .toStdString()}};
        // The extra fields, such as name, url or the shared folder, sit in clear beside the
        // encrypted payload. One with the same name as a field above would replace it.
        for (auto &[name, value] : extra.items()) {
            out[name] = value;
        }
        return out;
    }

    // The device started, the legacy vault of its list made and initialised.
    std::unique_ptr<RedEvoraV5ReadOnly> initialised() {
        m_device.start();
        // The vault is built from the first entry of the legacy list, which must be a V5
        // description or std::get throws. It comes back initialised but not logged in.
        auto vault = std::make_unique<RedEvoraV5ReadOnly>(
            *m_device.context, legacyList(),
            std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0)));
        await(vault->initVaultForReadOnly());
        return vault;
    }
    VaultListV5 &legacyList() { return m_device.core().vaultListV5(); }
    // Asks for fresh challenges at each call. ASSERT_TRUE requires a void function and, on
    // failure, leaves this helper but not the calling test.
    void logIn(RedEvoraV5ReadOnly &vault) {
        const auto challenges = await(vault.getRedEvoraChallengesV5());
        ASSERT_TRUE(challenges.has_value());
        await(vault.tryAuthenticationWithMasterPassword(*challenges, kPassword));
    }
    // Matches a whole logged line, not a part of one.
    bool logged(const QString &line) const { return m_reporter->logs.contains(line); }

    Device m_device;
    std::shared_ptr<RecordingReporter> m_reporter = std::make_shared<RecordingReporter>();
    QString m_folder;
    OrgServerHttp m_org;
    static inline LegacyRsaKeyPair s_deviceKeys;
    static inline LegacyRsaKeyPair s_backupKeys;
    static inline LegacyRsaKeyPair s_sharingKeys;
};

TEST_F(ReadOnlyOpeningTest, ShowsTheLegacyVaultAsATemporaryReadOnlyVault) {
    account().sharedItems = Json::array(
        {sharedItem(21, "SINGLE_CODE", {{"code", "0000"}, {"note", "kept"}}, {{"name", "Alarm"}}),
         sharedItem(22, "ACCOUNT", {{"password", "team pw"}},
                    {{"name", "Wiki"},
                     {"url", "wiki.example.org"},
                     {"login", "team"},
                     {"sharedFolderId", 3},
                     {"sharedFolderName", "Team"}}),
         // A folder id without a folder name is a single item.
         sharedItem(23, "SINGLE_CODE", {{"code", "1"}}, {{"name", "Loose"}, {"sharedFolderId", 5}}),
         sharedItem(24, "SINGLE_CODE", {{"code", "2"}},
                    {{"name", "Safe"}, {"sharedFolderId", 3}, {"sharedFolderName", "Other"}})});
    auto vault = initialised();
    EXPECT_TRUE(logged("RedEvoraV5ReadOnly.initVaultForReadOnly"));
    EXPECT_EQ(vault->v5DevicePasswordBackupPrivateKey(), s_backupKeys.privateKey);
    EXPECT_FALSE(vault->masterPassword().has_value());

    auto challenges = await(vault->getRedEvoraChallengesV5());
    ASSERT_TRUE(challenges.has_value());
    // A refused password must not be kept: masterPassword() is still empty afterwards, and a later
    // login with new challenges succeeds.
    EXPECT_THROW(
        await(vault->tryAuthenticationWithMasterPassword(*challenges, QStringLiteral("wrong"))),
        WrongMasterPasswordException);
    EXPECT_FALSE(vault->masterPassword().has_value());
    logIn(*vault);
    EXPECT_EQ(vault->masterPassword(), kPassword);
    // Taken just before the unlocking, so that the comparison below shows the file is unchanged
    // byte for byte.
    const QByteArray listBefore = m_device.read("vaults.json");

    VaultListOrchestrator &registry = m_device.registry();
    await(registry.unlockRedEvoraV5ForReadOnly(*vault));
    // The temporary vault is registered under a negative id, -4, while the key files of the legacy
    // vault carry the number 4.
    const auto controller = m_device.core().redEvora(-4);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->isReadOnly());
    EXPECT_TRUE(controller->allowedToExport());
    EXPECT_FALSE(controller->allowedOffline());
    EXPECT_EQ(controller->description().config().bankName(), kAnn);
    EXPECT_EQ(controller->description().deviceId(), kDevice);
    EXPECT_TRUE(controller->checkPassword(kPassword));
    // Beside the list, never in it.
    EXPECT_TRUE(registry.value().isEmpty());
    EXPECT_EQ(m_device.read("vaults.json"), listBefore);

    const RedEvoraStateUnlocked *state = controller->value().unlocked();
    ASSERT_TRUE(state);
    // Shared folder 3 becomes folder -3 at the root. Items 22 and 24 name it differently, "Team"
    // and "Other"; they share one folder, which keeps the first name.
    EXPECT_EQ(placesOf(state->folders()), "c1|0_0|Work, -3|0_0|Team");
    // Shared items get the prefix "psi_" before their server id, so 21 becomes "psi_21". They
    // follow the personal items in the list, as "7" and "psi_22" show below.
    EXPECT_EQ(placesOf(state->secureCodes()), "psi_21|0_0|Alarm, psi_23|0_0|Loose, psi_24|-3|Safe");
    EXPECT_EQ(placesOf(state->internetAccounts()), "7|c1|Mail, psi_22|-3|Wiki");
    const RawRedEvoraContent &content = controller->_rawRedEvoraContent();
    EXPECT_EQ(content.lastElementIndex, -1);
    EXPECT_TRUE(content.devicePasswordBackupPublicKeyList.isEmpty());
    EXPECT_EQ(content.sharingKeyPair.publicKey(), QString());
    EXPECT_EQ(content.secureCodeList[0].note(), QStringLiteral("kept"));
    // A shared account is put together from both parts: the address comes from the clear fields
    // and gains a scheme, the password from the decrypted payload.
    EXPECT_EQ(content.internetAccountList[1].urls(), QStringList{"https://wiki.example.org"});
    EXPECT_EQ(content.internetAccountList[1].password(), QStringLiteral("team pw"));

    // Nothing can change it, and nothing was sent but the reads.
    EXPECT_THROW(await(controller->createFolder(QStringLiteral("New"), QStringLiteral("0_0"))),
                 V5CompatModeUnimplementedException);
    EXPECT_EQ(sent("get-data"), 1);
    for (const char *operation : {"update-data-v6", "mark-all-migrated-shared-items"}) {
        EXPECT_EQ(sent(operation), 0) << operation;
    }
    EXPECT_TRUE(logged("[START] RedEvoraV5ReadOnly.applyTemporaryMigrationOnData"));
    EXPECT_TRUE(logged("[END] RedEvoraV5ReadOnly.applyTemporaryMigrationOnData"));
    EXPECT_TRUE(logged("unlockRedEvoraV5ForReadOnly"));
    // Neither the password nor a decrypted secret is ever written to the reporter.
    for (const QString &line : m_reporter->logs + m_reporter->reports) {
        EXPECT_FALSE(line.contains(kPassword) || line.contains("team pw")) << line.toStdString();
    }
}

TEST_F(ReadOnlyOpeningTest, ConvertsOnlyAfterALoginAndWithTheRightPassword) {
    auto vault = initialised();
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        (void)await(vault->applyTemporaryMigrationOnData());
        ADD_FAILURE() << "converted without a login";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(),
                     "Bug: applyTemporaryMigrationOnData called without being authenticated");
    }
    EXPECT_TRUE(logged("RedEvoraV5ReadOnly.applyTemporaryMigrationOnData - Called without being "
                       "authenticated."));
    // The refusal comes before any request for the data.
    EXPECT_EQ(sent("get-data"), 0);

    // A password that logs in but does not open the data.
    logIn(*vault);
    // The login has already succeeded with the real password; replacing it now makes the
    // decryption fail on its own, apart from authentication.
    vault->setMasterPassword(QStringLiteral("another"));
    EXPECT_THROW(await(m_device.registry().unlockRedEvoraV5ForReadOnly(*vault)),
                 WrongMasterPasswordException);
    EXPECT_TRUE(logged("RedEvoraV5ReadOnly.applyTemporaryMigrationOnData - Decrypt authentication "
                       "failure."));
    // A failed unlocking leaves no temporary vault behind in the registry.
    EXPECT_FALSE(m_device.registry().redEvoraOrchestrators().contains(-4));

    // A content that is no JSON fails without quoting it.
    account().encryptedData =
        host::LegacyCipher::encryptWithPassword(QStringLiteral("{\"secret\": nope"), kPassword);
    // With the right password back, decryption succeeds and the parsing fails, hence a different
    // exception. A JSON parser's message can quote the text it stopped at, so the reports are
    // searched for it.
    vault->setMasterPassword(kPassword);
    EXPECT_THROW(await(vault->applyTemporaryMigrationOnData()), CorruptedVaultDataException);
    for (const QString &line : m_reporter->reports) {
        EXPECT_FALSE(line.contains("nope")) << line.toStdString();
    }
}

TEST_F(ReadOnlyOpeningTest, NeedsTheDeviceKeyButNotTheBackupKey) {
    // Removed before initialised(), which reads the key. Its absence leaves an empty optional and
    // does not stop the initialisation.
    ASSERT_TRUE(QFile::remove(QDir(m_folder).filePath("keychain_user4.passwordBackupPrivateKey")));
    auto vault = initialised();
    EXPECT_FALSE(vault->v5DevicePasswordBackupPrivateKey().has_value());
    try {
        (void)await(vault->requestPasswordReset());
        ADD_FAILURE() << "asked for a reset without the backup key";
    } catch (const UnhandledException &error) {
        EXPECT_EQ(error.toString(), RedEvoraV5::kBackupKeyMissing);
    }
    // The missing key is noticed before the server is asked, so no reset is begun that this device
    // could not finish.
    EXPECT_EQ(sent("request-password-reset"), 0);

    ASSERT_TRUE(QFile::remove(QDir(m_folder).filePath("keychain_user4.devicePrivateKey")));
    // A second vault on the same description, because the first one was initialised while the
    // device key still existed.
    RedEvoraV5ReadOnly withoutKey(*m_device.context, legacyList(), vault->description());
    const int reports = static_cast<int>(m_reporter->reports.size());
    try {
        await(withoutKey.initVaultForReadOnly());
        ADD_FAILURE() << "initialised without the device key";
    } catch (const UnhandledException &error) {
        EXPECT_EQ(error.toString(),
                  QStringLiteral("La clé privée d'authentification n'a pas pu être récupérée."));
    }
    // The failure is reported exactly once, counted from just before the call.
    EXPECT_EQ(m_reporter->reports.size(), reports + 1);
}

TEST_F(ReadOnlyOpeningTest, ResetsThePasswordWithTheLegacyKeys) {
    auto vault = initialised();
    EXPECT_EQ(await(vault->requestPasswordReset()), PasswordResetRequestStatus::mailSent);
    // The token is read from the server account, in place of the mail that would bring it to the
    // user.
    const std::optional<QString> token = account().resetToken;
    ASSERT_TRUE(token.has_value());
    // No login took place: the password comes back from the server's backup, decrypted with the
    // private key found on the device.
    EXPECT_EQ(await(vault->verifyResetTokenV5(*token)), kPassword);
}

TEST_F(ReadOnlyOpeningTest, FollowsANewEmailAddressWithOneNewRequest) {
    OrgLegacyAccount moved = account();
    moved.email = kAnnNew;
    server().legacy().setAccount(moved);
    const QString operation = QStringLiteral("v5/get-authentication-challenges");
    // The first request for challenges gets the new address as its answer; the next one reaches
    // the account registered under that address.
    server().script(operation,
                    OrgServerFault::json(200, Json{{"newEmailAddress", kAnnNew.toStdString()}}));
    auto vault = initialised();
    EXPECT_TRUE(await(vault->getRedEvoraChallengesV5()).has_value());
    const auto requests = server().requestsFor(operation);
    // Two requests exactly: the redirected one and a single repeat, which carries the new address.
    // The API instance and the stored legacy list must both adopt it.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].body.value("userEmail", ""), kAnnNew.toStdString());
    EXPECT_EQ(vault->apiV5Instance().userEmail(), kAnnNew);
    EXPECT_EQ(std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0)).email(), kAnnNew);
    EXPECT_TRUE(logged("RedEvoraV5ReadOnly.getRedEvoraChallengesV5 - NewEmailAddressException"));
}

// What the server says about the device: only a revocation removes the legacy vault.
TEST_F(ReadOnlyOpeningTest, ForgetsTheLegacyVaultOnlyWhenTheDeviceIsRevoked) {
    auto vault = initialised();
    // The revocation comes last in this test because it removes the vault that the earlier steps
    // expect to find in the list.
    account().status = OrgLegacyDeviceStatus::OtherAuthorizationStatus;
    EXPECT_THROW((void)await(vault->getRedEvoraChallengesV5()), PendingAuthorizationException);
    EXPECT_TRUE(
        logged("RedEvoraV5ReadOnly.getRedEvoraChallengesV5 - PendingAuthorizationException"));
    EXPECT_EQ(legacyList().value().size(), 1);

    account().status = OrgLegacyDeviceStatus::Authorized;
    account().encryptedData.clear();
    // An authorised device whose account holds no data gets an empty optional, not an exception,
    // and the legacy vault stays listed.
    EXPECT_FALSE(await(vault->getRedEvoraChallengesV5()).has_value());
    EXPECT_EQ(legacyList().value().size(), 1);

    account().status = OrgLegacyDeviceStatus::Revoked;
    EXPECT_THROW((void)await(vault->getRedEvoraChallengesV5()), ProDeviceRevokedException);
    // Revocation clears both traces on the device: the entry in the legacy list and the private
    // key file.
    EXPECT_TRUE(legacyList().value().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(m_folder).filePath("keychain_user4.devicePrivateKey")));
    // Told by the server, not failures of this device: none was reported.
    EXPECT_TRUE(m_reporter->reports.isEmpty()) << m_reporter->reports.join(", ").toStdString();
}

} // namespace
} // namespace trelvane
