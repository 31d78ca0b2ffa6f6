/*
 * Speaks the organisation server's JSON protocol for vaults being migrated: it builds each
 * request, sends it and turns the answer into a record, a plain result or an exception. Requests
 * leave through _v5Request, at the leniently read legacy address, or through currentRequest, which
 * hands over to TrelvaneProApi. Each operation has a constexpr row of status checks and error
 * codes that examine applies, and some methods treat certain statuses themselves beforehand. User,
 * device and server are set at construction, whereas authenticate replaces the device session,
 * which later requests then send.
 */
#include "migrations/from_v5_to_v6/legacy_org_api.h"
#include "migrations/from_v5_to_v6/legacy_reporting.h"

#include "api/pro_address.h"
#include "api/pro_answer_reading.h"
#include "cryptography/legacy_rsa.h"
#include "cryptography/password_encrypted_data_format.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"

namespace trelvane {

using namespace pro;

namespace {

// --- records -------------------------------------------------------------------------------

// Reads every element of the list with `read`.
template <typename T, typename Reader>
QList<T> readList(const Json &object, std::string_view name, Reader read) {
    // An exception from `read` abandons the whole list, so a caller gets either every element, in
    // the server's order, or none.
    QList<T> out;
    for (const Json &element : json::requireObjectList(object, name)) {
        out.append(read(element));
    }
    return out;
}

using legacy_reporting::report;

// --- answer rows -----------------------------------------------------------------------------

constexpr Operation succeedsBelow400(const char *path) {
    // The two ranges meet without a gap: 399 is done and 400 raises. Callers drop what examine
    // returns, so an operation belongs here only if its answer holds nothing they need.
    return Operation{.path = path,
                     .checks = {onStatuses(400, kHighestStatus, Verdict::reasonPhrase),
                                onStatuses(kLowestStatus, 399, Verdict::done)}};
}
constexpr Operation kMigrateDeviceAuthenticationKey =
    succeedsBelow400("migrate-device-authentication-key");
constexpr Operation kMigrateSharingKey = succeedsBelow400("migrate-sharing-public-key");
constexpr Operation kMarkAllMigratedSharedItems =
    succeedsBelow400("mark-all-migrated-shared-items");
constexpr Operation kMigrateSharedVaultKeys = succeedsBelow400("migrate-shared-vault-keys");
// The 404 row stands before the 400 range that also contains it. Keep that order, so that a 404 is
// told apart from the other refusals.
constexpr Operation kBackupPassword{
    .path = "backup-password",
    .checks = {onStatus(404, Verdict::notFound), onStatuses(kLowestStatus, 399, Verdict::done),
               onStatuses(400, kHighestStatus, Verdict::reasonPhrase)},
};
// An empty body is a failure even under a good status, because the caller needs the list it should
// hold.
constexpr Operation kGetSharedVaultKeysToMigrate{
    .path = "get-shared-vault-keys-to-migrate",
    .checks = {onStatuses(400, kHighestStatus, Verdict::reasonPhrase),
               onEmptyBody(Verdict::reasonPhrase)},
};
// Statuses other than 200 are handled before the body is read.
constexpr Operation kGetContactsForSharedFolder{.path = "get-contacts-for-shared-folder"};
constexpr Operation kGetContactsPublicKeys{.path = "get-contacts-public-keys"};

// 401 is handled before the body is read.
constexpr Operation kAuthenticate{
    .path = "authenticate",
    .checks = {onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"blocked", &raiseAuthBlocked},
              {"expired", &raise<ChallengeExpiredException>},
              {"failed_challenges", &raise<WrongMasterPasswordException>}},
};
// 401 is handled before the body is read.
constexpr Operation kGetData{
    .path = "get-data",
    .checks = {onStatus(404, Verdict::notFound), onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"revoked", &raise<ProDeviceRevokedException>}},
    .otherCodes = OtherCodes::carried,
    .errorMember = ErrorMember::text,
};
// Adds the revocation by an administrator to the codes of get-data. No status is handled ahead of
// this row in getVaultDataV6, so a 401 is left to examine.
constexpr Operation kGetDataV6{
    .path = "get-data-v6",
    .checks = {onStatus(404, Verdict::notFound), onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"revoked", &raise<ProDeviceRevokedException>},
              {"revoked_by_admin", &raise<RevokedByAdminException>}},
    .otherCodes = OtherCodes::carried,
    .errorMember = ErrorMember::text,
};
// Both uploads of the vault's own data: a token, or "outdated" when the server holds newer data.
constexpr Operation kUpdateDataV6{
    .path = "update-data-v6",
    .checks = {onStatus(404, Verdict::notFound), onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"outdated", &raise<OutdatedDataException>}},
};
// Unlike update-data-v6, a 401 is settled by its status here, before the body's error code counts.
constexpr Operation kUpdateVaultData{
    .path = "update-vault-data",
    .checks = {onStatus(404, Verdict::notFound), onStatus(401, Verdict::reasonPhrase),
               onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"outdated", &raise<OutdatedDataException>}},
};
// Stricter than the two uploads above: each status from 400 up raises by itself, with 404 kept
// apart, so "outdated" is expected in an answer below 400.
constexpr Operation kUpdateSharedVaultData{
    .path = "update-shared-vault-data",
    .checks = {onStatus(404, Verdict::notFound),
               onStatuses(400, kHighestStatus, Verdict::reasonPhrase),
               onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"outdated", &raise<OutdatedDataException>}},
};
// No "outdated" code is listed: the request creates the vault and sends no lastUpdatedAt to
// compare.
constexpr Operation kCreateSharedVault{
    .path = "create-shared-vault",
    .checks = {onStatus(404, Verdict::notFound),
               onStatuses(400, kHighestStatus, Verdict::reasonPhrase),
               onEmptyBody(Verdict::reasonPhrase)},
};
// Only 404 and 401 raise. Any other status in the range, a 403 or a 500 for instance, is let
// through as done, and addRecipientToSharedVault looks at it afterwards. The two narrow rows must
// stay ahead of the full range.
constexpr Operation kAddRecipient{
    .path = "add-recipient-to-shared-vault",
    .checks = {onStatus(404, Verdict::notFound), onStatus(401, Verdict::reasonPhrase),
               onStatuses(kLowestStatus, kHighestStatus, Verdict::done)},
};
// 400, 404 and 408 are handled before the body is read; "empty_data" is a result for one of the
// two requests and a revocation for the other.
constexpr Operation kGetV5OrV6Challenges{
    .path = "get-v5-or-v6-authentication-challenges",
    .codes = {{"revoked", &raise<ProDeviceRevokedException>},
              {"revoked_by_admin", &raise<RevokedByAdminException>},
              {"other_authorization_status", &raise<PendingAuthorizationException>},
              {"empty_data"}},
    .otherCodes = OtherCodes::reasonPhrase,
};
// "empty_data" has to raise here, because getAuthenticationChallenges returns only the form with a
// password challenge and has no way to hand back a device challenge alone.
constexpr Operation kGetLegacyChallenges{
    .path = "get-authentication-challenges",
    .codes = {{"revoked", &raise<ProDeviceRevokedException>},
              {"revoked_by_admin", &raise<RevokedByAdminException>},
              {"other_authorization_status", &raise<PendingAuthorizationException>},
              {"empty_data", &raise<ProDeviceRevokedException>}},
    .otherCodes = OtherCodes::reasonPhrase,
};

