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

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

} // namespace

// --- TrelvaneProApiDeviceAuthorization ----------------------------------------------------------

Json TrelvaneProApi::deviceMetadataBody(const QString &deviceName, const QString &deviceType,
                                        InstallType installType,
                                        const QString &osNameAndVersion) const {
    Json body = Json::object();
    body["userEmail"] = json::text(m_description.email());
    body["deviceId"] = json::text(m_description.deviceId());
    body["deviceName"] = json::text(deviceName);
    body["deviceType"] = json::text(deviceType);
    body["osFamily"] = json::text(wirePlatformName());
    body["osNameAndVersion"] = json::text(osNameAndVersion);
    body["installType"] = json::text(installTypeName(installType));
    body["appVersion"] = json::text(m_appVersion);
    return body;
}

QCoro::Task<DeviceAccessRequestResult>
TrelvaneProApi::requestDeviceAccess(QString deviceName, QString devicePublicKey, QString deviceType,
                                    InstallType installType, QString osNameAndVersion) {
    Json body = deviceMetadataBody(deviceName, deviceType, installType, osNameAndVersion);
    body["devicePublicKey"] = json::text(devicePublicKey);
    const TrelvaneApiResponse response =
        co_await _post(QStringLiteral("request-device-access"), std::move(body));
    if (response.statusCode == 400) {
        throw withReasonPhrase(response);
    }
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    const Json answer = decodeObject(response);
    if (const auto code = errorCode(answer)) {
        if (*code == QLatin1String("email_address_not_allowed")) {
            throw UnauthorizedEmailAddressException();
        }
        if (*code == QLatin1String("os_not_allowed")) {
            throw UnauthorizedOSException();
        }
        throw withReasonPhrase(response);
    }
    const auto status = textIfText(answer, "authorizationStatus");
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

QCoro::Task<void> TrelvaneProApi::checkDevice(QString deviceValidationCode) {
    Json body = Json::object();
    body["userEmail"] = json::text(m_description.email());
    body["deviceId"] = json::text(m_description.deviceId());
    body["deviceValidationCode"] = json::text(deviceValidationCode);
    const TrelvaneApiResponse first = co_await _post(QStringLiteral("check-device"), body);
    if (first.statusCode == 200) {
        co_return;
    }
    const Json firstAnswer = decodeObject(first);
    if (!has(firstAnswer, "deviceChallenge")) {
        throw ServerInternalErrorException();
    }
    const QString signedChallenge =
        co_await signDeviceChallenge(json::requireText(firstAnswer, "deviceChallenge"));
    body["deviceChallengeResponse"] = json::text(signedChallenge);
    const TrelvaneApiResponse response =
        co_await _post(QStringLiteral("check-device"), std::move(body));
    if (response.statusCode == 400) {
        throw withReasonPhrase(response);
    }
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    if (response.statusCode == 200) {
        co_return;
    }
    const Json answer = decodeObject(response);
    if (const auto code = errorCode(answer)) {
        if (*code == QLatin1String("revoked")) {
            throw ProDeviceRevokedException();
        }
        if (*code == QLatin1String("bad_code")) {
            throw WrongValidationCodeException();
        }
        if (*code == QLatin1String("expired_code")) {
            throw ExpiredCodeException();
        }
        throw withReasonPhrase(response);
    }
    // Only a success status confirms the code; a refusal without an error code is no success.
    if (!isSuccess(response.statusCode)) {
        throw withReasonPhrase(response);
    }
}

QCoro::Task<void> TrelvaneProApi::revokeAnyDeviceWhithFullAuthentication(QString deviceToDelete) {
    Json body = loginBody();
    body["deviceToDelete"] = json::text(deviceToDelete);
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("revoke-device"), std::move(body));
    if (response.statusCode >= 400) {
        throw withReasonPhrase(response);
    }
}

QCoro::Task<void>
TrelvaneProApi::selfRevokeDeviceWhithoutFullAuthentication(QString deviceToDelete,
                                                           std::optional<QString> signedChallenge) {
    for (int round = 0;; ++round) {
        Json body = Json::object();
        body["userEmail"] = json::text(m_description.email());
        body["deviceId"] = json::text(m_description.deviceId());
        body["deviceToDelete"] = json::text(deviceToDelete);
        if (signedChallenge) {
            body["deviceChallengeResponse"] = json::text(*signedChallenge);
        }
        const TrelvaneApiResponse response =
            co_await _post(QStringLiteral("revoke-device"), std::move(body));
        // 401: the server no longer knows the device, which is what was asked.
        if (isSuccess(response.statusCode) || response.statusCode == 401) {
            co_return;
        }
        if (response.statusCode == 404) {
            throw ProServerNotFoundException();
        }
        const Json answer = decodeObject(response);
        const auto challenge = textIfText(answer, "deviceChallenge");
        if (!challenge) {
            throw withReasonPhrase(response);
        }
        if (round == kMaxChallengeRounds) {
            throw OtherAPIException(kTooManyChallenges);
        }
        signedChallenge = co_await signDeviceChallenge(*challenge);
    }
}

// --- TrelvaneProApiAuthorizedDevices ------------------------------------------------------------

