// Converting an opened legacy personal vault into a current one, end to end: real legacy files,
// the facade on its own data folder, and the personal-sync stand-in over loopback HTTP.
#include "tests/core/migration_v5_perso_open/legacy_perso_fixture.h"
#include "tests/core/vault_list/vault_list_test_support.h"

#include "api/local_persistors/biometry_persistor.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/trusted_contacts/data_backup.h"
#include "migrations/from_v5_to_v6/legacy_perso_vault.h"
#include "testing/personal_sync/personal_sync_stand_in.h"

namespace trelvane::vault_list_test {
namespace {

using namespace trelvane::testing;

// The id also stands in the USERS list that SetUp writes and in marker names such as
// "user7.BIOMETRICS", so changing it means changing those literals too.
constexpr std::int64_t kLegacyId = 7;
const QString kPassword = QStringLiteral("l3gacy passw0rd");
// Used as the map key, the sync id and the vault id sent in the contact's own call, so the same
// text comes back as `serverId` in the confirmation event.
const QString kOtherVault = QStringLiteral("other-vault");

// 48 bytes, as legacy keys were: only the first 32 survive.
QString legacyKey(char fill) {
    // One repeated character makes each key recognisable: 'a' and 'b' belong to the two contacts,
    // 's' to the vault's registration.
    return QString::fromLatin1(QByteArray(48, fill).toBase64());
}
// The cut is made on the bytes, not on the Base64 text: 48 bytes give 64 characters, while the 32
// kept give 44 with padding, so the expected text is no plain prefix of the legacy one.
QString keepFirst32(char fill) {
    return QString::fromLatin1(QByteArray(32, fill).toBase64());
}
// The fixed date expected wherever the legacy entry offers none: devices, accounts, a card without
// expiry and a queued password change. Being constant, it lets whole events be compared as text.
DateTime converted() {
    return *DateTime::local(2023, 7, 12);
}

// A legacy content with one entry per case of the conversion.
Json richContent() {
    // Several entries are here to leave no event: partner accounts a4 and a6 have no address, t2
    // names a relationship the server is never seeded with, and t3 has no sync materials. Of the
    // queue, only s3, the note of s2 and the new password of a1 come through; the other four items
    // are dropped without an error. b1 and b2 are duplicates and yield one password backup. KEY1
    // and KEY2 are replaced in the text before it is parsed, so those words must not appear
    // elsewhere in it.
    return Json::parse(QStringLiteral(R"({
      "bankCards": [
        {"id": "c1", "value": {"cardTitle": "Visa", "number": "4970 1000 0000 0000",
                               "nameOnCard": "ANN", "expiryDate": "07 / 25",
                               "securityCode": "123", "postalCode": "75001"}},
        {"id": "c2", "value": {}}],
      "ibans": [
        {"id": "i1", "value": {"title": "Main", "IBAN": "FR7630006000011234567890189",
                               "BIC": "AGRIFRPP", "holderName": "Ann"}},
        {"id": "i2", "value": {}}],
      "devices": [
        {"id": 1, "value": {"name": "Old PC", "appVersion": "5.2.0", "revocationDate": ""}},
        {"id": 2, "value": {"revocationDate": "2023-01-01"}}],
      "categories": [{"id": "f1", "value": "Banks"}, {"id": "f2", "value": "Mail"}],
      "accounts": [
        {"id": "a1", "value": {"displayedName": "Bank", "url": "bank.example", "login": "ann",
                               "password": "pw1", "note": "n", "categoryId": "f1"}},
        {"id": "a2", "value": {}},
        {"id": "a3", "value": {"url": "https://mail.example:8443/inbox", "login": "ann"}},
        {"id": "a4", "value": {"isPartnerAccount": true, "displayedName": "Partner"}},
        {"id": "a5", "value": {"isPartnerAccount": true, "url": "partner.example", "login": "p",
                               "data": [{"type": "email", "key": "mail", "value": "e1"}]}},
        {"id": "a6", "value": {"isPartnerAccount": true, "displayedName": "Empty", "url": ""}}],
      "emails": [{"id": "e1", "value": {"address": "ann@example.org"}}],
      "singleCodes": [
        {"id": "s1", "value": {"code": "1234", "categoryId": "f2"}},
        {"id": "s2", "value": {"displayedName": "Door", "code": "9"}}],
      "toSyncQueue": {
        "add": [{"l": "categories", "i": "f9", "v": {"name": "x"}},
                {"l": "singleCodes", "i": "s3", "v": {"displayedName": "Safe", "code": "42"}}],
        "edit": [{"l": "singleCodes", "i": "s2", "v": {"note": "by the door"},
                  "t": 1700000000000},
                 {"l": "accounts", "i": "a1", "v": {"note": "ignored"}, "t": 1}],
        "acc": [{"k": "password", "i": "a1", "v": {"password": "pw2"}},
                {"k": "note", "i": "a1", "v": {"note": "ignored"}},
                {"k": "login", "i": "a2", "v": {"login": 5}}]},
      "trustedContacts": [
        {"id": "t1", "value": {"name": "Bob", "syncMaterials": {
            "syncId": "old-rel-1", "syncCode": "code-1", "syncSecretKey": "KEY1"}}},
        {"id": "t2", "value": {"syncMaterials": {
            "syncId": "old-rel-2", "syncCode": "code-2", "syncSecretKey": "KEY2"}}},
        {"id": "t3", "value": {"name": "Carl"}}],
      "backups": [
        {"id": "b1", "value": {"type": "MY_PASSWORD", "contactId": "t1"}},
        {"id": "b2", "value": {"type": "MY_PASSWORD", "contactId": "t1"}},
        {"id": "b3", "value": {"type": "MY_DATA", "contactId": "t2"}},
        {"id": "b4", "value": {"type": "CONTACT_DATA", "contactId": "t1"}},
        {"id": "b5", "value": {"type": "MY_DATA", "contactId": "t1"}}]
    })")
                           .replace("KEY1", legacyKey('a'))
                           .replace("KEY2", legacyKey('b'))
                           .toStdString());
}

// The numbers come back in the converted metadata: device 2 stays the current device, and nextId
// 40 becomes a last element index of 39, because the legacy field names the next free number and
// the current one the last used.
Json registration(const QString &syncId, std::optional<QString> syncCode = "old-auth-code") {
    Json materials = {{"syncId", syncId.toStdString()},
                      {"syncSecretKey", legacyKey('s').toStdString()},
                      {"thisDeviceId", 2},
                      {"nextId", 40}};
    // Without a code the key is left out altogether, not written as null; this gives the
    // incomplete registration that the conversion refuses.
    if (syncCode) {
        materials["syncCode"] = syncCode->toStdString();
    }
    return materials;
}

// The events as JSON texts, one a line.
std::string textsOf(const QList<TrelvaneEvent> &events) {
    // Joining all events into one text makes a missing, additional, reordered or altered event
    // fail the same single comparison, with the differing JSON lines in the message.
    std::string texts;
    for (const TrelvaneEvent &event : events) {
        texts += event.toJson().dump() + "\n";
    }
    return texts;
}

// Runs each test against its own loopback server, data folder and core. The server is declared
// before the device, so it is destroyed after it and outlives the core that talks to it.
class PersoConversion : public ::testing::Test {
  protected:
    void SetUp() override {
        // The server has to be running before its base URL is put into the options below. A failed
        // assertion here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(sync.start());
        legacy.emplace(await(TrelvaneFiles::filesDir(*device.context)));
        // Written before the core is initialised, so the list is in place whenever the core first
        // reads it. Its single entry is the one legacyEntry() looks up.
        legacy->write("USERS", R"([{"id":7,"name":"Perso","type":"DEFAULT"}])");
        TrelvaneCore::Options options = Device::options();
        options.syncServerUrl = sync.baseUrl();
        await(TrelvaneCore::initialize(*device.context, options));
    }
    void TearDown() override { EXPECT_EQ(sync.protocolViolations(), QStringList()); }