// The first steps of both challenge requests, before the body is decoded; true when the server
// holds no data for the device.
bool hasNoChallenges(const TrelvaneApiResponse &response) {
    // Must run before examine, since the rows of both challenge requests list none of these
    // statuses.
    if (response.statusCode == 400) {
        throw withReasonPhrase(response);
    }
    // Plain text search, not decoding: a 404 with an empty body means no data, while a 404 whose
    // body is {"error":"revoked"} goes on to examine, which looks up the code and raises the
    // revocation.
    if (response.statusCode == 404 && !response.body.contains(QLatin1String("error"))) {
        return true;
    }
    // A type of its own lets callers tell a timeout from a refusal.
    if (response.statusCode == 408) {
        throw TimeOutAPIException();
    }
    return false;
}

// Checked before the members are read, so that an answer without them is raised with the
// response's reason phrase rather than as a missing member.
bool hasLegacyChallengeMembers(const Json &object) {
    return has(object, "deviceChallenge") && has(object, "passwordChallenge") &&
           has(object, "passwordDerivationSalt");
}

// The braces fill the record by position. All three values are texts, so a swapped pair would
// still compile and only fail at the server.
DeviceAndPasswordChallengeV5 legacyChallenge(const Json &object) {
    return DeviceAndPasswordChallengeV5{json::requireText(object, "deviceChallenge"),
                                        json::requireText(object, "passwordChallenge"),
                                        json::requireText(object, "passwordDerivationSalt")};
}

