// A version-5 professional vault moved to this version against the organisation stand-in over
// loopback HTTP, on a device with its own engine: the legacy data converted and uploaded, the
// device's new keys announced, the new vault registered and opened with the same password; the
// current-format data re-encrypted with the members it holds; and the data-only migration of an
// enrolled vault through the registry.
#include "../migration_v5_pro_auth/legacy_pro_device_support.h"
#include "../vault_list/vault_list_test_support.h"

#include "api/local_persistors/biometry_persistor.h"
#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_state.h"
#include "linux/legacy_cipher.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "platform_interface/method_channel.h"
#include "testing/org_server/org_server_http.h"
#include "utils/lenient_uri.h"
#include "utils/strict_json.h"

namespace trelvane {
namespace {

using namespace trelvane::testing;
using vault_list_test::Device;

// Migrates a legacy vault and then inspects both ends: what the server stored, and what the device
// keeps in its registry, key stores and files. loggedIn() yields an authenticated RedEvoraV5 and
// leaves the answered challenges in m_challenges. The migration takes them again, and their kind
// decides the path: legacy ones lead to a conversion and upload, current ones to re-encryption of
// the stored data. Failure tests script a server error or pass a wrong password, then check that
// the legacy vault can still be migrated. The data-only tests start from a vault already enrolled
// in this version and go through the registry, which also unlocks it.
const QString kAnn = QStringLiteral("ann@example.org");
const QString kDevice = QStringLiteral("device-4");
const QString kPassword = QStringLiteral("legacy password");
const QString kSalt = QStringLiteral("c2FsdC1vZi10aGUtdXNlcg==");
const QString kLegacyToken = QStringLiteral("2023-07-01T10:00:00Z");
constexpr auto kFast = PasswordDerivationLimits::minimumForTests;

QString q(const char *text) {
    return QString::fromUtf8(text);
}

// Whether `expected` appears in `logs` in this order (other lines may come between).
bool inOrder(const QStringList &logs, const QStringList &expected) {
    // Index of the next expected line, moved on by a match. Logs A, X, B against A, B take it to
    // 1, 1, 2 and succeed; logs B, A stop at 1 and fail. The size check comes first so that
    // expected[at] is not read past the end.
    qsizetype at = 0;
    for (const QString &line : logs) {
        if (at < expected.size() && line == expected[at]) {
            ++at;
        }
    }
    return at == expected.size();
}

// Writes the device's side of the legacy vault during set-up. The server's side is left to
// setLegacyAccount(), since the device id and key differ between the tests, so a test has to call
// it before logging in.
class ProMigrateTest : public ::testing::Test {
  protected:
    // RSA key generation is slow: one device key and one legacy sharing key for the suite.
    static void SetUpTestSuite() {
        await(TrelvaneCryptographyV2::init());
        s_deviceKeys = LegacyRsaKeyPair::generate();
        // The public half seals the keys of the shared codes; the private half travels inside the
        // legacy content, where the migration finds it.
        s_sharingKeys = LegacyRsaKeyPair::generate();
    }

    void SetUp() override {
        // The base URL goes into the legacy list below, so the server has to be up first.
        ASSERT_TRUE(m_org.start());
        server().setBankConfig(q("Acme"));
        server().setAccessPolicy(OrgAccessPolicy::Authorized);
        server().addUser(kAnn);
        CoreContext &context = *m_device.context;
        context.registry().registerSingleton<ErrorReporter>(m_reporter);
        m_folder = await(TrelvaneFiles::filesDir(context));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The backup private key is a plain word, not a key. No test here resets a password, so
        // nothing has to be opened with it.
        legacy_pro_test::writeLegacyProDevice(m_folder, kAnn, kDevice, m_org.baseUrl(),
                                              s_deviceKeys.privateKey.toUtf8(),
                                              QByteArray("unused"));
        // Comes last: the tests use legacyList() without fetching it, so the legacy files must be
        // in place before the core starts.
        m_device.start();
    }

    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerStandIn &server() { return m_org.standIn(); }
    CoreContext &context() { return *m_device.context; }
    VaultListOrchestrator &registry() { return m_device.registry(); }
    // The core's own list, not a copy, so the migrated mark set during a run can be read here.
    VaultListV5 &legacyList() { return m_device.core().vaultListV5(); }
    void write(const QString &name, const QByteArray &content) {
        legacy_pro_test::writeFile(m_folder, name, content);
    }
    // Takes the full operation name, with "v5/" where it applies, because the migration uses both
    // legacy and current operations.
    qsizetype sent(const char *operation) {
        return server().requestsFor(QLatin1String(operation)).size();
    }