QCoro::Task<QList<ProAuthorizedDevice>> TrelvaneProApi::getAuthorizedDevices() {
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("get-authorized-devices"), loginBody());
    if (response.statusCode >= 400) {
        throw withReasonPhrase(response);
    }
    const Json answer = decodeObject(response);
    QList<ProAuthorizedDevice> devices;
    for (const Json &device : json::requireObjectList(answer, "devices")) {
        devices.append(ProAuthorizedDevice::fromJson(device));
    }
    co_return devices;
}

QCoro::Task<void> TrelvaneProApi::renameDevice(QString deviceToRename, QString newName) {
    Json body = loginBody();
    body["deviceToRename"] = json::text(deviceToRename);
    body["newName"] = json::text(newName);
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("rename-device"), std::move(body));
    if (response.statusCode >= 400) {
        throw withReasonPhrase(response);
    }
}

QCoro::Task<std::optional<QString>>
TrelvaneProApi::_updateDeviceMetadata(std::optional<QString> signedDeviceChallenge,
                                      QString deviceName, QString deviceType,
                                      InstallType installType, QString osNameAndVersion) {
    Json body = deviceMetadataBody(deviceName, deviceType, installType, osNameAndVersion);
    body["deviceChallengeResponse"] = json::optionalText(signedDeviceChallenge);
    const TrelvaneApiResponse response =
        co_await _post(QStringLiteral("update-device-metadata"), std::move(body));
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    if (response.statusCode == 200) {
        co_return std::nullopt;
    }
    const Json answer = decodeObject(response);
    if (has(answer, "deviceChallenge")) {
        co_return json::requireText(answer, "deviceChallenge");
    }
    throw withReasonPhrase(response);
}

QCoro::Task<void> TrelvaneProApi::updateDeviceMetadata(QString deviceName, QString deviceType,
                                                       InstallType installType,
                                                       QString osNameAndVersion) {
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
    Json list = Json::array();
    for (const ProPasswordBackup &backup : backups) {
        list.push_back(backup.toJson());
    }
    Json body = loginBody();
    body["backups"] = std::move(list);
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("backup-password"), std::move(body));
    if (response.statusCode >= 400) {
        throw withReasonPhrase(response);
    }
}

QCoro::Task<PasswordResetRequestStatus>
TrelvaneProApi::requestPasswordReset(std::optional<QString> signedChallenge) {
    Json body = Json::object();
    body["userEmail"] = json::text(m_description.email());
    body["deviceId"] = json::text(m_description.deviceId());
    const DecodedAnswer decoded = co_await _postAnsweringDeviceChallenges(
        QStringLiteral("request-password-reset"), std::move(body), std::move(signedChallenge));
    if (json::find(decoded.answer, "resetStatus") != nullptr) {
        const auto status = textIfText(decoded.answer, "resetStatus");
        if (status == QLatin1String("mail_sent")) {
            co_return PasswordResetRequestStatus::mailSent;
        }
        if (status == QLatin1String("pending_admin_check")) {
            co_return PasswordResetRequestStatus::pendingAdminCheck;
        }
        throw OtherAPIException(kUnknownResponse);
    }
    throw withReasonPhrase(decoded.response);
}

QCoro::Task<QString> TrelvaneProApi::getPasswordBackup(QString resetToken,
                                                       std::optional<QString> signedChallenge) {
    Json body = Json::object();
    body["userEmail"] = json::text(m_description.email());
    body["deviceId"] = json::text(m_description.deviceId());
    body["resetToken"] = json::text(resetToken);
    const DecodedAnswer decoded = co_await _postAnsweringDeviceChallenges(
        QStringLiteral("get-password-backup"), std::move(body), std::move(signedChallenge));
    if (const auto code = textIfText(decoded.answer, "error")) {
        if (*code == QLatin1String("not_admin_authorized")) {
            throw PasswordResetRequestNotYetAuthorizedException();
        }
        if (*code == QLatin1String("no_request")) {
            throw PasswordResetRequestNotFoundException();
        }
        if (*code == QLatin1String("bad_token")) {
            throw PasswordResetRequestBadTokenException();
        }
        if (*code == QLatin1String("expired")) {
            throw PasswordResetRequestExpiredTokenException();
        }
        throw withReasonPhrase(decoded.response);
    }
    if (const auto backup = textIfText(decoded.answer, "encryptedPasswordBackup")) {
        co_return *backup;
    }
    throw withReasonPhrase(decoded.response);
}

// --- TrelvaneProApiBank (URL list) --------------------------------------------------------------

QCoro::Task<QList<WebsiteConfig>> TrelvaneProApi::getUrlList() {
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("url-list"), loginBody());
    if (response.statusCode == 400) {
        throw ServerInternalErrorException();
    }
    if (response.statusCode > 400) {
        throw withReasonPhrase(response);
    }
    const Json answer = decodeObject(response);
    QList<WebsiteConfig> sites;
    for (const Json &site : json::requireObjectList(answer, "urlList")) {
        sites.append(WebsiteConfig::fromJson(site));
    }
    co_return sites;
}

} // namespace trelvane
