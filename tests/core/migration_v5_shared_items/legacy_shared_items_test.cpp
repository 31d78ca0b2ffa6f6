// Legacy shared items turned into shared vaults, against the organisation server stand-in over
// loopback HTTP: what reaches the server (vaults, contents, keys of every recipient) is opened
// again here with the recipients' own keys.
#include "../migration_v5_org_api/legacy_org_api_test_support.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/pro_shared_vault/raw_pro_shared_vault_content.h"
#include "migrations/from_v5_to_v6/legacy_shared_items.h"
#include "platform_interface/platform_errors.h"
#include "testing/org_server/org_server_http.h"
#include "utils/strict_json.h"

namespace trelvane::legacy_org_test {
namespace {

using namespace trelvane::testing;

const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
const QString kCarol = QStringLiteral("carol@example.org");
// Used both to register the legacy account and to compute the login proof, so the two sides agree
// only while they share this constant.
const QString kPassword = QStringLiteral("legacy password");
const QString kDevice = QStringLiteral("device-5");

class LegacySharedItemsTest : public LegacyOrgApiTest {
  protected:
    // RSA key generation is slow: one of each for the whole suite.
    static void SetUpTestSuite() {
        // googletest runs this before it constructs the first fixture. The initialisation
        // therefore precedes the member initialisers of m_sharing and m_carol, which already
        // generate keys.
        await(TrelvaneCryptographyV2::init());
        s_device = LegacyRsaKeyPair::generate();
        s_annLegacy = LegacyRsaKeyPair::generate();
        s_bob = LegacyRsaKeyPair::generate();
    }

    void SetUp() override {
        LegacyOrgApiTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on against a
        // server that did not start.
        ASSERT_TRUE(m_org.start());
        server().addUser(kAnn);
        // Bob is registered with a legacy RSA key and Carol with a current one, so the two ways of
        // sealing a vault key both occur among the recipients.
        server().addUser(kBob, s_bob.publicKey);
        // Carol already holds a current key; the stand-in only checks her copy is Base64.
        server().addUser(kCarol, m_carol.publicKey());
        // The device key and the password must be the ones loggedInClient() answers the challenges
        // with; otherwise no test gets past the login.
        OrgLegacyAccount account;
        account.email = kAnn;
        account.deviceId = kDevice;
        account.devicePublicKey = s_device.publicKey;
        account.password = kPassword;
        account.passwordDerivationSalt = QStringLiteral("c2EkeC1vLg52kOJfnZEebn==");
        account.encryptedData = QStringLiteral("unused");
        account.lastUpdateDate = QStringLiteral("2023-07-01T10:00:00Z");
        server().legacy().setAccount(account);
    }

    void TearDown() override { EXPECT_EQ(server().protocolViolations(), QStringList()); }

    OrgServerStandIn &server() { return m_org.standIn(); }
    // Gives access to the server's own record, so an assignment through it changes what the next
    // request returns. The lookup is dereferenced unchecked: SetUp must have registered the
    // account under exactly this address and device.
    OrgLegacyAccount &account() { return *server().legacy().account(kAnn, kDevice); }
    // `idOf`: whose server id the record carries (the record's own address by default).
    Json contact(const QString &email, const QString &key, const char *managerMember, bool manager,
                 const QString &idOf = {}) {
        // The address must belong to a registered user, since the lookup is dereferenced. The name
        // of the manager member is a parameter because item contacts use "is_manager" and folder
        // contacts "is_folder_manager".
        const int id = *server().userId(idOf.isEmpty() ? email : idOf);
        return Json{{"id", id},
                    {managerMember, manager},
                    {"sharing_public_key", key.toStdString()},
                    {"email", email.toStdString()}};
    }

