/*
 * Tests the records exchanged with a trusted contact, first as plain JSON and text, then
 * encrypted. The plain tests fix member names and order, the errors for bad input, and that
 * toString leaves out key material. The encrypted tests share a fixture that initialises the
 * cryptography, then follow a message under the contact's key, an invitation under a password, and
 * a backup wrapped twice: once per device password, then under the contact's key. Recovery runs
 * the other way, with the contact's layer opened first and its content handed to
 * DataBackupToRestore.
 */
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/trusted_contacts/data_backup.h"
#include "features/trusted_contacts/trusted_contact_data.h"
#include "features/trusted_contacts/trusted_contact_message.h"
#include "testing/await.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace trelvane;
using trelvane::testing::await;

namespace {

Json parse(const char *text) {
    return Json::parse(text);
}

TEST(TrustedContactMessage, ReadsEveryKindAndWritesItBackInTheSameMemberOrder) {
    const char *forms[] = {
        R"({"serverSharedVaultID":"s","sharedVaultSecret":"k","T":"sharedVault"})",
        R"({"T":"dataBackup"})",
        R"({"T":"dropDataBackup"})",
        R"({"passwordBackupKey":"K","T":"masterPasswordBackup"})",
        R"({"T":"dropMasterPasswordBackup"})",
    };
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        // Comparing text rather than parsed values also checks member order: the fields of a kind
        // come first and T comes last.
        EXPECT_EQ(TrustedContactMessage::fromJson(parse(form)).toJson().dump(), form);
    }
    // Members in another order, and members of other kinds, do not matter when reading.
    const auto read = TrustedContactMessage::fromJson(
        parse(R"({"T":"sharedVault","sharedVaultSecret":"k","x":1,"serverSharedVaultID":"s"})"));
    EXPECT_EQ(read, TrustedContactMessage(SharedVaultMessage{"s", "k"}));
    // T alone selects the kind, so the stray passwordBackupKey is dropped and the result equals a
    // plain data backup message.
    EXPECT_EQ(
        TrustedContactMessage::fromJson(parse(R"({"passwordBackupKey":"K","T":"dataBackup"})")),
        TrustedContactMessage(DataBackupMessage{}));
}

TEST(TrustedContactMessage, RefusesUnknownKindsAndMissingFields) {
    struct Case {
        const char *json;
        const char *message;
    };
    // A missing T and a null T are both reported as "null", and kinds match case-sensitively, so
    // "SharedVault" is unknown.
    const Case unions[] = {
        {R"({"T":"somethingElse"})", "Invalid union type \"somethingElse\"!"},
        {R"({"serverSharedVaultID":"s"})", "Invalid union type \"null\"!"},
        {R"({"T":null})", "Invalid union type \"null\"!"},
        {R"({"T":"SharedVault"})", "Invalid union type \"SharedVault\"!"},
    };
    for (const Case &c : unions) {
        SCOPED_TRACE(c.json);
        try {
            (void)TrustedContactMessage::fromJson(parse(c.json));
            // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const JsonUnionTypeError &e) {
            EXPECT_EQ(e.member(), "T");
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.typeName(), "TrustedContactMessage");
        }
    }
    // Here T is a known kind, but a field it needs is missing, null or a number. That must give
    // JsonReadError, not the union error used for an unknown kind.
    const char *typeErrors[] = {
        R"({"T":"masterPasswordBackup"})",
        R"({"passwordBackupKey":3,"T":"masterPasswordBackup"})",
        R"({"serverSharedVaultID":"s","T":"sharedVault"})",
        R"({"serverSharedVaultID":"s","sharedVaultSecret":null,"T":"sharedVault"})",
    };
    for (const char *json : typeErrors) {
        SCOPED_TRACE(json);
        try {
            (void)TrustedContactMessage::fromJson(parse(json));
            ADD_FAILURE() << "read";
        } catch (const JsonUnionTypeError &) {
            // This handler stands before the JsonReadError one so that a union error is reported
            // even if it could also be caught as a JsonReadError.
            ADD_FAILURE() << "not a type error";
        } catch (const JsonReadError &) {
        }
    }
}