    // A legacy shared code the user manages, its payload under its own key and that key for the
    // user's legacy sharing key.
    Json sharedCode(int id, const char *name, const char *code) {
        // Fresh for each code. It is sealed as base64 text, since rsaEncrypt is given a string and
        // not raw bytes.
        const QByteArray key = TrelvaneCryptographyV2::generateSecureRandomBytes(64);
        const Json payload{{"code", code}};
        return Json{
            {"id", id},
            {"type", "SINGLE_CODE"},
            {"name", name},
            {"isManager", true},
            {"aesEncryptedData", await(TrelvaneCryptographyV1::encryptToStringWithKey(
                                           context(), QString::fromStdString(payload.dump()), key))
                                     .toStdString()},
            {"encryptedAesKey",
             await(TrelvaneRSA::rsaEncrypt(context(), QString::fromLatin1(key.toBase64()),
                                           s_sharingKeys.publicKey))
                 .toStdString()}};
    }

    // The legacy content: one unreadable category, a code without name, one with an empty name,
    // a partner account without address, two accounts with one password (one of them filed in a
    // category that was not migrated), a partner account with the same password, and the
    // placement of one shared item.
    Json legacyContent() const {
        // Elements are numbered in one sequence over categories, codes and accounts: c1 is 1, c2
        // is 2, s1 is 3, s2 is 4, and a1 to a4 are 5 to 8. The unreadable c9 takes no number.
        // Changing an entry here shifts the numbers the conversion test expects.
        Json content = Json::parse(R"({
          "categories": [{"id": "c1", "value": "Work"}, {"id": "c9"},
                         {"id": "c2", "value": "Home"}],
          "singleCodes": [
            {"id": "s1", "value": {"code": "1234", "categoryId": "c2"}},
            {"id": "s2", "value": {"displayedName": "", "code": "9"}}
          ],
          "accounts": [
            {"id": "a1", "value": {"isPartnerAccount": true, "displayedName": "NoUrl"}},
            {"id": "a2", "value": {"displayedName": "Bank", "url": "bank.example",
                                   "login": "ann", "password": "pw", "categoryId": "c1"}},
            {"id": "a3", "value": {"url": "https://shop.example/login", "login": "ann",
                                   "password": "pw", "categoryId": "gone"}},
            {"id": "a4", "value": {"isPartnerAccount": true, "displayedName": "Partner",
                                   "url": "https://partner.example", "login": "p",
                                   "password": "pw"}}
          ],
          "proSharedItemsPrivateData": [{"value": {"remoteId": 31, "categoryId": "c2"}}]
        })");
        // Without this private key the migration could not open the keys of the shared codes.
        content["sharingKeyPair"] = {{"privateKey", s_sharingKeys.privateKey.toStdString()}};
        return content;
    }

    // The legacy account of the device on the server.
    OrgLegacyAccount &setLegacyAccount(const QString &deviceId, const QString &devicePublicKey) {
        // devicePublicKey may be empty: the data-only tests pass no legacy device key, because
        // their device was enrolled in this version.
        OrgLegacyAccount account;
        account.email = kAnn;
        account.deviceId = deviceId;
        account.devicePublicKey = devicePublicKey;
        account.password = kPassword;
        account.passwordDerivationSalt = kSalt;
        account.encryptedData = host::LegacyCipher::encryptWithPassword(
            QString::fromStdString(legacyContent().dump()), kPassword);
        account.lastUpdateDate = kLegacyToken;
        // Id 31 is the remoteId in proSharedItemsPrivateData above, which ties this code to its
        // placement in category c2.
        account.sharedItems = Json::array({sharedCode(31, "Alarm", "777")});
        server().legacy().setAccount(account);
        return *server().legacy().account(kAnn, deviceId);
    }

