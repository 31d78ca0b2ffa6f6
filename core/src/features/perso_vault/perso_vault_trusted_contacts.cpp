// Trusted contacts and their messages.
#include "api/perso_json.h"
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/perso_vault/utils/vault_problem_report.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/core_context.h"
#include "utils/text_conversions.h"
#include "utils/trelvane_password_generator.h"

#include <QCryptographicHash>

#include <functional>
#include <utility>

namespace trelvane {

namespace {

// Each half of an invitation code.
constexpr int kCodeHalfLength = 8;

// Absent list and no match both give null; with several matches the earliest entry wins. The
// pointer leads into the caller's list, so it must not be used after a wait that may have let
// _refreshTrustedContactList() replace m_trustedContacts: callers copy what they need first.
const TrustedContactCache *findContact(const std::optional<QList<TrustedContactCache>> &contacts,
                                       const std::function<bool(const TrustedContactCache &)> &is) {
    if (!contacts) {
        return nullptr;
    }
    for (const TrustedContactCache &contact : *contacts) {
        if (is(contact)) {
            return &contact;
        }
    }
    return nullptr;
}

// Taken over the encrypted text as the server sent it, so a message already applied is recognised
// without decrypting it again.
QByteArray fingerprint(const QString &encryptedMessage) {
    return QCryptographicHash::hash(encryptedMessage.toUtf8(), QCryptographicHash::Sha256);
}

// What _pullTrustedContactEvents does with a failure depends on this: revoked drops the contact,
// pending ends the pull without an error, core is handed back in the result, and other is thrown
// on to the caller.
enum class PullFailure { revoked, pending, core, other };

// Rethrows the stored exception to test its type. The two specific types come before
// TrelvaneCoreException, so that a general match cannot hide them. `failure` must not be null,
// which std::rethrow_exception does not accept: callers test it first.
PullFailure classify(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RevokedContactException &) {
        return PullFailure::revoked;
    } catch (const PendingInvitationException &) {
        return PullFailure::pending;
    } catch (const TrelvaneCoreException &) {
        return PullFailure::core;
    } catch (...) {
        return PullFailure::other;
    }
}

} // namespace

// Throws StateError when the sync id is absent or empty. Operations that need a registered vault
// await _ensureVaultServerRegistration() first; acceptTrustedContactRelationship instead calls
// this inside its try block and lets the throw skip the confirmation.
PersoVaultOrchestrator::ServerIdentity PersoVaultOrchestrator::serverIdentity() const {
    const PersoVaultMetadata &metadata = content().metadata;
    if (!metadata.syncID() || metadata.syncID()->isEmpty()) {
        throw StateError("The vault is not registered on the personal-sync server");
    }
    return ServerIdentity{*metadata.syncID(), metadata.syncAuthCode(),
                          metadata.currentDeviceIndex()};
}

// --- invitations -----------------------------------------------------------------------------

