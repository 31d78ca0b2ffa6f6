// What the legacy organisation client sends: every request's address and body, byte for byte, and
// the signed repetition of the reset requests.
#include "legacy_org_api_test_support.h"

#include "testing/org_server/org_server_legacy.h"

#include <functional>

namespace trelvane::legacy_org_test {
// Named: the request tests and the answer tests each have an operation table with the same names.
namespace requests {

using Call = std::function<QCoro::Task<void>(RedEvoraApiV5 &)>;

// One row of the request table: the call to make, the answer the scripted server gives it, and the
// exact address and body text that call has to produce.
struct Sent {
    const char *name;
    Call call;
    Answer answer;
    QString address;
    QString body;
};

const QString kLegacy = QStringLiteral("https://org.example.com/");
// Uploads in the current format and the shared vault calls go below "api2/"; the other rows stay
// directly below the server root.
const QString kCurrent = QStringLiteral("https://org.example.com/api2/");
// The tail of a legacy body: it closes the object but does not open it. A row puts "{" in front
// when the call has no members of its own, or an opening brace and its members ending in a comma.
// The version is the APP_VERSION value the fixture registers.
const QString kIdentity = QStringLiteral(
    R"("appVersion":"6.1.0","userEmail":"ann@example.org","deviceId":"device-5","deviceSession":"s1"})");
// The head of a current body, the mirror of kIdentity: it opens the object and ends in a comma, so
// the row adds the call's own members and the closing brace. These bodies carry no appVersion.
const QString kLogin =
    QStringLiteral(R"({"userEmail":"ann@example.org","deviceId":"device-5","deviceSession":"s1",)");
// The JSON form of stats(): one count was set to 2, and the untouched ones must still be written,
// as 0.
const QString kStats = QStringLiteral(
    R"({"nbAccounts":2,"nbCodes":0,"nbAccountsStrong":0,"nbAccountsMedium":0,"nbAccountsWeak":0,)"
    R"("nbAccountsWithDuplicatedPassword":0,"nbAccountsWithNoPassword":0,"nbAccountsRed":0,)"
    R"("nbAccountsOrange":0,"nbAccountsGreen":0})");

// Must agree with kStats, which spells out the same counts as text.
VaultStats stats() {
    VaultStats::Fields fields;
    fields.nbAccounts = 2;
    return VaultStats(fields);
}

// One code and no accounts, so the expected body shows both cases: a filled list and an empty one
// written as "accounts":[] rather than left out.
SharedVaultContentDetails details() {
    SharedVaultContentDetails out;
    out.codes.append(SharedCodePublicDetails{QStringLiteral("1"), QStringLiteral("Alarm")});
    return out;
}

QCoro::Task<void> authenticate(RedEvoraApiV5 &api) {
    co_await api.authenticate(QStringLiteral("proof"), QStringLiteral("signed"));
}
QCoro::Task<void> challenges56(RedEvoraApiV5 &api) {
    co_await api.getV5OrV6AuthenticationChallenges();
}
QCoro::Task<void> legacyChallenges(RedEvoraApiV5 &api) {
    co_await api.getAuthenticationChallenges();
}
QCoro::Task<void> getData(RedEvoraApiV5 &api) {
    co_await api.getVaultData();
}
QCoro::Task<void> getDataV6(RedEvoraApiV5 &api) {
    co_await api.getVaultDataV6();
}
// The token comes first here and the data second, the reverse of updateVaultData below. Both are
// strings, so a swap would compile; the different texts "t1" and "data" let the body comparison
// catch it.
QCoro::Task<void> updateDataV6(RedEvoraApiV5 &api) {
    co_await api.updateVaultDataV6(QStringLiteral("t1"), QStringLiteral("data"));
}
QCoro::Task<void> updateVaultData(RedEvoraApiV5 &api) {
    co_await api.updateVaultData(QStringLiteral("data"), QStringLiteral("t1"), stats());
}
// Two backups rather than one, so the expected body fixes their order as well as the members of
// each.
QCoro::Task<void> backupPassword(RedEvoraApiV5 &api) {
    QList<ProPasswordBackup> backups{
        ProPasswordBackup{QStringLiteral("sealed1"), QStringLiteral("d1")},
        ProPasswordBackup{QStringLiteral("sealed2"), QStringLiteral("d2")}};
    co_await api.backupPassword(std::move(backups));
}
QCoro::Task<void> migrateDeviceKey(RedEvoraApiV5 &api) {
    co_await api.migrateDeviceAuthenticationKey(QStringLiteral("ed25519"));
}
QCoro::Task<void> migrateSharingKey(RedEvoraApiV5 &api) {
    co_await api.migrateSharingKey(QStringLiteral("x25519"));
}
QCoro::Task<void> markMigrated(RedEvoraApiV5 &api) {
    QList<std::int64_t> ids{7, 9};
    co_await api.markAllMigratedSharedItems(std::move(ids));
}
QCoro::Task<void> sharedVaultKeys(RedEvoraApiV5 &api) {
    co_await api.getSharedVaultKeysToMigrate();
}
QCoro::Task<void> migrateSharedVaultKeys(RedEvoraApiV5 &api) {
    QList<SharedVaultKeysToMigrate> keys{SharedVaultKeysToMigrate{4, QStringLiteral("k4")}};
    co_await api.migrateSharedVaultKeys(std::move(keys));
}
// Only the folder id is passed; the "returningPublicKeys":true in the expected body is added by
// the client itself.
QCoro::Task<void> folderContacts(RedEvoraApiV5 &api) {
    co_await api.getContactsForSharedFolder(3);
}
QCoro::Task<void> itemContacts(RedEvoraApiV5 &api) {
    co_await api.getContactsPublicKeysForSharedItem(7);
}
QCoro::Task<void> createSharedVault(RedEvoraApiV5 &api) {
    co_await api.createProSharedVault(QStringLiteral("data"), QStringLiteral("Team"),
                                      QStringLiteral("key"));
}
QCoro::Task<void> updateSharedVaultData(RedEvoraApiV5 &api) {
    co_await api.updateSharedVaultData(12, QStringLiteral("data"), QStringLiteral("t1"), stats(),
                                       details());
}
QCoro::Task<void> addRecipient(RedEvoraApiV5 &api) {
    co_await api.addRecipientToSharedVault(12, 4, QStringLiteral("key"), true);
}
// The private key is an argument for signing, not a member of the request: the expected body of
// this row is the identity alone.
QCoro::Task<void> requestReset(RedEvoraApiV5 &api) {
    co_await api.requestPasswordReset(QStringLiteral("private"));
}
// With a signature given up front, the first request already carries it as
// "deviceChallengeResponse", ahead of the identity.
QCoro::Task<void> requestResetSigned(RedEvoraApiV5 &api) {
    co_await api.requestPasswordReset(QStringLiteral("private"), QStringLiteral("signed"));
}
QCoro::Task<void> passwordBackup(RedEvoraApiV5 &api) {
    co_await api.getPasswordBackupFromServer(QStringLiteral("token"), QStringLiteral("private"));
}
// Same as above with a signature: "resetToken" stays first and "deviceChallengeResponse" follows
// it.
QCoro::Task<void> passwordBackupSigned(RedEvoraApiV5 &api) {
    co_await api.getPasswordBackupFromServer(QStringLiteral("token"), QStringLiteral("private"),
                                             QStringLiteral("signed"));
}

// outcomeOf joins the result to a string, so the answer is cut down to one of its texts.
QCoro::Task<QString> loadLegacyData(RedEvoraApiV5 &api) {
    co_return (co_await api.getVaultData()).lastUpdateDate;
}
// Goes to the current address, where loadLegacyData goes to the legacy one; together they put both
// kinds of address through the refusal test. The empty arguments do not matter, as the call must
// fail before anything is sent.
QCoro::Task<QString> createEmptySharedVault(RedEvoraApiV5 &api) {
    co_return (co_await api.createProSharedVault(QString(), QString(), QString())).lastUpdatedAt;
}

Answer ok(const Json &body) {
    return json(200, body);
}

QList<Sent> sentRows() {
    const Answer v5Data = ok({{"encryptedData", "e"}, {"lastUpdateDate", "t"}});
    const Answer v6Data = ok({{"encryptedData", "e"},
                              {"lastUpdatedAt", "t"},
                              {"sharedVaults", Json::array()},
                              {"allowedToExport", true},
                              {"allowedOffline", true},
                              {"needsPasswordBackup", false}});
    // Shared by the three update rows, whose calls read a new token from the answer.
    const Answer token = ok({{"lastUpdatedAt", "t2"}});
    return {
        {"authenticate", authenticate, ok({{"deviceSession", "s1"}}), kLegacy + "authenticate",
         R"({"passwordChallengeResponse":"proof","deviceChallengeResponse":"signed",)" + kIdentity},
        {"challenges", challenges56, Answer{404, "", ""},
         kLegacy + "get-v5-or-v6-authentication-challenges", "{" + kIdentity},
        {"legacy challenges", legacyChallenges, Answer{404, "", ""},
         kLegacy + "get-authentication-challenges", "{" + kIdentity},
        {"get-data", getData, v5Data, kLegacy + "get-data", "{" + kIdentity},
        {"get-data-v6", getDataV6, v6Data, kLegacy + "get-data-v6", "{" + kIdentity},
        {"update-data-v6", updateDataV6, token, kLegacy + "update-data-v6",
         R"({"newEncryptedData":"data","lastUpdatedAt":"t1",)" + kIdentity},
        {"update-vault-data", updateVaultData, token, kCurrent + "update-vault-data",
         kLogin + R"("newEncryptedData":"data","lastUpdatedAt":"t1","vaultStats":)" + kStats + "}"},
        {"backup-password", backupPassword, ok({}), kLegacy + "backup-password",
         R"({"backups":[{"encryptedPassword":"sealed1","deviceId":"d1"},)"
         R"({"encryptedPassword":"sealed2","deviceId":"d2"}],)" +
             kIdentity},
        {"migrate device key", migrateDeviceKey, ok({}),
         kLegacy + "migrate-device-authentication-key",
         R"({"newDeviceAuthenticationKey":"ed25519",)" + kIdentity},
        {"migrate sharing key", migrateSharingKey, ok({}), kLegacy + "migrate-sharing-public-key",
         R"({"newSharingPublicKey":"x25519",)" + kIdentity},
        {"mark migrated", markMigrated, ok({}), kLegacy + "mark-all-migrated-shared-items",
         R"({"itemIds":[7,9],)" + kIdentity},
        {"shared vault keys", sharedVaultKeys, ok({{"sharedVaultKeys", Json::array()}}),
         kLegacy + "get-shared-vault-keys-to-migrate", "{" + kIdentity},
        {"migrate shared vault keys", migrateSharedVaultKeys, ok({}),
         kLegacy + "migrate-shared-vault-keys",
         R"({"newSharedVaultKeys":[{"id":4,"encryptedAesKey":"k4"}],)" + kIdentity},
        {"folder contacts", folderContacts, ok({{"contacts", Json::array()}}),
         kLegacy + "get-contacts-for-shared-folder",
         R"({"folderId":3,"returningPublicKeys":true,)" + kIdentity},
        {"item contacts", itemContacts, ok({{"contactsPublicKeys", Json::array()}}),
         kLegacy + "get-contacts-public-keys", R"({"itemId":7,)" + kIdentity},
        {"create-shared-vault", createSharedVault,
         ok({{"sharedVaultId", 12}, {"lastUpdatedAt", "t"}}), kCurrent + "create-shared-vault",
         kLogin +
             R"("encryptedData":"data","sharedVaultName":"Team","encryptedSharedVaultKey":"key"})"},
        {"update-shared-vault-data", updateSharedVaultData, token,
         kCurrent + "update-shared-vault-data",
         kLogin +
             R"("sharedVaultId":12,"newEncryptedData":"data","lastUpdatedAt":"t1","vaultStats":)" +
             kStats + R"(,"contentDetails":{"accounts":[],"codes":[{"id":"1","name":"Alarm"}]}})"},
        {"add-recipient", addRecipient, ok({}), kCurrent + "add-recipient-to-shared-vault",
         kLogin +
             R"("sharedVaultId":12,"recipientId":4,"encryptedSharedVaultKey":"key","isManager":true})"},
        {"request-password-reset", requestReset, ok({{"resetStatus", "mail_sent"}}),
         kLegacy + "request-password-reset", "{" + kIdentity},
        {"request-password-reset signed", requestResetSigned, ok({{"resetStatus", "mail_sent"}}),
         kLegacy + "request-password-reset", R"({"deviceChallengeResponse":"signed",)" + kIdentity},
        {"get-password-backup", passwordBackup, ok({{"encryptedPasswordBackup", "b"}}),
         kLegacy + "get-password-backup", R"({"resetToken":"token",)" + kIdentity},
        {"get-password-backup signed", passwordBackupSigned, ok({{"encryptedPasswordBackup", "b"}}),
         kLegacy + "get-password-backup",
         R"({"resetToken":"token","deviceChallengeResponse":"signed",)" + kIdentity},
    };
}

// Compares the bodies as text, not as parsed JSON, so a changed member order, an extra member or a
// missing one fails the row.
TEST_F(LegacyOrgApiTest, SendsEveryRequestToItsAddressWithItsMembersInOrder) {
    for (const Sent &row : sentRows()) {
        SCOPED_TRACE(row.name);
        // Exactly one answer per row: a call that sent a second request would find the queue empty
        // and fail with "no scripted answer".
        m_server.script({row.answer});
        // A new client for each row, with the session given from the start, so the authenticate
        // row, whose answer carries a session, cannot affect the rows after it.
        auto api = makeApi(QStringLiteral("s1"));
        await(row.call(*api));
        // Guards last(), which must not be called on an empty list.
        ASSERT_FALSE(m_server.requests().isEmpty());
        // The server is shared by the rows and keeps its recorded requests, so the current row's
        // request is the last one, not the first.
        const SentRequest &sent = m_server.requests().last();
        EXPECT_EQ(sent.address.toString(), row.address);
        EXPECT_EQ(sent.body, row.body);
    }
}

// Before the login the session member is still sent, with the value null; authenticate then stores
// the session from its answer, and the next request carries it without the caller passing it on.
TEST_F(LegacyOrgApiTest, SendsANullSessionUntilTheLoginThenTheNewOne) {
    m_server.script({json(200, {{"deviceSession", "fresh"}}),
                     json(200, {{"encryptedData", "e"}, {"lastUpdateDate", "t"}})});
    auto api = makeApi();
    await(api->authenticate(QStringLiteral("proof"), QStringLiteral("signed")));
    await(api->getVaultData());
    ASSERT_EQ(m_server.requests().size(), 2);
    // The compared ending includes the closing brace, so the session must be the last member, and
    // null must stand without quotes.
    EXPECT_TRUE(m_server.requests()[0].body.endsWith(
        QStringLiteral(R"("deviceId":"device-5","deviceSession":null})")));
    EXPECT_TRUE(m_server.requests()[1].body.endsWith(
        QStringLiteral(R"("deviceId":"device-5","deviceSession":"fresh"})")));
    EXPECT_EQ(api->deviceSession(), QStringLiteral("fresh"));
}

// The last address only begins with "localhost": its host is another machine, so a comparison by
// prefix would wrongly take it for loopback.
TEST_F(LegacyOrgApiTest, RefusesAnAddressThatWouldSendTheLoginInClear) {
    for (const QString &address :
         {QStringLiteral("http://org.example.com"), QStringLiteral("ftp://org.example.com"),
          QStringLiteral("::"), QStringLiteral("http://localhost.evil.example")}) {
        SCOPED_TRACE(address.toStdString());
        // Building the client does not fail for such an address; the error appears when a request
        // is made, which is why only the calls run inside outcomeOf.
        auto api = makeApi(std::nullopt, address);
        EXPECT_EQ(outcomeOf([&] { return loadLegacyData(*api); }),
                  QStringLiteral("ServerAddressError"));
        EXPECT_EQ(outcomeOf([&] { return createEmptySharedVault(*api); }),
                  QStringLiteral("ServerAddressError"));
    }
    // Four addresses with two calls each, and nothing recorded: the refusal comes before the
    // transport is used.
    EXPECT_TRUE(m_server.requests().isEmpty());
    // A stored address without scheme is read as https; loopback stays usable over plain http
    // (local servers and stand-ins).
    EXPECT_EQ(makeApi(std::nullopt, QStringLiteral("org.example.com/"))
                  ->legacyAddress(QStringLiteral("get-data"))
                  .toString(),
              QStringLiteral("https://org.example.com/get-data"));
    // The port and the path prefix are kept, and the slash at the end of the prefix is not
    // doubled.
    EXPECT_EQ(makeApi(std::nullopt, QStringLiteral("http://127.0.0.1:8080/org/"))
                  ->legacyAddress(QStringLiteral("get-data"))
                  .toString(),
              QStringLiteral("http://127.0.0.1:8080/org/get-data"));
}

// The reset requests sign the server's device challenge with the legacy device key and ask once
// more; a server that keeps asking gets no second signature.
TEST_F(LegacyOrgApiTest, ResetRequestsAnswerOneDeviceChallenge) {
    // A new key pair for each run, so the signature cannot be written down as an expected text; it
    // is checked with the public key instead.
    const auto keys = testing::LegacyRsaKeyPair::generate();
    const QString challenge = QStringLiteral("Y2hhbGxlbmdlLWJ5dGVzLWZvci10aGUtZGV2aWNl");
    // The answers are taken in order: 403 with a challenge for the first request, then the final
    // answer for the signed repetition. A single requestPasswordReset call uses up both.
    m_server.script({json(403, {{"deviceChallenge", challenge.toStdString()}}),
                     json(200, {{"resetStatus", "pending_admin_check"}})});
    auto api = makeApi();
    EXPECT_EQ(await(api->requestPasswordReset(keys.privateKey)),
              PasswordResetRequestStatus::pendingAdminCheck);
    ASSERT_EQ(m_server.requests().size(), 2);
    const Json repeated = Json::parse(m_server.requests()[1].body.toStdString());
    // Checked apart from the signature, because the signed repetition must put the response before
    // the identity, as in the "request-password-reset signed" row.
    ASSERT_TRUE(repeated.begin().key() == "deviceChallengeResponse");
    EXPECT_TRUE(testing::verifyLegacySignature(
        QString::fromStdString(repeated["deviceChallengeResponse"].get<std::string>()), challenge,
        keys.publicKey));
    EXPECT_FALSE(m_server.requests()[1].body.contains(keys.privateKey));

    // Now the signed repetition is met with a challenge again. The client has to stop there with
    // an error instead of signing once more.
    m_server.script({json(403, {{"deviceChallenge", challenge.toStdString()}}),
                     json(403, {{"deviceChallenge", challenge.toStdString()}})});
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                  return api->getPasswordBackupFromServer(QStringLiteral("token"), keys.privateKey);
              }),
              QStringLiteral("OtherAPIException: Too many device challenges"));
    // Two requests from the reset above and two from this call. A third one here would have found
    // no answer and changed the outcome text.
    EXPECT_EQ(m_server.requests().size(), 4);
    EXPECT_EQ(m_server.remaining(), 0);
}

} // namespace requests
} // namespace trelvane::legacy_org_test