    // The login takes two answers to one set of challenges: a proof derived from the password and
    // its salt, and a signature made with the device's RSA key. Both are sent together, and the
    // client is returned only after they have been accepted.
    std::unique_ptr<RedEvoraApiV5> loggedInClient() {
        auto api =
            std::make_unique<RedEvoraApiV5>(m_context, m_org.baseUrl() + u'/', kAnn, kDevice);
        const auto challenges = await(api->getV5OrV6AuthenticationChallenges());
        // A reference into `challenges`, which therefore has to stay alive until both answers are
        // computed. If the server offered another kind of challenge, std::get would throw and the
        // test would stop here.
        const auto &legacy = std::get<DeviceAndPasswordChallengeV5>(*challenges);
        const QString proof = await(TrelvaneCryptographyV1::computePasswordChallengeResponse(
            m_context, kPassword, legacy.passwordChallenge, legacy.passwordDerivationSalt));
        const QString signature = await(
            TrelvaneRSA::signChallengeV1(m_context, legacy.deviceChallenge, s_device.privateKey));
        await(api->authenticate(proof, signature));
        return api;
    }

    // A legacy item as the server holds it: the payload under its own key, the key for Ann's
    // legacy sharing key.
    Json item(int id, const char *type, const Json &payload, Json extra = Json::object()) {
        return itemWithText(id, type, QString::fromStdString(payload.dump()), std::move(extra));
    }
    // The same with any payload text.
    Json itemWithText(int id, const char *type, const QString &payload,
                      Json extra = Json::object()) {
        // A fresh key for each item: this is what makes swapping the payloads of two items a
        // reliable way to get one that fails its authentication check. What is encrypted with RSA
        // below is the Base64 text of this key, not its 64 raw bytes.
        const QByteArray key = TrelvaneCryptographyV2::generateSecureRandomBytes(64);
        Json out{{"id", id},
                 {"type", type},
                 {"isManager", true},
                 {"aesEncryptedData",
                  await(TrelvaneCryptographyV1::encryptToStringWithKey(m_context, payload, key))
                      .toStdString()},
                 {"encryptedAesKey",
                  await(TrelvaneRSA::rsaEncrypt(m_context, QString::fromLatin1(key.toBase64()),
                                                s_annLegacy.publicKey))
                      .toStdString()}};
        // Applied last, so an entry of `extra` replaces a default of the same name. That is how a
        // test gets an item that is not managed ("isManager" false) or whose key does not open
        // ("encryptedAesKey" set to "AAAA").
        for (auto &[name, value] : extra.items()) {
            out[name] = value;
        }
        return out;
    }

    // Goes through the client on purpose: the items reach the tests as parsed from the server's
    // answer, not as built by item().
    QList<EncryptedProSharedItemV5> itemsOf(RedEvoraApiV5 &api) {
        return await(api.getVaultData()).sharedItems;
    }

    // The key of a shared vault on the server, opened with Ann's current sharing key.
    QString ownKey(const OrgServerSharedVault &vault) {
        // Relies on the first recipient being the vault's creator, Ann. The result is the Base64
        // text of the vault key, which is also the exact text the other recipients must obtain
        // from their own copies.
        return TrelvaneCryptographyV2::decryptWithPrivateKey(vault.recipients.at(0).encryptedKey,
                                                             m_sharing);
    }
    RawProSharedVaultContent contentOf(const OrgServerSharedVault &vault) {
        // The sealed key is text, so it is decoded from Base64 before it serves as the secret key.
        // The authentication result is checked before the value is parsed, so that a wrong key
        // shows up as such in the output.
        const DecryptionResult opened = TrelvaneCryptographyV2::decryptWithSecretKey(
            vault.encryptedData, QByteArray::fromBase64(ownKey(vault).toLatin1()));
        EXPECT_TRUE(opened.authenticationSuccess());
        return RawProSharedVaultContent::fromJson(json::parse(opened.value()->toStdString()));
    }
    // Searches ids 1 to 99 and returns the first vault of that name. A vault that exists only in
    // m_existing is not found, because the server is asked.
    std::optional<OrgServerSharedVault> vaultNamed(const QString &name) {
        for (int id = 1; id < 100; ++id) {
            auto vault = server().sharedVault(id);
            if (vault && vault->name == name) {
                return vault;
            }
        }
        return std::nullopt;
    }

