// Every answer rule of the organisation server client as a table of (operation, the server's
// answers in order) -> the operation's result or the exception it raises.
#include "pro_api_test_support.h"

#include "features/suggestion_uri_list/website_config.h"

namespace trelvane::pro_test {
namespace {

using Op = std::function<QCoro::Task<QString>(TrelvaneProApi &)>;

// One line of the table. Rows share no state: the test builds a new server and client for each, so
// a row can be added, removed or moved without touching its neighbours.
struct Row {
    // Shown only in the failure trace. Since all rows run inside one test body, a distinct name is
    // what leads from a failure back to its row.
    const char *name;
    // Receives the client by reference and returns a coroutine that goes on using it, so the
    // client has to stay alive until that coroutine has finished.
    Op op;
    // One entry per request the client is expected to send, including requests it repeats by
    // itself. An operation that meets a device challenge and tries again needs two entries, and an
    // entry that is not consumed fails the row.
    QList<Answer> answers;
    // "ok: <result>" or "<Exception>: <carried text>"; a trailing "*" matches a prefix.
    QString expected;
};

// Flattens whichever alternative the client chose into one comparable text. The leading word names
// the alternative, so a client that picks the wrong challenge type fails the row even if the
// challenge values agree.
QString describe(const AuthenticationChallenges &challenges) {
    // get_if gives a null pointer when another alternative is held, so the order of these two
    // checks does not affect the result.
    if (const auto *device = std::get_if<DeviceChallenge>(&challenges)) {
        return QStringLiteral("DeviceChallenge ") + device->deviceChallenge;
    }
    if (const auto *v5 = std::get_if<DeviceAndPasswordChallengeV5>(&challenges)) {
        return QStringLiteral("V5 ") + v5->deviceChallenge + u' ' + v5->passwordChallenge + u' ' +
               v5->passwordDerivationSalt;
    }
    // Reached only when neither check above matched. With a further alternative in the variant,
    // std::get would throw std::bad_variant_access here, so a new challenge type needs its own
    // branch above.
    const auto &full = std::get<DeviceAndPasswordChallenge>(challenges);
    // The password challenge and the salt are left out of the text. That is why the row that sends
    // "NONE" as password challenge outside migration expects the same text as the unmodified full
    // answer.
    return QStringLiteral("Full ") + full.deviceChallenge + u' ' + toString(full.dataFormat) +
           u' ' + full.derivationAlgorithm + u' ' + QString::number(full.cpuCost) + u' ' +
           QString::number(full.memoryCost) + u' ' +
           (full.hasPasswordBackup ? QStringLiteral("backup") : QStringLiteral("nobackup"));
}

// Writes an absent session as "none". Operations call this after their await, which makes the
// session stored in the client visible in the row's result and not just the returned value.
QString sessionOf(const TrelvaneProApi &api) {
    return api.deviceSession().value_or(QStringLiteral("none"));
}

// --- operations ---------------------------------------------------------------------------------

QCoro::Task<QString> challenges(TrelvaneProApi &api) {
    // The error code in the body decides, not the status alone: a 200 with "revoked" raises just
    // as a 403 does, even when a new address is also present. The code "empty_data" is the
    // exception, because with a deviceChallenge of "c1" it yields "DeviceChallenge c1".
    co_return describe(co_await api.getAuthenticationChallenges(false));
}
QCoro::Task<QString> migrationChallenges(TrelvaneProApi &api) {
    // The flag changes how similar answers are read. Three members "c", "p" and "s" are enough
    // here and give "V5 c p s", while a password challenge of "NONE" raises V4DataException,
    // although the same value is accepted when the flag is false.
    co_return describe(co_await api.getAuthenticationChallenges(true));
}
QCoro::Task<QString> authenticate(TrelvaneProApi &api) {
    // A session in the answer outweighs an error code the client does not know: {"error": "odd",
    // "deviceSession": "s9"} still ends as "session s9". Known codes such as "bad_password" raise
    // their own exception, and "expired" is carried as the text of OtherAPIException.
    co_await api.authenticate(QStringLiteral("signed"), QStringLiteral("proof"));
    // Nothing is taken from the call itself, so the session must be read from the client after the
    // await. This shows that authenticate stored it.
    co_return QStringLiteral("session ") + sessionOf(api);
}
QCoro::Task<QString> requestAccess(TrelvaneProApi &api) {
    // The status words are matched with their case: "AUTHORIZED" maps to authorized, whereas
    // "authorized" ends in OtherAPIException with "Unknown response", as does an answer without
    // the member.
    co_return toString(co_await api.requestDeviceAccess(
        QStringLiteral("laptop"), QStringLiteral("pk"), QStringLiteral("desktop"), InstallType::msi,
        QStringLiteral("Debian 12")));
}
QCoro::Task<QString> checkDevice(TrelvaneProApi &api) {
    // A first answer of 200 finishes the check with one request. A 403 carrying a deviceChallenge
    // makes the client ask again, and codes such as "bad_code" are expected from that second
    // answer. A first 403 without a challenge is a ServerInternalErrorException, but the same body
    // as second answer is an OtherAPIException.
    co_await api.checkDevice(QStringLiteral("123456"));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> addData(TrelvaneProApi &api) {
    // An "expired" refusal costs two more requests: one that fetches a new device challenge and
    // one that sends the data again, hence three answers in that row. If the middle answer holds
    // full password challenges instead of a lone device challenge, the client stops with
    // ProClientError.
    const AddRedEvoraDataResult result = co_await api.addRedEvoraData(
        QStringLiteral("signed"), QStringLiteral("formatP003-data"), QStringLiteral("sharing-pk"));
    // Joins the returned values with the session kept in the client. For lastUpdatedAt "t1",
    // allowedOffline true and deviceSession "s1" the text is "t1 offline session s1".
    co_return result.lastUpdatedAt +
        (result.allowedOffline ? QStringLiteral(" offline") : QStringLiteral(" online")) +
        QStringLiteral(" session ") + sessionOf(api);
}
QCoro::Task<QString> metadataOnce(TrelvaneProApi &api) {
    // Calls the single attempt directly, with no challenge to answer yet. Its failures are visible
    // here, whereas updateDeviceMetadata hides them: a 404 raises ProServerNotFoundException in
    // this operation and ends as "done" in the next one.
    const std::optional<QString> challenge = co_await api._updateDeviceMetadata(
        std::nullopt, QStringLiteral("laptop"), QStringLiteral("desktop"), InstallType::store,
        QStringLiteral("Debian 12"));
    // The returned value is the challenge the server asks to have answered, so "none" means the
    // update was accepted at the first attempt.
    co_return challenge.value_or(QStringLiteral("none"));
}
QCoro::Task<QString> metadata(TrelvaneProApi &api) {
    // This call is expected to complete whatever goes wrong: a 404, a second challenge after the
    // first, or a body that is not JSON. The text is "done" in each of these rows, so the number
    // of answers consumed is what still tells them apart.
    co_await api.updateDeviceMetadata(QStringLiteral("laptop"), QStringLiteral("desktop"),
                                      InstallType::store, QStringLiteral("Debian 12"));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> vaultData(TrelvaneProApi &api) {
    // A 404 wins over an error code in its body. The mere presence of authorizationStatus, even as
    // null, raises PendingAuthorizationException, and an unknown code is carried as text, as in
    // "OtherAPIException: strange".
    const ProDataResponse data = co_await api.getVaultData();
    // A flag adds its word only when it is set. vaultAnswer() has export and backup true and
    // offline false, with one shared vault, which gives "formatP003-v t1 1 export backup".
    co_return data.encryptedData + u' ' + data.lastUpdatedAt + u' ' +
        QString::number(data.sharedVaults.size()) +
        (data.allowedToExport ? QStringLiteral(" export") : QStringLiteral("")) +
        (data.allowedOffline ? QStringLiteral(" offline") : QStringLiteral("")) +
        (data.needsPasswordBackup ? QStringLiteral(" backup") : QStringLiteral(""));
}
// Sets two counters and leaves the other fields at their defaults. Both update operations send the
// same statistics, as their rows differ only in the server's answers.
VaultStats stats() {
    VaultStats::Fields fields;
    fields.nbAccounts = 4;
    fields.nbAccountsStrong = 1;
    return VaultStats(fields);
}
QCoro::Task<QString> updateVault(TrelvaneProApi &api) {
    // The returned text is the new token from the answer, not the "t1" that was passed in: the
    // successful row expects "t2". The code "outdated" has an exception of its own, but "revoked"
    // is just a "Bad response" here, unlike in getVaultData.
    co_return co_await api.updateVaultData(QStringLiteral("t1"), QStringLiteral("formatP003-x"),
                                           stats());
}
QCoro::Task<QString> updateShared(TrelvaneProApi &api) {
    const SharedVaultContentDetails details;
    // Follows the same answer rules as the update above. The expected token is "t3", so that
    // returning the argument "t1" by mistake would fail the row.
    co_return co_await api.updateSharedVaultData(details, QStringLiteral("t1"),
                                                 QStringLiteral("formatK002-x"), 12, stats());
}
QCoro::Task<QString> v5Data(TrelvaneProApi &api) {
    // Only a 200 is accepted: a 201 with a usable body raises OtherAPIException, although other
    // operations here take any status below 400.
    const Json object = co_await api.getV5VaultDataObject();
    // dump() without an indent writes compact JSON on one line. A null member stays in the text,
    // which shows that the object is handed on as received, without dropping members.
    co_return QString::fromStdString(object.dump());
}
QCoro::Task<QString> createShared(TrelvaneProApi &api) {
    // The id has to be a JSON number. The text "12" is not converted but raises JsonReadError
    // naming sharedVaultId.
    const CreatedProSharedVault created = co_await api.createProSharedVault(
        QStringLiteral("formatK002-x"), QStringLiteral("sealed"), QStringLiteral("Team"));
    co_return QString::number(created.sharedVaultId) + u' ' + created.lastUpdatedAt;
}
QCoro::Task<QString> getShared(TrelvaneProApi &api) {
    // The fields are read from the member sharedVault, not from the top of the answer. An empty
    // body is reported together with its status, as in "Empty response - 204", and a missing field
    // raises JsonReadError with that field's name.
    const ProSharedVaultRemoteData shared = co_await api.getSharedVaultData(12);
    co_return QString::number(shared.id) + u' ' + shared.name +
        (shared.isManager ? QStringLiteral(" manager") : QStringLiteral("")) + u' ' +
        shared.lastUpdatedAt;
}
QCoro::Task<QString> renameShared(TrelvaneProApi &api) {
    // Represents the operations that succeed on any status below 400: 399 passes and 400 fails. A
    // 401 leads to one re-authentication and one repetition; if the repeated request gets a 401
    // too, the result is OtherAPIException and not another round.
    co_await api.renameSharedVaultData(QStringLiteral("New"), 12);
    co_return QStringLiteral("done");
}
QCoro::Task<QString> deleteShared(TrelvaneProApi &api) {
    // A refusal code such as "not_manager" is not passed on: the exception carries an empty text,
    // so the row ends right after the colon and space.
    co_await api.deleteSharedVaultData(12);
    co_return QStringLiteral("done");
}
QCoro::Task<QString> recipients(TrelvaneProApi &api) {
    QStringList out;
    // Each entry of the list must be an object. An array holding the number 1 raises JsonReadError
    // named after the list, "recipients", and not after a field inside the entry.
    for (const auto &recipient : co_await api.getRecipientsForSharedVaults(12)) {
        out.append(QString::number(recipient.id) + u' ' + recipient.email +
                   (recipient.isManager ? QStringLiteral(" manager") : QStringLiteral("")));
    }
    co_return out.join(QStringLiteral(", "));
}
QCoro::Task<QString> addRecipient(TrelvaneProApi &api) {
    // The ids 7 for the recipient and 12 for the shared vault recur in the other sharing
    // operations and in the sample answers, which keeps the rows easy to compare.
    co_await api.addRecipientToSharedVault(QStringLiteral("sealed"), 7, 12);
    co_return QStringLiteral("done");
}
QCoro::Task<QString> publicKey(TrelvaneProApi &api) {
    const auto recipient = co_await api.getRecipientPublicKey(QStringLiteral("bob@example.org"));
    co_return QString::number(recipient.id) + u' ' + recipient.publicKey;
}
QCoro::Task<QString> search(TrelvaneProApi &api) {
    // Awaited in its own statement so that the search session below is read only after the answer
    // has been processed. Reading it within the same expression would make the result depend on
    // evaluation order.
    const QStringList emails =
        co_await api.getMatchingEmailAddressesForSharing(QStringLiteral("bo"));
    // With no matches and no token the text is " search none". After the "ok: " prefix this gives
    // two spaces in a row, so the double space in that expected text is intended.
    co_return emails.join(u',') + QStringLiteral(" search ") +
        api.searchSession().value_or(QStringLiteral("none"));
}
QCoro::Task<QString> removeRecipient(TrelvaneProApi &api) {
    // A 204 counts as success as well, so the operation must not rely on a body being present.
    co_await api.removeRecipientFromSharedVault(7, 12);
    co_return QStringLiteral("done");
}
QCoro::Task<QString> rights(TrelvaneProApi &api) {
    // The code "last_manager_error" is recognised with status 400 and 409, but a 404 is reported
    // as ProServerNotFoundException even with that code in the body. Another code does no harm
    // below 400: "moved" with 302 ends as "done".
    co_await api.updateRecipientRightsOnSharedVault(7, 12, true);
    co_return QStringLiteral("done");
}
QCoro::Task<QString> devices(TrelvaneProApi &api) {
    QStringList out;
    // Uses the device's own toString(), so a change to that format has to be repeated in kDevice
    // and in the fallback row, which spells the text out.
    for (const ProAuthorizedDevice &device : co_await api.getAuthorizedDevices()) {
        out.append(device.toString());
    }
    co_return out.join(QStringLiteral("; "));
}
QCoro::Task<QString> renameDevice(TrelvaneProApi &api) {
    co_await api.renameDevice(QStringLiteral("device-2"), QStringLiteral("Office"));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> revokeAny(TrelvaneProApi &api) {
    co_await api.revokeAnyDeviceWhithFullAuthentication(QStringLiteral("device-2"));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> selfRevoke(TrelvaneProApi &api) {
    // Works without a login, which changes the meaning of a 401: it ends as "done" after a single
    // answer, with no re-authentication. A 403 with a deviceChallenge makes the client repeat the
    // request, while a 403 without one is an error.
    co_await api.selfRevokeDeviceWhithoutFullAuthentication(QStringLiteral("device-1"));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> backup(TrelvaneProApi &api) {
    // Built as a named list and then moved into the call, so the list must not be read after that
    // point.
    QList<ProPasswordBackup> backups;
    backups.append(ProPasswordBackup{QStringLiteral("sealed"), QStringLiteral("d")});
    co_await api.backupPassword(std::move(backups));
    co_return QStringLiteral("done");
}
QCoro::Task<QString> resetRequest(TrelvaneProApi &api) {
    // The status words are lower case here, unlike those of requestDeviceAccess: "mail_sent" is
    // known and "MAIL_SENT" is an "Unknown response". A missing status is also an
    // OtherAPIException, but with an empty text.
    co_return toString(co_await api.requestPasswordReset());
}
QCoro::Task<QString> passwordBackup(TrelvaneProApi &api) {
    // An error code is looked at before the backup: an answer with both "expired" and an
    // encryptedPasswordBackup raises the expired-token exception and the backup is ignored.
    co_return co_await api.getPasswordBackup(QStringLiteral("RESET-1"));
}
QCoro::Task<QString> urlList(TrelvaneProApi &api) {
    QStringList out;
    // An empty list is a valid answer and leaves the joined text empty, so the expected text is
    // just "ok: ". A 400 raises ServerInternalErrorException here, whereas most operations answer
    // it with OtherAPIException.
    for (const WebsiteConfig &site : co_await api.getUrlList()) {
        out.append(site.name() + u' ' + site.url());
    }
    co_return out.join(QStringLiteral(", "));
}

// --- answers ------------------------------------------------------------------------------------

Answer status(int code, const QString &body = {}) {
    // Takes the body as raw text, without turning it into JSON. This lets rows send an empty body
    // or something unparsable such as "oops", which json() is not meant for.
    return Answer{code, body};
}
// The status is 403 unless the row says otherwise. Rows pass another one where the status takes
// part in the decision, such as 409 for "outdated", or 200 to show that the code counts even in a
// successful answer.
Answer error(const char *code, int statusCode = 403) {
    return json(statusCode, Json{{"error", code}});
}
// A 403 without an error member, which the client treats as a request to try again with the
// challenge answered. It is normally followed by the answer to that second attempt.
Answer challengeAnswer(const char *challenge = "Y2hhbGxlbmdl") {
    return json(403, Json{{"deviceChallenge", challenge}});
}
// Works on a copy and returns it, so calls can be nested and the sample they start from is
// unchanged.
Json with(Json object, const char *name, Json value) {
    // Adds the member or replaces an existing one. A nullptr leaves the member in place with the
    // value null, which differs from without(); for dataFormat the table covers both, and both are
    // read as deprecatedP002.
    object[name] = std::move(value);
    return object;
}
Json without(Json object, const char *name) {
    // Erasing a name that is not there does nothing and raises nothing, so a misspelt name leaves
    // the sample complete and the row then tests the ordinary answer.
    object.erase(name);
    return object;
}
// Serves both as an entry of the list in vaultAnswer() and alone under "sharedVault". Its "t5"
// differs from the vault's own "t1", so a date taken from the wrong level shows up in the text.
Json sharedVault() {
    return Json{{"id", 12},
                {"name", "Team"},
                {"isManager", true},
                {"encryptedData", "formatK002-x"},
                {"encryptedKey", "sealed"},
                {"lastUpdatedAt", "t5"}};
}
// The three flags are not all equal, which lets a row notice a client that mixes them up. Rows
// that need an incomplete answer remove members from this one with without().
Json vaultAnswer() {
    return Json{{"encryptedData", "formatP003-v"},
                {"lastUpdatedAt", "t1"},
                {"sharedVaults", Json::array({sharedVault()})},
                {"allowedToExport", true},
                {"allowedOffline", false},
                {"needsPasswordBackup", true}};
}
// A complete device; kDevice is its printed form, and the two have to be changed together. The
// fallback row removes members from it: osFamily is then taken from deviceType "windows", the
// version from osVersion "10.0", and installType becomes store. With deviceType missing too,
// reading fails on that name.
Json device() {
    return Json{{"deviceName", "Laptop"},
                {"deviceId", "d1"},
                {"createdAt", "2024-03-05T13:07:09.120Z"},
                {"deviceType", "desktop"},
                {"osFamily", "windows"},
                {"osNameAndVersion", "Windows 11"},
                {"installType", "msi"},
                {"appVersion", "6.1.0"}};
}
// The answers of a successful re-authentication.
QList<Answer> reauth() {
    // First the challenges, then the new session, in the order the client asks for them. Rows
    // place the pair between a 401 and the answer to the repeated request, so "vault 401 then
    // data" consumes four answers in all.
    return {ok(fullChallengeAnswer()), ok(Json{{"deviceSession", "s2"}})};
}

// Has to stay above kRows. Both are initialised at run time in the order they are defined in this
// file, and the rows build their expected text from this one.
const QString kDevice = QStringLiteral(
    "ProAuthorizedDevice(deviceName: Laptop, deviceId: d1, createdAt: 2024-03-05T13:07:09.120Z, "
    "deviceType: desktop, osFamily: windows, osNameAndVersion: Windows 11, installType: "
    "InstallType.msi, appVersion: 6.1.0)");

// The expected texts are compared in full, so their endings matter: "null" stands for an exception
// without a text, and nothing after the colon and space for one with an empty text. Rows are
// grouped by the operation they call, and the groups show where the same status or code is treated
// differently. A new operation needs a coroutine above that turns its result into text.
const Row kRows[] = {
    // get-authentication-challenges
    {"challenges 400", challenges, {status(400, "{}")}, "OtherAPIException: "},
    {"challenges 404", challenges, {status(404)}, "ProServerNotFoundException: null"},
    {"challenges revoked", challenges, {error("revoked")}, "ProDeviceRevokedException: null"},
    {"challenges revoked by admin",
     challenges,
     {error("revoked_by_admin")},
     "RevokedByAdminException: null"},
    {"challenges other status",
     challenges,
     {error("other_authorization_status")},
     "PendingAuthorizationException: null"},
    {"challenges pending admin",
     challenges,
     {error("pending_admin_authorization")},
     "PendingAdminAuthorizationException: null"},
    {"challenges empty data",
     challenges,
     {ok(Json{{"error", "empty_data"}, {"deviceChallenge", "c1"}})},
     "ok: DeviceChallenge c1"},
    {"challenges needs migration",
     challenges,
     {error("needs_migration")},
     "NeedsMigrationException: null"},
    {"challenges unknown code", challenges, {error("whatever")}, "OtherAPIException: "},
    {"challenges error before new address",
     challenges,
     {ok(Json{{"error", "revoked"}, {"newEmailAddress", "new@example.org"}})},
     "ProDeviceRevokedException: null"},
    {"challenges new address",
     challenges,
     {ok(Json{{"newEmailAddress", "new@example.org"}})},
     "NewEmailAddressException: new@example.org"},
    {"challenges full p003",
     challenges,
     {ok(fullChallengeAnswer())},
     "ok: Full ZGV2aWNlLWNoYWxsZW5nZQ== PasswordEncryptedDataFormat.p003 argon2id13 2 67108864 "
     "nobackup"},
    {"challenges without format",
     challenges,
     {ok(with(without(fullChallengeAnswer(), "dataFormat"), "hasPasswordBackup", true))},
     "ok: Full ZGV2aWNlLWNoYWxsZW5nZQ== PasswordEncryptedDataFormat.deprecatedP002 argon2id13 2 "
     "67108864 backup"},
    {"challenges null format",
     challenges,
     {ok(with(fullChallengeAnswer(), "dataFormat", nullptr))},
     "ok: Full ZGV2aWNlLWNoYWxsZW5nZQ== PasswordEncryptedDataFormat.deprecatedP002 argon2id13 2 "
     "67108864 nobackup"},
    {"challenges unknown format",
     challenges,
     {ok(with(fullChallengeAnswer(), "dataFormat", "formatX9"))},
     "error: Unknown format in XPasswordEncryptionDataFormat.fromString"},
    {"challenges NONE outside migration",
     challenges,
     {ok(with(fullChallengeAnswer(), "passwordChallenge", "NONE"))},
     "ok: Full ZGV2aWNlLWNoYWxsZW5nZQ== PasswordEncryptedDataFormat.p003 argon2id13 2 67108864 "
     "nobackup"},
    {"migration challenges NONE",
     migrationChallenges,
     {ok(with(fullChallengeAnswer(), "passwordChallenge", "NONE"))},
     "V4DataException: null"},
    {"migration challenges",
     migrationChallenges,
     {ok(Json{
         {"deviceChallenge", "c"}, {"passwordChallenge", "p"}, {"passwordDerivationSalt", "s"}})},
     "ok: V5 c p s"},
    {"challenges without salt",
     challenges,
     {ok(without(fullChallengeAnswer(), "passwordDerivationSalt"))},
     "OtherAPIException: "},
    {"challenges empty object", challenges, {ok(Json::object())}, "OtherAPIException: "},
    {"challenges real cost",
     challenges,
     {ok(with(fullChallengeAnswer(), "cpuCost", 2.0))},
     "JsonReadError: cpuCost"},
    {"challenges missing backup flag",
     challenges,
     {ok(without(fullChallengeAnswer(), "hasPasswordBackup"))},
     "JsonReadError: hasPasswordBackup"},
    {"challenges not JSON", challenges, {status(200, "oops")}, "FormatError"},
    {"challenges not an object", challenges, {status(200, "[]")}, "JsonReadError: answer"},

    // authenticate
    {"authenticate 400", authenticate, {status(400, "{}")}, "OtherAPIException: "},
    {"authenticate blocked",
     authenticate,
     {json(403, Json{{"error", "blocked"}, {"nextRetryDate", "2030-01-02T03:04:05Z"}})},
     "AuthBlockedException: 2030-01-02T03:04:05.000Z"},
    {"authenticate expired", authenticate, {error("expired")}, "OtherAPIException: expired"},
    {"authenticate bad password",
     authenticate,
     {error("bad_password")},
     "WrongMasterPasswordException: null"},
    {"authenticate bad device response",
     authenticate,
     {error("bad_device_challenge_response")},
     "BadDeviceChallengeResponse: null"},
    {"authenticate unknown code with session",
     authenticate,
     {ok(Json{{"error", "odd"}, {"deviceSession", "s9"}})},
     "ok: session s9"},
    {"authenticate", authenticate, {ok(Json{{"deviceSession", "s1"}})}, "ok: session s1"},
    {"authenticate no session", authenticate, {ok(Json::object())}, "OtherAPIException: "},
    {"authenticate session not a text",
     authenticate,
     {ok(Json{{"deviceSession", 5}})},
     "JsonReadError: deviceSession"},

    // request-device-access
    {"access 400", requestAccess, {status(400, "{}")}, "OtherAPIException: "},
    {"access 404", requestAccess, {status(404)}, "ProServerNotFoundException: null"},
    {"access authorized",
     requestAccess,
     {ok(Json{{"authorizationStatus", "AUTHORIZED"}})},
     "ok: DeviceAccessRequestResult.authorized"},
    {"access pending",
     requestAccess,
     {ok(Json{{"authorizationStatus", "PENDING"}})},
     "ok: DeviceAccessRequestResult.pending"},
    {"access mail sent",
     requestAccess,
     {ok(Json{{"authorizationStatus", "MAIL_SENT"}})},
     "ok: DeviceAccessRequestResult.mailSent"},
    {"access lower case",
     requestAccess,
     {ok(Json{{"authorizationStatus", "authorized"}})},
     "OtherAPIException: Unknown response"},
    {"access no status",
     requestAccess,
     {ok(Json::object())},
     "OtherAPIException: Unknown response"},
    {"access e-mail refused",
     requestAccess,
     {error("email_address_not_allowed")},
     "UnauthorizedEmailAddressException: null"},
    {"access OS refused",
     requestAccess,
     {error("os_not_allowed")},
     "UnauthorizedOSException: null"},
    {"access other code", requestAccess, {error("nope")}, "OtherAPIException: "},

    // check-device
    {"check 200", checkDevice, {status(200)}, "ok: done"},
    {"check no challenge",
     checkDevice,
     {json(403, Json::object())},
     "ServerInternalErrorException: null"},
    {"check challenge then 200", checkDevice, {challengeAnswer(), ok(Json::object())}, "ok: done"},
    {"check challenge then 202",
     checkDevice,
     {challengeAnswer(), json(202, Json::object())},
     "ok: done"},
    {"check then 400", checkDevice, {challengeAnswer(), status(400, "{}")}, "OtherAPIException: "},
    {"check then 404",
     checkDevice,
     {challengeAnswer(), status(404)},
     "ProServerNotFoundException: null"},
    {"check then revoked",
     checkDevice,
     {challengeAnswer(), error("revoked")},
     "ProDeviceRevokedException: null"},
    {"check then bad code",
     checkDevice,
     {challengeAnswer(), error("bad_code")},
     "WrongValidationCodeException: null"},
    {"check then expired code",
     checkDevice,
     {challengeAnswer(), error("expired_code")},
     "ExpiredCodeException: null"},
    {"check then other code",
     checkDevice,
     {challengeAnswer(), error("odd")},
     "OtherAPIException: "},
    {"check then refusal without code",
     checkDevice,
     {challengeAnswer(), json(403, Json::object())},
     "OtherAPIException: "},

    // add-new-data
    {"add 404", addData, {status(404)}, "ProServerNotFoundException: null"},
    {"add empty", addData, {status(200)}, "OtherAPIException: "},
    {"add",
     addData,
     {ok(Json{{"lastUpdatedAt", "t1"}, {"deviceSession", "s1"}, {"allowedOffline", true}})},
     "ok: t1 offline session s1"},
    {"add without session",
     addData,
     {ok(Json{{"lastUpdatedAt", "t1"}})},
     "OtherAPIException: Bad response"},
    {"add other error", addData, {error("data_exists")}, "OtherAPIException: Bad response"},
    {"add expired",
     addData,
     {error("expired"), ok(Json{{"error", "empty_data"}, {"deviceChallenge", "Y2hhbGxlbmdl"}}),
      ok(Json{{"lastUpdatedAt", "t1"}, {"deviceSession", "s1"}, {"allowedOffline", false}})},
     "ok: t1 online session s1"},
    {"add expired, full challenges",
     addData,
     {error("expired"), ok(fullChallengeAnswer())},
     "ProClientError: Expected a DeviceChallenge"},

    // update-device-metadata
    {"metadata once 404", metadataOnce, {status(404)}, "ProServerNotFoundException: null"},
    {"metadata once 200", metadataOnce, {status(200)}, "ok: none"},
    {"metadata once challenge", metadataOnce, {challengeAnswer("c7")}, "ok: c7"},
    {"metadata once refusal", metadataOnce, {json(403, Json::object())}, "OtherAPIException: "},
    {"metadata swallows", metadata, {status(404)}, "ok: done"},
    {"metadata swallows repetition", metadata, {challengeAnswer(), challengeAnswer()}, "ok: done"},
    {"metadata swallows bad JSON", metadata, {status(403, "<html>")}, "ok: done"},

    // get-vault-data
    {"vault empty", vaultData, {status(200)}, "OtherAPIException: "},
    {"vault 404",
     vaultData,
     {json(404, Json{{"error", "revoked"}})},
     "ProServerNotFoundException: null"},
    {"vault revoked", vaultData, {error("revoked")}, "ProDeviceRevokedException: null"},
    {"vault revoked by admin",
     vaultData,
     {error("revoked_by_admin")},
     "RevokedByAdminException: null"},
    {"vault unknown code", vaultData, {error("strange", 200)}, "OtherAPIException: strange"},
    {"vault new address",
     vaultData,
     {ok(Json{{"newEmailAddress", "new@example.org"}})},
     "NewEmailAddressException: new@example.org"},
    {"vault authorization status",
     vaultData,
     {ok(Json{{"authorizationStatus", nullptr}})},
     "PendingAuthorizationException: null"},
    {"vault", vaultData, {ok(vaultAnswer())}, "ok: formatP003-v t1 1 export backup"},
    {"vault missing member",
     vaultData,
     {ok(without(vaultAnswer(), "needsPasswordBackup"))},
     "OtherAPIException: required member absent (member \"needsPasswordBackup\")"},
    {"vault 401 then data", vaultData,
     QList<Answer>{status(401)} + reauth() + QList<Answer>{ok(vaultAnswer())},
     "ok: formatP003-v t1 1 export backup"},

    // update-vault-data and update-shared-vault-data
    {"update empty", updateVault, {status(200)}, "OtherAPIException: "},
    {"update outdated", updateVault, {error("outdated", 409)}, "OutdatedDataException: null"},
    {"update", updateVault, {ok(Json{{"lastUpdatedAt", "t2"}})}, "ok: t2"},
    {"update revoked", updateVault, {error("revoked")}, "OtherAPIException: Bad response"},
    {"update no token", updateVault, {ok(Json::object())}, "OtherAPIException: Bad response"},
    {"update shared outdated",
     updateShared,
     {error("outdated", 409)},
     "OutdatedDataException: null"},
    {"update shared", updateShared, {ok(Json{{"lastUpdatedAt", "t3"}})}, "ok: t3"},
    {"update shared empty", updateShared, {status(200)}, "OtherAPIException: "},
    {"update shared other",
     updateShared,
     {error("shared_vault_access_revoked")},
     "OtherAPIException: Bad response"},

    // get-v5-vault-data
    {"v5",
     v5Data,
     {ok(Json{{"encryptedData", "v5"}, {"sharedItems", nullptr}})},
     "ok: {\"encryptedData\":\"v5\",\"sharedItems\":null}"},
    {"v5 201", v5Data, {json(201, Json{{"encryptedData", "v5"}})}, "OtherAPIException: "},
    {"v5 empty", v5Data, {status(200)}, "OtherAPIException: "},

    // create-shared-vault
    {"create empty", createShared, {status(200)}, "OtherAPIException: "},
    {"create",
     createShared,
     {ok(Json{{"sharedVaultId", 12}, {"lastUpdatedAt", "t1"}})},
     "ok: 12 t1"},
    {"create id text",
     createShared,
     {ok(Json{{"sharedVaultId", "12"}, {"lastUpdatedAt", "t"}})},
     "JsonReadError: sharedVaultId"},

    // get-shared-vault-data
    {"shared empty 204", getShared, {status(204)}, "OtherAPIException: Empty response - 204"},
    {"shared", getShared, {ok(Json{{"sharedVault", sharedVault()}})}, "ok: 12 Team manager t5"},
    {"shared missing", getShared, {error("no_access")}, "OtherAPIException: "},
    {"shared incomplete",
     getShared,
     {ok(Json{{"sharedVault", without(sharedVault(), "name")}})},
     "JsonReadError: name"},

    // below 400 succeeds
    {"rename 399", renameShared, {status(399)}, "ok: done"},
    {"rename 400", renameShared, {status(400, "{}")}, "OtherAPIException: "},
    {"rename 401 twice", renameShared,
     QList<Answer>{status(401)} + reauth() + QList<Answer>{status(401)}, "OtherAPIException: "},
    {"delete", deleteShared, {status(200)}, "ok: done"},
    {"delete 403", deleteShared, {error("not_manager")}, "OtherAPIException: "},
    {"add recipient", addRecipient, {status(200)}, "ok: done"},
    {"add recipient 403", addRecipient, {status(403)}, "OtherAPIException: "},
    {"remove recipient", removeRecipient, {status(204)}, "ok: done"},
    {"remove recipient 403", removeRecipient, {status(403)}, "OtherAPIException: "},
    {"rename device", renameDevice, {status(200)}, "ok: done"},
    {"rename device 403", renameDevice, {status(403)}, "OtherAPIException: "},
    {"revoke any", revokeAny, {status(200)}, "ok: done"},
    {"revoke any 403", revokeAny, {status(403)}, "OtherAPIException: "},
    {"backup", backup, {status(200)}, "ok: done"},
    {"backup 403", backup, {status(403)}, "OtherAPIException: "},
    {"backup 404", backup, {status(404)}, "ProServerNotFoundException: null"},

    // recipients
    {"recipients",
     recipients,
     {ok(Json{
         {"recipients",
          Json::array({Json{{"id", 1}, {"email", "ann@example.org"}, {"isManager", true}},
                       Json{{"id", 7}, {"email", "bob@example.org"}, {"isManager", false}}})}})},
     "ok: 1 ann@example.org manager, 7 bob@example.org"},
    {"recipients 400", recipients, {status(400, "{}")}, "OtherAPIException: "},
    {"recipients not objects",
     recipients,
     {ok(Json{{"recipients", Json::array({1})}})},
     "JsonReadError: recipients"},
    {"public key empty", publicKey, {status(403)}, "OtherAPIException: "},
    {"public key", publicKey, {ok(Json{{"id", 7}, {"publicKey", "pk"}})}, "ok: 7 pk"},
    {"search",
     search,
     {ok(Json{{"emails", Json::array({"bob@a", "bo@b"})}, {"searchSession", "q1"}})},
     "ok: bob@a,bo@b search q1"},
    {"search without token", search, {ok(Json{{"emails", Json::array()}})}, "ok:  search none"},
    {"search empty", search, {status(200)}, "OtherAPIException: "},
    {"search not texts", search, {ok(Json{{"emails", Json::array({1})}})}, "JsonReadError: emails"},
    {"rights 200", rights, {status(200)}, "ok: done"},
    {"rights last manager 400",
     rights,
     {error("last_manager_error", 400)},
     "LastManagerException: null"},
    {"rights last manager 409",
     rights,
     {error("last_manager_error", 409)},
     "LastManagerException: null"},
    {"rights 302 other body", rights, {error("moved", 302)}, "ok: done"},
    {"rights 400 other", rights, {error("nope", 400)}, "OtherAPIException: "},
    {"rights 403 empty", rights, {status(403)}, "OtherAPIException: "},
    {"rights 404", rights, {error("last_manager_error", 404)}, "ProServerNotFoundException: null"},

    // devices
    {"devices", devices, {ok(Json{{"devices", Json::array({device()})}})}, "ok: " + kDevice},
    {"devices 399",
     devices,
     {json(399, Json{{"devices", Json::array({device()})}})},
     "ok: " + kDevice},
    {"devices 400", devices, {status(400, "{}")}, "OtherAPIException: "},
    {"devices fallbacks",
     devices,
     {ok(Json{{"devices", Json::array({with(with(without(without(without(device(), "osFamily"),
                                                                 "osNameAndVersion"),
                                                         "installType"),
                                                 "osVersion", "10.0"),
                                            "deviceType", "windows")})}})},
     "ok: ProAuthorizedDevice(deviceName: Laptop, deviceId: d1, createdAt: "
     "2024-03-05T13:07:09.120Z, deviceType: windows, osFamily: windows, osNameAndVersion: 10.0, "
     "installType: InstallType.store, appVersion: 6.1.0)"},
    {"devices no OS family",
     devices,
     {ok(Json{{"devices", Json::array({without(without(device(), "osFamily"), "deviceType")})}})},
     "JsonReadError: deviceType"},

    // revoke-device without login
    {"self revoke 200", selfRevoke, {status(200)}, "ok: done"},
    {"self revoke 401", selfRevoke, {status(401)}, "ok: done"},
    {"self revoke 404", selfRevoke, {status(404)}, "ProServerNotFoundException: null"},
    {"self revoke challenge", selfRevoke, {challengeAnswer(), status(204)}, "ok: done"},
    {"self revoke refusal", selfRevoke, {json(403, Json::object())}, "OtherAPIException: "},

    // request-password-reset
    {"reset 404", resetRequest, {status(404)}, "ProServerNotFoundException: null"},
    {"reset mailed",
     resetRequest,
     {ok(Json{{"resetStatus", "mail_sent"}})},
     "ok: PasswordResetRequestStatus.mailSent"},
    {"reset pending",
     resetRequest,
     {ok(Json{{"resetStatus", "pending_admin_check"}})},
     "ok: PasswordResetRequestStatus.pendingAdminCheck"},
    {"reset upper case",
     resetRequest,
     {ok(Json{{"resetStatus", "MAIL_SENT"}})},
     "OtherAPIException: Unknown response"},
    {"reset nothing", resetRequest, {ok(Json::object())}, "OtherAPIException: "},
    {"reset challenge",
     resetRequest,
     {challengeAnswer(), ok(Json{{"resetStatus", "mail_sent"}})},
     "ok: PasswordResetRequestStatus.mailSent"},

    // get-password-backup
    {"backup get 404", passwordBackup, {status(404)}, "ProServerNotFoundException: null"},
    {"backup get not authorized",
     passwordBackup,
     {error("not_admin_authorized")},
     "PasswordResetRequestNotYetAuthorizedException: null"},
    {"backup get no request",
     passwordBackup,
     {error("no_request")},
     "PasswordResetRequestNotFoundException: null"},
    {"backup get bad token",
     passwordBackup,
     {error("bad_token")},
     "PasswordResetRequestBadTokenException: null"},
    {"backup get expired",
     passwordBackup,
     {error("expired")},
     "PasswordResetRequestExpiredTokenException: null"},
    {"backup get other", passwordBackup, {error("odd")}, "OtherAPIException: "},
    {"backup get error first",
     passwordBackup,
     {ok(Json{{"error", "expired"}, {"encryptedPasswordBackup", "x"}})},
     "PasswordResetRequestExpiredTokenException: null"},
    {"backup get",
     passwordBackup,
     {ok(Json{{"encryptedPasswordBackup", "sealed-pw"}})},
     "ok: sealed-pw"},
    {"backup get nothing", passwordBackup, {ok(Json::object())}, "OtherAPIException: "},
    {"backup get challenge",
     passwordBackup,
     {challengeAnswer(), ok(Json{{"encryptedPasswordBackup", "sealed-pw"}})},
     "ok: sealed-pw"},

    // url-list
    {"urls",
     urlList,
     {ok(Json{
         {"urlList", Json::array({Json{{"name", "Intranet"}, {"url", "https://in.example"}}})}})},
     "ok: Intranet https://in.example"},
    {"urls 400", urlList, {status(400, "{}")}, "ServerInternalErrorException: null"},
    {"urls 403", urlList, {status(403)}, "OtherAPIException: "},
    {"urls 401 then list", urlList,
     QList<Answer>{status(401)} + reauth() + QList<Answer>{ok(Json{{"urlList", Json::array()}})},
     "ok: "},
};

TEST_F(ProApiTest, EveryAnswerOfEveryOperationMapsAsSpecified) {
    for (const Row &row : kRows) {
        // Adds the row's name to each failure reported inside the loop body, which would otherwise
        // point to the same few lines for every row.
        SCOPED_TRACE(row.name);
        // Created anew for each row and declared before the client, so it is destroyed after it
        // and the transport given to the client stays valid. A shared client would carry state
        // along: "search" stores the token "q1", and the next row expects "none".
        ScriptedServer server;
        server.script(row.answers);
        TrelvaneProApi api(
            m_context, description(QStringLiteral("https://org.example.com")),
            [this](std::int64_t index) { return readKeys(index); }, server.transport());
        // Set before the operation because the rows with a 401 authenticate again in the middle of
        // it and meet a password challenge there.
        api.setMasterPassword(QStringLiteral("correct horse"));
        // The lambda is not a coroutine itself; it only hands over the task, so its captured
        // references are not kept in a coroutine frame. The outcome is already a finished text
        // here, whether the operation returned or raised, and the client is no longer in use.
        const QString outcome = outcomeOf([&] { return row.op(api); });
        if (row.expected.endsWith(u'*')) {
            // chopped(1) removes the star before comparing, so "FormatError*" would accept any
            // outcome that begins with "FormatError".
            EXPECT_TRUE(outcome.startsWith(row.expected.chopped(1))) << outcome.toStdString();
        } else {
            // Compared as std::string so that a mismatch is printed as readable text. EXPECT
            // rather than ASSERT lets the remaining rows run after a failure.
            EXPECT_EQ(outcome.toStdString(), row.expected.toStdString());
        }
        // Catches a client that gives up early although its result looks right. For "metadata
        // swallows repetition" the outcome would be "done" even after one request; only this check
        // shows that the second challenge was fetched as well.
        EXPECT_EQ(server.remaining(), 0) << "answers left unread";
    }
}

} // namespace
} // namespace trelvane::pro_test