    // The legacy vault of the device, logged in.
    std::unique_ptr<RedEvoraV5> loggedIn() {
        auto vault = std::make_unique<RedEvoraV5>(
            context(), legacyList(),
            std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0)));
        await(vault->initVaultForDeviceAndDataMigration());
        // An account with data must be on the server by now, because without data the answer is an
        // empty optional. The challenges are kept since the migration needs the same ones again.
        m_challenges = *await(vault->getRedEvoraChallengesV5());
        await(vault->tryAuthenticationWithMasterPassword(m_challenges, kPassword));
        return vault;
    }

    // Opens what a conversion uploaded, using the user's password. It does not fit the
    // current-format path, which leaves its result in the legacy account. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    RawRedEvoraContent uploadedContent() {
        const auto vault = server().vault(kAnn);
        EXPECT_TRUE(vault.has_value());
        const DecryptionResult opened =
            await(TrelvaneCryptographyV2::decryptWithPassword(vault->encryptedData, kPassword));
        EXPECT_TRUE(opened.authenticationSuccess());
        return RawRedEvoraContent::fromJson(json::parse(opened.value()->toStdString()));
    }

    OrgServerHttp m_org;
    Device m_device;
    std::shared_ptr<RecordingReporter> m_reporter = std::make_shared<RecordingReporter>();
    QString m_folder;
    // A starting value until loggedIn() replaces it.
    AuthenticationChallenges m_challenges = DeviceChallenge{};
    static inline LegacyRsaKeyPair s_deviceKeys;
    static inline LegacyRsaKeyPair s_sharingKeys;
};

