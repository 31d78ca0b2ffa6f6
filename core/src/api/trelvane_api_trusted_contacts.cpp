// TrustedContactRelationshipAPI, TrustedContactInvitationAPI, TrustedContactSyncAPI and
// TrustedContactDataBackupAPI: trust relationships between personal vaults, their invitations,
// the messages they exchange and the data backups they keep for each other.

#include "api/trelvane_api.h"
#include "api/trelvane_api_bodies.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

using namespace bodies;

namespace {

// Given only to getContactInvitationData, the step at which a user may turn out to be reading
// their own invitation.
constexpr ErrorCodeMapping kSelfInvitationCodes[] = {
    {"cannot_self_accept_invitation", &raiseException<SelfInvitationException>},
};
// Used by the three message methods. They do not map "pending_invitation", unlike the methods that
// take the table below.
constexpr ErrorCodeMapping kRevokedCodes[] = {
    {"revoked", &raiseException<RevokedContactException>},
};
// Used by getContactVaultId and the three data backup methods. It holds the entry of kRevokedCodes
// plus the pending case, so a change to how revocation is reported has to be made in both tables.
constexpr ErrorCodeMapping kRevokedOrPendingCodes[] = {
    {"revoked", &raiseException<RevokedContactException>},
    {"pending_invitation", &raiseException<PendingInvitationException>},
};

} // namespace

// --- relationships ---

QCoro::Task<QString> TrelvaneApi::createTrustedContactRelationship(QString vaultId,
                                                                   QString vaultAuthCode,
                                                                   std::int64_t deviceIndex) {
    // The body is written out because contactBody needs a relationship id, and that id is what
    // this request obtains.
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex}});
    const Json answer =
        co_await callAlways("create-trusted-contact-relationship", std::move(request));
    // The id returned here is the contactRelationshipId that the other methods of this group take.
    co_return json::requireText(answer, "contactRelationshipId");
}

// contactBody takes the relationship id first, then the vault id and its code. All three are
// QString, so a wrong order would compile and send them under the wrong names. No code table is
// passed, so a "revoked" answer gets no dedicated exception from this method.
QCoro::Task<void> TrelvaneApi::cleanupContactRelationship(QString contactRelationshipId,
                                                          QString vaultId, QString vaultAuthCode,
                                                          std::int64_t deviceIndex) {
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    co_await call("clean-up-contact-relationship", std::move(request), AnswerRule::statusNot2xx);
}

// Sends the same members as cleanupContactRelationship and differs only in the operation name, so
// that string alone decides which of the two the server carries out.
QCoro::Task<void> TrelvaneApi::revokeContactRelationship(QString contactRelationshipId,
                                                         QString vaultId, QString vaultAuthCode,
                                                         std::int64_t deviceIndex) {
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    co_await call("revoke-contact-relationship", std::move(request), AnswerRule::statusNot2xx);
}

// --- invitations ---

QCoro::Task<TrustedContactInvitationResponse>
TrelvaneApi::generateContactInvitation(QString vaultId, QString vaultAuthCode,
                                       std::int64_t deviceIndex, QString encryptedContactData,
                                       QString invitationAuthCode, QString contactRelationshipId) {
    // encryptedContactData is put in the body as given; nothing is encrypted at this level. The
    // invitation's own code travels beside the vault's code and does not replace it.
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"encryptedContactData", text(encryptedContactData)},
                         {"invitationAuthCode", text(invitationAuthCode)},
                         {"contactRelationshipId", text(contactRelationshipId)}});
    const Json answer = co_await callAlways("generate-contact-invitation", std::move(request));
    co_return TrustedContactInvitationResponse::fromJson(answer);
}

QCoro::Task<QString> TrelvaneApi::getContactInvitationData(QString vaultId, QString vaultAuthCode,
                                                           std::int64_t deviceIndex,
                                                           QString invitationId,
                                                           QString invitationAuthCode) {
    // The caller proves two things at once: its own vault with vaultAuthCode, and its right to the
    // invitation with invitationAuthCode. Both are plain strings, so keep each under its own name.
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"invitationId", text(invitationId)},
                         {"invitationAuthCode", text(invitationAuthCode)}});
    const Json answer = co_await callAlways("get-contact-invitation-data", std::move(request),
                                            kSelfInvitationCodes);
    // The text is returned still encrypted, just as generateContactInvitation was given it to
    // send.
    co_return json::requireText(answer, "encryptedContactData");
}