QCoro::Task<PhysicalDataTransferDTO>
PersoVaultOrchestrator::generateTrustedContactInvitation(QString myName, QString contactName,
                                                         bool isReinvitation) {
    // Must precede serverIdentity(), which throws while the vault has no sync id. The session is
    // taken after this wait, so it describes the vault as it stands once registration is done.
    co_await _ensureVaultServerRegistration();
    const Session session = unlockedSession();
    const ServerIdentity identity = serverIdentity();
    const auto api = TrelvaneApi::of(m_context);
    // Together the halves form the 16-character password of the payload. The server call below
    // receives halfA beside the encrypted text, while halfB goes into the returned transfer object
    // alone: what the server is sent here is 8 of the 16 characters.
    const QString halfA = TrelvanePasswordGenerator::generateSecureRandomString(kCodeHalfLength);
    const QString halfB = TrelvanePasswordGenerator::generateSecureRandomString(kCodeHalfLength);

    QString relationshipId;
    QString secretKey;
    // Inviting again reuses the relationship and its secret key, so no event is queued and the
    // contact keeps its history; just the code halves and the invitation are new.
    if (isReinvitation) {
        const TrustedContactCache *contact = findContact(
            m_trustedContacts, [&](const TrustedContactCache &c) { return c.name == contactName; });
        if (!contact) {
            throw StateError("No trusted contact of that name to invite again");
        }
        // Both values are copied out of the entry because the waits below may see the contact list
        // rebuilt.
        relationshipId = contact->contactRelationshipID;
        secretKey = contact->secretKey;
    } else {
        relationshipId = co_await api->createTrustedContactRelationship(
            identity.vaultId, identity.authCode, identity.deviceIndex);
        // Other work may have run while the server answered, so the session is checked before its
        // queue is touched.
        session.check();
        // Stored as base64 text because it travels inside an event and inside the invitation
        // payload; _pullTrustedContactEvents decodes it back to bytes to open the contact's
        // messages.
        secretKey = QString::fromLatin1(
            TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
        {
            // The braces release the lock before synchroniseThenRebuild(): a full synchronisation
            // runs under this same lock and could not obtain it while this operation still held
            // it.
            const auto operation = co_await acquireOperationLock();
            _queueEvent(TrelvaneEvent::addTrustedContact({.contactRelationshipID = relationshipId,
                                                          .name = contactName,
                                                          .secretKey = secretKey}));
        }
        // Comes before the invitation is created: if it throws, the call ends here and no code is
        // handed out for this contact.
        co_await synchroniseThenRebuild();
    }

    const PasswordDerivationLimits limits = derivationLimitsOf(m_context);
    // Carries what the other side needs to create its own entry: acceptTrustedContactRelationship
    // reads the relationship id and the secret key back from it, so both vaults end up with the
    // same pair.
    const TrustedContactData payload(secretKey, myName, relationshipId);
    QString encrypted = co_await payload.encrypt(halfA + halfB, limits);
    // Deriving the key and encrypting is also a wait, hence a further check before the server is
    // contacted.
    session.check();
    const TrustedContactInvitationResponse invitation = co_await api->generateContactInvitation(
        identity.vaultId, identity.authCode, identity.deviceIndex, std::move(encrypted), halfA,
        relationshipId);
    co_return PhysicalDataTransferDTO::fromParts(invitation.invitationId(), halfA, halfB,
                                                 invitation.expirationDate());
}

QCoro::Task<TrustedContactData>
PersoVaultOrchestrator::retrieveContactDataFromPairingCode(QString code) {
    // The parsed parts take two paths: transferId() and syncCode() go to the server to fetch the
    // encrypted payload, while password() is used for the local decryption alone. Nothing is
    // queued here; acceptTrustedContactRelationship does that with the returned data and the
    // chosen name.
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    // The server needs this vault's identity to hand the invitation out.
    co_await _ensureVaultServerRegistration();
    const ServerIdentity identity = unlockedSession().check().serverIdentity();
    const auto api = TrelvaneApi::of(m_context);
    QString encrypted = co_await api->getContactInvitationData(
        identity.vaultId, identity.authCode, identity.deviceIndex, parts.transferId(),
        parts.syncCode());
    co_return co_await TrustedContactData::decrypt(std::move(encrypted), parts.password());
}

QCoro::Task<QString>
PersoVaultOrchestrator::acceptTrustedContactRelationship(TrustedContactData data, QString name) {
    // Works in two stages: the contact is queued first, without needing the server, then its
    // confirmation is attempted. A failure in the second stage leaves the addition in place.
    const Session session = unlockedSession();
    const QString relationshipId = data.contactRelationshipID();
    {
        const auto operation = co_await acquireOperationLock();
        _queueEvent(TrelvaneEvent::addTrustedContact({.contactRelationshipID = relationshipId,
                                                      .name = name,
                                                      .secretKey = data.secretKey()}));
    }
    try {
        // Unregistered, offline or refused: the confirmation waits for a later pull.
        const ServerIdentity identity = session.check().serverIdentity();
        const auto api = TrelvaneApi::of(m_context);
        // The answer fills the contact's serverVaultID through the confirmation event. As long as
        // that field is empty, _pullTrustedContactEvents asks for the id again.
        const QString inviterVaultId = co_await api->getContactVaultId(
            relationshipId, identity.vaultId, identity.authCode, identity.deviceIndex);
        {
            const auto operation = co_await acquireOperationLock();
            _queueEvent(TrelvaneEvent::confirmTrustedContact(
                {.contactRelationshipID = relationshipId, .serverId = inviterVaultId}));
        }
        // Inside the try as well: when the synchronisation fails, the events queued above remain
        // and the acceptance still succeeds.
        co_await _launchDeviceSynchro();
    } catch (...) {
    }
    // Runs whether or not the confirmation succeeded, so that the new contact shows up in the
    // list. The check stands outside the try, so its failure reaches the caller instead of being
    // swallowed.
    session.check()._rebuildFullState();
    co_return name;
}

// --- edits -----------------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::editTrustedContact(QString contactRelationshipID,
                                                             QString newName) {
    // The lambda captures this call's parameters by reference, and its coroutine reads those
    // captures from the closure after each suspension. Both `work` and the parameters must
    // therefore outlive the run, which awaiting runWithSyncLoader() in this same frame ensures.
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        {
            const auto operation = co_await acquireOperationLock();
            _queueEvent(TrelvaneEvent::editTrustedContactName(
                {.contactRelationshipID = contactRelationshipID, .name = newName}));
        }
        co_await synchroniseThenRebuild();
    };
    co_await runWithSyncLoader(m_context, work);
}