    QCoro::Task<QList<std::int64_t>>
    migrate(RedEvoraApiV5 &api, QList<DecryptedSharedItemV5> decrypted, bool remigration = false) {
        // The members passed here are read back after the run: m_counts receives the password
        // counts and m_parents the folder of each new vault. The single category entry translates
        // the legacy id "c1" into folder "5".
        LegacySharedItemsMigration migration{
            .client = api,
            .ownEmail = kAnn,
            .legacyKeyPair = V5SharingKeyPair{s_annLegacy.privateKey},
            .sharingKeyPair = m_sharing,
            .passwordCounts = m_counts,
            .existingSharedVaults = m_existing,
            .categoryMap = {{QStringLiteral("c1"), QStringLiteral("5")}},
            .remigration = remigration,
            .sharedVaultParents = m_parents,
            .privateData = m_privateData,
        };
        // Awaited here instead of handing the inner task to the caller: `migration` is a local of
        // this coroutine and has to outlive the whole conversion.
        co_return co_await transformNonMigratedSharedItemsToSharedVaults(
            m_context, std::move(decrypted), migration);
    }

    // Assigned once in SetUpTestSuite and only read afterwards. A test that changed one of these
    // pairs would affect the tests that follow it.
    static inline LegacyRsaKeyPair s_device;
    static inline LegacyRsaKeyPair s_annLegacy;
    static inline LegacyRsaKeyPair s_bob;
    OrgServerHttp m_org;
    Base64KeyPair m_sharing = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    Base64KeyPair m_carol = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    PasswordCounts m_counts;
    ExistingSharedVaults m_existing;
    SharedVaultParentMap m_parents;
    // Absent unless a test fills it in; it ties the remote id of an item to the legacy category it
    // was filed under.
    std::optional<QList<NProSharedItemPrivateData>> m_privateData;
};

TEST_F(LegacySharedItemsTest, TurnsManagedItemsIntoSharedVaultsWithTheirRecipients) {
    const Json folder{{"sharedFolderId", 3}, {"sharedFolderName", "Team"}};
    // The order matters, as the payload swap below addresses items by index: index 5 is item 16
    // and index 6 is item 17. Only 11, 12, 13 and 15 are expected to become vault elements; each
    // of the others is stopped by a different rule.
    account().sharedItems = Json::array(
        {item(11, "ACCOUNT", {{"password", "pw1"}, {"note", "n"}},
              {{"name", "Mail"},
               {"url", "mail.example.com"},
               {"login", "ann"},
               {"sharedFolderId", 3},
               {"sharedFolderName", "Team"}}),
         item(12, "SINGLE_CODE", {{"code", "1234"}}, folder),
         item(13, "SINGLE_CODE", {{"code", "9999"}}, {{"name", "Alarm"}}),
         // Not managed: left out of the migration.
         item(14, "SINGLE_CODE", {{"code", "0"}}, {{"name", "Other"}, {"isManager", false}}),
         // A folder id without a folder name is a single item.
         item(15, "ACCOUNT", {{"password", "pw1"}},
              {{"url", "https://shop.example.com/x"}, {"sharedFolderId", 4}}),
         item(16, "SINGLE_CODE", {{"code", "1"}}, {{"name", "Done"}, {"isMigrated", true}}),
         // A payload under another key than the one sealed: dropped, the others go on.
         item(17, "SINGLE_CODE", {{"code", "2"}}, {{"name", "Broken"}}),
         // A key that does not open, a payload member of the wrong type: reported, dropped.
         item(18, "SINGLE_CODE", {{"code", "3"}}, {{"encryptedAesKey", "AAAA"}}),
         item(19, "SINGLE_CODE", {{"code", 3}})});
    // Item 17 now carries the payload of item 16 but keeps its own sealed key. The key itself
    // opens, and the failure comes only at the authentication check of the payload.
    account().sharedItems[6]["aesEncryptedData"] = account().sharedItems[5]["aesEncryptedData"];
    const QString bobKey = s_bob.publicKey;
    const QString carolKey = m_carol.publicKey();
    // Ann is listed among the contacts as the server would list her. She owns the new vault
    // already, so the conversion must not add her a second time.
    account().itemContacts[13] =
        Json::array({contact(kAnn, m_sharing.publicKey(), "is_manager", true),
                     contact(kBob, bobKey, "is_manager", true),
                     contact(kCarol, carolKey, "is_manager", false)});
    // Ann's own address in another case is another recipient as far as the migration knows
    // (the record carries Carol's id so that the stand-in takes it).
    account().itemContacts[15] = Json::array(
        {contact(QStringLiteral("ANN@example.org"), carolKey, "is_manager", false, kCarol)});
    account().folderContacts[3] =
        Json::array({contact(kBob, bobKey, "is_folder_manager", true),
                     contact(kAnn, m_sharing.publicKey(), "is_folder_manager", true)});
    const QString legacyVaultKey = QStringLiteral("a-shared-vault-key");
    const QString sealedForLegacy =
        await(TrelvaneRSA::rsaEncrypt(m_context, legacyVaultKey, s_annLegacy.publicKey));
    // The fake entries below depend on this length: 901 is one character short and is passed over
    // for its length, while 902 has the right length but does not open. Were the length to change,
    // 900 would be passed over too and the check on the sent keys would lose its meaning.
    ASSERT_EQ(sealedForLegacy.size(), 344);
    account().sharedVaultKeysToMigrate =
        Json::array({Json{{"id", 900}, {"encryptedAesKey", sealedForLegacy.toStdString()}},
                     Json{{"id", 901}, {"encryptedAesKey", std::string(343, 'A')}},
                     Json{{"id", 902}, {"encryptedAesKey", std::string(344, 'A')}}});
    // Item 13 was filed under category "c1". The category map turns that into "5", so the vault
    // made from the item must be recorded with folder "5" as its parent.
    Json privateData = Json{{"value", {{"remoteId", 13}, {"categoryId", "c1"}}}};
    m_privateData =
        QList<NProSharedItemPrivateData>{NProSharedItemPrivateData::fromMap(privateData)};

    auto api = loggedInClient();
    const QList<DecryptedSharedItemV5> decrypted = await(decryptSharedItemsV5(
        m_context, itemsOf(*api), V5SharingKeyPair{s_annLegacy.privateKey}, true));
    // The five are 11, 12, 13, 15 and 16. Item 16 is decrypted although it is already migrated;
    // that flag only counts later, in the conversion.
    ASSERT_EQ(decrypted.size(), 5); // 14 not managed, 17 to 19 broken
    // One report each for items 18 and 19. The failed authentication check of item 17 is only
    // logged.
    EXPECT_EQ(m_reporter->reports.size(), 2);
    EXPECT_TRUE(m_reporter->logs.contains(
        QStringLiteral("decryptAllSharedItems/decryptAesKey for sharedItem failed")));
    EXPECT_TRUE(m_reporter->logs.contains(
        QStringLiteral("decryptAllSharedItems/decryptSharedItem authentication check failed")));
    EXPECT_EQ(m_reporter->logs.last(), QStringLiteral("[END] decryptAllSharedItems"));

    const QList<std::int64_t> migrated = await(migrate(*api, decrypted));
    // Single items come first, in their own order, followed by the items of folder 3. Item 16 is
    // missing because it was migrated before.
    EXPECT_EQ(migrated, (QList<std::int64_t>{13, 15, 11, 12}));
    // Items 11 and 15 share the password "pw1", and each adds one to the count.
    EXPECT_EQ(m_counts.value(QStringLiteral("pw1")), 2);

    // The folder: one vault, elements "1" and "2", shared with Bob as a manager.
    const auto team = vaultNamed(QStringLiteral("Team"));
    ASSERT_TRUE(team.has_value());
    const RawProSharedVaultContent teamContent = contentOf(*team);
    EXPECT_EQ(teamContent.isOneElementVault, false);
    ASSERT_EQ(teamContent.internetAccountList.size(), 1);
    const InternetAccountDTO &mail = teamContent.internetAccountList[0];
    // Ids are numbered across the element types within a vault: the account takes "1" and the code
    // from the same folder takes "2".
    EXPECT_EQ(mail.id(), QStringLiteral("1"));
    EXPECT_EQ(mail.name(), QStringLiteral("Mail"));
    // The legacy address had no scheme; https was added during the conversion.
    EXPECT_EQ(mail.urls(), QStringList{QStringLiteral("https://mail.example.com")});
    EXPECT_EQ(mail.login(), QStringLiteral("ann"));
    EXPECT_EQ(mail.password(), QStringLiteral("pw1"));
    EXPECT_EQ(mail.note(), QStringLiteral("n"));
    ASSERT_EQ(teamContent.secureCodeList.size(), 1);
    EXPECT_EQ(teamContent.secureCodeList[0].id(), QStringLiteral("2"));
    EXPECT_EQ(teamContent.secureCodeList[0].code(), QStringLiteral("1234"));
    // Ann as the creator and Bob as the added recipient. Ann's own entry in the folder contacts
    // produced no third one.
    ASSERT_EQ(team->recipients.size(), 2U);
    EXPECT_EQ(team->recipients[1].userId, *server().userId(kBob));
    EXPECT_TRUE(team->recipients[1].isManager);
    // Bob must obtain from his RSA copy the very text Ann obtains from hers; otherwise he would be
    // a recipient of a vault he cannot open.
    EXPECT_EQ(await(TrelvaneRSA::rsaDecryptOrThrow(m_context, team->recipients[1].encryptedKey,
                                                   s_bob.privateKey)),
              ownKey(*team));

    // The single code: a one-element vault, Bob by RSA, Carol by sealed box, placed in folder 5.
    const auto alarm = vaultNamed(QStringLiteral("Alarm"));
    ASSERT_TRUE(alarm.has_value());
    const RawProSharedVaultContent alarmContent = contentOf(*alarm);
    EXPECT_EQ(alarmContent.isOneElementVault, true);
    ASSERT_EQ(alarmContent.secureCodeList.size(), 1);
    EXPECT_EQ(alarmContent.secureCodeList[0].id(), QStringLiteral("1"));
    // The creator comes first, then the contacts in their listed order without Ann: Bob at 1 and
    // Carol at 2.
    ASSERT_EQ(alarm->recipients.size(), 3U);
    EXPECT_TRUE(alarm->recipients[1].isManager);
    EXPECT_EQ(await(TrelvaneRSA::rsaDecryptOrThrow(m_context, alarm->recipients[1].encryptedKey,
                                                   s_bob.privateKey)),
              ownKey(*alarm));
    EXPECT_FALSE(alarm->recipients[2].isManager);
    // Carol's key is a current one, so her copy opens with her key pair of the current
    // cryptography instead of RSA.
    EXPECT_EQ(
        TrelvaneCryptographyV2::decryptWithPrivateKey(alarm->recipients[2].encryptedKey, m_carol),
        ownKey(*alarm));
    // Only item 13 has private data, so the vaults "Team" and "shop.example.com" must leave no
    // entry here.
    EXPECT_EQ(m_parents.entries(),
              (QList<SharedVaultParentMap::Entry>{{QString::number(alarm->id), "5"}}));

    // The account without a name is named after its address; the own address in another case
    // was sent a key.
    const auto shop = vaultNamed(QStringLiteral("shop.example.com"));
    ASSERT_TRUE(shop.has_value());
    // Only the host serves as the name; the stored address keeps its path.
    EXPECT_EQ(contentOf(*shop).internetAccountList.at(0).urls(),
              QStringList{QStringLiteral("https://shop.example.com/x")});
    const auto added = server().requestsFor(QStringLiteral("add-recipient-to-shared-vault"));
    // Following the migration order: Bob and Carol for "Alarm", the differently cased Ann for the
    // shop, then Bob for "Team". That puts the shop's request at index 2.
    EXPECT_EQ(added.size(), 4);
    EXPECT_EQ(added[2].body["sharedVaultId"].get<int>(), shop->id);

    // Only the 344-character key that opens is sealed again for the current key.
    const Json &sent = account().migratedSharedVaultKeys;
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]["id"].get<int>(), 900);
    // The key must arrive unchanged, now sealed for Ann's current pair, so that she can go on
    // opening shared vault 900 without her legacy key.
    EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(
                  QString::fromStdString(sent[0]["encryptedAesKey"].get<std::string>()), m_sharing),
              legacyVaultKey);
}

