// Members of a personal shared vault: invitations, removals and the deletion for everyone.
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_shared_vault/perso_shared_vault_orchestrator.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/trusted_contacts/trusted_contact_message.h"
#include "model/event_list_serializer.h"
#include "utils/text_conversions.h"

#include <algorithm>
#include <stdexcept>

namespace trelvane {

QCoro::Task<void> PersoSharedVaultOrchestrator::inviteTrustedContactToShareVaultWithSync(
    QString contactRelationshipID, QString contactVaultId, QString contactName,
    QString contactSecretKey) {
    const auto self = shared_from_this();
    {
        const std::shared_ptr<AsyncMutex> lock = m_operationLock; // outlives the guard
        const auto guard = co_await lock->lock();
        // Drawn under the same lock as the queueing below, so that two invitations running at once
        // cannot both take the same index.
        const std::int64_t index = _nextRecipientIndex();
        addEvent(TrelvaneEvent::sharedVaultAddRecipient(
            {.idx = index, .serverId = contactVaultId, .name = contactName}));
        _refreshVaultRecipientList();
        // Written before anything is sent: when this throws, the contact has not received the key
        // and the server has not been asked to admit anyone.
        co_await _persistSharedVault();
    }
    const auto api = TrelvaneApi::of(m_context);

    // The message carries the shared vault's id and its key, so it is encrypted with the contact's
    // own secret key, not with the shared vault's.
    const TrustedContactMessage invitation(SharedVaultMessage{m_serverId, m_secretKey});
    co_await api->sendMessageToTrustedContact(
        m_syncID, m_syncAuthCode, m_currentDeviceIndex, contactRelationshipID,
        invitation.encrypt(safeBase64Decode(contactSecretKey)));

    // The log as it stands (not the queue), for the server to check the new member against.
    QList<EncryptedEvent> allVaultEvents;
    const QByteArray key = safeBase64Decode(m_secretKey);
    // Each event is encrypted separately and keeps its log index. The loop has no suspension
    // point, so no other coroutine on this thread can change the log during the iteration.
    for (const auto &[index, event] : rawContent().eventList) {
        allVaultEvents.append(
            EncryptedEvent({.eventIndex = index,
                            .encryptedData = TrelvaneCryptographyV2::encryptWithSecretKey(
                                QString::fromStdString(EncryptedEvent::payloadOf(event)), key)}));
    }
    co_await api->inviteContactToSharedVault(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                             m_serverId, contactRelationshipID,
                                             std::move(allVaultEvents));
    co_await synchronizeSharedVault();
}

QCoro::Task<void>
PersoSharedVaultOrchestrator::removeRecipientWithSync(std::int64_t recipientIndex) {
    const auto self = shared_from_this();
    // A member may always remove itself.
    if (recipientIndex != m_myRecipientIndex && !isOwner()) {
        throw std::runtime_error("You must be owner to remove a recipient.");
    }
    QString recipientVaultId;
    {
        const std::shared_ptr<AsyncMutex> lock = m_operationLock; // outlives the guard
        const auto guard = co_await lock->lock();
        addEvent(TrelvaneEvent::sharedVaultRemoveRecipient({.idx = recipientIndex}));
        // Still the list from before the removal, since addEvent does not rebuild it; that is why
        // the member can be found here.
        const QList<PersoSharedVaultRecipient> &members = recipients();
        const auto member = std::find_if(members.begin(), members.end(), [&](const auto &r) {
            return r.index() == recipientIndex;
        });
        if (member == members.end()) {
            throw StateError("No element");
        }
        // Copied before the refresh, which replaces the list that the iterator points into.
        recipientVaultId = member->serverId();
        _refreshVaultRecipientList();
    }
    // The removal event goes up before the server is asked to remove the member; if the exchange
    // throws, that request is not made.
    co_await synchronizeSharedVault();
    const auto api = TrelvaneApi::of(m_context);
    co_await api->removeRecipientFromSharedVault(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                                 m_serverId, recipientVaultId);
}

QCoro::Task<void> PersoSharedVaultOrchestrator::removeAllRecipients() {
    const auto self = shared_from_this();
    if (!isOwner()) {
        throw std::runtime_error("You must be owner to revoke recipients from a vault.");
    }
    QStringList others;
    QStringList me;
    // The ids are copied out before the first request, because a refresh during a suspension would
    // replace the list being iterated.
    for (const PersoSharedVaultRecipient &member : recipients()) {
        (member.serverId() == m_syncID ? me : others).append(member.serverId());
    }
    const auto api = TrelvaneApi::of(m_context);
    // This vault last, so it keeps its access until the others are gone.
    const QStringList order = others + me;
    // With members A, B and C and this vault being A, the order is B, C, A. A request that throws
    // ends the loop, so the ids after it are not sent and this vault is still a member.
    for (const QString &vaultId : order) {
        co_await api->removeRecipientFromSharedVault(m_syncID, m_syncAuthCode, m_currentDeviceIndex,
                                                     m_serverId, vaultId);
    }
}

QCoro::Task<void> PersoSharedVaultOrchestrator::cleanUpForRemoval() {
    const auto self = shared_from_this();
    // When the file is already gone, this returns without contacting the server.
    co_await cleanUpRemovedSharedVault(m_context, m_vaultIndex, m_localId, m_syncID, m_syncAuthCode,
                                       m_currentDeviceIndex, m_serverId);
}

} // namespace trelvane