TEST_F(ProMigrateTest, ConvertsLegacyDataRegistersTheVaultAndOpensIt) {
    OrgLegacyAccount &account = setLegacyAccount(kDevice, s_deviceKeys.publicKey);
    auto vault = loggedIn();
    ASSERT_TRUE(std::holds_alternative<DeviceAndPasswordChallengeV5>(m_challenges));

    // A second call while the first runs returns at once, without a request of its own.
    auto running = vault->migrateDeviceAndDataFromV5ToV6(kPassword, m_challenges);
    EXPECT_FALSE(await(vault->migrateDeviceAndDataFromV5ToV6(kPassword, m_challenges)));
    // The task can be moved but not copied, hence std::move. True means this call did the
    // migration, where the refused one gave false.
    EXPECT_TRUE(await(std::move(running)));
    EXPECT_FALSE(vault->migrating());
    EXPECT_EQ(sent("v5/get-data"), 1);
    EXPECT_EQ(sent("v5/migrate-device-authentication-key"), 1);

    // Registered under the next index with the keys the server now knows; the legacy entry is
    // marked migrated.
    ASSERT_EQ(registry()._rawVaultList().redEvoraList().size(), 1);
    const RedEvoraPublicDescription description = registry()._rawVaultList().redEvoraList().at(0);
    EXPECT_EQ(description.deviceId(), kDevice);
    EXPECT_EQ(description.config().bankName(), q("Acme"));
    // The local key stores are asked with an int, while the description holds a wider index.
    const int index = static_cast<int>(description.index());
    LocalStorage &storage = LocalStorage::of(context());
    const auto signing = await(storage.deviceAuthenticationKeyPairs->get(index));
    const auto backup = await(storage.devicePasswordBackupKeyPairs->get(index));
    ASSERT_TRUE(signing && backup);
    // The server must hold the public half of the very pair stored under the new index, or the
    // device could not log in again.
    EXPECT_EQ(account.newDeviceAuthenticationKey, signing->publicKey);
    EXPECT_TRUE(
        std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0)).hasBeenMigrated());

    // The password is kept sealed for this device's new backup key.
    ASSERT_EQ(account.passwordBackups.size(), 1u);
    EXPECT_EQ(account.passwordBackups[0]["deviceId"], kDevice.toStdString());
    // Opening the backup with the stored pair shows that the key used for sealing and the one kept
    // on the device belong together.
    EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(
                  QString::fromStdString(account.passwordBackups[0]["encryptedPassword"]),
                  Base64KeyPair(backup->publicKey, backup->privateKey)),
              kPassword);

    const RawRedEvoraContent content = uploadedContent();
    // Others seal shared-vault keys to the announced key, so it has to match the pair inside the
    // uploaded content.
    EXPECT_EQ(account.newSharingPublicKey, content.sharingKeyPair.publicKey());
    // Elements are flattened to text with id, name and parent, so one comparison covers numbering,
    // order and placement. The parent 0_0 stands for elements filed in no folder.
    QStringList folders;
    for (const FolderDTO &folder : content.folderList) {
        folders << folder.id() + u'/' + folder.name() + u'/' + folder.parentID();
    }
    // The unreadable category takes no number.
    EXPECT_EQ(folders, (QStringList{q("1/Work/0_0"), q("2/Home/0_0")}));
    QStringList codes;
    for (const SecureCodeDTO &code : content.secureCodeList) {
        codes << code.id() + u'/' + code.name() + u'/' + code.code() + u'/' + code.parentID();
    }
    // A missing name and an empty one differ: s1 has none and becomes "Code", s2 has an empty one
    // and keeps it. s1 also follows its category c2 into folder 2.
    EXPECT_EQ(codes, (QStringList{q("3/Code/1234/2"), q("4//9/0_0")}));
    // The partner account without address takes number 5 and creates nothing.
    QStringList accounts;
    for (const InternetAccountDTO &a : content.internetAccountList) {
        accounts << a.id() + u'/' + a.name() + u'/' + a.urls().join(u',') + u'/' + a.parentID();
    }
    // The address of a2 has no scheme, so its expected form is computed with parseUnsafeUri. a3
    // has no name and takes the host of its address; its category "gone" was not migrated, so it
    // lands in 0_0.
    EXPECT_EQ(accounts,
              (QStringList{q("6/Bank/") + parseUnsafeUri(q("bank.example")).toString() + q("/1"),
                           q("7/shop.example/https://shop.example/login/0_0")}));
    // The partner account a4 has an address and becomes a connector account, not an internet
    // account.
    ASSERT_EQ(content.connectorAccountList.size(), 1);
    EXPECT_EQ(content.connectorAccountList[0].id(), q("8"));
    EXPECT_EQ(content.connectorAccountList[0].name(), q("Partner"));
    // Two folders, two codes and four accounts make 8. The skipped number 5 counts too, so the
    // next new element cannot collide with 8.
    EXPECT_EQ(content.lastElementIndex, 8);
    ASSERT_EQ(content.devicePasswordBackupPublicKeyList.size(), 1);
    EXPECT_EQ(content.devicePasswordBackupPublicKeyList[0].publicKey(), backup->publicKey);

    // The shared code became a shared vault shown in the folder of its placement.
    EXPECT_EQ(account.migratedItemIds, (QList<std::int64_t>{31}));
    ASSERT_TRUE(content.sharedVaultParentMap.has_value());
    ASSERT_EQ(content.sharedVaultParentMap->size(), 1);
    // Folder 2 is the migrated c2, named by the placement entry for item 31.
    EXPECT_EQ(content.sharedVaultParentMap->entries()[0].second, q("2"));

    // Two accounts share one password.
    const auto stats = server().vault(kAnn)->vaultStats;
    // a2 and a3 are the two accounts counted. The partner account has the same password but is
    // stored as a connector account and left out of this number.
    EXPECT_EQ(stats["nbAccounts"], 2);
    EXPECT_EQ(stats["nbCodes"], 2);
    EXPECT_EQ(stats["nbAccountsWithDuplicatedPassword"], 1);

    const QString name = q("RedEvoraV5.migrateDeviceAndDataFromV5ToV6");
    // The order of these lines is the order of the side effects. Data is uploaded before shared
    // items are marked, the new vault is listed before its login key is announced, and the legacy
    // vault is marked last, so a failure on the way leaves it open for another run.
    EXPECT_TRUE(
        inOrder(m_reporter->logs,
                {q("[START] ") + name,
                 name + q(" - Data needs to be migrated"),
                 name + q(" - V5 Vault Data Fetched Successfully"),
                 name + q(" - V5 Vault Data Decrypted Successfully"),
                 name + q(" - V5 Vault Data JSON Decoded Successfully"),
                 name + q(" - V5 Vault Backup Key Pair Generated Successfully"),
                 q("RedEvoraV5._migrateVaultDataFromV5ToV6/starting"),
                 q("RedEvoraV5._migrateVaultDataFromV5ToV6/ProDataV5Json.fromMap succeeded"),
                 q("RedEvoraV5._migrateVaultDataFromV5ToV6/new RawRedEvoraContent OK"),
                 name + q("/applyFolder events OK"),
                 name + q("/apply code events OK"),
                 name + q("/apply account events OK"),
                 name + q("/password backed up"),
                 name + q("/ready to finish migrations"),
                 name + q("/data encrypted"),
                 name + q("/stats computed"),
                 name + q("/data updated"),
                 name + q("/all shared items marked as migrated"),
                 name + q(" - V5 Vault Data Migrated Successfully"),
                 name + q(" - Authentication Key Pair Generated Successfully"),
                 name + q(" - Added New Vault In List"),
                 name + q(" - Authentication Key Migrated Successfully"),
                 name + q(" - Vault marked as migrated")}))
        << m_reporter->logs.join(u'\n').toStdString();

    // The migrated device logs in with its new key and opens the vault with the same password.
    EXPECT_TRUE(await(registry().unlockRedEvoraWithPassword(index, kPassword)).isEmpty());
    const auto controller = m_device.core().redEvora(index);
    EXPECT_TRUE(controller->value().unlocked() != nullptr);
    // The Partner entry is not among these two, as in the uploaded content.
    EXPECT_EQ(controller->_rawRedEvoraContent().internetAccountList.size(), 2);
}