TEST(TrustedContactMessage, EqualityHashDispatchAndTextFormNeverShowKeys) {
    const TrustedContactMessage shared = SharedVaultMessage{"s", "secret-k"};
    const TrustedContactMessage password = MasterPasswordBackupMessage{"secret-K"};
    EXPECT_EQ(
        shared,
        TrustedContactMessage::fromJson(parse(
            R"({"serverSharedVaultID":"s","sharedVaultSecret":"secret-k","T":"sharedVault"})")));
    EXPECT_NE(shared, TrustedContactMessage(SharedVaultMessage{"s", "other"}));
    EXPECT_NE(TrustedContactMessage(DataBackupMessage{}),
              TrustedContactMessage(DropDataBackupMessage{}));
    // Equal messages must hash alike, or the unordered_set below could hold the same message
    // twice.
    EXPECT_EQ(TrustedContactMessage(DataBackupMessage{}).hash(),
              TrustedContactMessage::fromJson(parse(R"({"T":"dataBackup"})")).hash());
    std::unordered_set<TrustedContactMessage> set{shared, password, DataBackupMessage{},
                                                  DropDataBackupMessage{},
                                                  DropMasterPasswordBackupMessage{}};
    // The three kinds without fields must stay distinct from one another, so all five messages
    // remain in the set.
    EXPECT_EQ(set.size(), 5u);

    // when() takes one handler per kind, matched by position, and passes it the fields of that
    // kind. The calls below reach the first, fourth and fifth handlers; swapping two handlers of
    // the same signature would still compile.
    const auto describe = [](const TrustedContactMessage &m) {
        return m.when([](const QString &id, const QString &) { return "shared " + id; },
                      [] { return QStringLiteral("data"); },
                      [] { return QStringLiteral("dropData"); },
                      [](const QString &key) { return "password " + key; },
                      [] { return QStringLiteral("dropPassword"); });
    };
    EXPECT_EQ(describe(shared), "shared s");
    EXPECT_EQ(describe(password), "password secret-K");
    EXPECT_EQ(describe(DropMasterPasswordBackupMessage{}), "dropPassword");

    EXPECT_EQ(TrustedContactMessage(DataBackupMessage{}).toString(),
              "TrustedContactMessage.dataBackup()");
    EXPECT_EQ(TrustedContactMessage(DropMasterPasswordBackupMessage{}).toString(),
              "TrustedContactMessage.dropMasterPasswordBackup()");
    EXPECT_TRUE(shared.toString().startsWith("TrustedContactMessage.sharedVault("));
    // QString::contains is case-sensitive by default, so this finds the value "secret-k" but would
    // not trip over a label such as sharedVaultSecret.
    EXPECT_FALSE(shared.toString().contains("secret"));
    EXPECT_EQ(password.toString(), "TrustedContactMessage.masterPasswordBackup()");
}

