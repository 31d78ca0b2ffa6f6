// Backups entrusted to trusted contacts.
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/core_context.h"
#include "utils/strict_json.h"
#include "utils/text_conversions.h"

#include <utility>

namespace trelvane {

// A key given by the caller wins without a look at the list, so it also works for a contact the
// list does not hold. Otherwise the contact must be in the loaded list, or this raises.
QString PersoVaultOrchestrator::contactSecretKeyFor(const QString &contactRelationshipID,
                                                    const std::optional<QString> &given) const {
    if (given) {
        return *given;
    }
    if (m_trustedContacts) {
        for (const TrustedContactCache &contact : *m_trustedContacts) {
            if (contact.contactRelationshipID == contactRelationshipID) {
                return contact.secretKey;
            }
        }
    }
    throw StateError("No trusted contact with that relationship");
}

// Looks at this device's password only. The passwords of the other devices are weighed in
// dataBackupPasswords.
void PersoVaultOrchestrator::refuseBackupWithoutPassword() const {
    if (!hasPassword()) {
        throw StateError("A vault without password cannot entrust a backup to a contact");
    }
}

// Encrypts the message with the key shared with the contact, so the server is given only the
// encrypted text. It queues no event; recording what was sent is up to the caller.
QCoro::Task<void> PersoVaultOrchestrator::sendToContact(const QString &contactRelationshipID,
                                                        const QString &contactSecretKey,
                                                        const TrustedContactMessage &message) {
    const ServerIdentity identity = serverIdentity();
    QString encrypted = message.encrypt(safeBase64Decode(contactSecretKey));
    const auto api = TrelvaneApi::of(m_context);
    co_await api->sendMessageToTrustedContact(identity.vaultId, identity.authCode,
                                              identity.deviceIndex, contactRelationshipID,
                                              std::move(encrypted));
}

// Common frame of the backup operations started by the user: run the work under the operation
// lock, refresh the contacts, release the lock, then synchronise. If the work raises, neither the
// refresh nor the synchronisation happens.
QCoro::Task<void> PersoVaultOrchestrator::backupOperation(std::function<QCoro::Task<void>()> work) {
    std::function<QCoro::Task<void>()> operation = [this, work]() -> QCoro::Task<void> {
        {
            const OperationGuard guard = co_await acquireOperationLock();
            co_await work();
            // The contact's backup flags show what was just queued.
            guard.session().check()._refreshTrustedContactList();
        }
        // Outside the inner block, because the synchronisation takes the operation lock itself and
        // would wait forever for a lock still held here.
        co_await synchroniseThenRebuild();
    };
    co_await runWithSyncLoader(m_context, std::move(operation), traceHere());
}

// --- data backups ----------------------------------------------------------------------------

QStringList PersoVaultOrchestrator::dataBackupPasswords() const {
    // Collects the distinct passwords in use over all devices, leaving out the built-in one. An
    // empty result means that no data backup can be made.
    const PersoVaultStateUnlocked *state = m_value.unlocked();
    if (!state) {
        throw VaultLockedException();
    }
    const QList<TrelvaneEvent> events = _allVaultEvents();
    const QString builtIn = noPasswordMasterPassword();
    const std::int64_t thisDevice = content().metadata.currentDeviceIndex();
    QStringList passwords;
    for (const DeviceDTO &device : state->devices()) {
        // A vault that was given its password when it was made (a migrated one) has no password
        // change for this device: the password it is unlocked with is that device's password.
        QString password =
            device.index() == thisDevice && m_masterPassword ? *m_masterPassword : builtIn;
        // No break: the last update of the device wins. With updates "abc" then "xyz" for device 0
        // and none for device 1, device 0 gives "xyz", device 1 stays built-in and is left out,
        // and the result is ["xyz"]. During a password change the queued event therefore overrides
        // the old m_masterPassword.
        for (const TrelvaneEvent &event : events) {
            if (const auto *update = event.as<MasterPasswordUpdate>();
                update && update->deviceIndex() == device.index()) {
                password = update->masterPwd();
            }
        }
        // Whoever holds the contact's key also knows the built-in password: such an entry would
        // open for the contact.
        if (password != builtIn && !passwords.contains(password)) {
            passwords.append(password);
        }
    }
    return passwords;
}

QCoro::Task<void>
PersoVaultOrchestrator::_createDataBackupWithContact(const QString &contactRelationshipID,
                                                     const QString &contactSecretKey) {
    // The parameters are references and the coroutine suspends below, so the id and the decoded
    // key are copied first.
    const QString id = contactRelationshipID;
    const QByteArray key = safeBase64Decode(contactSecretKey);
    const Session session = unlockedSession();
    QStringList passwords = dataBackupPasswords();
    const ServerIdentity identity = serverIdentity();
    // Refused here as well as in refuseBackupWithoutPassword, since changeMasterPassword calls
    // this method directly.
    if (passwords.isEmpty()) {
        throw StateError("A vault without password cannot entrust a backup to a contact");
    }
    const PersoVaultMetadata &metadata = content().metadata;
    // The backup holds the sync key and the sync auth code, not the vault's content.
    const DataBackupToEncrypt inner(metadata.syncKey(), metadata.syncAuthCode());
    QString backup =
        co_await inner.encryptForContact(std::move(passwords), key, derivationLimitsOf(m_context));
    // If the vault was locked during the encryption, nothing is sent to the server.
    session.check();
    const auto api = TrelvaneApi::of(m_context);
    co_await api->entrustContactWithDataBackups(id, identity.vaultId, identity.authCode,
                                                identity.deviceIndex, std::move(backup));
}

// Takes a data backup back in three steps: the server's copy, the message to the contact, the
// event. It does not take the operation lock; its callers hold it already.
QCoro::Task<void> PersoVaultOrchestrator::withdrawDataBackup(QString contactRelationshipID,
                                                             QString contactSecretKey) {
    const Session session = unlockedSession();
    const ServerIdentity identity = serverIdentity();
    // The server's copy first: when it stays, nothing is queued.
    const auto api = TrelvaneApi::of(m_context);
    co_await api->stopTrustingContactWithDataBackups(contactRelationshipID, identity.vaultId,
                                                     identity.authCode, identity.deviceIndex);
    session.check();
    const TrustedContactMessage message(DropDataBackupMessage{});
    co_await sendToContact(contactRelationshipID, contactSecretKey, message);
    // Queued last, so the vault records the cancellation only once both the server and the message
    // call have succeeded.
    session.check()._queueEvent(
        TrelvaneEvent::cancelMyDataBackup({.contactRelationshipID = contactRelationshipID}));
}

QCoro::Task<void>
PersoVaultOrchestrator::entrustDataBackup(QString contactRelationshipID,
                                          std::optional<QString> contactSecretKey) {
    // Mirrors withdrawDataBackup: backup to the server, message to the contact, then the event, so
    // a failed step leaves no event claiming a backup. The caller holds the operation lock.
    refuseBackupWithoutPassword();
    const QString key = contactSecretKeyFor(contactRelationshipID, contactSecretKey);
    const Session session = unlockedSession();
    co_await _createDataBackupWithContact(contactRelationshipID, key);
    session.check();
    const TrustedContactMessage message(DataBackupMessage{});
    co_await sendToContact(contactRelationshipID, key, message);
    session.check()._queueEvent(
        TrelvaneEvent::myDataBackup({.contactRelationshipID = contactRelationshipID}));
}

QCoro::Task<void> PersoVaultOrchestrator::initDataBackupWithTrustedContactRAW(
    QString contactRelationshipID, std::optional<QString> contactSecretKey) {
    // Takes the operation lock but shows no loader, refreshes no contacts and starts no
    // synchronisation; those are left to the caller. It must not be called with the lock already
    // held.
    const OperationGuard guard = co_await acquireOperationLock();
    co_await entrustDataBackup(std::move(contactRelationshipID), std::move(contactSecretKey));
}

QCoro::Task<void>
PersoVaultOrchestrator::initDataBackupWithTrustedContact(QString contactRelationshipID) {
    // The id is captured by value because the work runs later, under the lock. Passing nullopt
    // makes the key come from the contact list as it is then.
    std::function<QCoro::Task<void>()> work = [this, contactRelationshipID]() {
        return entrustDataBackup(contactRelationshipID, std::nullopt);
    };
    co_await backupOperation(std::move(work));
}

QCoro::Task<void>
PersoVaultOrchestrator::cancelDataBackupWithTrustedContact(QString contactRelationshipID) {
    // The key is looked up when the work runs, not when the operation is asked for, so an unknown
    // contact raises inside the operation.
    std::function<QCoro::Task<void>()> work = [this, contactRelationshipID]() {
        return withdrawDataBackup(contactRelationshipID,
                                  contactSecretKeyFor(contactRelationshipID, std::nullopt));
    };
    co_await backupOperation(std::move(work));
}

// --- master-password backups -----------------------------------------------------------------

QCoro::Task<void>
PersoVaultOrchestrator::entrustPasswordBackup(QString contactRelationshipID,
                                              std::optional<QString> contactSecretKey) {
    // Gives the contact the password backup key, never the password itself. That key opens the
    // encrypted password line kept with the vault, which is why a password change under the same
    // key needs no new message.
    refuseBackupWithoutPassword();
    const QString key = contactSecretKeyFor(contactRelationshipID, contactSecretKey);
    const Session session = unlockedSession();
    co_await forceRefreshPasswordBackupOnContactsSide(_getLastPasswordBackupKey(),
                                                      contactRelationshipID, key);
    // Queued only after the message was sent, and only if the vault is still unlocked in the same
    // session.
    session.check()._queueEvent(
        TrelvaneEvent::myPasswordBackup({.contactRelationshipID = contactRelationshipID}));
}

QCoro::Task<void> PersoVaultOrchestrator::initMasterPasswordBackupWithTrustedContactRAW(
    QString contactRelationshipID, std::optional<QString> contactSecretKey) {
    // As with the data backup, only the lock is taken here; loader, refresh and synchronisation
    // are left to the caller.
    const OperationGuard guard = co_await acquireOperationLock();
    co_await entrustPasswordBackup(std::move(contactRelationshipID), std::move(contactSecretKey));
}

QCoro::Task<void>
PersoVaultOrchestrator::initMasterPasswordBackupWithTrustedContact(QString contactRelationshipID) {
    std::function<QCoro::Task<void>()> work = [this, contactRelationshipID]() {
        return entrustPasswordBackup(contactRelationshipID, std::nullopt);
    };
    co_await backupOperation(std::move(work));
}

QCoro::Task<void> PersoVaultOrchestrator::cancelMasterPasswordBackupWithTrustedContact(
    QString contactRelationshipID) {
    std::function<QCoro::Task<void>()> work = [this, contactRelationshipID]() -> QCoro::Task<void> {
        const QString key = contactSecretKeyFor(contactRelationshipID, std::nullopt);
        const Session session = unlockedSession();
        // The server keeps nothing of this kind: the contact's copy is dropped by the message.
        const TrustedContactMessage message(DropMasterPasswordBackupMessage{});
        co_await sendToContact(contactRelationshipID, key, message);
        // The cancellation is recorded after the message has gone out, so a failed sending leaves
        // the backup marked as held and can be tried again.
        session.check()._queueEvent(TrelvaneEvent::cancelMyPasswordBackup(
            {.contactRelationshipID = contactRelationshipID}));
    };
    co_await backupOperation(std::move(work));
}

QCoro::Task<void> PersoVaultOrchestrator::forceRefreshPasswordBackupOnContactsSide(
    const QString &passwordBackupKey, const QString &contactRelationshipID,
    const QString &contactSecretKey) {
    // Sends the key and nothing more. entrustPasswordBackup adds the event, so sending again
    // through this method alone does not record a second backup.
    const TrustedContactMessage message(MasterPasswordBackupMessage{passwordBackupKey});
    co_await sendToContact(contactRelationshipID, contactSecretKey, message);
}

// --- the contact's side: handing back ----------------------------------------------------------

QCoro::Task<PhysicalDataTransferDTO>
PersoVaultOrchestrator::sendContactDataBackupToRestore(QString contactRelationshipID) {
    // Runs on the contact's device: fetches the owner's backup from the server, opens it with the
    // shared key and packs it for a transfer to the owner. No password is used here; the opened
    // text is handed on as it is.
    const Session session = unlockedSession();
    const QString key = contactSecretKeyFor(contactRelationshipID, std::nullopt);
    const ServerIdentity identity = serverIdentity();
    const auto api = TrelvaneApi::of(m_context);
    const std::optional<QString> stored = co_await api->getContactDataBackups(
        contactRelationshipID, identity.vaultId, identity.authCode, identity.deviceIndex);
    PersoVaultOrchestrator &vault = session.check();
    // No stored backup and an empty one are treated alike.
    if (!stored || stored->isEmpty()) {
        throw NoDataBackupForThisContact();
    }
    // Starts as an error, since the real value is assigned inside the try and read after it.
    DecryptionResult opened = DecryptionResult::error();
    try {
        opened = TrelvaneCryptographyV2::decryptWithSecretKey(*stored, safeBase64Decode(key));
    } catch (const BadCryptoFormatException &) {
        throw CannotDecryptBackupData();
    }
    // Text in a wrong format raises above, while a key that does not fit shows only in the result;
    // both end in the same exception.
    if (!opened.authenticationSuccess() || !opened.value()) {
        throw CannotDecryptBackupData();
    }
    std::optional<QString> ownerVaultId;
    // The owner's vault id comes from the event in which this contact confirmed the relationship.
    // The first match is used.
    for (const TrelvaneEvent &event : vault._allVaultEvents()) {
        const auto *confirmed = event.as<TrustedContactConfirmationEvent>();
        if (confirmed && confirmed->contactRelationshipID() == contactRelationshipID) {
            ownerVaultId = confirmed->serverId();
            break;
        }
    }
    if (!ownerVaultId) {
        throw StateError("The trusted contact never confirmed the relationship");
    }
    // The owner's vault id travels with the opened backup, as the backup itself was made from the
    // sync key and auth code only.
    const DataBackupToRestore payload(*ownerVaultId, *opened.value());
    co_return co_await vault._generatePhysicalDataTransferDTO(
        json::toQString(payload.toJson().dump()), PhysicalDataTransferType::dataRecovery);
}

QCoro::Task<PhysicalDataTransferDTO>
PersoVaultOrchestrator::sendContactMasterPasswordBackup(QString contactRelationshipID,
                                                        bool sendAllKeys) {
    const Session session = unlockedSession();
    // A later cancellation does not take back keys already received.
    QStringList keys;
    // Gathers the keys received from this contact in the order of the events, so the newest is
    // last.
    for (const TrelvaneEvent &event : _allVaultEvents()) {
        const auto *backup = event.as<ContactPasswordBackup>();
        if (backup && backup->contactRelationshipID() == contactRelationshipID) {
            keys.append(backup->passwordBackupKey());
        }
    }
    if (keys.isEmpty()) {
        throw NoMasterPasswordBackupForThisContact();
    }
    QString payload;
    // With keys k1 and k2 received, sending all gives the JSON array ["k1","k2"]; otherwise the
    // payload is the bare text k2. The receiver has to tell the two forms apart.
    if (sendAllKeys) {
        Json array = Json::array();
        for (const QString &key : std::as_const(keys)) {
            array.push_back(json::text(key));
        }
        payload = json::toQString(array.dump());
    } else {
        payload = keys.last();
    }
    co_return co_await session.check()._generatePhysicalDataTransferDTO(
        std::move(payload), PhysicalDataTransferType::passwordRecovery);
}

} // namespace trelvane