TEST_F(ProMigrateTest, CurrentFormatDataKeepsItsMembersAndOtherDevicesKeys) {
    OrgLegacyAccount &account = setLegacyAccount(kDevice, s_deviceKeys.publicKey);
    // Holds a member this version has no name for and a backup key for each of two devices. Data
    // parsed into known fields and written back would lose the first; a rebuilt key list would
    // lose the other device.
    const Json stored{{"futureMember", {{"kept", true}, {"n", 3}}},
                      {"devicePasswordBackupPublicKeyList",
                       {{{"deviceId", "other"}, {"publicKey", "a2V5LW9m"}},
                        {{"deviceId", kDevice.toStdString()}, {"publicKey", "b2xk"}}}},
                      {"lastElementIndex", 12}};
    // With data in this field the server hands out the current kind of challenge, which sends the
    // migration down the re-encryption path.
    account.encryptedDataV6 = await(TrelvaneCryptographyV2::encryptWithPassword(
        QString::fromStdString(stored.dump()), kPassword, true, kFast));
    account.lastUpdatedAtV6 = q("v6-token");
    // The legacy vault opened by biometry: the new one does too.
    write(q("user4.BIOMETRICS"), "true");
    ChannelValue item = ChannelValue::object();
    item["itemKey"] = "user4.PASSWORD";
    item["itemValue"] = kPassword.toStdString();
    ASSERT_EQ(await(m_device.host.channel->invokeMethod(q("upsertBiometricSecureItem"), item))
                  .value("status", ""),
              "ok");
    auto vault = loggedIn();
    // Done on the same object that migrates next, so that usedBiometry() is true when the new
    // vault is set up.
    ASSERT_EQ(await(vault->authenticateWithBiometryV5(q("Unlock vault"), q("Cancel"))), kPassword);
    ASSERT_TRUE(std::holds_alternative<DeviceAndPasswordChallenge>(m_challenges));
    EXPECT_TRUE(await(vault->migrateDeviceAndDataFromV5ToV6(kPassword, m_challenges)));
    // 1 is the index of the first vault registered on this device.
    EXPECT_TRUE(await(BiometryPersistor::hasBiometrySetup(context(), 1)));
    // Neither legacy data is fetched nor a converted vault stored: the result goes back into
    // encryptedDataV6.
    EXPECT_EQ(sent("v5/get-data"), 0);
    EXPECT_FALSE(server().vault(kAnn).has_value());

    const auto backup = await(LocalStorage::of(context()).devicePasswordBackupKeyPairs->get(1));
    ASSERT_TRUE(backup.has_value());
    const DecryptionResult opened =
        await(TrelvaneCryptographyV2::decryptWithPassword(*account.encryptedDataV6, kPassword));
    ASSERT_TRUE(opened.authenticationSuccess());
    Json expected = stored;
    // The other device's entry stays as it was, and this device's key is replaced in its place
    // rather than added a second time.
    expected["devicePasswordBackupPublicKeyList"] = Json::array(
        {{{"deviceId", "other"}, {"publicKey", "a2V5LW9m"}},
         {{"deviceId", kDevice.toStdString()}, {"publicKey", backup->publicKey.toStdString()}}});
    // Compares the whole document, so a lost member or a changed lastElementIndex of 12 would
    // show.
    EXPECT_EQ(json::parse(opened.value()->toStdString()), expected);
    // A changed token shows that the server accepted a write.
    EXPECT_NE(account.lastUpdatedAtV6, q("v6-token"));
    ASSERT_EQ(account.passwordBackups.size(), 1u);
    EXPECT_TRUE(account.newDeviceAuthenticationKey.has_value());
    EXPECT_TRUE(
        std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0)).hasBeenMigrated());
}

