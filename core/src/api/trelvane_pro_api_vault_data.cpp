// The vault's encrypted content, the organisation shared vaults and their recipients.

#include "api/pro_answer_reading.h"
#include "api/trelvane_pro_api.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

using namespace pro;

namespace {

// The status is not checked, so a body is judged by its error code and its members. The empty body
// must be refused here because getVaultData dereferences the object without a test. Revocation by
// an administrator has its own exception type, which lets a caller tell it from a plain "revoked".
constexpr Operation kGetVaultData{
    .path = "get-vault-data",
    .frame = Frame::loggedIn,
    .checks = {onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"revoked", &raise<ProDeviceRevokedException>},
              {"revoked_by_admin", &raise<RevokedByAdminException>}},
    .otherCodes = OtherCodes::carried,
    .errorMember = ErrorMember::text,
};
// The two uploads answer alike: a token, or "outdated" when the server holds a newer version.
constexpr Operation uploadOperation(const char *path) {
    // One builder keeps the rules of both uploads the same. "outdated" raises before a token is
    // read, so a refused upload cannot look like a stored one to the caller.
    return Operation{.path = path,
                     .frame = Frame::loggedIn,
                     .checks = {onEmptyBody(Verdict::reasonPhrase)},
                     .codes = {{"outdated", &raise<OutdatedDataException>}}};
}
constexpr Operation kUpdateVaultData = uploadOperation("update-vault-data");
constexpr Operation kUpdateSharedVaultData = uploadOperation("update-shared-vault-data");
// "expired": the challenge aged on the server and the device proves itself again.
constexpr Operation kAddNewData{
    .path = "add-new-data",
    .checks = {onStatus(404, Verdict::notFound), onEmptyBody(Verdict::reasonPhrase)},
    .codes = {{"expired"}},
};
// Together these checks let only a 200 with a body through. Example: a 204 without a body fails
// the first check, and a 201 with a JSON body fails the last.
constexpr Operation kGetV5VaultData{
    .path = "get-v5-vault-data",
    .frame = Frame::loggedIn,
    .checks = {onEmptyBody(Verdict::reasonPhrase),
               onStatuses(kLowestStatus, 199, Verdict::reasonPhrase),
               onStatuses(201, kHighestStatus, Verdict::reasonPhrase)},
};
constexpr Operation kCreateSharedVault =
    loggedIn("create-shared-vault", onEmptyBody(Verdict::reasonPhrase));
// An empty body has a verdict of its own here, so it is reported differently from an answer that
// has a body but no "sharedVault", for which getSharedVaultData raises the reason phrase.
constexpr Operation kGetSharedVaultData =
    loggedIn("get-shared-vault-data", onEmptyBody(Verdict::emptyResponse));
constexpr Operation kRenameSharedVault = succeedsBelow400("rename-shared-vault");
constexpr Operation kDeleteSharedVault = succeedsBelow400("delete-shared-vault");
constexpr Operation kGetRecipients = loggedIn(
    "get-recipients-for-shared-vault", onStatuses(400, kHighestStatus, Verdict::reasonPhrase));
constexpr Operation kAddRecipient = succeedsBelow400("add-recipient-to-shared-vault");
constexpr Operation kGetRecipientPublicKey =
    loggedIn("get-recipient-public-key", onEmptyBody(Verdict::reasonPhrase));
constexpr Operation kGetMatchingEmailAddresses =
    loggedIn("get-matching-email-addresses-for-sharing", onEmptyBody(Verdict::reasonPhrase));
constexpr Operation kRemoveRecipient = succeedsBelow400("remove-recipient-from-shared-vault");
// 2xx is success; otherwise "last_manager_error" (the change would leave the shared vault
// without a manager) is looked for, then 400 or more fails and anything else succeeds.
constexpr Operation kUpdateRecipientRights{
    .path = "update-recipient-rights-on-shared-vault",
    .frame = Frame::loggedIn,
    .checks = {onStatuses(200, 299, Verdict::done),
               onEmptyBody(Verdict::reasonPhrase, 400, kHighestStatus), onEmptyBody(Verdict::done)},
    .codes = {{"last_manager_error", &raise<LastManagerException>}},
};

} // namespace

