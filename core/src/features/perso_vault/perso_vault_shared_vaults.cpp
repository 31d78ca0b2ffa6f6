// Personal shared-vault operations.
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/sync_notifier/sync_state.h"
#include "model/element_id.h"
#include "utils/core_context.h"

#include <functional>
#include <stdexcept>

namespace trelvane {

// Rebuilds the state whether or not the synchronisation succeeded, so that it reflects what the
// vault holds by then, and only afterwards reports a failure to the caller.
QCoro::Task<void> PersoVaultOrchestrator::synchroniseThenRebuild() {
    const Session session = unlockedSession();
    std::exception_ptr failure;
    try {
        co_await _launchDeviceSynchro();
    } catch (...) {
        // Kept rather than rethrown at once, which would skip the rebuild. If the session check
        // below throws, that exception leaves in place of this one.
        failure = std::current_exception();
    }
    session.check()._rebuildFullState();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Accepts the id of an element inside a shared vault and resolves it through its parent vault's
// id. An id with no loaded shared vault raises StateError, so callers need no null check.
std::shared_ptr<PersoSharedVaultOrchestrator>
PersoVaultOrchestrator::sharedVaultOfElement(const QString &elementId) const {
    const QString localId = ElementIDX::parentSharedVaultID(elementId);
    const auto *shared = m_sharedVaultOrchestrators.find(localId);
    if (!shared) {
        throw StateError("No shared vault " + localId.toStdString() + " in this vault");
    }
    // Returned as an owning copy: a caller can go on using the controller across a co_await even
    // if its map entry is removed meanwhile.
    return *shared;
}

// --- creation ------------------------------------------------------------------------------

QCoro::Task<QString> PersoVaultOrchestrator::createSharedVault(std::optional<QString> name,
                                                               QString myName,
                                                               bool withSyncAndStateRebuild) {
    // Filled through a reference by the work below. Failures of the work end in the indicator and
    // not here, so an unset value is how this method learns that no id was drawn.
    std::optional<QString> newSharedVaultLocalId;
    std::function<QCoro::Task<void>()> work = [&]() {
        return _createSharedVaultRaising(name, myName, withSyncAndStateRebuild,
                                         newSharedVaultLocalId);
    };
    co_await runWithSyncLoader(m_context, work);
    if (!newSharedVaultLocalId) {
        // The cause is in the synchronisation indicator.
        throw StateError("The new shared vault's local id was never set");
    }
    co_return *newSharedVaultLocalId;
}

// The raising form of the creation: failures reach the caller, which lets a longer operation stop
// at this step. The last parameter is a reference written after a suspension, so the caller's
// variable must live until the task has finished.
QCoro::Task<void>
PersoVaultOrchestrator::_createSharedVaultRaising(std::optional<QString> name, QString myName,
                                                  bool withSyncAndStateRebuild,
                                                  std::optional<QString> &newSharedVaultLocalId) {
    // Has to come before serverIdentity(): a vault created offline has no identity on the server
    // until it is registered.
    co_await _ensureVaultServerRegistration();
    const Session session = unlockedSession();
    const ServerIdentity identity = serverIdentity();
    {
        // Held only while the id is drawn. The block ends before the server request, so other
        // operations on this vault do not wait for the network.
        const auto operation = co_await acquireOperationLock();
        newSharedVaultLocalId = _nextElementID();
    }
    const QString localId = *newSharedVaultLocalId;
    const auto api = TrelvaneApi::of(m_context);
    const QString serverId =
        co_await api->createSharedVault(identity.vaultId, identity.authCode, identity.deviceIndex);
    // The vault may have been locked while the server answered, so the session is checked before
    // anything is queued or added to the map.
    session.check();
    // The key is made on this device and is not among the arguments of the server request above.
    // It is kept as Base64 text, which is plain ASCII, so the Latin-1 conversion loses nothing.
    const QString key =
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
    const auto shared = PersoSharedVaultOrchestrator::create(
        m_context, vaultIndex(), identity.vaultId, identity.authCode, localId, serverId, key, name,
        myName, identity.deviceIndex);
    {
        // The event and the map entry are added under one hold of the lock, so another operation
        // that takes it finds both or neither.
        const auto operation = co_await acquireOperationLock();
        _queueEvent(TrelvaneEvent::createSharedVault(
            {.elId = localId, .serverId = serverId, .secretKey = key}));
        m_sharedVaultOrchestrators.insertOrAssign(localId, shared);
    }
    co_await shared->synchronizeSharedVault();
    // With false, the creation event stays in the personal queue and the state is not rebuilt; the
    // caller must do both later, as _setupSharedVaultWithUniqueItem does once its item has moved.
    if (withSyncAndStateRebuild) {
        co_await synchroniseThenRebuild();
    }
}

// --- one item shared alone ------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::_setupSharedVaultWithUniqueItem(EventKind move,
                                                                          QString elementId,
                                                                          QString parentFolderId,
                                                                          QString myName) {
    _checkLock(); // before anything is created
    // Each step raises its own failure, so that the run stops at the first one and the indicator
    // shows it, whatever other operation set the indicator meanwhile.
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        // Tested before the creation, so a refused folder does not leave an empty shared vault
        // behind.
        if (ElementIDX::isShared(parentFolderId)) {
            throw MoveSharedVaultInsideSharedVaultException();
        }
        std::optional<QString> drawn;
        // Passes false because the placement and the move are still to come and the rebuild is
        // done once, around the move. On a normal return `drawn` is set, and a failure leaves by
        // exception, so the dereferences below always find a value.
        co_await _createSharedVaultRaising(std::nullopt, myName, false, drawn);
        // Destination of the move: a drawn id L gives L/0_0, a place inside the new shared vault.
        const QString root = *drawn + QStringLiteral("/0_0");
        // The new shared vault is shown in the item's folder.
        TrelvaneEvent placement = TrelvaneEvent::moveSharedVaultIntoFolder(
            {.sharedVaultId = *drawn, .elId = parentFolderId});
        co_await _queuePersonalEvent(std::move(placement));
        // A move across vaults: copied into the shared vault and synchronised there before the
        // personal deletion is queued.
        const Session session = unlockedSession();
        std::function<QCoro::Task<void>()> moving = [&]() {
            return _moveItemRaising(move, elementId, root, true);
        };
        co_await _withRebuild(session, true, moving);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// This method and the next two differ only in the event kind they pass, which tells the common
// code what type of item it moves.
QCoro::Task<void> PersoVaultOrchestrator::setupSharedVaultWithUniqueInternetAccount(
    QString elementId, QString parentFolderId, QString myName) {
    co_await _setupSharedVaultWithUniqueItem(EventKind::moveInternetAccount, std::move(elementId),
                                             std::move(parentFolderId), std::move(myName));
}

QCoro::Task<void> PersoVaultOrchestrator::setupSharedVaultWithUniqueSecureCode(
    QString elementId, QString parentFolderId, QString myName) {
    co_await _setupSharedVaultWithUniqueItem(EventKind::moveSecureCode, std::move(elementId),
                                             std::move(parentFolderId), std::move(myName));
}

QCoro::Task<void> PersoVaultOrchestrator::setupSharedVaultWithUniqueConnectorAccount(
    QString elementId, QString parentFolderId, QString myName) {
    co_await _setupSharedVaultWithUniqueItem(EventKind::moveConnectorAccount, std::move(elementId),
                                             std::move(parentFolderId), std::move(myName));
}

// `elementId` serves twice: it names the item to move out, and through its parent id the shared
// vault to delete. The deletion takes the whole vault for every recipient, not just this item, so
// anything else stored there goes too.
QCoro::Task<void> PersoVaultOrchestrator::_unshareSharedItem(EventKind move, QString elementId,
                                                             QString destination) {
    _checkLock();
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame.
    // The named variable therefore has to live until the co_await below has finished.
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        // The personal copy reaches the server before the shared vault goes: a failure in
        // between leaves the item twice, never nowhere.
        co_await _moveItemRaising(move, elementId, destination, true);
        // The old id still works after the move, because only the shared vault's part of it is
        // looked up.
        co_await session.check()._deleteSharedVaultForAllRecipientsRaising(elementId);
        co_await session.check().synchroniseThenRebuild();
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// As with the setup methods, the three unshare methods differ only in the event kind.
QCoro::Task<void> PersoVaultOrchestrator::unshareSharedInternetAccount(QString elementId,
                                                                       QString destination) {
    co_await _unshareSharedItem(EventKind::moveInternetAccount, std::move(elementId),
                                std::move(destination));
}

QCoro::Task<void> PersoVaultOrchestrator::unshareSharedSecureCode(QString elementId,
                                                                  QString destination) {
    co_await _unshareSharedItem(EventKind::moveSecureCode, std::move(elementId),
                                std::move(destination));
}

QCoro::Task<void> PersoVaultOrchestrator::unshareSharedConnectorAccount(QString elementId,
                                                                        QString destination) {
    co_await _unshareSharedItem(EventKind::moveConnectorAccount, std::move(elementId),
                                std::move(destination));
}

// Adds an event to a shared vault's own queue, not to the personal one. `localId` is a reference
// and is read only before the first co_await; keep it so, since the caller's text may be gone
// after a suspension.
QCoro::Task<void> PersoVaultOrchestrator::_applySharedEvent(const QString &localId,
                                                            TrelvaneEvent event, bool synchronise) {
    const Session session = unlockedSession();
    const auto shared = _sharedVaultOrThrow(localId);
    co_await shared->queueEvent(std::move(event));
    session.check();
    // With false, the event waits in the shared vault's queue for a later synchronisation, which
    // lets a caller group several events.
    if (synchronise) {
        co_await shared->synchronizeSharedVault();
        session.check();
    }
}

// --- ownership questions ---------------------------------------------------------------------

bool PersoVaultOrchestrator::amIOwner(const QString &elementId) const {
    // An element outside any shared vault has no other members, so the answer is yes without a
    // lookup.
    if (!ElementIDX::isShared(elementId)) {
        return true;
    }
    const auto *shared =
        m_sharedVaultOrchestrators.find(ElementIDX::parentSharedVaultID(elementId));
    // An unknown shared vault answers no here, whereas sharedVaultOfElement raises, so this
    // question can be asked about an element whose vault is not loaded.
    if (!shared) {
        return false;
    }
    try {
        return (*shared)->isOwner();
    } catch (const UnsetFieldError &) {
        return false; // not listed as a member (yet)
    }
}

// Unlike amIOwner, this raises StateError when the element's shared vault is not loaded; so does
// sharedVaultMyRecipientIndex.
bool PersoVaultOrchestrator::isRecipientOwner(const QString &elementId,
                                              std::int64_t recipientIndex) const {
    return sharedVaultOfElement(elementId)->isRecipientOwner(recipientIndex);
}

std::int64_t PersoVaultOrchestrator::sharedVaultMyRecipientIndex(const QString &elementId) const {
    return sharedVaultOfElement(elementId)->myRecipientIndex();
}

// --- members -----------------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::deleteSharedVaultForAllRecipients(QString elementId) {
    // The lambda only passes on the task of the raising form, which _unshareSharedItem calls
    // directly so that a failure stops its own sequence.
    std::function<QCoro::Task<void>()> work = [&]() {
        return _deleteSharedVaultForAllRecipientsRaising(elementId);
    };
    co_await runWithSyncLoader(m_context, work);
}

QCoro::Task<void>
PersoVaultOrchestrator::_deleteSharedVaultForAllRecipientsRaising(QString elementId) {
    const Session session = unlockedSession();
    const QString localId = ElementIDX::parentSharedVaultID(elementId);
    // This pointer keeps the controller alive after its map entry is removed, for the clean-up
    // that still runs on it.
    const auto shared = sharedVaultOfElement(elementId);
    // Done before any local change: if it fails, the personal queue and the map are as they were,
    // and the vault can still be found for another attempt.
    co_await shared->removeAllRecipients();
    {
        // Queueing the drop, detaching and removing the entry form one step under the lock, so no
        // other operation holding it sees a vault that is dropped but still listed.
        const auto operation = co_await acquireOperationLock();
        _queueEvent(TrelvaneEvent::dropSharedVault({.elId = localId}));
        // Detached, it can no longer write back the file deleted below.
        shared->detach();
        m_sharedVaultOrchestrators.remove(localId);
    }
    // Runs after the lock is released, and only on a detached controller; in the other order a
    // late write could bring the file back.
    co_await shared->cleanUpForRemoval();
    session.check();
    co_await synchroniseThenRebuild();
}

QCoro::Task<void>
PersoVaultOrchestrator::removeRecipientFromSharedVault(QString elementId,
                                                       std::int64_t recipientIndex) {
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        const QString localId = ElementIDX::parentSharedVaultID(elementId);
        const auto shared = sharedVaultOfElement(elementId);
        co_await shared->removeRecipientWithSync(recipientIndex);
        session.check();
        // Two outcomes, by index: if this user is recipient 2, removing 2 queues a drop event in
        // the personal log and synchronises it, while removing 3 changes only the shared vault, so
        // rebuilding the personal state is enough.
        if (recipientIndex == shared->myRecipientIndex()) {
            // Leaving: the shared vault goes from this vault too.
            {
                const auto operation = co_await acquireOperationLock();
                _queueEvent(TrelvaneEvent::dropSharedVault({.elId = localId}));
            }
            co_await synchroniseThenRebuild();
        } else {
            _rebuildFullState();
        }
    };
    co_await runWithSyncLoader(m_context, work);
}

// Runs without the synchronisation indicator, so each failure is raised straight to the caller.
// Ownership, the contact's existence and its confirmation are tested in turn before anything is
// sent.
QCoro::Task<void>
PersoVaultOrchestrator::inviteConfirmedTrustedContactToShareVault(QString elementId,
                                                                  QString contactRelationshipID) {
    const Session session = unlockedSession();
    const auto shared = sharedVaultOfElement(elementId);
    if (!shared->isOwner()) {
        throw std::runtime_error("You must be owner to invite a contact into a shared vault.");
    }
    const TrustedContactCache *found = nullptr;
    // The contact list may be unset; that ends in the same error as a contact that is not in it.
    if (m_trustedContacts) {
        for (const TrustedContactCache &contact : *m_trustedContacts) {
            if (contact.contactRelationshipID == contactRelationshipID) {
                found = &contact;
                break;
            }
        }
    }
    if (!found) {
        throw StateError("No element");
    }
    // The server vault id is dereferenced for the invitation below, so a contact without one has
    // to be refused here.
    if (!found->serverVaultID) {
        throw StateError("The contact has not confirmed the relationship yet");
    }
    // Copied because `found` points into m_trustedContacts, which may be replaced while the
    // invitation is awaited.
    const TrustedContactCache contact = *found;
    co_await shared->inviteTrustedContactToShareVaultWithSync(
        contact.contactRelationshipID, *contact.serverVaultID, contact.name, contact.secretKey);
    // No personal event was queued, so the state is rebuilt without a personal synchronisation.
    session.check()._rebuildFullState();
}

// Common body of the two ownership methods: `give` chooses between the granting and the
// withdrawing event, and the index names the recipient within this shared vault. Only an owner
// gets past the first test.
QCoro::Task<void> PersoVaultOrchestrator::changeRecipientOwnership(QString elementId,
                                                                   std::int64_t recipientIndex,
                                                                   bool give) {
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        const auto shared = sharedVaultOfElement(elementId);
        if (!shared->isOwner()) {
            throw std::runtime_error("You must be owner to change the owners of a shared vault.");
        }
        {
            const auto lock = shared->operationLock(); // outlives the guard
            // This is the shared vault's own lock, not the personal one, because the event goes
            // into the shared vault's log.
            const auto guard = co_await lock->lock();
            if (give) {
                shared->addEvent(TrelvaneEvent::giveSharedVaultOwnership({.idx = recipientIndex}));
            } else {
                shared->addEvent(
                    TrelvaneEvent::removeSharedVaultOwnership({.idx = recipientIndex}));
            }
            // Refreshed under the same guard as the event, so no operation waiting for the lock
            // sees a recipient list that lags behind the log.
            shared->_refreshVaultRecipientList();
        }
        // The guard's block has ended, so the lock is not held by this method during the network
        // exchange. The shared vault goes first, and the personal rebuild then works from its
        // updated state.
        co_await shared->synchronizeSharedVault();
        co_await synchroniseThenRebuild();
    };
    co_await runWithSyncLoader(m_context, work);
}

QCoro::Task<void>
PersoVaultOrchestrator::addRecipientOwnershipOnSharedVault(QString elementId,
                                                           std::int64_t recipientIndex) {
    co_await changeRecipientOwnership(std::move(elementId), recipientIndex, true);
}

QCoro::Task<void>
PersoVaultOrchestrator::removeRecipientOwnershipOnSharedVault(QString elementId,
                                                              std::int64_t recipientIndex) {
    co_await changeRecipientOwnership(std::move(elementId), recipientIndex, false);
}

} // namespace trelvane