// "newEmailAddress" and "authorizationStatus", which both data requests answer alike.
void raiseForAccountChanges(const Json &object) {
    // The new address is tested first: an answer with both members raises
    // NewEmailAddressException, and the waiting state shows up again once the request is repeated
    // under the new address, if it still holds.
    if (has(object, "newEmailAddress")) {
        throw NewEmailAddressException(json::requireText(object, "newEmailAddress"));
    }
    // The presence of the member is enough; its value is not looked at.
    if (json::find(object, "authorizationStatus") != nullptr) {
        throw PendingAuthorizationException();
    }
}

// Starts from an explicit array so that no ids go out as [] and not as null; ids 3 and 7 give
// [3,7].
Json idList(const QList<std::int64_t> &ids) {
    Json list = Json::array();
    for (const std::int64_t id : ids) {
        list.push_back(id);
    }
    return list;
}

} // namespace

// --- records -----------------------------------------------------------------------------------

EncryptedProSharedItemV5 EncryptedProSharedItemV5::fromJson(const Json &object) {
    // Only the id is required. The other members may be missing, so code that uses an item has to
    // cope with absent texts.
    json::requireObject(object, "EncryptedProSharedItemV5");
    EncryptedProSharedItemV5 item;
    item.id = json::requireInt(object, "id");
    // Anything but the exact text "SINGLE_CODE", a missing type included, is read as an account.
    item.type = textIfText(object, "type") == QLatin1String("SINGLE_CODE")
                    ? ProSharedItemTypeV5::SINGLE_CODE
                    : ProSharedItemTypeV5::ACCOUNT;
    item.url = json::optionalText(object, "url");
    item.name = json::optionalText(object, "name");
    item.login = json::optionalText(object, "login");
    // A missing flag means no manager rights, and likewise a missing isMigrated below means the
    // item still has to be migrated.
    item.isManager = json::optionalBool(object, "isManager").value_or(false);
    item.aesEncryptedData = json::optionalText(object, "aesEncryptedData");
    item.encryptedAesKey = json::optionalText(object, "encryptedAesKey");
    item.sharedFolderId = json::optionalInt(object, "sharedFolderId");
    item.sharedFolderName = json::optionalText(object, "sharedFolderName");
    item.isMigrated = json::optionalBool(object, "isMigrated").value_or(false);
    return item;
}

// Both texts are required, whereas an answer without shared items leaves the list as the record
// initialises it. One malformed item fails the whole answer, which getVaultData then reports and
// raises.
ProDataResponseV5 ProDataResponseV5::fromJson(const Json &object) {
    json::requireObject(object, "ProDataResponseV5");
    ProDataResponseV5 out;
    out.encryptedData = json::requireText(object, "encryptedData");
    out.lastUpdateDate = json::requireText(object, "lastUpdateDate");
    if (has(object, "sharedItems")) {
        out.sharedItems = readList<EncryptedProSharedItemV5>(object, "sharedItems",
                                                             &EncryptedProSharedItemV5::fromJson);
    }
    return out;
}

// Both members are required, so a key that cannot be matched to its vault never enters the list.
SharedVaultKeysToMigrate SharedVaultKeysToMigrate::fromJson(const Json &object) {
    json::requireObject(object, "SharedVaultKeysToMigrate");
    return SharedVaultKeysToMigrate{json::requireInt(object, "id"),
                                    json::requireText(object, "encryptedAesKey")};
}

// Writes the same two names that fromJson reads: getSharedVaultKeysToMigrate receives this form
// and migrateSharedVaultKeys sends it back, so the two functions must change together.
Json SharedVaultKeysToMigrate::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["encryptedAesKey"] = json::text(encryptedAesKey);
    return out;
}

// The members of a recipient are spelt with underscores, unlike those of the shared items above.
// Key and email are required, and without the flag the recipient is no folder manager.
SharedItemRecipient SharedItemRecipient::fromJson(const Json &object) {
    json::requireObject(object, "SharedItemRecipient");
    SharedItemRecipient out;
    out.id = json::requireInt(object, "id");
    out.isFolderManager = json::optionalBool(object, "is_folder_manager").value_or(false);
    out.sharingPublicKey = json::requireText(object, "sharing_public_key");
    out.email = json::requireText(object, "email");
    return out;
}

// Close to SharedItemRecipient, but the flag is called "is_manager" here; reading one form with
// the other reader would quietly give false.
RecipientForSharedItemSimple RecipientForSharedItemSimple::fromJson(const Json &object) {
    json::requireObject(object, "RecipientForSharedItemSimple");
    RecipientForSharedItemSimple out;
    out.id = json::requireInt(object, "id");
    out.isManager = json::optionalBool(object, "is_manager").value_or(false);
    out.sharingPublicKey = json::requireText(object, "sharing_public_key");
    out.email = json::requireText(object, "email");
    return out;
}