// --- TrelvaneProApiVaultData -------------------------------------------------------------------

QCoro::Task<ProDataResponse> TrelvaneProApi::getVaultData() {
    const Answer answer = co_await call(kGetVaultData, Json::object());
    const Json &object = *answer.object;
    // The order matters: a new address or a pending authorisation is looked for before
    // ProDataResponse reads the object. Read later, such an answer could surface as an
    // OtherAPIException about unreadable data, and the caller would lose the real cause.
    if (has(object, "newEmailAddress")) {
        throw NewEmailAddressException(json::requireText(object, "newEmailAddress"));
    }
    // The presence of the member decides; its value is not examined.
    if (json::find(object, "authorizationStatus") != nullptr) {
        throw PendingAuthorizationException();
    }
    // The handler only saves the text, and the new exception is thrown once the reader's own is
    // gone. The two exceptions above are raised outside the try block and so keep their types.
    std::optional<QString> failure;
    try {
        co_return ProDataResponse::fromJson(object);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    throw OtherAPIException(failure);
}

// The returned token is the `lastUpdatedAt` to pass with the next upload. When the server already
// holds a newer version, OutdatedDataException leaves this method and no token is returned.
QCoro::Task<QString> TrelvaneProApi::updateVaultData(QString lastUpdatedAt,
                                                     QString newEncryptedData,
                                                     VaultStats vaultStats) {
    Json members{{"newEncryptedData", json::text(newEncryptedData)},
                 {"lastUpdatedAt", json::text(lastUpdatedAt)},
                 {"vaultStats", vaultStats.toMap()}};
    const Answer answer = co_await call(kUpdateVaultData, std::move(members));
    co_return uploadedToken(*answer.object);
}

// Uploads without the logged-in frame, so the body carries the identity and the signed challenge,
// and a success opens the login by storing `deviceSession`. `call` does not repeat this request;
// the loop does, because the server reports an aged challenge as the error "expired".
QCoro::Task<AddRedEvoraDataResult> TrelvaneProApi::addRedEvoraData(QString signedDeviceChallenge,
                                                                   QString newEncryptedData,
                                                                   QString sharingPublicKey) {
    // `round` counts the fresh signatures used so far. With kMaxChallengeRounds at 3, "expired" in
    // rounds 0, 1 and 2 leads to a new signature and in round 3 to the exception: at most four
    // uploads with three fresh signatures.
    for (int round = 0;; ++round) {
        // Built anew in each round, since the previous object was moved into `call` and the
        // signature has changed.
        Json members{{"newEncryptedData", json::text(newEncryptedData)},
                     {"sharingPublicKey", json::text(sharingPublicKey)},
                     {"deviceChallengeResponse", json::text(signedDeviceChallenge)},
                     {"deviceId", json::text(m_description.deviceId())},
                     {"userEmail", json::text(m_description.email())}};
        const Answer answer = co_await call(kAddNewData, std::move(members));
        const Json &object = *answer.object;
        // The row lists "expired" without an exception, so the answer comes back here. This test
        // must come before the one for the two members below, or an aged challenge would be
        // reported as a bad response.
        if (errorIs(object, "expired")) {
            if (round == kMaxChallengeRounds) {
                throw OtherAPIException(kTooManyChallenges);
            }
            signedDeviceChallenge = co_await signWithFreshChallenges();
            continue;
        }
        if (!has(object, "lastUpdatedAt") || !has(object, "deviceSession")) {
            throw OtherAPIException(kBadResponse);
        }
        AddRedEvoraDataResult result;
        result.lastUpdatedAt = json::requireText(object, "lastUpdatedAt");
        result.allowedOffline = json::requireBool(object, "allowedOffline");
        // Assigned after the other members were read, so an exception from reading them leaves the
        // previous login in place.
        m_deviceSession = json::requireText(object, "deviceSession");
        co_return result;
    }
}

QCoro::Task<Json> TrelvaneProApi::getV5VaultDataObject() {
    Answer answer = co_await call(kGetV5VaultData, Json::object());
    // `answer` is not const, so the object can be moved out; the vault's data may be large and is
    // not copied.
    co_return std::move(*answer.object);
}

// --- TrelvaneProApiSharedVaultData -------------------------------------------------------------

QCoro::Task<CreatedProSharedVault>
TrelvaneProApi::createProSharedVault(QString encryptedData, QString encryptedSharedVaultKey,
                                     QString sharedVaultName) {
    Json members{{"encryptedData", json::text(encryptedData)},
                 {"sharedVaultName", json::text(sharedVaultName)},
                 {"encryptedSharedVaultKey", json::text(encryptedSharedVaultKey)}};
    const Answer answer = co_await call(kCreateSharedVault, std::move(members));
    // Later calls need both values: the id names the shared vault, and the token is the
    // `lastUpdatedAt` of its first updateSharedVaultData.
    CreatedProSharedVault created;
    created.sharedVaultId = json::requireInt(*answer.object, "sharedVaultId");
    created.lastUpdatedAt = json::requireText(*answer.object, "lastUpdatedAt");
    co_return created;
}

// Calls `send` and `examine` itself, the two steps that `call` joins, to get hold of the answer
// between them. Device challenges are not handled on this path, and the row asks for none.
QCoro::Task<QString> TrelvaneProApi::updateSharedVaultData(SharedVaultContentDetails contentDetails,
                                                           QString lastUpdatedAt,
                                                           QString newEncryptedData,
                                                           std::int64_t sharedVaultId,
                                                           VaultStats vaultStats) {
    Json members{{"sharedVaultId", sharedVaultId},
                 {"newEncryptedData", json::text(newEncryptedData)},
                 {"lastUpdatedAt", json::text(lastUpdatedAt)},
                 {"vaultStats", vaultStats.toMap()},
                 {"contentDetails", contentDetails.toMap()}};
    // The answer is logged before it is read, whatever it holds.
    const TrelvaneApiResponse response = co_await send(kUpdateSharedVaultData, std::move(members));
    co_await addLog(QStringLiteral("updateSharedVaultData response: ") + response.body);
    co_return uploadedToken(*examine(response, kUpdateSharedVaultData).object);
}

QCoro::Task<ProSharedVaultRemoteData>
TrelvaneProApi::getSharedVaultData(std::int64_t sharedVaultId) {
    Json members{{"sharedVaultId", sharedVaultId}};
    const Answer answer = co_await call(kGetSharedVaultData, std::move(members));
    // A body without "sharedVault" is treated as a refusal by the server. What
    // ProSharedVaultRemoteData raises further down is passed on as it is, not wrapped as in
    // getVaultData.
    if (!has(*answer.object, "sharedVault")) {
        throw withReasonPhrase(answer.response);
    }
    co_return ProSharedVaultRemoteData::fromJson(
        json::requireObjectMember(*answer.object, "sharedVault"));
}

QCoro::Task<void> TrelvaneProApi::renameSharedVaultData(QString newName,
                                                        std::int64_t sharedVaultId) {
    Json members{{"sharedVaultId", sharedVaultId}, {"newName", json::text(newName)}};
    co_await call(kRenameSharedVault, std::move(members));
}

// Returns nothing on success; a refusal reaches the caller as an exception out of `call`.
QCoro::Task<void> TrelvaneProApi::deleteSharedVaultData(std::int64_t sharedVaultId) {
    Json members{{"sharedVaultId", sharedVaultId}};
    co_await call(kDeleteSharedVault, std::move(members));
}

// --- TrelvaneProApiSharedVaultRecipient ----------------------------------------------------------

QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>
TrelvaneProApi::getRecipientsForSharedVaults(std::int64_t sharedVaultId) {
    Json members{{"sharedVaultId", sharedVaultId}};
    const Answer answer = co_await call(kGetRecipients, std::move(members));
    QList<ProSharedVaultRecipientWithEmail> recipients;
    // The recipients keep the server's order, and an entry that raises while being read fails the
    // whole call.
    for (const Json &recipient : json::requireObjectList(*answer.object, "recipients")) {
        recipients.append(ProSharedVaultRecipientWithEmail::fromJson(recipient));
    }
    co_return recipients;
}

QCoro::Task<void> TrelvaneProApi::addRecipientToSharedVault(QString encryptedSharedVaultKey,
                                                            std::int64_t recipientId,
                                                            std::int64_t sharedVaultId) {
    // A recipient is added without manager rights whatever the caller wants; granting them takes a
    // second call, updateRecipientRightsOnSharedVault. The shared vault key arrives here already
    // encrypted and is passed on unchanged.
    Json members{{"sharedVaultId", sharedVaultId},
                 {"recipientId", recipientId},
                 {"encryptedSharedVaultKey", json::text(encryptedSharedVaultKey)},
                 {"isManager", false}};
    co_await call(kAddRecipient, std::move(members));
}

QCoro::Task<ProSharedVaultRecipientWithPublicKey>
TrelvaneProApi::getRecipientPublicKey(QString emailAddress) {
    Json members{{"emailAddress", json::text(emailAddress)}};
    const Answer answer = co_await call(kGetRecipientPublicKey, std::move(members));
    co_return ProSharedVaultRecipientWithPublicKey::fromJson(*answer.object);
}

QCoro::Task<QStringList>
TrelvaneProApi::getMatchingEmailAddressesForSharing(QString emailAddressSearch) {
    // `m_searchSession` links successive searches. It has no value before the first answer that
    // brings a token, nor after `disconnect`.
    Json members{{"emailAddressSearch", json::text(emailAddressSearch)},
                 {"searchSession", json::optionalText(m_searchSession)}};
    const Answer answer = co_await call(kGetMatchingEmailAddresses, std::move(members));
    // An answer without a token keeps the one already held. The token is stored before "emails" is
    // read, so it survives an answer whose list cannot be read.
    if (const auto searchSession = json::optionalText(*answer.object, "searchSession")) {
        m_searchSession = *searchSession;
    }
    co_return json::requireTextList(*answer.object, "emails");
}

QCoro::Task<void> TrelvaneProApi::removeRecipientFromSharedVault(std::int64_t recipientId,
                                                                 std::int64_t sharedVaultId) {
    Json members{{"sharedVaultId", sharedVaultId}, {"recipientId", recipientId}};
    co_await call(kRemoveRecipient, std::move(members));
}

QCoro::Task<void> TrelvaneProApi::updateRecipientRightsOnSharedVault(std::int64_t recipientId,
                                                                     std::int64_t sharedVaultId,
                                                                     bool willBeManager) {
    Json members{{"sharedVaultId", sharedVaultId},
                 {"recipientId", recipientId},
                 {"willBeManager", willBeManager}};
    // The order of the row's checks decides for an empty body: 500 fails by the second check,
    // while 304 falls to the third and succeeds. With the last two swapped, the empty 500 would
    // count as done.
    const Answer answer = co_await call(kUpdateRecipientRights, std::move(members));
    // Catches what the row lets through: a body with a status of 400 or more and no
    // "last_manager_error". A 409 with that code has already raised LastManagerException, and a
    // 2xx has no object.
    if (answer.object && answer.response.statusCode >= 400) {
        throw withReasonPhrase(answer.response);
    }
}

} // namespace trelvane