// A wrong password fails before the server is changed, and the object may migrate again.
TEST_F(ProMigrateTest, AWrongPasswordChangesNothing) {
    OrgLegacyAccount &account = setLegacyAccount(kDevice, s_deviceKeys.publicKey);
    // Both paths are tried on one account: the first round converts legacy data, the second finds
    // current data added to it.
    for (const bool currentFormat : {false, true}) {
        SCOPED_TRACE(currentFormat);
        if (currentFormat) {
            account.encryptedDataV6 = await(TrelvaneCryptographyV2::encryptWithPassword(
                q(R"({"devicePasswordBackupPublicKeyList": []})"), kPassword, true, kFast));
            account.lastUpdatedAtV6 = q("v6-token");
        }
        // The login uses the right password in both rounds; the wrong one is given to the
        // migration alone, so the failure comes from opening the data.
        auto vault = loggedIn();
        // Drops the login's requests, leaving just those of the migration to be counted.
        server().clearRequestLog();
        EXPECT_THROW(await(vault->migrateDeviceAndDataFromV5ToV6(q("wrong"), m_challenges)),
                     WrongMasterPasswordException);
        EXPECT_FALSE(vault->migrating());
        // The fetch of the data is the one request made. The password proves wrong when that data
        // is decrypted, before anything is written.
        ASSERT_EQ(server().requestLog().size(), 1);
        EXPECT_EQ(server().requestLog()[0].operation,
                  currentFormat ? q("v5/get-data-v6") : q("v5/get-data"));
        EXPECT_TRUE(registry()._rawVaultList().redEvoraList().isEmpty());
        EXPECT_FALSE(
            std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0)).hasBeenMigrated());
    }
    // Checked after both rounds, so neither path may have left a backup or a new key on the
    // server.
    EXPECT_EQ(account.passwordBackups.size(), 0u);
    EXPECT_FALSE(account.newDeviceAuthenticationKey.has_value());
}

// A server that refuses the new login key leaves no vault that could never log in, and the
// legacy vault ready for another attempt.
TEST_F(ProMigrateTest, ARefusedLoginKeyLeavesTheLegacyVaultForAnotherAttempt) {
    OrgLegacyAccount &account = setLegacyAccount(kDevice, s_deviceKeys.publicKey);
    // Current-format data keeps the run short: no conversion is needed to reach the login-key
    // step.
    account.encryptedDataV6 = await(TrelvaneCryptographyV2::encryptWithPassword(
        q(R"({"devicePasswordBackupPublicKeyList": []})"), kPassword, true, kFast));
    account.lastUpdatedAtV6 = q("v6-token");
    auto vault = loggedIn();
    server().script(q("v5/migrate-device-authentication-key"),
                    OrgServerFault::error(500, q("boom")));
    EXPECT_ANY_THROW(await(vault->migrateDeviceAndDataFromV5ToV6(kPassword, m_challenges)));
    // In a successful run the vault is listed before its login key is announced, so at this point
    // the list entry and its stored key pair have to be taken back.
    EXPECT_TRUE(registry()._rawVaultList().redEvoraList().isEmpty());
    EXPECT_FALSE(await(LocalStorage::of(context()).deviceAuthenticationKeyPairs->get(1)));
    EXPECT_FALSE(
        std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0)).hasBeenMigrated());
    EXPECT_FALSE(account.newDeviceAuthenticationKey.has_value());

    // The same object and the same challenges are used again: a failed run must end with the vault
    // free to migrate and its session still usable.
    EXPECT_TRUE(await(vault->migrateDeviceAndDataFromV5ToV6(kPassword, m_challenges)));
    ASSERT_EQ(registry()._rawVaultList().redEvoraList().size(), 1);
    // Read from the registry rather than assumed, so the check does not depend on which index the
    // second attempt received.
    const std::int64_t index = registry()._rawVaultList().redEvoraList().at(0).index();
    const auto signing = await(
        LocalStorage::of(context()).deviceAuthenticationKeyPairs->get(static_cast<int>(index)));
    ASSERT_TRUE(signing.has_value());
    EXPECT_EQ(account.newDeviceAuthenticationKey, signing->publicKey);
}