QCoro::Task<void> PersoVaultOrchestrator::revokeTrustedContact(QString contactRelationshipID) {
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        // Throws for an unregistered vault before anything is sent or queued; unlike the
        // invitation, a revocation does not register the vault first.
        const ServerIdentity identity = serverIdentity();
        const auto api = TrelvaneApi::of(m_context);
        // The server first: when it refuses, nothing is queued.
        co_await api->revokeContactRelationship(contactRelationshipID, identity.vaultId,
                                                identity.authCode, identity.deviceIndex);
        session.check();
        {
            // Same lock scope as for the other edits: held for the queueing and released before
            // the synchronisation.
            const auto operation = co_await acquireOperationLock();
            _queueEvent(TrelvaneEvent::dropTrustedContact(
                {.contactRelationshipID = contactRelationshipID}));
        }
        co_await synchroniseThenRebuild();
    };
    co_await runWithSyncLoader(m_context, work);
}

// --- messages --------------------------------------------------------------------------------

std::optional<TrelvaneEvent>
PersoVaultOrchestrator::eventForContactMessage(const QString &contactRelationshipID,
                                               const TrustedContactMessage &message) {
    // Turns one message into at most one event and leaves the queueing to the caller. An empty
    // result means that there is nothing to apply, which is not an error.
    const QString &c = contactRelationshipID;
    if (const auto *shared = message.as<SharedVaultMessage>()) {
        // A shared vault this vault already holds is not joined a second time (an invitation
        // sent again, or a message fetched again after a lost clean-up).
        QHash<QString, QString> held; // local id -> server id, while not dropped
        // Keyed by local id because a drop event names just that id. Replaying in order matters: a
        // creation of element 5 for server vault S followed by a drop of 5 leaves S out of `held`,
        // so a new invitation to S is accepted; without the drop, it is ignored.
        for (const TrelvaneEvent &event : _allVaultEvents()) {
            if (const auto *created = event.as<SharedVaultCreationEvent>()) {
                held.insert(created->elId(), created->serverId());
            } else if (const auto *dropped = event.as<SharedVaultDropEvent>()) {
                held.remove(dropped->elId());
            }
        }
        // The map is keyed by local id, so the server id has to be searched for among the values.
        for (const QString &serverId : std::as_const(held)) {
            if (serverId == shared->serverSharedVaultID) {
                return std::nullopt;
            }
        }
        return TrelvaneEvent::createSharedVault({.elId = _nextElementID(),
                                                 .serverId = shared->serverSharedVaultID,
                                                 .secretKey = shared->sharedVaultSecret});
    }
    // Handlers are matched by position, and several have the same signature: swapping two of them
    // would compile and silently produce the wrong event. The order is shared vault, data backup,
    // its cancellation, password backup, its cancellation.
    return message.when(
        [](const QString &, const QString &) -> std::optional<TrelvaneEvent> {
            return std::nullopt; // handled above
        },
        [&]() -> std::optional<TrelvaneEvent> {
            return TrelvaneEvent::contactDataBackup({.contactRelationshipID = c});
        },
        [&]() -> std::optional<TrelvaneEvent> {
            return TrelvaneEvent::cancelContactDataBackup({.contactRelationshipID = c});
        },
        [&](const QString &key) -> std::optional<TrelvaneEvent> {
            return TrelvaneEvent::contactPasswordBackup(
                {.contactRelationshipID = c, .passwordBackupKey = key});
        },
        [&]() -> std::optional<TrelvaneEvent> {
            return TrelvaneEvent::cancelContactPasswordBackup({.contactRelationshipID = c});
        });
}