TEST_F(LegacySharedItemsTest, WithoutTheLegacyKeyNothingIsDecryptedYetKeysAreStillAskedFor) {
    account().sharedItems = Json::array({item(13, "SINGLE_CODE", {{"code", "9"}})});
    const QString sealedForLegacy = await(TrelvaneRSA::rsaEncrypt(
        m_context, QStringLiteral("a-shared-vault-key"), s_annLegacy.publicKey));
    account().sharedVaultKeysToMigrate =
        Json::array({Json{{"id", 900}, {"encryptedAesKey", sealedForLegacy.toStdString()}}});
    auto api = loggedInClient();

    // Cleared after the login, because the log is compared as a whole below.
    m_reporter->logs.clear();
    EXPECT_TRUE(
        await(decryptSharedItemsV5(m_context, itemsOf(*api), std::nullopt, true)).isEmpty());
    // The early return leaves the start line without its closing "[END]" line, unlike a run that
    // went through the items.
    EXPECT_EQ(m_reporter->logs,
              (QStringList{QStringLiteral("[START] decryptAllSharedItems"),
                           QStringLiteral("decryptSharedItemsV5/oldSharingPrivateKey was null")}));

    // Built by hand because migrate() always passes Ann's legacy key, and this test is about its
    // absence.
    LegacySharedItemsMigration migration{.client = *api,
                                         .ownEmail = kAnn,
                                         .legacyKeyPair = std::nullopt,
                                         .sharingKeyPair = m_sharing,
                                         .passwordCounts = m_counts,
                                         .existingSharedVaults = m_existing,
                                         .categoryMap = {},
                                         .remigration = false,
                                         .sharedVaultParents = m_parents,
                                         .privateData = std::nullopt};
    EXPECT_TRUE(
        await(transformNonMigratedSharedItemsToSharedVaults(m_context, {}, migration)).isEmpty());
    const auto sent = server().requestsFor(QStringLiteral("v5/migrate-shared-vault-keys"));
    ASSERT_EQ(sent.size(), 1);
    // Key 900 is waiting on the server but cannot be opened. The answer is still sent, with an
    // empty list in place of the key.
    EXPECT_EQ(sent[0].body["newSharedVaultKeys"], Json::array());
    EXPECT_TRUE(server().requestsFor(QStringLiteral("create-shared-vault")).isEmpty());
}