// The new sharing key pair is in use (shared-vault keys sealed to it, its public key announced)
// before the content holding it reaches the server: a run that fails there leaves it kept, the
// next run takes the same pair, and it is forgotten once the content is uploaded.
TEST_F(ProMigrateTest, AFailedUploadKeepsTheNewSharingKeyPairForTheNextRun) {
    OrgLegacyAccount &account = setLegacyAccount(kDevice, s_deviceKeys.publicKey);
    auto vault = loggedIn();
    // Lists the folder anew at each call, so it shows the file while it is kept and its absence
    // after the upload.
    const auto keptFiles = [this] {
        return QDir(m_folder).entryList({q("*pendingSharingKeyPair*")}, QDir::Files);
    };
    // Fails the upload of the converted content, the step after the sharing key has been
    // announced.
    server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));
    EXPECT_ANY_THROW(await(vault->migrateDeviceAndDataFromV5ToV6(kPassword, m_challenges)));
    ASSERT_TRUE(account.newSharingPublicKey.has_value());
    // Copied, because account is the live record and the second run writes to it again.
    const QString announced = *account.newSharingPublicKey;
    ASSERT_EQ(keptFiles().size(), 1);
    QFile kept(QDir(m_folder).filePath(keptFiles().at(0)));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Finding the public key as readable text would mean the pair was written unencrypted.
    EXPECT_FALSE(kept.readAll().contains(announced.toLatin1())) << "kept protected";
    EXPECT_TRUE(registry()._rawVaultList().redEvoraList().isEmpty());

    EXPECT_TRUE(await(vault->migrateDeviceAndDataFromV5ToV6(kPassword, m_challenges)));
    const RawRedEvoraContent content = uploadedContent();
    // A newly generated pair would fail here, and with it the shared vault sealed during the first
    // run.
    EXPECT_EQ(content.sharingKeyPair.publicKey(), announced);
    EXPECT_EQ(account.newSharingPublicKey, announced);
    EXPECT_TRUE(keptFiles().isEmpty());
    // The shared vault of the failed run opens with the pair the vault now holds.
    const auto first = server().sharedVault(1);
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->recipients.empty());
    // The recipient's key was sealed to the announced public key, so it opens with the matching
    // private key alone. A non-empty result proves that the pair survived both runs.
    EXPECT_FALSE(TrelvaneCryptographyV2::decryptWithPrivateKey(first->recipients.at(0).encryptedKey,
                                                               content.sharingKeyPair)
                     .isEmpty());
}

// A vault enrolled in this version whose user the server still keeps in the legacy form.
class DataOnlyMigrationTest : public ProMigrateTest {
  protected:
    // Enrols first and turns the user into a legacy one afterwards, since the device id exists
    // only after enrolment and the account must carry it. Returns the index the registry gave the
    // vault.
    std::int64_t enrolledVaultNeedingMigration() {
        const std::int64_t index =
            await(registry().initNonValidatedRedEvora(kAnn, m_org.baseUrl(),
                                                      RedEvoraConfig({.bankName = "Acme"})))
                .second;
        const QString deviceId = m_device.core().redEvora(index)->description().deviceId();
        setLegacyAccount(deviceId, QString());
        OrgServerV5Data data;
        const QByteArray challenge = TrelvaneCryptographyV2::generateSecureRandomBytes(32);
        data.passwordChallenge = QString::fromLatin1(challenge.toBase64());
        data.passwordDerivationSalt = kSalt;
        // The server compares answers with this value, so it is computed from the same password,
        // challenge and salt. The salt is stored as base64 text and decoded first.
        data.passwordChallengeResponse = host::LegacyCipher::passwordChallengeResponse(
            kPassword, challenge, *host::LegacyCipher::fromBase64(kSalt));
        // Carries no content of its own; what gets converted is the content setLegacyAccount()
        // stored, as the element counts in the tests show.
        data.encryptedData = Json();
        data.sharedItems = Json::array();
        server().setUserV5Data(kAnn, data);
        server().setUserNeedsMigration(kAnn, true);
        return index;
    }
    // Asks through the registry, as a caller would, and checks that a user marked as needing
    // migration gets the legacy kind of challenge.
    DeviceAndPasswordChallengeV5 legacyChallenge(std::int64_t index) {
        const auto challenges = await(registry().getRedEvoraChallenges(index));
        EXPECT_TRUE(challenges &&
                    std::holds_alternative<DeviceAndPasswordChallengeV5>(*challenges));
        return std::get<DeviceAndPasswordChallengeV5>(*challenges);
    }
};