// --- frame -------------------------------------------------------------------------------------

RedEvoraApiV5::RedEvoraApiV5(CoreContext &context, QString serverUrl, QString userEmail,
                             QString deviceId, std::optional<QString> deviceSession,
                             TrelvaneProApi::Transport transport)
    : m_context(context), m_serverUrl(std::move(serverUrl)), m_userEmail(std::move(userEmail)),
      m_deviceId(std::move(deviceId)), m_deviceSession(std::move(deviceSession)),
      m_transport(std::move(transport)),
      m_appVersion(context.registry().value(QStringLiteral("APP_VERSION")).toString()) {}

// Runs for each legacy request and not at construction, so a bad server address shows up as
// ServerAddressError on the first request, before anything is sent.
QUrl RedEvoraApiV5::legacyAddress(const QString &path) const {
    const QString text = urlWithCleanEnd(m_serverUrl) + u'/' + path;
    // The legacy address is read leniently, but never replaced by a made-up one, and the login,
    // the password proofs and the vault data never travel in clear over the network.
    const std::optional<Uri> parsed = tryParseUnsafeUri(text);
    // A text that cannot be parsed becomes an empty QUrl, which is invalid and so ends in the same
    // error as an address that is not https.
    const QUrl address = parsed ? QUrl(parsed->toString(), QUrl::TolerantMode) : QUrl();
    if (!address.isValid() || !isHttpsOrLoopback(address)) {
        throw ServerAddressError(QStringLiteral("Organisation server address must be https: ") +
                                 text);
    }
    return address;
}

// Adds the identity members after the caller's own, so they replace members of the same name.
// `members` must be a JSON object, even when the operation has nothing to add.
QCoro::Task<TrelvaneApiResponse> RedEvoraApiV5::_v5Request(QString path, Json members) {
    const QUrl address = legacyAddress(path);
    members["appVersion"] = json::text(m_appVersion);
    members["userEmail"] = json::text(m_userEmail);
    members["deviceId"] = json::text(m_deviceId);
    // Written on each request, also before login when there is no session yet.
    members["deviceSession"] = json::optionalText(m_deviceSession);
    // A transport given at construction takes the place of the real network request and receives
    // the finished address and body.
    if (m_transport) {
        co_return co_await m_transport(address, std::move(members));
    }
    co_return co_await ProxiedRequest::postForJSON(m_context, address, std::move(members));
}

// The counterpart for operations in the current protocol. Here the caller's members are laid over
// the identity, so on equal names the caller wins, the reverse of _v5Request. No app version is
// added, and the server address is passed on as it was given.
QCoro::Task<TrelvaneApiResponse> RedEvoraApiV5::currentRequest(QString path, Json members) {
    Json body = Json::object();
    body["userEmail"] = json::text(m_userEmail);
    body["deviceId"] = json::text(m_deviceId);
    body["deviceSession"] = json::optionalText(m_deviceSession);
    for (auto member = members.begin(); member != members.end(); ++member) {
        // Moves each value out of `members`, which matters for large encrypted data; `members`
        // must not be read afterwards.
        body[member.key()] = std::move(*member);
    }
    co_return co_await TrelvaneProApi::postRequest(m_context, m_serverUrl, std::move(path),
                                                   std::move(body), m_transport);
}

// --- login -------------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraApiV5::authenticate(QString passwordChallengeResponse,
                                              QString deviceChallengeResponse) {
    Json members{{"passwordChallengeResponse", json::text(passwordChallengeResponse)},
                 {"deviceChallengeResponse", json::text(deviceChallengeResponse)}};
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kAuthenticate.path), std::move(members));
    // Decided by the status alone, before the body is decoded. The same 401 means a session
    // problem in getVaultData, so the two must not share a check.
    if (response.statusCode == 401) {
        throw WrongMasterPasswordException();
    }
    const Examined examined = examine(response, kAuthenticate);
    // Login counts as done only when the answer brings a session as text. In every other case the
    // method raises and the session held before stays as it was.
    if (auto session = textIfText(*examined.object, "deviceSession")) {
        m_deviceSession = std::move(session);
        co_return;
    }
    throw withReasonPhrase(response);
}