    // The legacy vault written with `content`, then opened with its password.
    std::unique_ptr<PersoVaultV5> opened(const Json &content) {
        // A second call in the same test overwrites the content and salt files of vault 7, while
        // markers written earlier stay in place.
        legacy->writeVault(kLegacyId, kPassword, QString::fromStdString(content.dump()),
                           LegacyPersoFolder::SaltIn::file);
        auto vault = std::make_unique<PersoVaultV5>(
            *device.context, PersoVaultPublicDescriptionV5(kLegacyId, "Perso"));
        // A vault that does not open raises here, so callers receive one that is ready for
        // migrateData. They must keep it alive for as long as a conversion task runs on it.
        await(vault->authenticateWithPasswordV5(kPassword));
        return vault;
    }
    TrelvaneCore &core() { return device.core(); }
    // Looks the entry up at each call, so the marks read are those of the moment. std::get throws
    // if the first entry is of another kind.
    const PersoVaultPublicDescriptionV5 &legacyEntry() {
        return std::get<PersoVaultPublicDescriptionV5>(core().vaultListV5().value().at(0));
    }
    int requestsTo(const QString &path) { return static_cast<int>(sync.requestLog(path).size()); }

    PersonalSyncStandIn sync;
    Device device;
    std::optional<LegacyPersoFolder> legacy;
};

TEST_F(PersoConversion, EveryLegacyEntryBecomesItsEventAndTheVaultIsRegisteredLocked) {
    // Only the first contact is made known to the server. The conversion also asks for
    // "old-rel-2", gets nothing usable, and carries on without that contact.
    sync.model().seedLegacyContact("old-rel-1", "code-1");
    // The contact converted its own vault first: the relationship comes back confirmed.
    sync.model().mutate(
        [](PersonalSyncState &state) { state.vaults[kOtherVault].syncId = kOtherVault; });
    // This call goes straight to the model and not over HTTP, so the two requests counted further
    // down are the conversion's own, for t1 and t2. Coming first makes the other vault the inviter
    // and leaves the invitee's place to the converted one.
    const auto first = sync.model().handle("/api/migrate-trusted-contact-relationship",
                                           Json{{"appVersion", "6.0.0"},
                                                {"vaultSyncId", kOtherVault.toStdString()},
                                                {"oldContactSyncId", "old-rel-1"},
                                                {"oldContactSyncCode", "code-1"}});
    ASSERT_EQ(first.status, 200);

    std::unique_ptr<PersoVaultV5> legacyVault = opened(richContent());
    await(legacyVault->migrateData("Converted"));
    EXPECT_FALSE(legacyVault->migrating());

    // The new vault takes the first free index of the current list, 1, and not the legacy id 7.
    EXPECT_EQ(indexesOf(core().vaultList().value()), QStringList({"p1"}));
    const auto vault = core().personalVault(1);
    EXPECT_EQ(vault->description().name(), "Converted");
    EXPECT_TRUE(vault->value().isLocked());
    // One run sets all three marks; a later run relies on them being written only once the vault
    // is listed.
    EXPECT_TRUE(legacyEntry().hasBeenMigrated() && legacyEntry().hasBeenReMigrated() &&
                legacyEntry().hasBeenReReMigrated());
    // No biometry marker was written and the vault was opened by password, so there is no
    // biometric unlocking to carry over.
    EXPECT_FALSE(await(vault->isBiometrySetup()));

    // A new registration, whose trust relationship the contact is bound to.
    await(vault->authWithPassword(kPassword));
    // The content has no syncMaterials, so this id can only come from a registration made during
    // the run.
    const QString syncId = *vault->rawContent()->metadata.syncID();
    const PersonalSyncState server = sync.model().snapshot();
    ASSERT_TRUE(server.vaults.contains(syncId));
    const QString relationship = server.legacyContacts.at("old-rel-1").relationshipId;
    EXPECT_EQ(server.relationships.at(relationship).inviteeVaultId, syncId);
    EXPECT_EQ(requestsTo("/api/migrate-trusted-contact-relationship"), 2) << "t3 has no materials";
    // Moving a registration is the other route, taken only when the legacy content holds sync
    // materials.
    EXPECT_EQ(requestsTo("/api/migrate-perso-vault"), 0);

    const QList<TrelvaneEvent> events = vault->_allVaultEvents();
    ASSERT_FALSE(events.isEmpty());
    // The key generation event comes first and is checked by its type alone; the text comparison
    // below skips it with mid(1).
    EXPECT_TRUE(events.first().is<PasswordBackupKeyGenerationEvent>());
    const DateTime at = converted();
    const QList<TrelvaneEvent> expected = {
        TrelvaneEvent::createCreditCard({.elId = "c1",
                                         .cardTitle = "Visa",
                                         .cardNumber = "4970 1000 0000 0000",
                                         .nameOnCard = "ANN",
                                         .expiryDate = *DateTime::local(2025, 7, 1),
                                         .postalCode = "75001",
                                         .cvv = "123"}),
        TrelvaneEvent::createCreditCard({.elId = "c2", .expiryDate = at}),
        TrelvaneEvent::createIban({.elId = "i1",
                                   .ibanTitle = "Main",
                                   .ibanNumber = "FR7630006000011234567890189",
                                   .bic = "AGRIFRPP",
                                   .holderName = "Ann"}),
        TrelvaneEvent::createIban({.elId = "i2"}),
        TrelvaneEvent::addDevice(
            {.deviceIndex = 1, .name = "Old PC", .appVersion = "5.2.0", .date = at}),
        TrelvaneEvent::addDevice(
            {.deviceIndex = 2, .name = "Unnamed device", .appVersion = "0.0.0", .date = at}),
        TrelvaneEvent::removeDevice({.index = 2}),
        TrelvaneEvent::createFolder({.elId = "f1", .name = "Banks", .parentID = "0_0"}),
        TrelvaneEvent::createFolder({.elId = "f2", .name = "Mail", .parentID = "0_0"}),
        TrelvaneEvent::createInternetAccount({.elId = "a1",
                                              .name = "Bank",
                                              .urls = {"https://bank.example"},
                                              .login = "ann",
                                              .pwd = "pw1",
                                              .note = "n",
                                              .parentID = "f1",
                                              .date = at}),
        TrelvaneEvent::createInternetAccount(
            {.elId = "a2", .name = "Compte inconnu", .parentID = "0_0", .date = at}),
        TrelvaneEvent::createInternetAccount({.elId = "a3",
                                              .name = "mail.example:8443",
                                              .urls = {"https://mail.example:8443/inbox"},
                                              .login = "ann",
                                              .parentID = "0_0",
                                              .date = at}),
        TrelvaneEvent::createConnectorAccount(
            {.elId = "a5",
             .name = "partner.example",
             .url = "https://partner.example",
             .login = "p",
             .parentID = "0_0",
             .date = at,
             .accountData = {Json::parse(
                 R"({"type":"email","key":"mail","value":{"address":"ann@example.org"}})")}}),
        TrelvaneEvent::createSecureCode(
            {.elId = "s1", .name = "Code", .code = "1234", .parentID = "f2"}),
        TrelvaneEvent::createSecureCode(
            {.elId = "s2", .name = "Door", .code = "9", .parentID = "0_0"}),
        TrelvaneEvent::createSecureCode(
            {.elId = "s3", .name = "Safe", .code = "42", .parentID = "0_0"}),
        TrelvaneEvent::editSecureCodeNote(
            {.elId = "s2",
             .note = "by the door",
             .date = DateTime::fromMicrosecondsSinceEpoch(1700000000000000, true)}),
        TrelvaneEvent::editInternetAccountPassword({.elId = "a1", .pwd = "pw2", .date = at}),
        TrelvaneEvent::addTrustedContact(
            {.contactRelationshipID = relationship, .name = "Bob", .secretKey = keepFirst32('a')}),
        TrelvaneEvent::confirmTrustedContact(
            {.contactRelationshipID = relationship, .serverId = kOtherVault}),
        TrelvaneEvent::myPasswordBackup({.contactRelationshipID = relationship}),
        TrelvaneEvent::myDataBackup({.contactRelationshipID = relationship}),
    };
    EXPECT_EQ(textsOf(events.mid(1)), textsOf(expected));

    // The state the vault opens to.
    const auto state = vault->value().unlocked();
    ASSERT_NE(state, nullptr);
    // These are a1, a2 and a3; the connector account a5 is not counted among them.
    EXPECT_EQ(state->internetAccounts().size(), 3);
    // The account was created with "pw1", and the queued change is replayed after it.
    EXPECT_EQ(state->internetAccounts().at(0).password(), "pw2");
    // Only s1 names f2; s2 and s3 have no category and stay under the root.
    EXPECT_EQ(state->listCodesWithParentID("f2").size(), 1);
    // Device 2 is gone because its removal follows its addition.
    EXPECT_EQ(state->devices().size(), 1);
    // Bob is the only contact left, since neither t2 nor t3 ends up with a relationship. The
    // assertion guards the at(0) calls below.
    ASSERT_EQ(state->trustedContacts().size(), 1);
    EXPECT_TRUE(state->trustedContacts().at(0).hasMyMasterPasswordBackup);
    // The data backup the contact holds opens with the vault's own (legacy) password only.
    EXPECT_TRUE(state->trustedContacts().at(0).hasMyDataBackup);
    const auto &held = server.relationships.at(relationship).backups;
    // Only the data backup is found among the relationship's backups, although the contact also
    // has a password backup by then.
    ASSERT_EQ(held.size(), 1U);
    // The outer layer is encrypted with the key shared with the contact, already cut to 32 bytes.
    // Removing it yields another encrypted text, which still needs the master password.
    const auto layer = TrelvaneCryptographyV2::decryptWithSecretKey(
        held.begin()->second, QByteArray::fromBase64(keepFirst32('a').toLatin1()));
    ASSERT_TRUE(layer.value());
    const DataBackupToRestore restore(syncId, *layer.value());
    // Getting the same sync key back proves that the backup belongs to this very vault and not
    // merely that it decrypts.
    EXPECT_EQ(await(restore.recover(kPassword)).syncKey(), vault->rawContent()->metadata.syncKey());
    EXPECT_THROW(await(restore.recover(noPasswordMasterPassword())), CannotDecryptBackupData);
}

TEST_F(PersoConversion, ALegacyRegistrationMovesWithTheVaultAndBiometryIsSetUpAgain) {
    // The id and code must match those registration() puts into the content, and the set includes
    // device 2, which the content names as its own.
    sync.model().seedLegacyVault("legacy-sync-id", "old-auth-code", std::set<qint64>{1, 2});
    sync.model().seedLegacyContact("old-rel-1", "code-1");
    // The other sections are absent altogether, so this also covers a content that holds nothing
    // but a registration and contacts.
    Json content = {{"syncMaterials", registration("legacy-sync-id")},
                    {"trustedContacts", richContent()["trustedContacts"]}};
    // The marker has to exist before the biometric attempt below, as that attempt is what reads
    // it.
    legacy->write("user7.BIOMETRICS", "true");
    std::unique_ptr<PersoVaultV5> legacyVault = opened(content);
    // No legacy biometric store on this host: the marker is seen, the password is typed.
    EXPECT_ANY_THROW(await(legacyVault->authenticateWithBiometryV5("prompt", "cancel")));
    // The flag is set even though the attempt failed, and it makes the conversion set up biometry
    // for the new vault.
    ASSERT_TRUE(legacyVault->usedBiometry());

    await(legacyVault->migrateData("Moved"));

    const auto vault = core().personalVault(1);
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_TRUE(await(vault->isBiometrySetup()));
    await(vault->authWithPassword(kPassword));
    const PersoVaultMetadata &metadata = vault->rawContent()->metadata;
    EXPECT_EQ(metadata.syncID(), "legacy-sync-id");
    EXPECT_EQ(metadata.syncAuthCode(), "old-auth-code");
    EXPECT_EQ(metadata.syncKey(), keepFirst32('s'));
    EXPECT_EQ(metadata.currentDeviceIndex(), 2);
    // 39 is nextId 40 less one, so the next element created takes 40 as it would have in the
    // legacy vault.
    EXPECT_EQ(metadata.lastElementIndex(), 39);

    const PersonalSyncState server = sync.model().snapshot();
    // The registration is moved, not copied: the same id leaves the legacy vaults and appears
    // among the current ones.
    EXPECT_FALSE(server.legacyVaults.contains("legacy-sync-id"));
    ASSERT_TRUE(server.vaults.contains("legacy-sync-id"));
    // The converted events reach the server during the run itself.
    EXPECT_FALSE(server.vaults.at("legacy-sync-id").log.events.empty());
    const QString relationship = server.legacyContacts.at("old-rel-1").relationshipId;
    // Nobody has converted this relationship before, so the vault becomes its inviter, the reverse
    // of the previous test.
    EXPECT_EQ(server.relationships.at(relationship).inviterVaultId, "legacy-sync-id");
    EXPECT_EQ(requestsTo("/api2/create-perso-vault"), 0);
}

TEST_F(PersoConversion, AFailedBiometricSetUpIsRaisedAndLeavesTheListedVaultLocked) {
    legacy->write("user7.BIOMETRICS", "true");
    std::unique_ptr<PersoVaultV5> legacyVault = opened(richContent());
    // The attempt is made only so that the vault remembers the marker, without which the
    // conversion would not try to set up biometry.
    EXPECT_ANY_THROW(await(legacyVault->authenticateWithBiometryV5("prompt", "cancel")));
    // The protected item of the new vault cannot be written: a folder stands in its place.
    const QDir folder(await(TrelvaneFiles::filesDir(*device.context)));
    // The name carries index 1, the one the new vault will receive. The inner folder keeps the
    // obstacle from being empty, so it cannot be removed as an empty directory either.
    ASSERT_TRUE(folder.mkpath("KEYCHAIN_PROTECTED_vault1.PASSWORD.txt/occupied"));

    // Biometry is set up after the vault is listed and the legacy entry marked, so the error is
    // reported while the conversion itself stands.
    EXPECT_THROW(await(legacyVault->migrateData("Converted")), BiometrySetupException);
    EXPECT_FALSE(legacyVault->migrating());
    EXPECT_EQ(indexesOf(core().vaultList().value()), QStringList({"p1"}));
    EXPECT_TRUE(core().personalVault(1)->value().isLocked());
    EXPECT_TRUE(legacyEntry().hasBeenMigrated());
}

TEST_F(PersoConversion, ASecondCallDuringARunReturnsAtOnce) {
    std::unique_ptr<PersoVaultV5> legacyVault = opened(richContent());
    // A QCoro task starts running at the call and goes on to its first suspension, so the flag is
    // already set although nothing has been awaited.
    QCoro::Task<void> running = legacyVault->migrateData("First");
    ASSERT_TRUE(legacyVault->migrating());
    await(legacyVault->migrateData("Second"));
    // Had the second call waited for the first, the flag would be cleared by now.
    EXPECT_TRUE(legacyVault->migrating());
    await(std::move(running));
    EXPECT_EQ(indexesOf(core().vaultList().value()), QStringList({"p1"}));
    // The name given to the second call is dropped with it.
    EXPECT_EQ(core().personalVault(1)->description().name(), "First");
    EXPECT_EQ(requestsTo("/api2/create-perso-vault"), 1);
}

TEST_F(PersoConversion, AVaultCreatedDuringTheConversionWaitsAndTakesTheNextIndex) {
    std::unique_ptr<PersoVaultV5> legacyVault = opened(richContent());
    QCoro::Task<void> converting = legacyVault->migrateData("Converted");
    ASSERT_TRUE(legacyVault->migrating());
    // Started while the conversion is under way, the creation has to queue behind it. Were both to
    // pick an index at once, they could both choose 1.
    QCoro::Task<PersoVaultPublicDescription> creating =
        core().vaultList().createPersoVault("Created");
    await(std::move(converting));
    EXPECT_EQ(await(std::move(creating)).index(), 2);

    EXPECT_EQ(indexesOf(core().vaultList().value()), QStringList({"p1", "p2"}));
    // Kept to compare the object itself at the end of the test. Within this test the name hides
    // the function converted().
    const auto converted = core().personalVault(1);
    EXPECT_EQ(converted->description().name(), "Converted");
    await(converted->authWithPassword(kPassword));
    EXPECT_EQ(converted->value().unlocked()->internetAccounts().size(), 3);
    EXPECT_EQ(core().personalVault(2)->description().name(), "Created");

    // A vault for an index the list holds is refused, and the listed one stays.
    PersoVaultPublicDescription taken({.index = 1, .name = "Taken"});
    // This builds a vault without listing it, so the collision on index 1 shows only when the
    // vault is added below.
    auto created = await(PersoVaultOrchestrator::createViriginVaultForMigration(
        *device.context, std::move(taken), kPassword));
    EXPECT_THROW(await(core().vaultList().addPersoVaultFromV5(
                     std::shared_ptr<PersoVaultOrchestrator>(std::move(created.first)))),
                 StateError);
    EXPECT_EQ(indexesOf(core().vaultList().value()), QStringList({"p1", "p2"}));
    // Compares pointers: the refused addition must not have swapped the listed object for another
    // with the same index.
    EXPECT_EQ(core().personalVault(1), converted);
}

TEST_F(PersoConversion, AConversionStartedAgainAfterAFailedMarkOnlyMarksTheLegacyEntry) {
    sync.model().seedLegacyVault("legacy-sync-id", "old-auth-code", std::set<qint64>{1, 2});
    std::unique_ptr<PersoVaultV5> legacyVault =
        opened(Json{{"syncMaterials", registration("legacy-sync-id")}});
    // A folder in place of the legacy list: its rewrite fails after the vault is listed.
    const QString list = QDir(await(TrelvaneFiles::filesDir(*device.context))).filePath("USERS");
    // The list was read before this point, so the core goes on with its copy in memory; only the
    // rewrite meets the folder.
    ASSERT_TRUE(QFile::remove(list));
    // The inner folder keeps "USERS" from being an empty directory that could simply be replaced.
    ASSERT_TRUE(QDir().mkpath(list + "/inside"));
    EXPECT_ANY_THROW(await(legacyVault->migrateData("Moved")));
    EXPECT_EQ(indexesOf(core().vaultList().value()), QStringList({"p1"}));
    // The mark must not appear in memory when it could not be written, or the next run would take
    // the work as finished.
    EXPECT_FALSE(legacyEntry().hasBeenMigrated());

    // No USERS file is left after this, so the second run has to write the whole list anew from
    // memory.
    ASSERT_TRUE(QDir(list).removeRecursively());
    await(legacyVault->migrateData("Moved again"));
    EXPECT_EQ(indexesOf(core().vaultList().value()), QStringList({"p1"}));
    // The name of the first run stays, and the count of one request below shows that the
    // registration is not moved a second time.
    EXPECT_EQ(core().personalVault(1)->description().name(), "Moved");
    EXPECT_TRUE(legacyEntry().hasBeenMigrated());
    EXPECT_EQ(requestsTo("/api/migrate-perso-vault"), 1);
    EXPECT_FALSE(legacyVault->migrating());
}

TEST_F(PersoConversion, AFailedContactMoveFailsTheRunButAFailedSynchronisationDoesNot) {
    sync.model().seedLegacyContact("old-rel-1", "code-1");
    Json shortKey = richContent();
    // One byte short of the 32 that are kept. The key is refused, not padded.
    shortKey["trustedContacts"][0]["value"]["syncMaterials"]["syncSecretKey"] =
        QByteArray(31, 'k').toBase64().toStdString();
    // The temporary vault lives until the end of the full expression, so it outlasts the awaited
    // conversion.
    EXPECT_THROW(await(opened(shortKey)->migrateData("Converted")), FormatError);

    // Opening again replaces the content with the short key by an intact one.
    std::unique_ptr<PersoVaultV5> legacyVault = opened(richContent());
    sync.injectFault("/api/migrate-trusted-contact-relationship", HttpFault::serverError());
    EXPECT_ANY_THROW(await(legacyVault->migrateData("Converted")));
    EXPECT_FALSE(legacyVault->migrating());
    // The contacts are moved before the vault is listed, so a failure there leaves nothing behind
    // and the same object can be converted again below.
    EXPECT_TRUE(core().vaultList().value().isEmpty());
    EXPECT_FALSE(legacyEntry().hasBeenMigrated());

    // The server takes no event: the vault is still listed, with every entry in its file.
    sync.injectFault("/api2/update-perso-vault-events", HttpFault::serverError(), 100);
    await(legacyVault->migrateData("Converted"));
    EXPECT_TRUE(legacyEntry().hasBeenMigrated());
    ASSERT_EQ(core().vaultList().value().size(), 1);
    // The index is taken from the list and not assumed to be 1, since a failed run came before.
    const auto vault = core().personalVault(indexOf(core().vaultList().value().at(0)));
    EXPECT_TRUE(vault->value().isLocked());
    await(vault->authWithPassword(kPassword));
    EXPECT_EQ(vault->value().unlocked()->internetAccounts().size(), 3);
    // The events are still queued for sending, so the accounts seen above come from the vault's
    // own file and not from the server.
    EXPECT_FALSE(vault->rawContent()->eventQueue.isEmpty());
}

TEST_F(PersoConversion, ContentThatCannotBeConvertedFailsBeforeAnyServerIsTold) {
    // Each row spoils one thing in a fresh copy of the rich content, so a refusal can only come
    // from that change.
    struct Case {
        const char *name;
        std::function<void(Json &)> damage;
    };
    // The positions refer to richContent(): card 0 is c1, queued addition 1 is s3 and queued edit
    // 0 is s2. Shifting entries there would damage something else, perhaps an item the conversion
    // ignores. An expiry is accepted only with a real month and with blanks around the slash.
    const Case cases[] = {
        {"sync id without sync code",
         [](Json &c) { c["syncMaterials"] = registration("legacy-sync-id", std::nullopt); }},
        {"expiry month 13", [](Json &c) { c["bankCards"][0]["value"]["expiryDate"] = "13 / 25"; }},
        {"expiry without its spaces",
         [](Json &c) { c["bankCards"][0]["value"]["expiryDate"] = "07/25"; }},
        {"queued addition not an object",
         [](Json &c) { c["toSyncQueue"]["add"][1]["v"] = "Safe"; }},
        {"queued code that is not a text",
         [](Json &c) {
             // The nested braces build the object {"code": 42}. A number fails here because code
             // edits are converted, while the numeric login in the rich content passes, being in a
             // change that is dropped.
             c["toSyncQueue"]["edit"][0]["v"] = {{"code", 42}};
         }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Json content = richContent();
        row.damage(content);
        std::unique_ptr<PersoVaultV5> legacyVault = opened(content);
        EXPECT_THROW(await(legacyVault->migrateData("Broken")), FormatError);
        EXPECT_FALSE(legacyVault->migrating());
    }
    // Never opened, so there is no content to convert; the call must fail without leaving the
    // running flag set.
    PersoVaultV5 unopened(*device.context, PersoVaultPublicDescriptionV5(kLegacyId, "Perso"));
    EXPECT_THROW(await(unopened.migrateData("Broken")), StateError);
    EXPECT_FALSE(unopened.migrating());

    for (const char *path : {"/api2/create-perso-vault", "/api/migrate-perso-vault",
                             "/api/migrate-trusted-contact-relationship"}) {
        // The log covers all the rounds above. Each content still holds two contacts with sync
        // materials, so a check made too late would show up as a request.
        EXPECT_EQ(requestsTo(path), 0) << path;
    }
    EXPECT_TRUE(core().vaultList().value().isEmpty());
    EXPECT_FALSE(legacyEntry().hasBeenMigrated());
}

} // namespace
} // namespace trelvane::vault_list_test