TEST_F(DataOnlyMigrationTest, MigratesAfterOneExpiredChallengeAndUnlocks) {
    const std::int64_t index = enrolledVaultNeedingMigration();
    const DeviceAndPasswordChallengeV5 challenge = legacyChallenge(index);
    // Expires the challenge just fetched, so the first authentication is refused and the migration
    // has to ask for a new one by itself.
    server().expireChallenges();
    await(registry().migrateDataOnlyFromV5ToV6ForV6Device(index, kPassword, challenge));
    // One refused attempt and one with the fresh challenge.
    EXPECT_EQ(sent("v5/authenticate"), 2);

    const auto controller = m_device.core().redEvora(index);
    // The test makes no unlock call: the registry opens the vault as part of the migration.
    EXPECT_TRUE(controller->value().unlocked() != nullptr);
    const RawRedEvoraContent &content = controller->_rawRedEvoraContent();
    EXPECT_EQ(content.folderList.size(), 2);
    EXPECT_EQ(content.internetAccountList.size(), 2);
    // The same end number as in the full conversion, 2 + 2 + 4, because the legacy content is the
    // same.
    EXPECT_EQ(content.lastElementIndex, 8);
    // The new backup key pair replaced the enrolment's.
    const auto backup = await(
        LocalStorage::of(context()).devicePasswordBackupKeyPairs->get(static_cast<int>(index)));
    ASSERT_TRUE(backup.has_value());
    ASSERT_EQ(content.devicePasswordBackupPublicKeyList.size(), 1);
    EXPECT_EQ(content.devicePasswordBackupPublicKeyList[0].publicKey(), backup->publicKey);
    // The expired attempt was reported and closed; the other report is the unreadable category.
    EXPECT_EQ(m_reporter->logs.count(q("[END] RedEvoraV5.migrateDataOnlyFromV5ToV6ForV6Device")),
              2);
    EXPECT_EQ(m_reporter->count(), 2);
}

TEST_F(DataOnlyMigrationTest, ASecondCallWhileOneRunsDoesNothing) {
    const std::int64_t index = enrolledVaultNeedingMigration();
    const DeviceAndPasswordChallengeV5 challenge = legacyChallenge(index);
    // Built by hand instead of through the registry, so that both calls reach one object, whose
    // migrating() state turns the second away.
    const auto legacy = RedEvoraV5::fromDTOV6(context(), legacyList(),
                                              m_device.core().redEvora(index)->description());
    auto running = legacy->migrateDataOnlyFromV5ToV6ForV6Device(kPassword, challenge);
    EXPECT_TRUE(legacy->migrating());
    // Returns while the first run is still unfinished. It has no result to tell the calls apart,
    // so the request counts below do that.
    await(legacy->migrateDataOnlyFromV5ToV6ForV6Device(kPassword, challenge));
    await(std::move(running));
    EXPECT_FALSE(legacy->migrating());
    EXPECT_EQ(sent("v5/authenticate"), 1);
    EXPECT_EQ(sent("update-vault-data"), 1);
}

TEST_F(DataOnlyMigrationTest, FailsWhenTheServerStillAsksForLegacyData) {
    const std::int64_t index = enrolledVaultNeedingMigration();
    const DeviceAndPasswordChallengeV5 challenge = legacyChallenge(index);
    // Scripted after legacyChallenge(), so that fetching the challenge does not use it up. The
    // refusal then meets the request made during the migration call.
    server().script(q("get-authentication-challenges"),
                    OrgServerFault::error(403, q("needs_migration")));
    EXPECT_THROW(
        await(registry().migrateDataOnlyFromV5ToV6ForV6Device(index, kPassword, challenge)),
        MigrationFailedException);
    // The vault stays locked when the server has not accepted the migration.
    EXPECT_EQ(m_device.core().redEvora(index)->value().unlocked(), nullptr);
}

} // namespace
} // namespace trelvane
