// PersoSharedVaultAPI: the vaults a user shares with trusted contacts. "vaultId" and
// "vaultAuthCode" name the caller's personal vault.

#include "api/trelvane_api.h"
#include "api/trelvane_api_bodies.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

using namespace bodies;

namespace {

// The table reaches callAlways from getSharedVaultEvents. A revoked contact is spelled "revoked"
// here but "contact_relationship_revoked" in kInviteContactCodes. Both spellings raise
// RevokedContactException, so swapping or merging the tables without keeping both would lose a
// case.
constexpr ErrorCodeMapping kGetSharedVaultEventsCodes[] = {
    {"revoked", &raiseException<RevokedContactException>},
    {"shared_vault_access_revoked", &raiseException<SharedVaultAccessRevokedException>},
    {"shared_vault_missing_error", &raiseException<SharedVaultMissingException>},
};
// Shared by updateSharedVaultEvents and updateSharedVaultDeviceSyncStatus, so a code added here
// changes what both of them raise.
constexpr ErrorCodeMapping kAccessRevokedCodes[] = {
    {"shared_vault_access_revoked", &raiseException<SharedVaultAccessRevokedException>},
};
// Unlike the tables above, this one also turns "pending_invitation" into an exception of its own,
// which lets the caller tell an unanswered invitation from a revoked contact.
constexpr ErrorCodeMapping kInviteContactCodes[] = {
    {"contact_relationship_revoked", &raiseException<RevokedContactException>},
    {"pending_invitation", &raiseException<PendingInvitationException>},
    {"shared_vault_access_revoked", &raiseException<SharedVaultAccessRevokedException>},
};

} // namespace

// Goes through _post rather than callAlways because the status code has to be looked at before the
// answer is examined. The parameters are taken by value, as in the other coroutines here: the
// coroutine frame then owns them across each suspension, where a reference could outlive the
// caller's string.
QCoro::Task<QString> TrelvaneApi::createSharedVault(QString vaultId, QString vaultAuthCode,
                                                    std::int64_t deviceIndex) {
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex}});
    QString operation = QStringLiteral("create-shared-vault");
    // The whole response is kept, not just its JSON, since the test below needs the status. This
    // request also names its API version explicitly.
    const TrelvaneApiResponse answer =
        co_await _post(std::move(operation), std::move(request), ApiVersion::v2);
    // The server timed out before it could say whether the vault exists: nothing to read.
    if (answer.statusCode == 408) {
        throw TimeOutAPIException();
    }
    // Any status other than 408 is left to examineAlways, and the id is read only from the object
    // it returns.
    co_return json::requireText(examineAlways(answer), "sharedVaultId");
}

// lastSharedEventIndex comes before deviceIndex here, and both are std::int64_t, so swapped
// arguments would still compile and be sent under the wrong names.
QCoro::Task<PersoVaultEventsResponse>
TrelvaneApi::getSharedVaultEvents(QString vaultId, QString vaultAuthCode,
                                  std::int64_t lastSharedEventIndex, std::int64_t deviceIndex,
                                  QString sharedVaultId) {
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"lastSharedEventIndex", lastSharedEventIndex},
                         {"sharedVaultId", text(sharedVaultId)}});
    const Json answer = co_await callAlways("get-shared-vault-events", std::move(request),
                                            kGetSharedVaultEventsCodes);
    // Turning the JSON into events is left to PersoVaultEventsResponse, and the caller gets them
    // as that type reads them.
    co_return PersoVaultEventsResponse::fromJson(answer);
}

// Sends two separate lists in one request: the queue goes through queueItems and the missing
// events through encryptedEvents, as their element types differ. The answer becomes a map from
// integer to integer, built by readInsertedEventIdsMap.
QCoro::Task<std::map<std::int64_t, std::int64_t>> TrelvaneApi::updateSharedVaultEvents(
    QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex, QString sharedVaultId,
    QList<EncryptedEventQueueItem> queue, QList<EncryptedEvent> missingEvents) {
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"sharedVaultId", text(sharedVaultId)},
                         {"encryptedEventsQueue", queueItems(queue)},
                         {"encryptedMissingEvents", encryptedEvents(missingEvents)}});
    const Json answer =
        co_await callAlways("update-shared-vault-events", std::move(request), kAccessRevokedCodes);
    co_return readInsertedEventIdsMap(answer);
}

// The task carries no value, so a caller learns of a failure only by an exception. sharedVaultId
// stands before deviceIndex in this signature, and deviceIndex and lastEventIndex are neighbours
// of the same type, so check the order at each call.
QCoro::Task<void> TrelvaneApi::updateSharedVaultDeviceSyncStatus(
    QString vaultId, QString vaultAuthCode, QString sharedVaultId, std::int64_t deviceIndex,
    std::int64_t lastEventIndex, QList<std::int64_t> missingEventIds) {
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"sharedVaultId", text(sharedVaultId)},
                         {"lastEventIndex", lastEventIndex},
                         {"missingEventIds", integers(missingEventIds)}});
    co_await call("update-shared-vault-device-sync-status", std::move(request),
                  AnswerRule::statusNot2xx, kAccessRevokedCodes);
}

// No code table is passed, so this method itself ties no server code to a dedicated exception, not
// even "shared_vault_access_revoked", which the event methods above do map.
QCoro::Task<void> TrelvaneApi::acknowledgeSharedVaultRevocation(QString vaultId,
                                                                QString vaultAuthCode,
                                                                std::int64_t deviceIndex,
                                                                QString sharedVaultId) {
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"sharedVaultId", text(sharedVaultId)}});
    co_await call("acknowledge-shared-vault-revocation", std::move(request),
                  AnswerRule::statusNot2xx);
}

// Two vaults are named besides the shared one: vaultId with its code authenticates the caller,
// recipientVaultId is the one to remove. All are QString, so the compiler does not catch a mix-up.
QCoro::Task<void> TrelvaneApi::removeRecipientFromSharedVault(QString vaultId,
                                                              QString vaultAuthCode,
                                                              std::int64_t deviceIndex,
                                                              QString sharedVaultId,
                                                              QString recipientVaultId) {
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"sharedVaultId", text(sharedVaultId)},
                         {"recipientVaultId", text(recipientVaultId)}});
    co_await call("remove-recipient-from-shared-vault", std::move(request),
                  AnswerRule::statusNot2xx);
}

// The vault's events travel in the same request as the invitation. They pass through
// encryptedEvents, the helper updateSharedVaultEvents uses for its missing events, so a change to
// that format affects both requests. Nothing is encrypted here: the events must arrive ready to
// send.
QCoro::Task<void> TrelvaneApi::inviteContactToSharedVault(QString vaultId, QString vaultAuthCode,
                                                          std::int64_t deviceIndex,
                                                          QString sharedVaultId,
                                                          QString contactRelationshipId,
                                                          QList<EncryptedEvent> allVaultEvents) {
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"sharedVaultId", text(sharedVaultId)},
                         {"contactRelationshipId", text(contactRelationshipId)},
                         {"allVaultEvents", encryptedEvents(allVaultEvents)}});
    co_await call("invite-contact-to-shared-vault", std::move(request), AnswerRule::statusNot2xx,
                  kInviteContactCodes);
}

} // namespace trelvane
