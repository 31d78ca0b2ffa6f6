// The vault's encrypted content, the organisation shared vaults and their recipients.

#include "api/pro_answer_reading.h"
#include "api/trelvane_pro_api.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

using namespace pro;

namespace {

// "update-vault-data" and "update-shared-vault-data" answer alike.
QString readUpdateAnswer(const TrelvaneApiResponse &response) {
    if (response.body.isEmpty()) {
        throw withReasonPhrase(response);
    }
    const Json answer = decodeObject(response);
    if (textIfText(answer, "error") == QLatin1String("outdated")) {
        throw OutdatedDataException();
    }
    if (const auto lastUpdatedAt = textIfText(answer, "lastUpdatedAt")) {
        return *lastUpdatedAt;
    }
    throw OtherAPIException(kBadResponse);
}

// Below 400 is success and the body is not read.
void requireBelow400(const TrelvaneApiResponse &response) {
    if (response.statusCode >= 400) {
        throw withReasonPhrase(response);
    }
}

} // namespace

// --- TrelvaneProApiVaultData -------------------------------------------------------------------

QCoro::Task<ProDataResponse> TrelvaneProApi::getVaultData() {
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("get-vault-data"), loginBody());
    if (response.body.isEmpty()) {
        throw withReasonPhrase(response);
    }
    const Json answer = decodeObject(response);
    if (const auto code = errorCode(answer)) {
        if (*code == QLatin1String("revoked")) {
            throw ProDeviceRevokedException();
        }
        if (*code == QLatin1String("revoked_by_admin")) {
            throw RevokedByAdminException();
        }
        throw OtherAPIException(*code);
    }
    if (has(answer, "newEmailAddress")) {
        throw NewEmailAddressException(json::requireText(answer, "newEmailAddress"));
    }
    if (json::find(answer, "authorizationStatus") != nullptr) {
        throw PendingAuthorizationException();
    }
    std::optional<QString> failure;
    try {
        co_return ProDataResponse::fromJson(answer);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    throw OtherAPIException(failure);
}

QCoro::Task<QString> TrelvaneProApi::updateVaultData(QString lastUpdatedAt,
                                                     QString newEncryptedData,
                                                     VaultStats vaultStats) {
    Json body = loginBody();
    body["newEncryptedData"] = json::text(newEncryptedData);
    body["lastUpdatedAt"] = json::text(lastUpdatedAt);
    body["vaultStats"] = vaultStats.toMap();
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("update-vault-data"), std::move(body));
    co_return readUpdateAnswer(response);
}

QCoro::Task<AddRedEvoraDataResult> TrelvaneProApi::addRedEvoraData(QString signedDeviceChallenge,
                                                                   QString newEncryptedData,
                                                                   QString sharingPublicKey) {
    for (int round = 0;; ++round) {
        Json body = Json::object();
        body["newEncryptedData"] = json::text(newEncryptedData);
        body["sharingPublicKey"] = json::text(sharingPublicKey);
        body["deviceChallengeResponse"] = json::text(signedDeviceChallenge);
        body["deviceId"] = json::text(m_description.deviceId());
        body["userEmail"] = json::text(m_description.email());
        const TrelvaneApiResponse response =
            co_await _post(QStringLiteral("add-new-data"), std::move(body));
        if (response.statusCode == 404) {
            throw ProServerNotFoundException();
        }
        if (response.body.isEmpty()) {
            throw withReasonPhrase(response);
        }
        const Json answer = decodeObject(response);
        if (textIfText(answer, "error") == QLatin1String("expired")) {
            // The challenge aged on the server: prove the device again with a fresh one.
            if (round == kMaxChallengeRounds) {
                throw OtherAPIException(kTooManyChallenges);
            }
            signedDeviceChallenge = co_await signWithFreshChallenges();
            continue;
        }
        if (has(answer, "lastUpdatedAt") && has(answer, "deviceSession")) {
            AddRedEvoraDataResult result;
            result.lastUpdatedAt = json::requireText(answer, "lastUpdatedAt");
            result.allowedOffline = json::requireBool(answer, "allowedOffline");
            m_deviceSession = json::requireText(answer, "deviceSession");
            co_return result;
        }
        throw OtherAPIException(kBadResponse);
    }
}

QCoro::Task<Json> TrelvaneProApi::getV5VaultDataObject() {
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("get-v5-vault-data"), loginBody());
    if (response.body.isEmpty() || response.statusCode != 200) {
        throw withReasonPhrase(response);
    }
    co_return decodeObject(response);
}

// --- TrelvaneProApiSharedVaultData -------------------------------------------------------------

QCoro::Task<CreatedProSharedVault>
TrelvaneProApi::createProSharedVault(QString encryptedData, QString encryptedSharedVaultKey,
                                     QString sharedVaultName) {
    Json body = loginBody();
    body["encryptedData"] = json::text(encryptedData);
    body["sharedVaultName"] = json::text(sharedVaultName);
    body["encryptedSharedVaultKey"] = json::text(encryptedSharedVaultKey);
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("create-shared-vault"), std::move(body));
    if (response.body.isEmpty()) {
        throw withReasonPhrase(response);
    }
    const Json answer = decodeObject(response);
    CreatedProSharedVault created;
    created.sharedVaultId = json::requireInt(answer, "sharedVaultId");
    created.lastUpdatedAt = json::requireText(answer, "lastUpdatedAt");
    co_return created;
}