TEST(TrustedContactData, WritesLowerCaseDAndReadsUpperCaseD) {
    const TrustedContactData data("S2V5", "Alice", "rel-1");
    // The vault ID is written as serverVaultId, and as null when absent, while the reading check
    // further down supplies serverVaultID. The two spellings are part of the format pinned here.
    EXPECT_EQ(
        data.toJson().dump(),
        R"({"secretKey":"S2V5","name":"Alice","contactRelationshipID":"rel-1","serverVaultId":null})");
    // No vault ID is set in this round trip, so it does not cover a value written under one
    // spelling and read under the other.
    const auto back = TrustedContactData::fromJson(data.toJson());
    EXPECT_EQ(back, data);
    EXPECT_FALSE(back.serverVaultID().has_value());
    EXPECT_EQ(
        TrustedContactData::fromJson(
            parse(
                R"({"secretKey":"k","name":"n","contactRelationshipID":"r","serverVaultID":"x"})"))
            .serverVaultID(),
        QString("x"));
    // In turn: a required member is missing, the name is a number, and the optional vault ID is
    // present but not text.
    for (const char *bad :
         {R"({"name":"n","contactRelationshipID":"r"})",
          R"({"secretKey":"k","name":1,"contactRelationshipID":"r"})",
          R"({"secretKey":"k","name":"n","contactRelationshipID":"r","serverVaultID":2})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)TrustedContactData::fromJson(parse(bad)), JsonReadError);
    }
    EXPECT_FALSE(data.toString().contains("S2V5"));
}

TEST(DataBackupRecords, JsonFormsAndTextFormsWithoutKeyMaterial) {
    const DataBackupToEncrypt inner("c3luYw==", "auth-code");
    EXPECT_EQ(inner.toJson().dump(), R"({"syncKey":"c3luYw==","authCode":"auth-code"})");
    EXPECT_EQ(DataBackupToEncrypt::fromJson(inner.toJson()), inner);
    // The needle leaves off the "==" padding, so the key is found even if it were printed without
    // it.
    EXPECT_FALSE(inner.toString().contains("c3luYw"));
    EXPECT_FALSE(inner.toString().contains("auth-code"));
    EXPECT_TRUE(inner.toString().startsWith("DataBackupToEncrypt"));

    const DataBackupToRestore restore("vault-1", "[\"x\"]");
    // The encrypted backup is carried as a string, not as nested JSON, which is why its quotes
    // come out escaped.
    EXPECT_EQ(restore.toJson().dump(),
              R"({"contactSyncID":"vault-1","encryptedDataBackup":"[\"x\"]"})");
    EXPECT_EQ(DataBackupToRestore::fromJson(restore.toJson()), restore);
    EXPECT_THROW((void)DataBackupToRestore::fromJson(parse(R"({"contactSyncID":"v"})")),
                 JsonReadError);
    EXPECT_THROW((void)DataBackupToEncrypt::fromJson(parse(R"({"syncKey":"k","authCode":null})")),
                 JsonReadError);
}

class EncryptedContactForms : public ::testing::Test {
  protected:
    // Runs once before the first test of this suite, so the library is initialised before a key is
    // generated or anything is encrypted.
    static void SetUpTestSuite() { await(TrelvaneCryptographyV2::init()); }
};

TEST_F(EncryptedContactForms, MessageTravelsUnderTheContactKey) {
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const TrustedContactMessage message = MasterPasswordBackupMessage{"S0VZ"};
    const QString envelope = message.encrypt(key);
    EXPECT_TRUE(envelope.startsWith("formatK002-"));
    EXPECT_FALSE(envelope.contains("S0VZ"));
    const auto opened = TrelvaneCryptographyV2::decryptWithSecretKey(envelope, key);
    // Stops the test before the value is dereferenced below if the envelope did not open.
    ASSERT_TRUE(opened.value());
    EXPECT_EQ(TrustedContactMessage::fromJson(Json::parse(opened.value()->toStdString())), message);
}

TEST_F(EncryptedContactForms, InvitationDataOpensOnlyWithBothHalves) {
    const TrustedContactData data("S2V5", "Alice", "rel-1");
    // The password is two eight-letter halves joined. The failing attempt below changes just the
    // last letter, so the first half alone does not open the invitation.
    const QString encrypted = await(data.encrypt("AAAAAAAABBBBBBBB"));
    EXPECT_TRUE(encrypted.startsWith("formatP003-"));
    EXPECT_EQ(await(TrustedContactData::decrypt(encrypted, "AAAAAAAABBBBBBBB")), data);
    EXPECT_THROW(await(TrustedContactData::decrypt(encrypted, "AAAAAAAABBBBBBBC")),
                 DecryptionException);
}

TEST_F(EncryptedContactForms, BackupOpensWithAnyDevicePasswordAndTheLastOpeningEntryWins) {
    const QByteArray contactKey = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const DataBackupToEncrypt secret("c3luYy1rZXk=", "auth");
    // Two passwords give two entries, each holding the backup under one password; the whole list
    // is then encrypted with the contact's key.
    const QString entrusted = await(secret.encryptForContact(
        {"first password", "second password"}, contactKey, PasswordDerivationLimits::interactive));
    // The contact's key alone gives only the list of password-encrypted entries.
    const auto layer = TrelvaneCryptographyV2::decryptWithSecretKey(entrusted, contactKey);
    ASSERT_TRUE(layer.value());
    const Json entries = Json::parse(layer.value()->toStdString());
    ASSERT_TRUE(entries.is_array());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(layer.value()->contains("auth"));

    // The opened layer is passed on unchanged, since recover() expects the JSON list of entries
    // and not the envelope under the contact's key.
    const DataBackupToRestore restore("vault-1", *layer.value());
    // Whatever the order of the entries, one of these two passwords has to get past an entry it
    // cannot open.
    EXPECT_EQ(await(restore.recover("first password")), secret);
    EXPECT_EQ(await(restore.recover("second password")), secret);
    EXPECT_THROW(await(restore.recover("wrong password")), CannotDecryptBackupData);

    // Two entries of which only the second opens with the typed password; then two that open,
    // of which the last is kept.
    const QString other = await(TrelvaneCryptographyV2::encryptWithPassword(
        DataBackupToEncrypt("b3RoZXI=", "other").toJson().dump().c_str(), "typed", false));
    // The temporary from dump() lives until the end of the full expression, so the c_str() pointer
    // stays valid while await runs.
    const QString mine = await(TrelvaneCryptographyV2::encryptWithPassword(
        secret.toJson().dump().c_str(), "typed", false));
    // Holds the same backup as the entry above, but under a password that the user does not type.
    const QString foreign = await(TrelvaneCryptographyV2::encryptWithPassword(
        secret.toJson().dump().c_str(), "not typed", false));
    Json onlySecond = Json::array({foreign.toStdString(), mine.toStdString()});
    EXPECT_EQ(
        await(DataBackupToRestore("v", QString::fromStdString(onlySecond.dump())).recover("typed")),
        secret);
    // Both entries open with "typed" but hold different backups, so the result shows which one was
    // kept: the last, "other".
    Json bothOpen = Json::array({mine.toStdString(), other.toStdString()});
    EXPECT_EQ(
        await(DataBackupToRestore("v", QString::fromStdString(bothOpen.dump())).recover("typed")),
        DataBackupToEncrypt("b3RoZXI=", "other"));

    // Three different failures: text that is not JSON, a list whose entry is not text, and an
    // empty list. The empty list ends like a wrong password, because no entry opened.
    EXPECT_THROW(await(DataBackupToRestore("v", "not json").recover("typed")), FormatError);
    EXPECT_THROW(await(DataBackupToRestore("v", "[1]").recover("typed")), JsonReadError);
    EXPECT_THROW(await(DataBackupToRestore("v", "[]").recover("typed")), CannotDecryptBackupData);
}

TEST_F(EncryptedContactForms, RecoveryDerivesNothingMoreOnceAnEntryOpened) {
    // Entries are tried from the last one back: once the user's entry opened, those before it are
    // never derived, so one that would open to something that is no backup changes nothing.
    const DataBackupToEncrypt secret("c3luYy1rZXk=", "auth");
    // Opens with the typed password, but its content is not JSON and cannot be read as a backup.
    const QString noBackup =
        await(TrelvaneCryptographyV2::encryptWithPassword("not a backup", "typed", false));
    const QString mine = await(TrelvaneCryptographyV2::encryptWithPassword(
        secret.toJson().dump().c_str(), "typed", false));
    // The order matters: the unreadable entry stands first, so going from the last one back
    // reaches the good entry before it.
    const Json entries = Json::array({noBackup.toStdString(), mine.toStdString()});
    EXPECT_EQ(
        await(DataBackupToRestore("v", QString::fromStdString(entries.dump())).recover("typed")),
        secret);
}

} // namespace