QCoro::Task<PersoVaultOrchestrator::TrustedContactPullResult>
PersoVaultOrchestrator::_pullTrustedContactEvents(const QString &contactRelationshipID) {
    // The parameter is a reference, and a coroutine does not extend the life of what it refers to.
    // The copy keeps the id valid across the waits, even if the caller's string belonged to a list
    // that is replaced meanwhile.
    const QString id = contactRelationshipID;
    // The caller holds the operation lock (the full synchronisation does).
    const Session session = unlockedSession();
    const TrustedContactCache *found =
        findContact(m_trustedContacts,
                    [&](const TrustedContactCache &c) { return c.contactRelationshipID == id; });
    if (!found) {
        throw StateError("No element");
    }
    // Copied for the same reason: `found` points into m_trustedContacts, while the name and secret
    // key are still needed after several waits.
    const TrustedContactCache contact = *found;
    const ServerIdentity identity = serverIdentity();
    const auto api = TrelvaneApi::of(m_context);
    // `changed` is set by a queued event or a received message; `error` carries a failure that did
    // not stop the pull. Both can be set at once.
    TrustedContactPullResult result;

    QStringList messages;
    // C++ does not allow co_await inside a catch handler, and the revoked case has to await a
    // clean-up. The exception is therefore stored here and dealt with after the block.
    std::exception_ptr failure;
    try {
        if (!contact.serverVaultID) {
            const QString contactVaultId = co_await api->getContactVaultId(
                id, identity.vaultId, identity.authCode, identity.deviceIndex);
            // Queued before the messages are requested. If that request then fails as pending or
            // core, the result is returned with `changed` already true and the event queued, but
            // not written by this method.
            session.check()._queueEvent(TrelvaneEvent::confirmTrustedContact(
                {.contactRelationshipID = id, .serverId = contactVaultId}));
            result.changed = true;
        }
        messages = co_await api->getContactMessages(id, identity.vaultId, identity.authCode,
                                                    identity.deviceIndex);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        switch (classify(failure)) {
        case PullFailure::revoked:
            // The contact ended the relationship: acknowledge it and drop the contact.
            co_await api->cleanupContactRelationship(id, identity.vaultId, identity.authCode,
                                                     identity.deviceIndex);
            // Follows the clean-up: if that call throws, the drop is not queued and the contact
            // stays in the vault.
            session.check()._queueEvent(
                TrelvaneEvent::dropTrustedContact({.contactRelationshipID = id}));
            // The failure is returned along with the change, so the caller can both refresh the
            // contacts and tell that the relationship was ended by the other side.
            co_return TrustedContactPullResult{true, failure};
        case PullFailure::pending:
            // An invitation not yet accepted is an ordinary state, so `error` stays empty.
            co_return result;
        case PullFailure::core:
            result.error = failure;
            co_return result;
        case PullFailure::other:
            std::rethrow_exception(failure);
        }
    }
    session.check();

    const QByteArray key = safeBase64Decode(contact.secretKey);
    // A working copy: m_appliedContactMessages is updated after the write has succeeded, so a
    // failed write leaves the record as it was. `fetched` gathers the fingerprints of this batch,
    // including those of messages skipped or unreadable.
    QSet<QByteArray> alreadyApplied = m_appliedContactMessages.value(id);
    QSet<QByteArray> fetched;
    QList<TrelvaneEvent> applied;
    for (const QString &message : messages) {
        const QByteArray print = fingerprint(message);
        fetched.insert(print);
        if (alreadyApplied.contains(print)) {
            continue;
        }
        std::optional<DecryptionResult> opened;
        try {
            opened = TrelvaneCryptographyV2::decryptWithSecretKey(message, key);
        } catch (const BadCryptoFormatException &) {
            // Reported to the caller; the other messages are still applied and all deleted, so
            // that none is applied twice and the inbox is not blocked by this one.
            result.error = std::current_exception();
            continue;
        } catch (...) {
            // Other decryption failures are turned into an unauthenticated result, so that they
            // follow the path just below and are reported under the contact's name.
            opened = DecryptionResult::error();
        }
        if (!opened->authenticationSuccess() || !opened->value()) {
            // Each unreadable message overwrites the previous error, so the caller receives the
            // last one of the batch.
            result.error = std::make_exception_ptr(ContactMessageDecryptionException(contact.name));
            continue;
        }
        try {
            const TrustedContactMessage read =
                TrustedContactMessage::fromJson(decodeJson(*opened->value()));
            if (std::optional<TrelvaneEvent> event = eventForContactMessage(id, read)) {
                // `applied` mirrors, in the same order, what this loop puts in the queue, so that
                // a failed write can find those events again and take them out.
                applied.append(*event);
                _queueEvent(std::move(*event));
            }
        } catch (...) {
            // A message of a kind this version does not read is dropped.
        }
    }
    // True even when no message produced an event, for example when all were recognised or
    // unreadable: the batch still goes through the write below before the server is asked to
    // delete it.
    if (!messages.isEmpty()) {
        result.changed = true;
    }
    // The order from here on is the guarantee against loss: write the events, remember the
    // fingerprints, then let the server delete. Deleting first would lose the messages if the
    // write failed.
    if (result.changed) {
        std::exception_ptr writeFailure;
        try {
            co_await _persist();
        } catch (...) {
            writeFailure = std::current_exception();
        }
        if (writeFailure) {
            // Not written, not applied: the messages stay on the server for the next pull.
            if (session.isCurrent() && !applied.isEmpty()) {
                // Reached while the session is still current, since content() would otherwise not
                // be the queue these events went into. A confirmation queued earlier in this pull
                // is not part of `applied` and stays.
                QList<TrelvaneEvent> &queue = content().eventQueue;
                // Searches from the end for `applied` as one unbroken run, so older equal events
                // are left alone. With queue [a, x, y, b] and applied [x, y], position 2 holds [y,
                // b] and does not match, position 1 does, and [a, b] remains. A queue shorter than
                // `applied` starts below zero and is left as it is.
                for (qsizetype at = queue.size() - applied.size(); at >= 0; --at) {
                    if (queue.mid(at, applied.size()) == applied) {
                        queue.remove(at, applied.size());
                        break;
                    }
                }
            }
            // Leaves before the fingerprints are recorded and before the clean-up, which is what
            // allows the next pull to apply the same messages.
            std::rethrow_exception(writeFailure);
        }
    }
    alreadyApplied.unite(fetched);
    // Recorded before the clean-up is attempted: should it fail, the next pull receives the same
    // texts and skips them by fingerprint.
    m_appliedContactMessages.insert(id, alreadyApplied);

    // The variable is reused for the clean-up, again because the outcome is handled outside the
    // catch handler.
    failure = nullptr;
    try {
        co_await api->cleanUpContactMessages(id, identity.vaultId, identity.authCode,
                                             identity.deviceIndex);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The messages come back at the next pull and are recognised there.
        if (classify(failure) == PullFailure::other) {
            std::rethrow_exception(failure);
        }
        // An error met while reading the messages takes precedence over the failed clean-up.
        if (!result.error) {
            result.error = failure;
        }
        co_return result;
    }
    // The server deleted what it handed out; fingerprints of those are no longer needed.
    alreadyApplied.subtract(fetched);
    if (alreadyApplied.isEmpty()) {
        m_appliedContactMessages.remove(id);
    } else {
        m_appliedContactMessages.insert(id, alreadyApplied);
    }
    co_return result;
}

