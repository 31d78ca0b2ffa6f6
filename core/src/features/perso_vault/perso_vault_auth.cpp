// Unlocking, master password and biometry.
#include "api/local_persistors/biometry_persistor.h"
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/utils/vault_problem_report.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/core_context.h"
#include "utils/text_conversions.h"

#include <sodium.h>

#include <functional>
#include <stdexcept>

namespace trelvane {

namespace {

// The controller may be destroyed while an unlock waits.
void requireAlive(const QPointer<PersoVaultOrchestrator> &vault) {
    // Meant to follow a co_await: a QPointer turns null once its object is destroyed, so members
    // may be touched only after this check has returned.
    if (!vault) {
        throw VaultLockedException(traceHere());
    }
}

// Equality whose time depends on the lengths only: both texts are reduced to digests first, so
// where they differ never shows.
bool sameTextInConstantTime(const QString &a, const QString &b) {
    // Digests have one fixed size whatever the input, so texts of different lengths can be
    // compared too.
    unsigned char digestA[crypto_generichash_BYTES];
    unsigned char digestB[crypto_generichash_BYTES];
    // QString counts UTF-16 units of two bytes each, so a text of 4 units is hashed as 8 bytes.
    // The null key makes it a plain, unkeyed hash.
    crypto_generichash(digestA, sizeof digestA, reinterpret_cast<const unsigned char *>(a.utf16()),
                       static_cast<unsigned long long>(a.size()) * 2, nullptr, 0);
    crypto_generichash(digestB, sizeof digestB, reinterpret_cast<const unsigned char *>(b.utf16()),
                       static_cast<unsigned long long>(b.size()) * 2, nullptr, 0);
    return sodium_memcmp(digestA, digestB, sizeof digestA) == 0;
}

// Problems met while reading the content are reported by kind and index, never with content.
ReadProblemSink reportContentProblems(CoreContext &context, std::int64_t vaultIndex) {
    // The sink keeps a reference to the context, which must outlive it, but its own copy of the
    // index. It is a plain function that cannot await, hence the deferred report.
    return [&context, vaultIndex](const QString &problem) {
        reportVaultProblemLater(context,
                                QStringLiteral("Vault %1: %2").arg(vaultIndex).arg(problem));
    };
}

// Started without waiting: nothing depends on its completion.
QCoro::Task<void> removeBiometricUnlockInBackground(CoreContext &context, int vaultIndex) {
    // C++ forbids co_await inside a catch handler, so the exception is carried out of it and
    // reported afterwards. The failure ends here and never reaches the operation that started
    // this.
    std::exception_ptr failure;
    try {
        co_await BiometryPersistor::unsetupBiometry(context, vaultIndex);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reportVaultProblem(
            context, QStringLiteral("Vault %1: the biometric unlock could not be removed: %2")
                         .arg(vaultIndex)
                         .arg(safeCauseText(failure)));
    }
}

} // namespace

// --- master password ---------------------------------------------------------------------

QString PersoVaultOrchestrator::_getLastPasswordBackupKey() const {
    // Finds the backup key generated last. The queue is searched before the list, and each from
    // its end, so a newer key hides the older ones.
    const RawPersoVaultContent &c = content();
    for (auto it = c.eventQueue.crbegin(); it != c.eventQueue.crend(); ++it) {
        if (const auto *generated = it->as<PasswordBackupKeyGenerationEvent>()) {
            return generated->passwordBackupKey();
        }
    }
    for (auto it = c.eventList.crbegin(); it != c.eventList.crend(); ++it) {
        if (const auto *generated = it->second.as<PasswordBackupKeyGenerationEvent>()) {
            return generated->passwordBackupKey();
        }
    }
    // Callers need a key to encrypt with or to send, so a vault without any generation event
    // raises instead of returning an empty text.
    throw std::runtime_error("Password backup key should have been set.");
}

bool PersoVaultOrchestrator::hasPassword() const {
    return m_masterPassword.value_or(QString()) != noPasswordMasterPassword();
}

bool PersoVaultOrchestrator::checkPassword(const QString &text) const {
    // A locked controller holds no password, and no text proves one.
    if (!m_masterPassword || m_masterPassword->isEmpty()) {
        return false;
    }
    return sameTextInConstantTime(text, *m_masterPassword);
}

// Sets a new master password while a sync loader runs. The lambda holds its own copy of the
// password, since the work goes on after this call has suspended.
QCoro::Task<void> PersoVaultOrchestrator::registerPassword(QString newPassword) {
    CoreContext &context = m_context;
    std::function<QCoro::Task<void>()> operation = [this, newPassword]() {
        return changeMasterPassword(newPassword, false);
    };
    co_await runWithSyncLoader(context, std::move(operation), traceHere());
}

// Removing a password means changing it to the built-in one, so the file stays encrypted and the
// same path serves both cases.
QCoro::Task<void> PersoVaultOrchestrator::removePassword() {
    CoreContext &context = m_context;
    std::function<QCoro::Task<void>()> operation = [this]() {
        return changeMasterPassword(noPasswordMasterPassword(), true);
    };
    co_await runWithSyncLoader(context, std::move(operation), traceHere());
}

// Changes the password in three stages: prepare everything that can fail, write the file, then
// follow up. The new password is encrypted under the latest password backup key, so contacts who
// already hold that key need no new message. When setting a password, contacts' data backups are
// renewed before the write and a failure undoes the change; when removing one, they are handled
// after the write and nothing is undone.
QCoro::Task<void> PersoVaultOrchestrator::changeMasterPassword(QString newPassword, bool removing) {
    CoreContext &context = m_context;
    const int index = static_cast<int>(vaultIndex());
    // Declared outside the block because the synchronisation at the end still needs it once the
    // operation lock has been released.
    std::optional<Session> session;
    {
        const OperationGuard guard = co_await acquireOperationLock();
        session = guard.session();
        // No synchronisation runs until the change is written or undone: a change that may still
        // be undone must never reach the server (the contacts' backups would follow it).
        const std::shared_ptr<AsyncMutex> runs = session->check().m_synchroLock;
        // The local shared_ptr keeps the mutex alive should the controller be destroyed while this
        // waits. The operation lock is taken first and this one second.
        AsyncMutex::Guard heldBack = co_await runs->lock();
        // The vault may have been locked during the wait, so the session is checked again before
        // any member is read.
        PersoVaultOrchestrator &vault = session->check();

        // Everything that can fail before the write is worked out before anything changes.
        const QString newBackupLine = TrelvaneCryptographyV2::encryptWithSecretKey(
            newPassword, safeBase64Decode(vault._getLastPasswordBackupKey()));
        const TrelvaneEvent update = TrelvaneEvent::updateMasterPassword(
            {.deviceIndex = vault.content().metadata.currentDeviceIndex(),
             .masterPwd = newPassword,
             .date = DateTime::now()});
        // Both values are kept for restore(). They belong together: the backup line is the
        // encrypted form of the password beside it.
        const std::optional<QString> previousPassword = vault.m_masterPassword;
        const std::optional<QString> previousBackupLine = vault.m_encryptedMasterPasswordBackup;
        // The data backups read this device's password from the queued event.
        vault._queueEvent(update);
        // Undoes the change in memory: the queued event, the password and its backup line. It runs
        // on any failure up to and including the write.
        auto restore = [&] {
            if (!session->isCurrent()) {
                return; // locked meanwhile: nothing of it is held any more
            }
            QList<TrelvaneEvent> &queue = vault.content().eventQueue;
            // The event is searched by value from the end, not assumed to be the last one, as the
            // queue may have changed during the awaits.
            if (const qsizetype at = queue.lastIndexOf(update); at >= 0) {
                queue.removeAt(at);
            }
            vault.m_masterPassword = previousPassword;
            vault.m_encryptedMasterPasswordBackup = previousBackupLine;
        };

        std::exception_ptr failure;
        try {
            // On removal this step is skipped, because the contacts are dealt with after the
            // write.
            if (!removing && vault.m_trustedContacts) {
                // The loop works on a copy, as the member list may be replaced or cleared while a
                // backup is being sent.
                const QList<TrustedContactCache> contacts = *vault.m_trustedContacts;
                for (const TrustedContactCache &contact : contacts) {
                    if (!contact.hasMyDataBackup) {
                        continue;
                    }
                    std::exception_ptr backupFailure;
                    try {
                        co_await vault._createDataBackupWithContact(contact.contactRelationshipID,
                                                                    contact.secretKey);
                    } catch (...) {
                        backupFailure = std::current_exception();
                    }
                    // A lock during the renewal raises here, ahead of the backup's own error, so
                    // the caller learns that the vault was locked and not that a backup failed.
                    session->check();
                    if (backupFailure) {
                        throw PasswordChangeAbortedForBackupError(safeCauseText(backupFailure));
                    }
                }
            }
            // _persist takes password, backup line and content as they are at its call, and
            // sets HAS_PASSWORD once the file is written.
            vault.m_masterPassword = newPassword;
            // Must be set before _persist together with the password, or the file would hold a
            // backup line that opens to the old password.
            vault.m_encryptedMasterPasswordBackup = newBackupLine;
            co_await vault._persist();
        } catch (...) {
            failure = std::current_exception();
        }
        // Memory is put back first, so whoever catches the error already sees the old password in
        // force.
        if (failure) {
            restore();
            std::rethrow_exception(failure);
        }
        // The change is written and can no longer be undone, so synchronisations may run again.
        // The operation lock stays held for the follow-up below.
        heldBack.release();

        if (removing) {
            auto pending = removeBiometricUnlockInBackground(context, index);
            Q_UNUSED(pending);
            // The file already holds the new state: a failure here ends the operation.
            if (session->check().m_trustedContacts) {
                const QList<TrustedContactCache> contacts = *vault.m_trustedContacts;
                // Without a password on any device a data backup would open for whoever holds
                // the contact's key: it is refused, so the backups held are withdrawn instead.
                std::optional<bool> renewable;
                // Remembers that at least one cancellation was queued, so the contact list is
                // refreshed once after the loop and not for each contact.
                bool withdrawn = false;
                for (const TrustedContactCache &contact : contacts) {
                    if (!contact.hasMyDataBackup) {
                        continue;
                    }
                    // Worked out at the first contact that holds a backup, then reused. For
                    // example, this device now has the built-in password: if a second device still
                    // uses "xyz", the list is ["xyz"] and backups are renewed; if it has none
                    // either, the list is empty and they are withdrawn.
                    if (!renewable) {
                        renewable = !session->check().dataBackupPasswords().isEmpty();
                    }
                    if (*renewable) {
                        co_await session->check()._createDataBackupWithContact(
                            contact.contactRelationshipID, contact.secretKey);
                    } else {
                        co_await session->check().withdrawDataBackup(contact.contactRelationshipID,
                                                                     contact.secretKey);
                        withdrawn = true;
                    }
                }
                if (withdrawn) {
                    session->check()._refreshTrustedContactList();
                }
            }
        } else {
            // The password kept behind the biometric prompt must follow the change, or the next
            // biometric unlock would try the old one.
            co_await session->check()._updateMasterPasswordInKeychain();
        }
        session->check();
    }
    // The synchronisation takes the operation lock itself.
    co_await session->check()._launchDeviceSynchro();
}

// --- unlocking -----------------------------------------------------------------------------

QCoro::Task<std::optional<PersoVaultOrchestrator::OpenedDataFile>>
PersoVaultOrchestrator::openDataFile(QString password) {
    // Reads and decrypts the file without unlocking the vault. There are three outcomes: nullopt
    // when there is no file, a result without text when the password does not open it, and a
    // result with the plain text, which the caller must wipe or hand on.
    const QPointer<PersoVaultOrchestrator> self(this);
    std::optional<PersoDataFileBytes> file = co_await _readDataFileBytes();
    requireAlive(self);
    if (!file) {
        co_return std::nullopt;
    }
    // An unlocked vault keeps its own line: it is what its next write must hold.
    if (!m_rawContent) {
        // Kept even before the password has proved right: loadUnlockedContent takes the line from
        // here when it loads the content.
        m_encryptedMasterPasswordBackup = QString::fromUtf8(file->encryptedMasterPasswordBackup);
    }
    // The content line goes to the decryption as the file holds it, and comes back as UTF-8
    // for the reader: the vault's text is never widened to UTF-16 on the way.
    std::optional<QByteArray> utf8 = co_await TrelvaneCryptographyV2::decryptUtf8WithPassword(
        std::move(file->encryptedContent), password);
    // If the controller was destroyed during the decryption, nobody will receive the plain text,
    // so it is wiped before requireAlive raises.
    if (!self) {
        if (utf8) {
            secret::wipe(*utf8);
        }
        requireAlive(self);
    }
    co_return OpenedDataFile{std::move(utf8)};
}

// Turns the outcomes of openDataFile into exceptions and returns the plain text, which the caller
// then has to wipe. It does not load the content.
QCoro::Task<QByteArray> PersoVaultOrchestrator::_authenticateWithPassword(QString password) {
    const QPointer<PersoVaultOrchestrator> self(this);
    std::optional<OpenedDataFile> opened = co_await openDataFile(password);
    if (!opened) {
        throw EmptyVaultDataException(traceHere());
    }
    if (!opened->utf8) {
        throw WrongMasterPasswordException();
    }
    QByteArray utf8 = std::move(*opened->utf8);
    // Set when a biometric unlock produced a password that did not open the file. The password
    // given now has just opened it, so it is stored behind the prompt in its place.
    if (m_shouldSetupBiometryAgain) {
        try {
            co_await setupBiometryWith(password);
            // Inside the try on purpose, so the plain text is wiped also when the controller has
            // been destroyed.
            requireAlive(self);
        } catch (...) {
            secret::wipe(utf8);
            throw;
        }
        // Cleared only after the storing succeeded; after a failure the next password unlock tries
        // again.
        m_shouldSetupBiometryAgain = false;
    }
    co_return utf8;
}

// Makes the decrypted text the vault's live content: parse, load, mark as written, refresh the
// shared vaults and contacts, then rebuild the state. On failure it locks again if anything had
// been loaded. The report flag decides only whether the problem is also reported; the exception is
// raised either way.
QCoro::Task<void> PersoVaultOrchestrator::loadUnlockedContent(QByteArray utf8, QString password,
                                                              bool report) {
    CoreContext &context = m_context;
    const std::int64_t index = vaultIndex();
    const QString backupLine = m_encryptedMasterPasswordBackup.value_or(QString());
    std::optional<Session> session;
    std::exception_ptr failure;
    try {
        // The decrypted text is wiped once read.
        const secret::WipedOnExit wipedUtf8(utf8);
        RawPersoVaultContent content = RawPersoVaultContent::fromJsonString(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
            reportContentProblems(context, index));
        // The guard above covers a throwing reader. This earlier wipe keeps the text from staying
        // in memory through the awaits that follow.
        secret::wipe(utf8);
        _loadContent(std::move(content), std::move(password), backupLine);
        _markContentAsWritten(); // as the file holds it
        // From here on a set session tells the failure path that content was loaded and has to be
        // taken back.
        session = unlockedSession();
        co_await _refreshSharedVaultList();
        // The check catches a lock that came while the shared vault list was being refreshed,
        // before anything is rebuilt from cleared content.
        session->check()._refreshTrustedContactList();
        _rebuildFullState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Not awaited: it runs while the vault is shown, and a write waits for it.
        auto preparing = _prepareWrittenText();
        Q_UNUSED(preparing);
        co_return;
    }
    // Without a session the failure came before the content was in use, so there is nothing to
    // lock.
    if (session) {
        if (!session->isCurrent()) {
            // Locked (or unlocked anew) meanwhile: that is not this content's fault.
            throw VaultLockedException(traceHere());
        }
        // Nothing half-loaded stays: no content, no password, no shared vault.
        lock();
        // The line read from the file is put back after lock(), so it is still held as it was
        // before the failed load.
        m_encryptedMasterPasswordBackup = backupLine;
    }
    const QString cause = safeCauseText(failure);
    if (report) {
        co_await reportVaultProblem(
            context, QStringLiteral("Vault %1 cannot be opened: %2").arg(index).arg(cause));
    }
    throw CorruptedVaultDataException(cause);
}

// Compares the lock count with the one noted when the unlock was asked for: noted 4 and now 5
// means a lock came in between, and the unlock is refused.
void PersoVaultOrchestrator::requireNoLockSince(std::uint64_t locks) const {
    if (m_locks != locks) {
        throw VaultLockedException(traceHere());
    }
}

// The lock count is read here, before waiting for a turn, so a lock that comes while this request
// is queued counts as well.
QCoro::Task<void> PersoVaultOrchestrator::authWithPassword(QString password,
                                                           bool doNotKeepVaultUnlocked) {
    co_await unlockWithPassword(std::move(password), doNotKeepVaultUnlocked, m_locks);
}

QCoro::Task<void> PersoVaultOrchestrator::unlockWithPassword(QString password,
                                                             bool doNotKeepVaultUnlocked,
                                                             std::uint64_t locks) {
    const QPointer<PersoVaultOrchestrator> self(this);
    // The local shared_ptr keeps the mutex alive while this waits, even if the controller goes.
    // Unlocks take turns, so two of them never load content at once.
    const std::shared_ptr<AsyncMutex> unlockLock = m_unlockLock;
    const auto turn = co_await unlockLock->lock();
    requireAlive(self);
    QByteArray utf8 = co_await _authenticateWithPassword(password);
    // One test covers the three cases where the text will not be loaded, and wipes it before the
    // lines below raise or return. The test of self comes first, so m_locks is not read from a
    // destroyed object.
    if (!self || doNotKeepVaultUnlocked || m_locks != locks) {
        secret::wipe(utf8);
    }
    requireAlive(self);
    if (doNotKeepVaultUnlocked) {
        co_return;
    }
    // The vault still shows locked while its file is read and opened: a lock meanwhile wins.
    requireNoLockSince(locks);
    co_await loadUnlockedContent(std::move(utf8), std::move(password), true);
}

QCoro::Task<void> PersoVaultOrchestrator::authWithoutPassword(bool doNotKeepVaultUnlocked) {
    const QPointer<PersoVaultOrchestrator> self(this);
    // Noted before the setting is read, so a lock during that read also stops the unlock.
    const std::uint64_t locks = m_locks;
    CoreContext &context = m_context;
    const bool hasPasswordSetting = co_await HasPasswordPersistor::hasPassword(
        *LocalStorage::of(context).settings, static_cast<int>(vaultIndex()));
    // The setting says a password exists, so the built-in one is not even tried.
    if (hasPasswordSetting) {
        throw WrongMasterPasswordException();
    }
    requireAlive(self);
    co_await unlockWithPassword(noPasswordMasterPassword(), doNotKeepVaultUnlocked, locks);
}

// --- biometry ------------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::authenticateWithBiometry(QString biometricPrompt,
                                                                   QString biometricPromptCancel,
                                                                   bool doNotKeepVaultUnlocked,
                                                                   bool forceUsingMasterPassword) {
    // Raised as if the user had dismissed the prompt, before any biometric storage is touched.
    if (forceUsingMasterPassword) {
        throw BiometricCancelledByUserException();
    }
    const QPointer<PersoVaultOrchestrator> self(this);
    const std::uint64_t locks = m_locks;
    CoreContext &context = m_context;
    const int index = static_cast<int>(vaultIndex());
    const bool setUp = co_await BiometryPersistor::hasBiometrySetup(context, index);
    if (!setUp) {
        throw BiometryNotUsedException();
    }
    const BiometryGetResult result = co_await BiometryPersistor::getPasswordWithBiometry(
        context, index, std::move(biometricPrompt), std::move(biometricPromptCancel));
    // Only ok goes on; every other status raises its own exception.
    switch (result.status) {
    case BiometryGetStatus::ok:
        break;
    case BiometryGetStatus::cancelledByUser:
        throw BiometricCancelledByUserException();
    case BiometryGetStatus::failedAuth:
        throw BiometricFailedAuthException();
    case BiometryGetStatus::lockout:
        throw BiometricLockoutException();
    case BiometryGetStatus::securityUpdateRequired:
        throw BiometricSecurityUpdateRequiredException();
    case BiometryGetStatus::deviceBusy:
        throw BiometricDeviseBusyException();
    case BiometryGetStatus::missingDevice:
        throw BiometricMissingDeviceException();
    // Here and for a policy ban, the stored unlock is removed before raising. The other failures
    // leave it in place.
    case BiometryGetStatus::notEnrolled:
        co_await BiometryPersistor::unsetupBiometry(context, index);
        throw BiometricNotEnrolledException();
    case BiometryGetStatus::disabledByPolicy:
        co_await BiometryPersistor::unsetupBiometry(context, index);
        throw BiometricDisabledByPolicyException();
    case BiometryGetStatus::otherError:
        throw BiometricOtherException(result.error);
    }
    // Nothing stored behind the prompt opens nothing: the repair path below stores it again.
    QString password = result.itemValue.value_or(QString());

    requireAlive(self);
    // The turn is taken only now, so an open prompt does not hold up an unlock by password.
    const std::shared_ptr<AsyncMutex> unlockLock = m_unlockLock;
    const auto turn = co_await unlockLock->lock();
    requireAlive(self);
    std::optional<OpenedDataFile> opened = co_await openDataFile(password);
    if (!opened) {
        throw WrongMasterPasswordException();
    }
    if (!opened->utf8) {
        // The prompt succeeded but its password does not open the file. The flag makes
        // _authenticateWithPassword store the right one at the next unlock by password.
        m_shouldSetupBiometryAgain = true;
        throw BiometricFailedDecryptionException();
    }
    QByteArray utf8 = std::move(*opened->utf8);
    // The text is wiped before either exit below. No test of self is needed, since openDataFile
    // raises when the controller is gone.
    if (doNotKeepVaultUnlocked || m_locks != locks) {
        secret::wipe(utf8);
    }
    if (doNotKeepVaultUnlocked) {
        co_return;
    }
    // A lock during the prompt or while the file was opened wins.
    requireNoLockSince(locks);
    co_await loadUnlockedContent(std::move(utf8), std::move(password), false);
}

