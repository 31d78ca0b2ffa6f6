// Every answer rule of the legacy organisation client as a table of (operation, the server's
// answers in order) -> the operation's result or the exception it raises.
#include "legacy_org_api_test_support.h"

#include "cryptography/password_encrypted_data_format.h"

#include <functional>

namespace trelvane::legacy_org_test {
namespace {

using Op = std::function<QCoro::Task<QString>(RedEvoraApiV5 &)>;

// One case of the table. ReadsEveryAnswerAsItsRuleSays hands answers to the scripted server, runs
// op on a new client and compares the resulting text with expected. The name is only a label for
// failure messages, so a duplicate would not break the run but would make a failure harder to
// place.
struct Row {
    const char *name;
    Op op;
    // List exactly as many answers as op consumes. The loop expects none to remain afterwards, so
    // a spare answer fails the row even when the outcome text is right.
    QList<Answer> answers;
    // "ok: <result>" or "<Exception>: <carried text>"; a trailing "*" matches a prefix.
    QString expected;
};

// Flattens the optional variant into one line that starts with the alternative's name. A row
// therefore checks which kind of challenge the client chose as well as the values in it. An empty
// optional becomes "none", which the 404 rows without an error expect.
QString describe(const std::optional<AuthenticationChallenges> &challenges) {
    if (!challenges) {
        return QStringLiteral("none");
    }
    if (const auto *device = std::get_if<DeviceChallenge>(&*challenges)) {
        return QStringLiteral("DeviceChallenge ") + device->deviceChallenge;
    }
    if (const auto *v5 = std::get_if<DeviceAndPasswordChallengeV5>(&*challenges)) {
        return QStringLiteral("V5 ") + v5->deviceChallenge + u' ' + v5->passwordChallenge + u' ' +
               v5->passwordDerivationSalt;
    }
    // Only the full challenge is left once the two get_if branches above have failed. std::get
    // throws std::bad_variant_access for another alternative, so a new one needs its own branch
    // before this line.
    const auto &full = std::get<DeviceAndPasswordChallenge>(*challenges);
    // The field order here is what the "ok: Full ..." rows spell out. For kFullChallenge it gives
    // "Full dc pc salt", then the data format, then "argon2id13 2 67108864 backup". Moving or
    // adding a field means editing each of those rows.
    return QStringLiteral("Full ") + full.deviceChallenge + u' ' + full.passwordChallenge + u' ' +
           full.passwordDerivationSalt + u' ' + toString(full.dataFormat) + u' ' +
           full.derivationAlgorithm + u' ' + QString::number(full.cpuCost) + u' ' +
           QString::number(full.memoryCost) + u' ' +
           (full.hasPasswordBackup ? QStringLiteral("backup") : QStringLiteral("nobackup"));
}

// Like the other operations below, this is a coroutine that holds the client by reference, so the
// client must outlive the returned task. Exceptions are not caught here. They pass through to
// outcomeOf, which turns them into the text a row expects.
QCoro::Task<QString> challenges56(RedEvoraApiV5 &api) {
    co_return describe(co_await api.getV5OrV6AuthenticationChallenges());
}
// Runs the older call, whose rules differ from challenges56. On a 403 with "empty_data" the rows
// expect ProDeviceRevokedException here but a DeviceChallenge there, and a full challenge is still
// read as "V5 dc pc salt".
QCoro::Task<QString> legacyChallenges(RedEvoraApiV5 &api) {
    const auto challenge = co_await api.getAuthenticationChallenges();
    // Lifts the plain challenge into the variant type so that describe can format both calls
    // alike. An absent challenge must become nullopt first, because dereferencing an empty result
    // would be undefined.
    co_return describe(challenge ? std::optional<AuthenticationChallenges>(*challenge)
                                 : std::nullopt);
}
// The call itself returns nothing, so the outcome is read back from the client's deviceSession.
// The row that expects "session s2" takes s2 from the answer, which differs from the "session"
// text given to makeApi, so a session left unchanged would be noticed.
QCoro::Task<QString> authenticate(RedEvoraApiV5 &api) {
    co_await api.authenticate(QStringLiteral("proof"), QStringLiteral("signed"));
    co_return QStringLiteral("session ") + api.deviceSession().value_or(QStringLiteral("none"));
}
// Prints an item's optional parts only when they are set, always in the order manager, folder,
// migrated. An item with just an id and a type stays short, such as "7 account", and a part that
// appears unexpectedly breaks the exact match.
QCoro::Task<QString> getData(RedEvoraApiV5 &api) {
    const ProDataResponseV5 data = co_await api.getVaultData();
    QStringList items;
    for (const EncryptedProSharedItemV5 &item : data.sharedItems) {
        // Everything other than SINGLE_CODE prints as an account. The shared items row relies on
        // this: type 1 and lower-case "single_code" both come out as "account", and only the exact
        // "SINGLE_CODE" gives "code".
        QString line = QString::number(item.id) + (item.type == ProSharedItemTypeV5::SINGLE_CODE
                                                       ? QStringLiteral(" code")
                                                       : QStringLiteral(" account"));
        if (item.isManager) {
            line += QStringLiteral(" manager");
        }
        // The folder name is shown only together with a folder id. A dash stands for an id without
        // a name, so a missing name can be told from an empty one.
        if (item.sharedFolderId) {
            line += QStringLiteral(" folder ") + QString::number(*item.sharedFolderId) + u' ' +
                    item.sharedFolderName.value_or(QStringLiteral("-"));
        }
        if (item.isMigrated) {
            line += QStringLiteral(" migrated");
        }
        items << line;
    }
    // The brackets are written even when there are no items, so an answer without a sharedItems
    // list gives "e t []" rather than raising.
    co_return data.encryptedData + u' ' + data.lastUpdateDate + QStringLiteral(" [") +
        items.join(QStringLiteral(", ")) + u']';
}
// Prints just two fields, yet the others still matter: the row that drops allowedOffline expects
// an exception naming it. The error rules differ from getData too, since "revoked_by_admin" has
// its own exception here and is an OtherAPIException there.
QCoro::Task<QString> getDataV6(RedEvoraApiV5 &api) {
    const ProDataResponse data = co_await api.getVaultDataV6();
    co_return data.encryptedData + u' ' + data.lastUpdatedAt;
}
// The two texts are passed in the opposite order to updateVaultData, and as both are strings the
// compiler would not notice a swap. The rows answer with "t2", not the "t1" sent, so a client that
// echoed its input would fail.
QCoro::Task<QString> updateDataV6(RedEvoraApiV5 &api) {
    co_return co_await api.updateVaultDataV6(QStringLiteral("t1"), QStringLiteral("data"));
}
// A 403 that carries lastUpdatedAt is accepted here and its value returned, while a 401 carrying
// the same field raises. The shared vault upload below refuses the 403 as well, so the two calls
// cannot share one status check.
QCoro::Task<QString> updateVaultData(RedEvoraApiV5 &api) {
    co_return co_await api.updateVaultData(QStringLiteral("data"), QStringLiteral("t1"),
                                           VaultStats());
}
QCoro::Task<QString> updateSharedVaultData(RedEvoraApiV5 &api) {
    co_return co_await api.updateSharedVaultData(12, QStringLiteral("data"), QStringLiteral("t1"),
                                                 VaultStats(), SharedVaultContentDetails());
}
// The id must arrive as a JSON number. 12 gives "12 t", while the text "12" raises a JsonReadError
// naming sharedVaultId instead of being converted.
QCoro::Task<QString> createSharedVault(RedEvoraApiV5 &api) {
    const CreatedProSharedVault created = co_await api.createProSharedVault(
        QStringLiteral("data"), QStringLiteral("Team"), QStringLiteral("key"));
    co_return QString::number(created.sharedVaultId) + u' ' + created.lastUpdatedAt;
}
// "done" says only that nothing was raised. A 403 also ends in "done", so this operation cannot
// tell a refusal from a success; ARefusedRecipientIsLoggedNotRaised checks the log for that.
QCoro::Task<QString> addRecipient(RedEvoraApiV5 &api) {
    co_await api.addRecipientToSharedVault(12, 4, QStringLiteral("key"), false);
    co_return QStringLiteral("done");
}
QCoro::Task<QString> backupPassword(RedEvoraApiV5 &api) {
    QList<ProPasswordBackup> backups{
        ProPasswordBackup{QStringLiteral("sealed"), QStringLiteral("d")}};
    co_await api.backupPassword(std::move(backups));
    co_return QStringLiteral("done");
}
// The rows set the limit at 400: status 399 still counts as success, and 400 raises with the
// answer's third field, "Bad", as its text.
QCoro::Task<QString> migrateDeviceKey(RedEvoraApiV5 &api) {
    co_await api.migrateDeviceAuthenticationKey(QStringLiteral("pk"));
    co_return QStringLiteral("done");
}
// A 404 is an ordinary OtherAPIException for this call, unlike backupPassword, where it becomes
// ProServerNotFoundException.
QCoro::Task<QString> migrateSharingKey(RedEvoraApiV5 &api) {
    co_await api.migrateSharingKey(QStringLiteral("pk"));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> markMigrated(RedEvoraApiV5 &api) {
    QList<std::int64_t> ids{7, 8};
    co_await api.markAllMigratedSharedItems(std::move(ids));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> migrateSharedVaultKeys(RedEvoraApiV5 &api) {
    QList<SharedVaultKeysToMigrate> keys{SharedVaultKeysToMigrate{1, QStringLiteral("k")}};
    co_await api.migrateSharedVaultKeys(std::move(keys));
    co_return QStringLiteral("done");
}
// Joins the pairs in the order the server sent them, as in "1:k1 2:k2". A missing list raises
// rather than giving an empty text, so "no keys" and "no answer" stay apart.
QCoro::Task<QString> sharedVaultKeys(RedEvoraApiV5 &api) {
    QStringList out;
    for (const SharedVaultKeysToMigrate &key : co_await api.getSharedVaultKeysToMigrate()) {
        out << QString::number(key.id) + u':' + key.encryptedAesKey;
    }
    co_return out.join(u' ');
}
// Spells out the manager flag both ways, because an absent is_folder_manager has to read as false:
// contact 2 in the table leaves it out and prints as "member". A missing sharing_public_key is not
// forgiven and raises a JsonReadError.
QCoro::Task<QString> folderContacts(RedEvoraApiV5 &api) {
    QStringList out;
    for (const SharedItemRecipient &contact : co_await api.getContactsForSharedFolder(3)) {
        out << QString::number(contact.id) + u' ' + contact.email + u' ' +
                   contact.sharingPublicKey +
                   (contact.isFolderManager ? QStringLiteral(" manager")
                                            : QStringLiteral(" member"));
    }
    co_return out.join(QStringLiteral(", "));
}
// Same layout as folderContacts, but the answer uses other keys: the list is contactsPublicKeys
// and the flag is is_manager. Answers for one operation therefore cannot be reused for the other.
QCoro::Task<QString> itemContacts(RedEvoraApiV5 &api) {
    QStringList out;
    for (const RecipientForSharedItemSimple &contact :
         co_await api.getContactsPublicKeysForSharedItem(7)) {
        out << QString::number(contact.id) + u' ' + contact.email + u' ' +
                   contact.sharingPublicKey +
                   (contact.isManager ? QStringLiteral(" manager") : QStringLiteral(" member"));
    }
    co_return out.join(QStringLiteral(", "));
}
// With a response already given: the rows look at the answer's reading, not the signature.
QCoro::Task<QString> requestReset(RedEvoraApiV5 &api) {
    // The status is compared through its toString text, such as
    // "PasswordResetRequestStatus.mailSent". The server's value is matched by case: "mail_sent" is
    // read, "MAIL_SENT" raises "Unknown response".
    co_return toString(
        co_await api.requestPasswordReset(QStringLiteral("private"), QStringLiteral("signed")));
}
// Each known error word of a 403 has its own exception in the rows: not_admin_authorized,
// no_request, bad_token and expired. Another word, or a 200 without encryptedPasswordBackup, falls
// back to OtherAPIException with empty text.
QCoro::Task<QString> passwordBackup(RedEvoraApiV5 &api) {
    co_return co_await api.getPasswordBackupFromServer(
        QStringLiteral("token"), QStringLiteral("private"), QStringLiteral("signed"));
}

// Builds an answer whose third field is left empty. Rows that check that field, such as
// "challenges 400" with "Bad Request", must build the Answer directly.
Answer status(int code, const QString &body = QString()) {
    return Answer{code, body, QString()};
}

// A complete current challenge that the rows vary one field at a time. It deliberately has no
// dataFormat, because the "no format" row uses it as it stands and expects deprecatedP002, the
// same result as an explicit null.
const Json kFullChallenge{{"deviceChallenge", "dc"},
                          {"passwordChallenge", "pc"},
                          {"passwordDerivationSalt", "salt"},
                          {"derivationAlgorithm", "argon2id13"},
                          {"cpuCost", 2},
                          {"memoryCost", 67108864},
                          {"hasPasswordBackup", true}};

// Takes the object by value, so the shared constant passed in stays unchanged and the rows do not
// affect each other. The same holds for without.
Json with(Json object, const char *name, Json value) {
    object[name] = std::move(value);
    return object;
}
Json without(Json object, const char *name) {
    object.erase(name);
    return object;
}

// Holds every field the v6 rows need for a successful read. The same body is sent with a 401 to
// show that getDataV6 still reads it, and without allowedOffline to show that an incomplete one
// raises.
const Json kDataV6{{"encryptedData", "e6"},         {"lastUpdatedAt", "t6"},
                   {"sharedVaults", Json::array()}, {"allowedToExport", true},
                   {"allowedOffline", true},        {"needsPasswordBackup", false}};

// The nextRetryDate text must reach AuthBlockedException unchanged, since the row compares it
// character for character.
const Json kBlocked{{"error", "blocked"}, {"nextRetryDate", "2030-01-02T03:04:05Z"}};

// Builds the table grouped by operation. Many rows exist to hold the same status to different
// meanings: a 401 is a wrong master password for authenticate, an error for getData and a readable
// answer for getDataV6. Check the neighbouring groups before moving a status rule into shared
// code.
QList<Row> rows() {
    // Dropping derivationAlgorithm alone turns the answer into a V5 challenge, although cpuCost
    // and memoryCost are still in it. Dropping cpuCost instead raises a JsonReadError. The
    // algorithm's presence is thus what separates the two forms in these rows.
    const Json legacyChallenge = without(kFullChallenge, "derivationAlgorithm");
    return {
        // --- get-v5-or-v6-authentication-challenges ---
        {"challenges 400",
         challenges56,
         {Answer{400, "{}", "Bad Request"}},
         "OtherAPIException: Bad Request"},
        {"challenges 404 without error", challenges56, {status(404, "no such device")}, "ok: none"},
        {"challenges 404 revoked",
         challenges56,
         {json(404, {{"error", "revoked"}})},
         "ProDeviceRevokedException: null"},
        {"challenges 408", challenges56, {status(408)}, "TimeOutAPIException: null"},
        {"challenges revoked by admin",
         challenges56,
         {json(403, {{"error", "revoked_by_admin"}})},
         "RevokedByAdminException: null"},
        {"challenges pending",
         challenges56,
         {json(403, {{"error", "other_authorization_status"}})},
         "PendingAuthorizationException: null"},
        {"challenges empty data",
         challenges56,
         {json(403, {{"error", "empty_data"}, {"deviceChallenge", "dc"}})},
         "ok: DeviceChallenge dc"},
        {"challenges unknown error",
         challenges56,
         {json(403, {{"error", "nope"}})},
         "OtherAPIException: "},
        {"challenges new address",
         challenges56,
         {json(200, {{"newEmailAddress", "new@x.org"}})},
         "NewEmailAddressException: new@x.org"},
        {"challenges current, no format",
         challenges56,
         {json(200, kFullChallenge)},
         "ok: Full dc pc salt PasswordEncryptedDataFormat.deprecatedP002 argon2id13 2 67108864 "
         "backup"},
        {"challenges current, null format",
         challenges56,
         {json(200, with(kFullChallenge, "dataFormat", nullptr))},
         "ok: Full dc pc salt PasswordEncryptedDataFormat.deprecatedP002 argon2id13 2 67108864 "
         "backup"},
        {"challenges current, format by prefix",
         challenges56,
         {json(200, with(kFullChallenge, "dataFormat", "formatP003-whatever"))},
         "ok: Full dc pc salt PasswordEncryptedDataFormat.p003 argon2id13 2 67108864 backup"},
        {"challenges current without cost",
         challenges56,
         {json(200, without(kFullChallenge, "cpuCost"))},
         "JsonReadError: cpuCost"},
        {"challenges legacy", challenges56, {json(200, legacyChallenge)}, "ok: V5 dc pc salt"},
        {"challenges device only",
         challenges56,
         {json(200, {{"deviceChallenge", "dc"}})},
         "OtherAPIException: "},
        {"challenges not JSON", challenges56, {status(200, "<p>hello")}, "FormatError"},
        // --- get-authentication-challenges (legacy only) ---
        {"legacy challenges empty data",
         legacyChallenges,
         {json(403, {{"error", "empty_data"}, {"deviceChallenge", "dc"}})},
         "ProDeviceRevokedException: null"},
        {"legacy challenges never current",
         legacyChallenges,
         {json(200, kFullChallenge)},
         "ok: V5 dc pc salt"},
        {"legacy challenges 404 without error", legacyChallenges, {status(404)}, "ok: none"},
        {"legacy challenges 408", legacyChallenges, {status(408)}, "TimeOutAPIException: null"},
        {"legacy challenges new address",
         legacyChallenges,
         {json(200, {{"newEmailAddress", "new@x.org"}})},
         "NewEmailAddressException: new@x.org"},
        {"legacy challenges incomplete",
         legacyChallenges,
         {json(200, without(legacyChallenge, "passwordDerivationSalt"))},
         "OtherAPIException: "},
        // --- authenticate ---
        {"authenticate 401", authenticate, {status(401)}, "WrongMasterPasswordException: null"},
        {"authenticate empty body", authenticate, {status(200)}, "OtherAPIException: "},
        {"authenticate blocked",
         authenticate,
         {json(403, kBlocked)},
         "AuthBlockedException: 2030-01-02T03:04:05Z"},
        {"authenticate expired",
         authenticate,
         {json(403, {{"error", "expired"}})},
         "ChallengeExpiredException: null"},
        {"authenticate failed challenges",
         authenticate,
         {json(403, {{"error", "failed_challenges"}})},
         "WrongMasterPasswordException: null"},
        {"authenticate unknown error beside a session",
         authenticate,
         {json(200, {{"error", "whatever"}, {"deviceSession", "s2"}})},
         "ok: session s2"},
        {"authenticate empty object",
         authenticate,
         {json(200, Json::object())},
         "OtherAPIException: "},
        // --- get-data ---
        {"get-data 404", getData, {status(404)}, "ProServerNotFoundException: null"},
        {"get-data 401",
         getData,
         {json(401, {{"error", "failed_challenges"}})},
         "OtherAPIException: 401"},
        {"get-data empty body", getData, {status(200)}, "OtherAPIException: "},
        {"get-data revoked",
         getData,
         {json(403, {{"error", "revoked"}})},
         "ProDeviceRevokedException: null"},
        {"get-data other error",
         getData,
         {json(403, {{"error", "revoked_by_admin"}})},
         "OtherAPIException: revoked_by_admin"},
        {"get-data new address",
         getData,
         {json(200, {{"newEmailAddress", "new@x.org"}})},
         "NewEmailAddressException: new@x.org"},
        {"get-data authorisation status",
         getData,
         {json(200, {{"authorizationStatus", nullptr}})},
         "PendingAuthorizationException: null"},
        {"get-data without shared items",
         getData,
         {json(200, {{"encryptedData", "e"}, {"lastUpdateDate", "t"}})},
         "ok: e t []"},
        {"get-data shared items",
         getData,
         {json(200, {{"encryptedData", "e"},
                     {"lastUpdateDate", "t"},
                     {"sharedItems",
                      {{{"id", 7}, {"type", 1}},
                       {{"id", 8}, {"type", "single_code"}, {"isMigrated", true}},
                       {{"id", 9},
                        {"type", "SINGLE_CODE"},
                        {"isManager", true},
                        {"sharedFolderId", 3},
                        {"sharedFolderName", "Ops"}}}}})},
         "ok: e t [7 account, 8 account migrated, 9 code manager folder 3 Ops]"},
        {"get-data shared item of the wrong type",
         getData,
         {json(200, {{"encryptedData", "e"},
                     {"lastUpdateDate", "t"},
                     {"sharedItems", {{{"id", 7}, {"url", 5}}}}})},
         "OtherAPIException: *url*"},
        {"get-data without token",
         getData,
         {json(200, {{"encryptedData", "e"}})},
         "OtherAPIException: *lastUpdateDate*"},
        // --- get-data-v6 ---
        {"get-data-v6 401 is read", getDataV6, {json(401, kDataV6)}, "ok: e6 t6"},
        {"get-data-v6 revoked by admin",
         getDataV6,
         {json(403, {{"error", "revoked_by_admin"}})},
         "RevokedByAdminException: null"},
        {"get-data-v6 404", getDataV6, {status(404)}, "ProServerNotFoundException: null"},
        {"get-data-v6 incomplete",
         getDataV6,
         {json(200, without(kDataV6, "allowedOffline"))},
         "OtherAPIException: *allowedOffline*"},
        // --- uploads ---
        {"update-data-v6 404", updateDataV6, {status(404)}, "ProServerNotFoundException: null"},
        {"update-data-v6 empty body", updateDataV6, {status(200)}, "OtherAPIException: "},
        {"update-data-v6 outdated",
         updateDataV6,
         {json(409, {{"error", "outdated"}})},
         "OutdatedDataException: null"},
        {"update-data-v6 other error goes on",
         updateDataV6,
         {json(403, {{"error", "x"}, {"lastUpdatedAt", "t2"}})},
         "ok: t2"},
        {"update-data-v6 no token",
         updateDataV6,
         {json(200, Json::object())},
         "OtherAPIException: Bad response"},
        {"update-vault-data 401",
         updateVaultData,
         {json(401, {{"lastUpdatedAt", "t2"}})},
         "OtherAPIException: "},
        {"update-vault-data 403 with token",
         updateVaultData,
         {json(403, {{"lastUpdatedAt", "t3"}})},
         "ok: t3"},
        {"update-vault-data outdated",
         updateVaultData,
         {json(409, {{"error", "outdated"}})},
         "OutdatedDataException: null"},
        {"update-shared-vault-data 403",
         updateSharedVaultData,
         {json(403, {{"lastUpdatedAt", "t"}})},
         "OtherAPIException: "},
        {"update-shared-vault-data outdated",
         updateSharedVaultData,
         {json(200, {{"error", "outdated"}})},
         "OutdatedDataException: null"},
        {"update-shared-vault-data empty",
         updateSharedVaultData,
         {status(200)},
         "OtherAPIException: "},
        {"update-shared-vault-data 404",
         updateSharedVaultData,
         {status(404)},
         "ProServerNotFoundException: null"},
        {"update-shared-vault-data token",
         updateSharedVaultData,
         {json(200, {{"lastUpdatedAt", "t4"}})},
         "ok: t4"},
        {"create-shared-vault",
         createSharedVault,
         {json(200, {{"sharedVaultId", 12}, {"lastUpdatedAt", "t"}})},
         "ok: 12 t"},
        {"create-shared-vault 403",
         createSharedVault,
         {json(403, {{"sharedVaultId", 12}, {"lastUpdatedAt", "t"}})},
         "OtherAPIException: "},
        {"create-shared-vault empty", createSharedVault, {status(201)}, "OtherAPIException: "},
        {"create-shared-vault 404",
         createSharedVault,
         {status(404)},
         "ProServerNotFoundException: null"},
        {"create-shared-vault text id",
         createSharedVault,
         {json(200, {{"sharedVaultId", "12"}, {"lastUpdatedAt", "t"}})},
         "JsonReadError: sharedVaultId"},
        {"add-recipient 403 counts as success", addRecipient, {status(403)}, "ok: done"},
        {"add-recipient 401", addRecipient, {status(401)}, "OtherAPIException: "},
        {"add-recipient 404", addRecipient, {status(404)}, "ProServerNotFoundException: null"},
        // --- keys ---
        {"backup-password 404", backupPassword, {status(404)}, "ProServerNotFoundException: null"},
        {"backup-password 201", backupPassword, {status(201)}, "ok: done"},
        {"backup-password 403", backupPassword, {status(403)}, "OtherAPIException: "},
        {"migrate device key 399", migrateDeviceKey, {status(399)}, "ok: done"},
        {"migrate device key 400",
         migrateDeviceKey,
         {Answer{400, "", "Bad"}},
         "OtherAPIException: Bad"},
        {"migrate sharing key 404", migrateSharingKey, {status(404)}, "OtherAPIException: "},
        {"mark migrated 200", markMigrated, {status(200)}, "ok: done"},
        {"mark migrated 403", markMigrated, {status(403)}, "OtherAPIException: "},
        {"migrate shared vault keys 500-free failure",
         migrateSharedVaultKeys,
         {status(418)},
         "OtherAPIException: "},
        {"shared vault keys",
         sharedVaultKeys,
         {json(200, {{"sharedVaultKeys",
                      {{{"id", 1}, {"encryptedAesKey", "k1"}},
                       {{"id", 2}, {"encryptedAesKey", "k2"}}}}})},
         "ok: 1:k1 2:k2"},
        {"shared vault keys missing list",
         sharedVaultKeys,
         {json(200, Json::object())},
         "OtherAPIException: "},
        {"shared vault keys empty body", sharedVaultKeys, {status(200)}, "OtherAPIException: "},
        {"shared vault keys refused",
         sharedVaultKeys,
         {json(403, {{"sharedVaultKeys", Json::array()}})},
         "OtherAPIException: "},
        {"shared vault keys text id",
         sharedVaultKeys,
         {json(200, {{"sharedVaultKeys", {{{"id", "1"}, {"encryptedAesKey", "k1"}}}}})},
         "JsonReadError: id"},
        // --- contacts ---
        {"folder contacts 201",
         folderContacts,
         {json(201, {{"contacts", Json::array()}})},
         "OtherAPIException: null"},
        {"folder contacts",
         folderContacts,
         {json(200, {{"contacts",
                      {{{"id", 2}, {"sharing_public_key", "pk2"}, {"email", "b@x.org"}},
                       {{"id", 3},
                        {"is_folder_manager", true},
                        {"sharing_public_key", "pk3"},
                        {"email", "c@x.org"}}}}})},
         "ok: 2 b@x.org pk2 member, 3 c@x.org pk3 manager"},
        {"folder contacts without key",
         folderContacts,
         {json(200, {{"contacts", {{{"id", 2}, {"email", "b@x.org"}}}}})},
         "JsonReadError: sharing_public_key"},
        {"item contacts 403", itemContacts, {status(403)}, "OtherAPIException: null"},
        {"item contacts",
         itemContacts,
         {json(200, {{"contactsPublicKeys",
                      {{{"id", 4},
                        {"is_manager", true},
                        {"sharing_public_key", "pk4"},
                        {"email", "d@x.org"}}}}})},
         "ok: 4 d@x.org pk4 manager"},
        // --- password reset ---
        {"reset mail sent",
         requestReset,
         {json(200, {{"resetStatus", "mail_sent"}})},
         "ok: PasswordResetRequestStatus.mailSent"},
        {"reset pending",
         requestReset,
         {json(200, {{"resetStatus", "pending_admin_check"}})},
         "ok: PasswordResetRequestStatus.pendingAdminCheck"},
        {"reset unknown status",
         requestReset,
         {json(200, {{"resetStatus", "MAIL_SENT"}})},
         "OtherAPIException: Unknown response"},
        {"reset without status",
         requestReset,
         {json(403, {{"error", "nope"}})},
         "OtherAPIException: "},
        {"reset 404", requestReset, {status(404)}, "ProServerNotFoundException: null"},
        {"reset empty body", requestReset, {status(200)}, "FormatError"},
        {"backup not authorised",
         passwordBackup,
         {json(403, {{"error", "not_admin_authorized"}})},
         "PasswordResetRequestNotYetAuthorizedException: null"},
        {"backup no request",
         passwordBackup,
         {json(403, {{"error", "no_request"}})},
         "PasswordResetRequestNotFoundException: null"},
        {"backup bad token",
         passwordBackup,
         {json(403, {{"error", "bad_token"}})},
         "PasswordResetRequestBadTokenException: null"},
        {"backup expired",
         passwordBackup,
         {json(403, {{"error", "expired"}})},
         "PasswordResetRequestExpiredTokenException: null"},
        {"backup other error",
         passwordBackup,
         {json(403, {{"error", "other"}})},
         "OtherAPIException: "},
        {"backup",
         passwordBackup,
         {json(200, {{"encryptedPasswordBackup", "sealed"}})},
         "ok: sealed"},
        {"backup missing", passwordBackup, {json(200, Json::object())}, "OtherAPIException: "},
        {"backup 404", passwordBackup, {status(404)}, "ProServerNotFoundException: null"},
    };
}

// Runs the whole table in one test. The checks are EXPECT rather than ASSERT, so one failing row
// does not hide the results of those after it.
TEST_F(LegacyOrgApiTest, ReadsEveryAnswerAsItsRuleSays) {
    for (const Row &row : rows()) {
        // Without the trace a failure would show only this loop's line and not which row it came
        // from.
        SCOPED_TRACE(row.name);
        m_server.script(row.answers);
        // A new client for each row keeps state from leaking: the authenticate operation can
        // change the device session, and the next row must not start with it.
        auto api = makeApi(QStringLiteral("session"));
        // The lambda refers to row and api by reference. That works because outcomeOf delivers the
        // finished text while both are still in scope.
        const QString outcome = outcomeOf([&] { return row.op(*api); });
        if (row.expected.endsWith(u'*')) {
            // Removes the trailing star, then looks for another inside. "OtherAPIException: *url*"
            // becomes "OtherAPIException: *url" with the inner star at index 19, which splits it
            // into the prefix "OtherAPIException: " and the fragment "url".
            const QString expected = row.expected.chopped(1);
            const qsizetype wildcard = expected.indexOf(u'*');
            // indexOf gives -1 when the trailing star was the only one, and then the remaining
            // text is simply a prefix.
            if (wildcard < 0) {
                EXPECT_TRUE(outcome.startsWith(expected)) << outcome.toStdString();
            } else {
                // The fragment may stand anywhere in the outcome, so a row can name the offending
                // field without fixing the wording around it. Only the first inner star splits the
                // pattern; a further one would be matched literally.
                EXPECT_TRUE(outcome.startsWith(expected.left(wildcard)) &&
                            outcome.contains(expected.mid(wildcard + 1)))
                    << outcome.toStdString();
            }
        } else {
            // The comparison is exact, including the trailing space in "OtherAPIException: ". An
            // exception with empty text and one shown as "null" are different outcomes.
            EXPECT_EQ(outcome, row.expected);
        }
        // An answer left over means the client made fewer requests than the row describes. The
        // server object is shared by the whole loop, so this is checked for each row.
        EXPECT_EQ(m_server.remaining(), 0);
    }
}

// The table sees only what is raised. This test also looks at the reporter, and shows that the two
// calls differ: getVaultData turns the reading error into an OtherAPIException, while the contacts
// call lets the JsonReadError through.
TEST_F(LegacyOrgApiTest, UnreadableRecordsAreReportedThenRaised) {
    // Only the type of isManager is wrong, a text where a boolean belongs, so the report can be
    // tied to that field.
    const Json item{{"id", 7}, {"isManager", "yes"}};
    const Json contact{{"id", "2"}};
    // The order matters: the first answer is for getVaultData and the second for
    // getContactsForSharedFolder. Json::array keeps each single record inside a list, which is the
    // shape both calls read.
    m_server.script({json(200, {{"encryptedData", "e"},
                                {"lastUpdateDate", "t"},
                                {"sharedItems", Json::array({item})}}),
                     json(200, {{"contacts", Json::array({contact})}})});
    auto api = makeApi(QStringLiteral("session"));
    EXPECT_THROW(await(api->getVaultData()), OtherAPIException);
    EXPECT_THROW(await(api->getContactsForSharedFolder(3)), JsonReadError);
    // ASSERT stops the test here if a report is missing, since the lines below index both entries.
    // The count also shows that each failure was reported once.
    ASSERT_EQ(m_reporter->reports.size(), 2);
    EXPECT_TRUE(m_reporter->reports[0].contains(QLatin1String("isManager")));
    EXPECT_TRUE(m_reporter->reports[1].contains(QLatin1String("id")));
}

// Covers what the "add-recipient 403 counts as success" row cannot see. Neither call may raise,
// because an escaping exception would fail the test, and the refusal must still leave a trace in
// the log.
TEST_F(LegacyOrgApiTest, ARefusedRecipientIsLoggedNotRaised) {
    // The 403 goes to recipient 4 and the 200 to recipient 5, so a single log entry naming
    // recipient 4 proves that only the refusal was logged.
    m_server.script({status(403), status(200)});
    auto api = makeApi(QStringLiteral("session"));
    await(api->addRecipientToSharedVault(12, 4, QStringLiteral("sealed-key"), true));
    await(api->addRecipientToSharedVault(12, 5, QStringLiteral("sealed-key"), false));
    // Guards the access to logs[0] below, and fails if the successful second call writes an entry
    // too.
    ASSERT_EQ(m_reporter->logs.size(), 1);
    // The whole line is compared, so it must name the call, the status, the recipient and the
    // vault. The key passed as "sealed-key" is not part of it, and adding it to the message would
    // fail here.
    EXPECT_EQ(m_reporter->logs[0],
              QStringLiteral("add-recipient-to-shared-vault refused with 403 for recipient 4 of "
                             "shared vault 12"));
}

} // namespace
} // namespace trelvane::legacy_org_test