QCoro::Task<std::optional<AuthenticationChallenges>>
RedEvoraApiV5::getV5OrV6AuthenticationChallenges() {
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kGetV5OrV6Challenges.path), Json::object());
    // An empty result means the server holds no data for this device; it is not an error.
    if (hasNoChallenges(response)) {
        co_return std::nullopt;
    }
    // The object is copied out because the Examined value is a temporary that ends with this
    // statement.
    const Json object = *examine(response, kGetV5OrV6Challenges).object;
    // The row lists this code without an exception, so it arrives here as an ordinary answer. It
    // has to be handled before the member check below, which a lone device challenge would fail.
    if (errorIs(object, "empty_data")) {
        co_return DeviceChallenge{json::requireText(object, "deviceChallenge")};
    }
    if (has(object, "newEmailAddress")) {
        throw NewEmailAddressException(json::requireText(object, "newEmailAddress"));
    }
    if (!hasLegacyChallengeMembers(object)) {
        throw withReasonPhrase(response);
    }
    // The derivation algorithm tells the two formats apart: without it the three legacy members
    // are the whole challenge, with it the cost values and the backup flag are required as well.
    if (!has(object, "derivationAlgorithm")) {
        co_return legacyChallenge(object);
    }
    DeviceAndPasswordChallenge challenge;
    challenge.deviceChallenge = json::requireText(object, "deviceChallenge");
    challenge.passwordChallenge = json::requireText(object, "passwordChallenge");
    challenge.passwordDerivationSalt = json::requireText(object, "passwordDerivationSalt");
    challenge.derivationAlgorithm = json::requireText(object, "derivationAlgorithm");
    challenge.cpuCost = json::requireInt(object, "cpuCost");
    challenge.memoryCost = json::requireInt(object, "memoryCost");
    challenge.hasPasswordBackup = json::requireBool(object, "hasPasswordBackup");
    // The data format is the one member of the current form that may be missing; the deprecated
    // P002 format is assumed then.
    const auto dataFormat = json::optionalText(object, "dataFormat");
    challenge.dataFormat = dataFormat ? XPasswordEncryptedDataFormat::fromString(*dataFormat)
                                      : PasswordEncryptedDataFormat::deprecatedP002;
    co_return challenge;
}

QCoro::Task<std::optional<DeviceAndPasswordChallengeV5>>
RedEvoraApiV5::getAuthenticationChallenges() {
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kGetLegacyChallenges.path), Json::object());
    if (hasNoChallenges(response)) {
        co_return std::nullopt;
    }
    // "empty_data" has already raised inside examine, so what follows deals only with a new
    // address or a full challenge.
    const Json object = *examine(response, kGetLegacyChallenges).object;
    if (has(object, "newEmailAddress")) {
        throw NewEmailAddressException(json::requireText(object, "newEmailAddress"));
    }
    if (!hasLegacyChallengeMembers(object)) {
        throw withReasonPhrase(response);
    }
    // Gives the legacy form in every case; a derivation algorithm in the answer would be ignored,
    // as this method does not look for one.
    co_return legacyChallenge(object);
}

// --- data --------------------------------------------------------------------------------------

QCoro::Task<ProDataResponseV5> RedEvoraApiV5::getVaultData() {
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kGetData.path), Json::object());
    if (response.statusCode == 401) {
        // Not a wrong password: the caller's session is the problem.
        throw OtherAPIException(QStringLiteral("401"));
    }
    const Json object = *examine(response, kGetData).object;
    // Comes before the record is read: an answer about the account need not hold vault data, and
    // would otherwise be reported as malformed.
    raiseForAccountChanges(object);
    // Kept for after the handler, because co_await is not allowed inside a catch block and the
    // report has to be awaited.
    std::exception_ptr failure;
    try {
        co_return ProDataResponseV5::fromJson(object);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    co_await report(m_context, failure);
    // Thrown again only to get at its text, which callers then receive in an OtherAPIException
    // instead of the reading error itself.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        throw OtherAPIException(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<ProDataResponse> RedEvoraApiV5::getVaultDataV6() {
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kGetDataV6.path), Json::object());
    const Json object = *examine(response, kGetDataV6).object;
    // As in getVaultData, a changed address or a waiting device is raised before the data is read.
    raiseForAccountChanges(object);
    // Only the text of a reading error is kept, to be raised after the handler. Unlike
    // getVaultData, this method does not send the error to report.
    std::optional<QString> failure;
    try {
        co_return ProDataResponse::fromJson(object);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    throw OtherAPIException(failure);
}