// Stores the password the vault is unlocked with, so it needs an unlocked vault.
QCoro::Task<void> PersoVaultOrchestrator::setupAuthenticationWithBiometrics() {
    if (!m_masterPassword || m_masterPassword->isEmpty()) {
        throw VaultLockedException(traceHere());
    }
    co_await setupBiometryWith(*m_masterPassword);
}

// Takes the password as a parameter because _authenticateWithPassword calls it before
// m_masterPassword has been set.
QCoro::Task<void> PersoVaultOrchestrator::setupBiometryWith(QString password) {
    co_await BiometryPersistor::setupBiometry(m_context, static_cast<int>(vaultIndex()),
                                              std::move(password));
}

QCoro::Task<void> PersoVaultOrchestrator::setupAuthenticationWithoutBiometrics() {
    co_await BiometryPersistor::unsetupBiometry(m_context, static_cast<int>(vaultIndex()));
}

QCoro::Task<bool> PersoVaultOrchestrator::isBiometrySetup() {
    co_return co_await BiometryPersistor::hasBiometrySetup(m_context,
                                                           static_cast<int>(vaultIndex()));
}

// Replaces the stored password with the current one, and does nothing when biometry is not set up.
// It must run after m_masterPassword has changed.
QCoro::Task<void> PersoVaultOrchestrator::_updateMasterPasswordInKeychain() {
    const QPointer<PersoVaultOrchestrator> self(this);
    const bool setUp = co_await isBiometrySetup();
    requireAlive(self);
    if (setUp) {
        co_await setupAuthenticationWithBiometrics();
    }
}

} // namespace trelvane