QCoro::Task<QString> TrelvaneProApi::updateSharedVaultData(SharedVaultContentDetails contentDetails,
                                                           QString lastUpdatedAt,
                                                           QString newEncryptedData,
                                                           std::int64_t sharedVaultId,
                                                           VaultStats vaultStats) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    body["newEncryptedData"] = json::text(newEncryptedData);
    body["lastUpdatedAt"] = json::text(lastUpdatedAt);
    body["vaultStats"] = vaultStats.toMap();
    body["contentDetails"] = contentDetails.toMap();
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("update-shared-vault-data"), std::move(body));
    co_await addLog(QStringLiteral("updateSharedVaultData response: ") + response.body);
    co_return readUpdateAnswer(response);
}

QCoro::Task<ProSharedVaultRemoteData>
TrelvaneProApi::getSharedVaultData(std::int64_t sharedVaultId) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("get-shared-vault-data"), std::move(body));
    if (response.body.isEmpty()) {
        throw OtherAPIException(QStringLiteral("Empty response - ") +
                                QString::number(response.statusCode));
    }
    const Json answer = decodeObject(response);
    if (!has(answer, "sharedVault")) {
        throw withReasonPhrase(response);
    }
    co_return ProSharedVaultRemoteData::fromJson(json::requireObjectMember(answer, "sharedVault"));
}

QCoro::Task<void> TrelvaneProApi::renameSharedVaultData(QString newName,
                                                        std::int64_t sharedVaultId) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    body["newName"] = json::text(newName);
    requireBelow400(
        co_await _postWithReauth(QStringLiteral("rename-shared-vault"), std::move(body)));
}

QCoro::Task<void> TrelvaneProApi::deleteSharedVaultData(std::int64_t sharedVaultId) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    requireBelow400(
        co_await _postWithReauth(QStringLiteral("delete-shared-vault"), std::move(body)));
}

// --- TrelvaneProApiSharedVaultRecipient ----------------------------------------------------------

QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>
TrelvaneProApi::getRecipientsForSharedVaults(std::int64_t sharedVaultId) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    const TrelvaneApiResponse response = co_await _postWithReauth(
        QStringLiteral("get-recipients-for-shared-vault"), std::move(body));
    requireBelow400(response);
    const Json answer = decodeObject(response);
    QList<ProSharedVaultRecipientWithEmail> recipients;
    for (const Json &recipient : json::requireObjectList(answer, "recipients")) {
        recipients.append(ProSharedVaultRecipientWithEmail::fromJson(recipient));
    }
    co_return recipients;
}

QCoro::Task<void> TrelvaneProApi::addRecipientToSharedVault(QString encryptedSharedVaultKey,
                                                            std::int64_t recipientId,
                                                            std::int64_t sharedVaultId) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    body["recipientId"] = recipientId;
    body["encryptedSharedVaultKey"] = json::text(encryptedSharedVaultKey);
    body["isManager"] = false;
    requireBelow400(
        co_await _postWithReauth(QStringLiteral("add-recipient-to-shared-vault"), std::move(body)));
}

QCoro::Task<ProSharedVaultRecipientWithPublicKey>
TrelvaneProApi::getRecipientPublicKey(QString emailAddress) {
    Json body = loginBody();
    body["emailAddress"] = json::text(emailAddress);
    const TrelvaneApiResponse response =
        co_await _postWithReauth(QStringLiteral("get-recipient-public-key"), std::move(body));
    if (response.body.isEmpty()) {
        throw withReasonPhrase(response);
    }
    co_return ProSharedVaultRecipientWithPublicKey::fromJson(decodeObject(response));
}

QCoro::Task<QStringList>
TrelvaneProApi::getMatchingEmailAddressesForSharing(QString emailAddressSearch) {
    Json body = loginBody();
    body["emailAddressSearch"] = json::text(emailAddressSearch);
    body["searchSession"] = json::optionalText(m_searchSession);
    const TrelvaneApiResponse response = co_await _postWithReauth(
        QStringLiteral("get-matching-email-addresses-for-sharing"), std::move(body));
    if (response.body.isEmpty()) {
        throw withReasonPhrase(response);
    }
    const Json answer = decodeObject(response);
    if (const auto searchSession = json::optionalText(answer, "searchSession")) {
        m_searchSession = *searchSession;
    }
    co_return json::requireTextList(answer, "emails");
}

QCoro::Task<void> TrelvaneProApi::removeRecipientFromSharedVault(std::int64_t recipientId,
                                                                 std::int64_t sharedVaultId) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    body["recipientId"] = recipientId;
    requireBelow400(co_await _postWithReauth(QStringLiteral("remove-recipient-from-shared-vault"),
                                             std::move(body)));
}

QCoro::Task<void> TrelvaneProApi::updateRecipientRightsOnSharedVault(std::int64_t recipientId,
                                                                     std::int64_t sharedVaultId,
                                                                     bool willBeManager) {
    Json body = loginBody();
    body["sharedVaultId"] = sharedVaultId;
    body["recipientId"] = recipientId;
    body["willBeManager"] = willBeManager;
    const TrelvaneApiResponse response = co_await _postWithReauth(
        QStringLiteral("update-recipient-rights-on-shared-vault"), std::move(body));
    if (response.statusCode >= 200 && response.statusCode <= 299) {
        co_return;
    }
    if (!response.body.isEmpty() &&
        textIfText(decodeObject(response), "error") == QLatin1String("last_manager_error")) {
        throw LastManagerException();
    }
    requireBelow400(response);
}

} // namespace trelvane