// Takes the date first and the data second, the opposite of updateVaultData. Both are QString, so
// swapped arguments would compile.
QCoro::Task<QString> RedEvoraApiV5::updateVaultDataV6(QString lastUpdatedAt,
                                                      QString newEncryptedData) {
    Json members{{"newEncryptedData", json::text(newEncryptedData)},
                 {"lastUpdatedAt", json::text(lastUpdatedAt)}};
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kUpdateDataV6.path), std::move(members));
    // The token is read only after examine has let the answer through, so newer data on the server
    // raises OutdatedDataException and no token is returned.
    co_return uploadedToken(*examine(response, kUpdateDataV6).object);
}

// Sent through currentRequest, unlike updateVaultDataV6, and with the vault's statistics beside
// the data.
QCoro::Task<QString> RedEvoraApiV5::updateVaultData(QString newEncryptedData, QString lastUpdatedAt,
                                                    VaultStats vaultStats) {
    Json members{{"newEncryptedData", json::text(newEncryptedData)},
                 {"lastUpdatedAt", json::text(lastUpdatedAt)},
                 {"vaultStats", vaultStats.toMap()}};
    const TrelvaneApiResponse response =
        co_await currentRequest(QString::fromLatin1(kUpdateVaultData.path), std::move(members));
    co_return uploadedToken(*examine(response, kUpdateVaultData).object);
}

// --- keys --------------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraApiV5::backupPassword(QList<ProPasswordBackup> backups) {
    // All backups travel in one request, so a single status answers for the whole set. An empty
    // list is sent as [].
    Json list = Json::array();
    for (const ProPasswordBackup &backup : backups) {
        list.push_back(backup.toJson());
    }
    Json members{{"backups", std::move(list)}};
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kBackupPassword.path), std::move(members));
    (void)examine(response, kBackupPassword);
}

// Returning without an exception is the only sign of success. The client does not keep the new
// key: the methods that sign take the private key as an argument, so the caller must pass the
// right one from then on.
QCoro::Task<void>
RedEvoraApiV5::migrateDeviceAuthenticationKey(QString newDeviceAuthenticationKey) {
    Json members{{"newDeviceAuthenticationKey", json::text(newDeviceAuthenticationKey)}};
    const TrelvaneApiResponse response = co_await _v5Request(
        QString::fromLatin1(kMigrateDeviceAuthenticationKey.path), std::move(members));
    (void)examine(response, kMigrateDeviceAuthenticationKey);
}

// Like the device key, the new public key is only sent and not kept here; any status below 400
// counts as accepted.
QCoro::Task<void> RedEvoraApiV5::migrateSharingKey(QString newSharingPublicKey) {
    Json members{{"newSharingPublicKey", json::text(newSharingPublicKey)}};
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kMigrateSharingKey.path), std::move(members));
    (void)examine(response, kMigrateSharingKey);
}

QCoro::Task<QList<SharedVaultKeysToMigrate>> RedEvoraApiV5::getSharedVaultKeysToMigrate() {
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kGetSharedVaultKeysToMigrate.path), Json::object());
    const Json object = *examine(response, kGetSharedVaultKeysToMigrate).object;
    // A missing list is a refusal, whereas an empty one is a normal result that leaves nothing to
    // migrate.
    if (!has(object, "sharedVaultKeys")) {
        throw withReasonPhrase(response);
    }
    std::exception_ptr failure;
    try {
        co_return readList<SharedVaultKeysToMigrate>(object, "sharedVaultKeys",
                                                     &SharedVaultKeysToMigrate::fromJson);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    co_await report(m_context, failure);
    // The original exception goes on to the caller unchanged after the report, whereas
    // getVaultData wraps it.
    std::rethrow_exception(failure);
}

// Expects the keys in the form getSharedVaultKeysToMigrate returned them, each with its vault id,
// and sends them all at once under "newSharedVaultKeys".
QCoro::Task<void> RedEvoraApiV5::migrateSharedVaultKeys(QList<SharedVaultKeysToMigrate> keys) {
    Json list = Json::array();
    for (const SharedVaultKeysToMigrate &key : keys) {
        list.push_back(key.toJson());
    }
    Json members{{"newSharedVaultKeys", std::move(list)}};
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kMigrateSharedVaultKeys.path), std::move(members));
    (void)examine(response, kMigrateSharedVaultKeys);
}

// --- shared items ------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraApiV5::markAllMigratedSharedItems(QList<std::int64_t> itemIds) {
    // The ids go out in one request and one status answers for them all, so a failure does not say
    // which item was the cause.
    Json members{{"itemIds", idList(itemIds)}};
    const TrelvaneApiResponse response = co_await _v5Request(
        QString::fromLatin1(kMarkAllMigratedSharedItems.path), std::move(members));
    (void)examine(response, kMarkAllMigratedSharedItems);
}

