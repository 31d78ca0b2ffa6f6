// Enrolment of the device, the user's devices, the device metadata, the password reset and the
// organisation's URL list.

#include "api/pro_answer_reading.h"
#include "api/trelvane_pro_api.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/suggestion_uri_list/website_config.h"
#include "utils/platform_identity.h"

namespace trelvane {

using namespace pro;

namespace {

// Both bounds belong to the range: 200, 204 and 299 pass, 199 and 304 do not. `checkDevice` needs
// this test because its second row ends only 200 as done, so another 2xx answer can reach it with
// an object.
bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

// None of these checks ends with Verdict::done, and requestDeviceAccess relies on that: it
// dereferences the answer's object without testing it. A done verdict added here would need such a
// test there. The two refusals have exception types of their own, so a caller can tell a refused
// address from a refused system.
constexpr Operation kRequestDeviceAccess{
    .path = "request-device-access",
    .checks = {onStatus(400, Verdict::reasonPhrase), onStatus(404, Verdict::notFound)},
    .codes = {{"email_address_not_allowed", &raise<UnauthorizedEmailAddressException>},
              {"os_not_allowed", &raise<UnauthorizedOSException>}},
    .otherCodes = OtherCodes::reasonPhrase,
    .errorMember = ErrorMember::text,
};
// The first request: anything but 200 must carry a device challenge.
constexpr Operation kCheckDevice{
    .path = "check-device",
    .checks = {onStatus(200, Verdict::done)},
};
// The request that answers the challenge.
constexpr Operation kCheckDeviceAnswer{
    .path = "check-device",
    .checks = {onStatus(400, Verdict::reasonPhrase), onStatus(404, Verdict::notFound),
               onStatus(200, Verdict::done)},
    .codes = {{"revoked", &raise<ProDeviceRevokedException>},
              {"bad_code", &raise<WrongValidationCodeException>},
              {"expired_code", &raise<ExpiredCodeException>}},
    .otherCodes = OtherCodes::reasonPhrase,
    .errorMember = ErrorMember::text,
};
// Same path as kSelfRevokeDevice, but the only member the operation brings is the device to
// delete; no signed challenge goes with it.
constexpr Operation kRevokeAnyDevice = succeedsBelow400("revoke-device");
// 2xx, or 401 (the server no longer knows the device, which is what was asked): done.
constexpr Operation kSelfRevokeDevice{
    .path = "revoke-device",
    .checks = {onStatuses(200, 299, Verdict::done), onStatus(401, Verdict::done),
               onStatus(404, Verdict::notFound)},
    .answersDeviceChallenges = true,
};
// No status below 400 is refused here, so such an answer is judged by the "devices" list that
// getAuthorizedDevices requires.
constexpr Operation kGetAuthorizedDevices =
    loggedIn("get-authorized-devices", onStatuses(400, kHighestStatus, Verdict::reasonPhrase));
constexpr Operation kRenameDevice = succeedsBelow400("rename-device");
// A challenge is the operation's result here, answered by the caller once.
constexpr Operation kUpdateDeviceMetadata{
    .path = "update-device-metadata",
    .checks = {onStatus(404, Verdict::notFound), onStatus(200, Verdict::done)},
};
constexpr Operation kBackupPassword = succeedsBelow400("backup-password");
// A 401 that reaches these checks has outlived the re-authentication and repetition of the
// logged-in frame; like the higher statuses it fails with the reason phrase. Only 400 is set
// apart.
constexpr Operation kGetUrlList{
    .path = "url-list",
    .frame = Frame::loggedIn,
    .checks = {onStatus(400, Verdict::serverInternalError),
               onStatuses(401, kHighestStatus, Verdict::reasonPhrase)},
};

} // namespace

// --- TrelvaneProApiDeviceAuthorization ----------------------------------------------------------

Json TrelvaneProApi::deviceMetadataBody(const QString &deviceName, const QString &deviceType,
                                        InstallType installType,
                                        const QString &osNameAndVersion) const {
    // Only what both device requests share: requestDeviceAccess then adds "devicePublicKey" and
    // _updateDeviceMetadata adds "deviceChallengeResponse", so a member added here goes out with
    // both. The identity is written by hand because neither operation uses the logged-in frame,
    // which would supply it.
    return Json{{"userEmail", json::text(m_description.email())},
                {"deviceId", json::text(m_description.deviceId())},
                {"deviceName", json::text(deviceName)},
                {"deviceType", json::text(deviceType)},
                {"osFamily", json::text(wirePlatformName())},
                {"osNameAndVersion", json::text(osNameAndVersion)},
                {"installType", json::text(installTypeName(installType))},
                {"appVersion", json::text(m_appVersion)}};
}

// The parameters are values because the coroutine must own them across co_await; a reference could
// outlive the caller's string. The status text is mapped to the enum, and a missing or unknown one
// raises OtherAPIException, so a status added by the server cannot pass for an authorisation.
QCoro::Task<DeviceAccessRequestResult>
TrelvaneProApi::requestDeviceAccess(QString deviceName, QString devicePublicKey, QString deviceType,
                                    InstallType installType, QString osNameAndVersion) {
    Json members = deviceMetadataBody(deviceName, deviceType, installType, osNameAndVersion);
    members["devicePublicKey"] = json::text(devicePublicKey);
    const Answer answer = co_await call(kRequestDeviceAccess, std::move(members));
    const auto status = textIfText(*answer.object, "authorizationStatus");
    if (status == QLatin1String("AUTHORIZED")) {
        co_return DeviceAccessRequestResult::authorized;
    }
    if (status == QLatin1String("PENDING")) {
        co_return DeviceAccessRequestResult::pending;
    }
    if (status == QLatin1String("MAIL_SENT")) {
        co_return DeviceAccessRequestResult::mailSent;
    }
    throw OtherAPIException(kUnknownResponse);
}

// Takes up to two requests. The first carries no proof: 200 ends the check at once, as a done
// verdict leaves no object, and any other answer must hold "deviceChallenge". The second repeats
// the members with the signed challenge. The challenge is handled here and not by `call` because
// the two requests are judged by different rows.
QCoro::Task<void> TrelvaneProApi::checkDevice(QString deviceValidationCode) {
    Json members{{"userEmail", json::text(m_description.email())},
                 {"deviceId", json::text(m_description.deviceId())},
                 {"deviceValidationCode", json::text(deviceValidationCode)}};
    // `members` is copied, not moved, because the second request sends the same members again.
    const Answer first = co_await call(kCheckDevice, members);
    if (!first.object) {
        co_return;
    }
    if (!has(*first.object, "deviceChallenge")) {
        throw ServerInternalErrorException();
    }
    const QString signedChallenge =
        co_await signDeviceChallenge(json::requireText(*first.object, "deviceChallenge"));
    members["deviceChallengeResponse"] = json::text(signedChallenge);
    const Answer answer = co_await call(kCheckDeviceAnswer, std::move(members));
    // Only a success status confirms the code; a refusal without an error code is no success.
    if (answer.object && !isSuccess(answer.response.statusCode)) {
        // Example: a 403 with a body but no error code matches no check of kCheckDeviceAnswer,
        // comes back with its object and raises here. A 200 has no object and returns normally.
        throw withReasonPhrase(answer.response);
    }
}

// The answer is not looked at: a failure shows only as an exception out of `call`.
QCoro::Task<void> TrelvaneProApi::revokeAnyDeviceWhithFullAuthentication(QString deviceToDelete) {
    Json members{{"deviceToDelete", json::text(deviceToDelete)}};
    co_await call(kRevokeAnyDevice, std::move(members));
}

QCoro::Task<void>
TrelvaneProApi::selfRevokeDeviceWhithoutFullAuthentication(QString deviceToDelete,
                                                           std::optional<QString> signedChallenge) {
    // The identity is listed because the plain frame adds nothing. That frame also lets a 401
    // reach the row, where it counts as done; the logged-in frame would first log in again.
    Json members{{"userEmail", json::text(m_description.email())},
                 {"deviceId", json::text(m_description.deviceId())},
                 {"deviceToDelete", json::text(deviceToDelete)}};
    const Answer answer =
        co_await call(kSelfRevokeDevice, std::move(members), std::move(signedChallenge));
    // An object means that no done status matched: 204 and 401 come back without one, while a 403
    // with a body brings one and raises.
    if (answer.object) {
        throw withReasonPhrase(answer.response);
    }
}

// --- TrelvaneProApiAuthorizedDevices ------------------------------------------------------------

QCoro::Task<QList<ProAuthorizedDevice>> TrelvaneProApi::getAuthorizedDevices() {
    const Answer answer = co_await call(kGetAuthorizedDevices, Json::object());
    QList<ProAuthorizedDevice> devices;
    // No entry is skipped: an exception from reading one device fails the whole call, so a caller
    // gets no partial list.
    for (const Json &device : json::requireObjectList(*answer.object, "devices")) {
        devices.append(ProAuthorizedDevice::fromJson(device));
    }
    co_return devices;
}

QCoro::Task<void> TrelvaneProApi::renameDevice(QString deviceToRename, QString newName) {
    Json members{{"deviceToRename", json::text(deviceToRename)}, {"newName", json::text(newName)}};
    co_await call(kRenameDevice, std::move(members));
}

// Sends one request and has three outcomes: no value for 200, the challenge text when the server
// wants proof, an exception for the rest. `call` does not answer the challenge itself because the
// row leaves answersDeviceChallenges unset.
QCoro::Task<std::optional<QString>>
TrelvaneProApi::_updateDeviceMetadata(std::optional<QString> signedDeviceChallenge,
                                      QString deviceName, QString deviceType,
                                      InstallType installType, QString osNameAndVersion) {
    Json members = deviceMetadataBody(deviceName, deviceType, installType, osNameAndVersion);
    members["deviceChallengeResponse"] = json::optionalText(signedDeviceChallenge);
    const Answer answer = co_await call(kUpdateDeviceMetadata, std::move(members));
    if (!answer.object) {
        co_return std::nullopt;
    }
    if (has(*answer.object, "deviceChallenge")) {
        co_return json::requireText(*answer.object, "deviceChallenge");
    }
    throw withReasonPhrase(answer.response);
}

QCoro::Task<void> TrelvaneProApi::updateDeviceMetadata(QString deviceName, QString deviceType,
                                                       InstallType installType,
                                                       QString osNameAndVersion) {
    // At most two requests go out. The result of the second is dropped, so a further challenge
    // stays unanswered. The handler covers the signing too: a vault without a device signing key
    // ends here quietly.
    try {
        const std::optional<QString> challenge = co_await _updateDeviceMetadata(
            std::nullopt, deviceName, deviceType, installType, osNameAndVersion);
        if (challenge) {
            const QString signedChallenge = co_await signDeviceChallenge(*challenge);
            co_await _updateDeviceMetadata(signedChallenge, deviceName, deviceType, installType,
                                           osNameAndVersion);
        }
    } catch (...) {
        // Sent in the background at every start; the next start sends it again.
    }
}

// --- TrelvaneProApiPasswordReset ----------------------------------------------------------------

QCoro::Task<void> TrelvaneProApi::backupPassword(QList<ProPasswordBackup> backups) {
    // Starts as an array so that an empty `backups` is sent as [] and not as null.
    Json list = Json::array();
    for (const ProPasswordBackup &backup : backups) {
        list.push_back(backup.toJson());
    }
    Json members{{"backups", std::move(list)}};
    co_await call(kBackupPassword, std::move(members));
}

QCoro::Task<PasswordResetRequestStatus>
TrelvaneProApi::requestPasswordReset(std::optional<QString> signedChallenge) {
    Json members{{"userEmail", json::text(m_description.email())},
                 {"deviceId", json::text(m_description.deviceId())}};
    const Answer answer =
        co_await call(kRequestPasswordReset, std::move(members), std::move(signedChallenge));
    // Two failures are kept apart: without "resetStatus" the exception carries the reason phrase,
    // while a status that is present but matches neither text below, say "queued", ends in
    // kUnknownResponse.
    if (json::find(*answer.object, "resetStatus") == nullptr) {
        throw withReasonPhrase(answer.response);
    }
    const auto status = textIfText(*answer.object, "resetStatus");
    if (status == QLatin1String("mail_sent")) {
        co_return PasswordResetRequestStatus::mailSent;
    }
    if (status == QLatin1String("pending_admin_check")) {
        co_return PasswordResetRequestStatus::pendingAdminCheck;
    }
    throw OtherAPIException(kUnknownResponse);
}

QCoro::Task<QString> TrelvaneProApi::getPasswordBackup(QString resetToken,
                                                       std::optional<QString> signedChallenge) {
    Json members{{"userEmail", json::text(m_description.email())},
                 {"deviceId", json::text(m_description.deviceId())},
                 {"resetToken", json::text(resetToken)}};
    const Answer answer =
        co_await call(kGetPasswordBackup, std::move(members), std::move(signedChallenge));
    // The backup is returned as received, still sealed. An answer without this text raises, so a
    // caller never has to tell a missing backup from an empty one.
    if (const auto backup = textIfText(*answer.object, "encryptedPasswordBackup")) {
        co_return *backup;
    }
    throw withReasonPhrase(answer.response);
}

// --- TrelvaneProApiBank (URL list) --------------------------------------------------------------

QCoro::Task<QList<WebsiteConfig>> TrelvaneProApi::getUrlList() {
    const Answer answer = co_await call(kGetUrlList, Json::object());
    QList<WebsiteConfig> sites;
    // The sites keep the order of the server's list.
    for (const Json &site : json::requireObjectList(*answer.object, "urlList")) {
        sites.append(WebsiteConfig::fromJson(site));
    }
    co_return sites;
}

} // namespace trelvane