// --- the contact list ------------------------------------------------------------------------

void PersoVaultOrchestrator::_refreshTrustedContactList() {
    // The list is replayed from the events into a local variable and replaces m_trustedContacts at
    // the end, so the previous list stays whole until then.
    QList<TrustedContactCache> contacts;
    // The returned pointer is used at once, within the same event: a later append or removal may
    // move the entries.
    auto entryOf = [&](const QString &id) -> TrustedContactCache * {
        for (TrustedContactCache &contact : contacts) {
            if (contact.contactRelationshipID == id) {
                return &contact;
            }
        }
        return nullptr;
    };
    auto visit = [&](const TrelvaneEvent &event) {
        // Applies `change` to the contact an event names. An event for an unknown or already
        // dropped contact changes nothing and is reported instead, so one orphan does not stop the
        // replay.
        auto on = [&](const QString &id, const std::function<void(TrustedContactCache &)> &change) {
            TrustedContactCache *entry = entryOf(id);
            if (!entry) {
                // The event's text form masks its secrets. The list is rebuilt at every
                // synchronisation: the same orphan is reported once, as fold problems are.
                QString problem = QStringLiteral("Contact event parsing failed for ") +
                                  event.toString() + QStringLiteral(" - no trusted contact ") + id;
                if (!m_reportedFoldProblems.contains(problem)) {
                    m_reportedFoldProblems.insert(problem);
                    reportVaultProblemLater(m_context, problem);
                }
                return;
            }
            change(*entry);
        };
        if (const auto *e = event.as<TrustedContactAdditionEvent>()) {
            // A new entry starts unconfirmed and without backups; the events replayed after it
            // fill in those fields.
            contacts.append(TrustedContactCache{.contactRelationshipID = e->contactRelationshipID(),
                                                .name = e->name(),
                                                .secretKey = e->secretKey(),
                                                .serverVaultID = std::nullopt,
                                                .hasMyDataBackup = false,
                                                .hasMyMasterPasswordBackup = false});
        } else if (const auto *e = event.as<TrustedContactNameEditionEvent>()) {
            // The last rename replayed wins, since each one overwrites the name.
            on(e->contactRelationshipID(), [&](TrustedContactCache &c) { c.name = e->name(); });
        } else if (const auto *e = event.as<TrustedContactConfirmationEvent>()) {
            on(e->contactRelationshipID(),
               [&](TrustedContactCache &c) { c.serverVaultID = e->serverId(); });
        } else if (const auto *e = event.as<TrustedContactDropEvent>()) {
            // Does not go through on(): dropping a contact that is already gone, as when two
            // devices both queued the drop, passes without a report.
            contacts.removeIf([&](const TrustedContactCache &c) {
                return c.contactRelationshipID == e->contactRelationshipID();
            });
        } else if (const auto *e = event.as<MyDataBackup>()) {
            on(e->contactRelationshipID(),
               [](TrustedContactCache &c) { c.hasMyDataBackup = true; });
        } else if (const auto *e = event.as<MyDataBackupCancellation>()) {
            on(e->contactRelationshipID(),
               [](TrustedContactCache &c) { c.hasMyDataBackup = false; });
        } else if (const auto *e = event.as<MyPasswordBackup>()) {
            on(e->contactRelationshipID(),
               [](TrustedContactCache &c) { c.hasMyMasterPasswordBackup = true; });
        } else if (const auto *e = event.as<MyPasswordBackupCancellation>()) {
            on(e->contactRelationshipID(),
               [](TrustedContactCache &c) { c.hasMyMasterPasswordBackup = false; });
        } else {
            // News of the contact's own backups: the contact must be known.
            auto mustExist = [&](const auto *e) {
                if (e) {
                    on(e->contactRelationshipID(), [](TrustedContactCache &) {});
                }
            };
            mustExist(event.as<ContactDataBackup>());
            mustExist(event.as<ContactDataBackupCancellation>());
            mustExist(event.as<ContactPasswordBackup>());
            mustExist(event.as<ContactPasswordBackupCancellation>());
        }
    };
    // The log, then the queue, read where they lie: a copy of every event of the vault would
    // cost an unlock more than the contacts it finds.
    const RawPersoVaultContent &content = this->content();
    // The log comes first because the queued events are local changes not yet given an index. If
    // the log renames a contact to A and the queue renames it to B, the list shows B before the
    // upload has taken place.
    for (const auto &[index, event] : content.eventList) {
        visit(event);
    }
    for (const TrelvaneEvent &event : content.eventQueue) {
        visit(event);
    }
    // Pointers obtained earlier from findContact() on this list are invalid from here on.
    m_trustedContacts = std::move(contacts);
}

} // namespace trelvane