QCoro::Task<QList<SharedItemRecipient>>
RedEvoraApiV5::getContactsForSharedFolder(std::int64_t folderId) {
    Json members{{"folderId", folderId}, {"returningPublicKeys", true}};
    const TrelvaneApiResponse response = co_await _v5Request(
        QString::fromLatin1(kGetContactsForSharedFolder.path), std::move(members));
    // Stricter than the other requests: a 201 or 204 fails too, as only a 200 is expected to hold
    // the contacts. The exception carries no text.
    if (response.statusCode != 200) {
        throw OtherAPIException();
    }
    const Json object = *examine(response, kGetContactsForSharedFolder).object;
    std::exception_ptr failure;
    try {
        // A missing "contacts" list fails inside this try block just like a malformed contact, so
        // both are reported before they are raised.
        co_return readList<SharedItemRecipient>(object, "contacts", &SharedItemRecipient::fromJson);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    co_await report(m_context, failure);
    std::rethrow_exception(failure);
}

// Follows the same course as getContactsForSharedFolder, but for one shared item: the list is
// named "contactsPublicKeys" and its elements have the simpler record.
QCoro::Task<QList<RecipientForSharedItemSimple>>
RedEvoraApiV5::getContactsPublicKeysForSharedItem(std::int64_t itemId) {
    Json members{{"itemId", itemId}};
    const TrelvaneApiResponse response =
        co_await _v5Request(QString::fromLatin1(kGetContactsPublicKeys.path), std::move(members));
    if (response.statusCode != 200) {
        throw OtherAPIException();
    }
    const Json object = *examine(response, kGetContactsPublicKeys).object;
    std::exception_ptr failure;
    try {
        co_return readList<RecipientForSharedItemSimple>(object, "contactsPublicKeys",
                                                         &RecipientForSharedItemSimple::fromJson);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    co_await report(m_context, failure);
    std::rethrow_exception(failure);
}

QCoro::Task<CreatedProSharedVault>
RedEvoraApiV5::createProSharedVault(QString encryptedData, QString sharedVaultName,
                                    QString encryptedSharedVaultKey) {
    // Name, data and key go together in one request, so the vault does not exist on the server
    // without its content.
    Json members{{"encryptedData", json::text(encryptedData)},
                 {"sharedVaultName", json::text(sharedVaultName)},
                 {"encryptedSharedVaultKey", json::text(encryptedSharedVaultKey)}};
    const TrelvaneApiResponse response =
        co_await currentRequest(QString::fromLatin1(kCreateSharedVault.path), std::move(members));
    const Json object = *examine(response, kCreateSharedVault).object;
    // Both members are required. The id and the date have the types that updateSharedVaultData
    // takes for its sharedVaultId and lastUpdatedAt.
    co_return CreatedProSharedVault{json::requireInt(object, "sharedVaultId"),
                                    json::requireText(object, "lastUpdatedAt")};
}

QCoro::Task<QString>
RedEvoraApiV5::updateSharedVaultData(std::int64_t sharedVaultId, QString newEncryptedData,
                                     QString lastUpdatedAt, VaultStats vaultStats,
                                     SharedVaultContentDetails contentDetails) {
    // The id tells the server which shared vault is meant, as the identity members name only the
    // user and the device. Data comes before date here, as in updateVaultData.
    Json members{{"sharedVaultId", sharedVaultId},
                 {"newEncryptedData", json::text(newEncryptedData)},
                 {"lastUpdatedAt", json::text(lastUpdatedAt)},
                 {"vaultStats", vaultStats.toMap()},
                 {"contentDetails", contentDetails.toMap()}};
    const TrelvaneApiResponse response = co_await currentRequest(
        QString::fromLatin1(kUpdateSharedVaultData.path), std::move(members));
    co_return uploadedToken(*examine(response, kUpdateSharedVaultData).object);
}

QCoro::Task<void> RedEvoraApiV5::addRecipientToSharedVault(std::int64_t sharedVaultId,
                                                           std::int64_t recipientId,
                                                           QString encryptedSharedVaultKey,
                                                           bool isManager) {
    Json members{{"sharedVaultId", sharedVaultId},
                 {"recipientId", recipientId},
                 {"encryptedSharedVaultKey", json::text(encryptedSharedVaultKey)},
                 {"isManager", isManager}};
    const TrelvaneApiResponse response =
        co_await currentRequest(QString::fromLatin1(kAddRecipient.path), std::move(members));
    (void)examine(response, kAddRecipient);
    // 401 and 404 have already raised in examine, so this sees the remaining refusals. The method
    // still returns normally for them, and the log entry is their only trace.
    if (response.statusCode >= 400) {
        // The migration goes on without this recipient, as the server expects; the refusal must
        // not go unnoticed all the same.
        if (auto reporter = m_context.registry().tryGet<ErrorReporter>()) {
            // The entry names the status and the two ids, and leaves the encrypted vault key out.
            co_await reporter->addLog(
                QStringLiteral("add-recipient-to-shared-vault refused with ") +
                QString::number(response.statusCode) + QStringLiteral(" for recipient ") +
                QString::number(recipientId) + QStringLiteral(" of shared vault ") +
                QString::number(sharedVaultId));
        }
    }
}

// --- password reset ----------------------------------------------------------------------------

QCoro::Task<RedEvoraApiV5::ResetAnswer>
RedEvoraApiV5::resetExchange(const Operation &operation, Json members, QString devicePrivateKey,
                             std::optional<QString> deviceChallengeResponse) {
    const QString path = QString::fromLatin1(operation.path);
    // `repetition` counts the challenges already answered. With a limit of 1, the first request
    // may be challenged and is sent again with a signature; a second challenge then raises. So
    // there is one request more than the limit at most.
    for (int repetition = 0;; ++repetition) {
        // A fresh copy for each round, because the request is moved into the call and `members` is
        // needed again.
        Json request = members;
        // In the first round this is the answer the caller may have brought along; from the second
        // round on it is the signature made at the end of the loop.
        if (deviceChallengeResponse) {
            request["deviceChallengeResponse"] = json::text(*deviceChallengeResponse);
        }
        TrelvaneApiResponse response = co_await _v5Request(path, std::move(request));
        Examined examined = examine(response, operation);
        // No challenge means the server has given its final answer, and only then is the object
        // taken. The response goes along with it so that callers can still raise its reason
        // phrase.
        if (!examined.deviceChallenge) {
            co_return ResetAnswer{std::move(response), std::move(*examined.object)};
        }
        if (repetition == kMaxChallengeRepetitions) {
            throw OtherAPIException(kTooManyChallenges);
        }
        // The private key is passed without being moved, since a further round may have to sign
        // again. It serves only to sign and is not put into the request.
        deviceChallengeResponse = co_await TrelvaneRSA::signChallengeV1(
            m_context, *examined.deviceChallenge, devicePrivateKey);
    }
}

QCoro::Task<PasswordResetRequestStatus>
RedEvoraApiV5::requestPasswordReset(QString devicePrivateKey,
                                    std::optional<QString> deviceChallengeResponse) {
    const ResetAnswer answer =
        co_await resetExchange(kRequestPasswordReset, Json::object(), std::move(devicePrivateKey),
                               std::move(deviceChallengeResponse));
    const Json *status = json::find(answer.object, "resetStatus");
    // Without a status the answer is treated as a refusal with its reason phrase; a status that is
    // present but not known ends in the last throw instead.
    if (status == nullptr || status->is_null()) {
        throw withReasonPhrase(answer.response);
    }
    // The type is tested first because get_ref throws a type error on a value that is not a
    // string.
    if (status->is_string()) {
        const std::string &value = status->get_ref<const std::string &>();
        if (value == "mail_sent") {
            co_return PasswordResetRequestStatus::mailSent;
        }
        if (value == "pending_admin_check") {
            co_return PasswordResetRequestStatus::pendingAdminCheck;
        }
    }
    throw OtherAPIException(kUnknownResponse);
}

QCoro::Task<QString>
RedEvoraApiV5::getPasswordBackupFromServer(QString resetToken, QString devicePrivateKey,
                                           std::optional<QString> deviceChallengeResponse) {
    // The token is part of `members`, so resetExchange sends it again with every repetition.
    Json members{{"resetToken", json::text(resetToken)}};
    const ResetAnswer answer =
        co_await resetExchange(kGetPasswordBackup, std::move(members), std::move(devicePrivateKey),
                               std::move(deviceChallengeResponse));
    // The backup is returned still encrypted; recoverPasswordFromBackup opens it with the backup
    // key. A missing member, or one that is not text, is raised as a refusal.
    if (auto backup = textIfText(answer.object, "encryptedPasswordBackup")) {
        co_return *backup;
    }
    throw withReasonPhrase(answer.response);
}

} // namespace trelvane