// Both a revoked relationship and an invitation not yet accepted raise their own exception, so a
// caller can keep waiting in the second case and give up in the first.
QCoro::Task<QString> TrelvaneApi::getContactVaultId(QString contactRelationshipId, QString vaultId,
                                                    QString vaultAuthCode,
                                                    std::int64_t deviceIndex) {
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    const Json answer =
        co_await callAlways("get-contact-vault-id", std::move(request), kRevokedOrPendingCodes);
    co_return json::requireText(answer, "contactVaultId");
}

// --- messages ---

QCoro::Task<void> TrelvaneApi::sendMessageToTrustedContact(QString vaultId, QString vaultAuthCode,
                                                           std::int64_t deviceIndex,
                                                           QString contactRelationshipId,
                                                           QString encryptedMessage) {
    // The signature starts with vaultId and has the relationship id fourth, whereas
    // getContactMessages and cleanUpContactMessages put the relationship id first. Moving
    // arguments from one call to another needs care, as the compiler accepts either order of
    // strings.
    Json request = body({{"vaultId", text(vaultId)},
                         {"vaultAuthCode", text(vaultAuthCode)},
                         {"deviceIndex", deviceIndex},
                         {"contactRelationshipId", text(contactRelationshipId)},
                         {"encryptedMessage", text(encryptedMessage)}});
    co_await call("send-message-to-trusted-contact", std::move(request), AnswerRule::statusNot2xx,
                  kRevokedCodes);
}

// Fetching asks for no removal. Cleaning up is a separate request, cleanUpContactMessages, so a
// caller can apply the messages first and ask for their removal afterwards.
QCoro::Task<QStringList> TrelvaneApi::getContactMessages(QString contactRelationshipId,
                                                         QString vaultId, QString vaultAuthCode,
                                                         std::int64_t deviceIndex) {
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    const Json answer =
        co_await callAlways("get-contact-messages", std::move(request), kRevokedCodes);
    // Every element is checked here, before the caller applies any: a list that cannot be read
    // whole is not half applied and then fetched again.
    co_return json::requireTextList(answer, "messages");
}

// The body is built from the relationship, the vault and the device alone, so the request cannot
// say which messages were handled.
QCoro::Task<void> TrelvaneApi::cleanUpContactMessages(QString contactRelationshipId,
                                                      QString vaultId, QString vaultAuthCode,
                                                      std::int64_t deviceIndex) {
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    co_await call("clean-up-contact-messages", std::move(request), AnswerRule::statusNot2xx,
                  kRevokedCodes);
}

// --- data backups ---

QCoro::Task<void> TrelvaneApi::entrustContactWithDataBackups(QString contactRelationshipId,
                                                             QString vaultId, QString vaultAuthCode,
                                                             std::int64_t deviceIndex,
                                                             QString encryptedDeviceBackups) {
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    // Added after contactBody, which is not given this value, and before the request is moved into
    // call; a member set after that move would not be sent.
    request["encryptedDeviceBackups"] = text(encryptedDeviceBackups);
    co_await call("entrust-contact-with-data-backups", std::move(request), AnswerRule::statusNot2xx,
                  kRevokedOrPendingCodes);
}

// An optional result lets the caller tell the absence of backups from a backup text, where
// getContactVaultId requires its member. A revoked or pending relationship is still an exception,
// not an empty result.
QCoro::Task<std::optional<QString>>
TrelvaneApi::getContactDataBackups(QString contactRelationshipId, QString vaultId,
                                   QString vaultAuthCode, std::int64_t deviceIndex) {
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    const Json answer =
        co_await callAlways("get-contact-data-backups", std::move(request), kRevokedOrPendingCodes);
    co_return json::optionalText(answer, "backups");
}

QCoro::Task<void> TrelvaneApi::stopTrustingContactWithDataBackups(QString contactRelationshipId,
                                                                  QString vaultId,
                                                                  QString vaultAuthCode,
                                                                  std::int64_t deviceIndex) {
    // The backups themselves are not named: the relationship id is enough to say whose trust ends.
    // The codes are those of entrustContactWithDataBackups, so starting and stopping fail in the
    // same ways.
    Json request = contactBody(contactRelationshipId, vaultId, vaultAuthCode, deviceIndex);
    co_await call("stop-trusting-contact-with-data-backups", std::move(request),
                  AnswerRule::statusNot2xx, kRevokedOrPendingCodes);
}

} // namespace trelvane