TEST_F(LegacySharedItemsTest, APayloadThatIsNotJsonIsReportedWithoutItsText) {
    // The first payload is encrypted correctly but its text is cut-off JSON, so the failure
    // happens while parsing, after the authentication check has passed. A parser message could
    // quote that text, hence the search for it below.
    account().sharedItems =
        Json::array({itemWithText(13, "SINGLE_CODE", QStringLiteral(R"({"password":"s3cret)")),
                     item(14, "SINGLE_CODE", {{"code", "9"}})});
    auto api = loggedInClient();
    m_reporter->logs.clear();
    const QList<DecryptedSharedItemV5> decrypted = await(decryptSharedItemsV5(
        m_context, itemsOf(*api), V5SharingKeyPair{s_annLegacy.privateKey}, true));
    ASSERT_EQ(decrypted.size(), 1);
    EXPECT_EQ(decrypted[0].id, 14);
    ASSERT_EQ(m_reporter->count(), 1);
    // Reports and logs are searched together, since the decrypted text must appear in neither.
    EXPECT_FALSE((m_reporter->reports + m_reporter->logs).join(u'\n').contains(u"s3cret"))
        << m_reporter->reports.join(u'\n').toStdString();
}

TEST_F(LegacySharedItemsTest, RemigrationSkipsOnlyItemsWithAnEqualElement) {
    // Earlier runs left "Alarm" as it was and "Door" under the remigration prefix.
    RawProSharedVaultContent earlier = RawProSharedVaultContent::empty();
    earlier.applyEvent(TrelvaneEvent::createSecureCode(
        {.elId = "1", .name = "Alarm", .code = "9999", .parentID = "0_0", .note = {}}));
    earlier.applyEvent(TrelvaneEvent::createSecureCode({.elId = "2",
                                                        .name = "[Remigration] Door",
                                                        .code = "1234",
                                                        .parentID = "0_0",
                                                        .note = {}}));
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    m_existing.insertOrAssign(40, std::make_shared<ProSharedVaultOrchestrator>(
                                      m_context, 40, QStringLiteral("Old"), true,
                                      QStringLiteral("t"), QString::fromLatin1(key.toBase64()),
                                      earlier, QStringLiteral("k")));
    account().sharedItems = Json::array(
        {item(13, "SINGLE_CODE", {{"code", "9999"}}, {{"name", "Alarm"}, {"isMigrated", true}}),
         item(12, "SINGLE_CODE", {{"code", "1234"}}, {{"name", "Door"}, {"isMigrated", true}}),
         item(20, "SINGLE_CODE", {{"code", "5"}}, {{"name", "New"}})});

    auto api = loggedInClient();
    const QList<DecryptedSharedItemV5> decrypted = await(decryptSharedItemsV5(
        m_context, itemsOf(*api), V5SharingKeyPair{s_annLegacy.privateKey}, true));
    // During a remigration the "isMigrated" flag does not keep an item out; an equal element does.
    // Item 13 finds "Alarm" with code 9999 and is skipped. Item 12 finds only "[Remigration]
    // Door", whose name differs from "Door", so it is converted again, and item 20 has no
    // counterpart at all.
    EXPECT_EQ(await(migrate(*api, decrypted, true)), (QList<std::int64_t>{12, 20}));
    EXPECT_TRUE(vaultNamed(QStringLiteral("[Remigration] Door")).has_value());
    EXPECT_TRUE(vaultNamed(QStringLiteral("[Remigration] New")).has_value());
    EXPECT_FALSE(vaultNamed(QStringLiteral("[Remigration] Alarm")).has_value());
}

TEST_F(LegacySharedItemsTest, AFailingRequestEndsTheConversion) {
    account().sharedItems =
        Json::array({item(13, "SINGLE_CODE", {{"code", "9"}}, {{"name", "A"}})});
    auto api = loggedInClient();
    const QList<DecryptedSharedItemV5> decrypted = await(decryptSharedItemsV5(
        m_context, itemsOf(*api), V5SharingKeyPair{s_annLegacy.privateKey}, true));
    // The error travels in an answer with status 200, so it must be recognised from the body and
    // not from the HTTP status.
    server().script(QStringLiteral("update-shared-vault-data"),
                    OrgServerFault::error(200, QStringLiteral("outdated")));
    // Unlike a broken item during decryption, which is dropped while the others go on, a failing
    // request leaves the conversion as an exception.
    EXPECT_THROW(await(migrate(*api, decrypted)), OutdatedDataException);
    // The legacy vault keys are handled after the items, so a failure among the items means they
    // are not even asked for.
    EXPECT_TRUE(
        server().requestsFor(QStringLiteral("v5/get-shared-vault-keys-to-migrate")).isEmpty());
}

// Only a key of exactly 44 characters is taken for a current key: any other length goes to the
// host's legacy RSA, which refuses a text that is no RSA key.
TEST_F(LegacySharedItemsTest, SealsForCurrentKeysAndLegacyRsaKeysByLength) {
    const QString keyText = QStringLiteral("c2hhcmVkLXZhdWx0LWtleQ==");
    const QString current = m_carol.publicKey();
    // The length is what selects the method, so the test first makes sure that a generated key has
    // the length it is about to vary.
    ASSERT_EQ(current.size(), 44);
    EXPECT_EQ(TrelvaneCryptographyV2::decryptWithPrivateKey(
                  await(sealSharedVaultKeyFor(m_context, keyText, current)), m_carol),
              keyText);
    EXPECT_EQ(await(TrelvaneRSA::rsaDecryptOrThrow(
                  m_context, await(sealSharedVaultKeyFor(m_context, keyText, s_bob.publicKey)),
                  s_bob.privateKey)),
              keyText);
    // The two nearest lengths, 43 and 45: each must be taken for an RSA key and refused, which
    // rules out a comparison with "at least" or "at most" 44.
    for (const QString &other : {current.left(43), current + u'A'}) {
        EXPECT_THROW(await(sealSharedVaultKeyFor(m_context, keyText, other)), HostError)
            << other.size();
    }
}

// Account equality of the remigration, on the address rules.
TEST(LegacySharedItemMatching, AccountsMatchOnAddressNameLoginAndPassword) {
    // A plain TEST has no fixture, so the initialisation done by the suite above cannot be relied
    // on, for instance when this test is run alone.
    await(TrelvaneCryptographyV2::init());
    CoreContext context;
    struct Case {
        QStringList storedUrls;
        OptionalText itemUrl;
        QString itemLogin;
        bool matches;
    };
    const QList<Case> cases = {
        {{}, std::nullopt, "ann", true},
        {{}, QString(), "ann", true},
        {{}, "a.example.com", "ann", false},
        {{"https://a.example.com"}, "a.example.com", "ann", true},
        {{"https://a.example.com"}, std::nullopt, "ann", false},
        {{"https://a.example.com"}, "a.example.com", "bob", false},
    };
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    for (const Case &c : cases) {
        RawProSharedVaultContent content = RawProSharedVaultContent::empty(true);
        content.applyEvent(TrelvaneEvent::createInternetAccount({.elId = "1",
                                                                 .name = "Mail",
                                                                 .urls = c.storedUrls,
                                                                 .login = "ann",
                                                                 .pwd = "pw",
                                                                 .note = {},
                                                                 .totp = {},
                                                                 .parentID = "0_0",
                                                                 .date = DateTime::now()}));
        // A new map for each case, holding a single vault with a single account, so the result
        // depends on that one comparison.
        ExistingSharedVaults vaults;
        vaults.insertOrAssign(1, std::make_shared<ProSharedVaultOrchestrator>(
                                     context, 1, QStringLiteral("V"), true, QStringLiteral("t"),
                                     QString::fromLatin1(key.toBase64()), content,
                                     QStringLiteral("k")));
        DecryptedSharedItemV5 item;
        item.name = QStringLiteral("Mail");
        // Name and password equal the stored ones in every case; the outcome can change only
        // through the address and the login.
        item.kind = DecryptedSharedAccount{c.itemUrl, c.itemLogin, QStringLiteral("pw")};
        EXPECT_EQ(hasExistingMatchingSharedItem(item, vaults), c.matches)
            << c.storedUrls.join(',').toStdString() << " / "
            << c.itemUrl.value_or("<absent>").toStdString() << " / " << c.itemLogin.toStdString();
    }
}

} // namespace
} // namespace trelvane::legacy_org_test
