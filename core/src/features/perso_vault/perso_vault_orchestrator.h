#pragma once
// The controller of one personal vault. The registry makes one per vault for the whole run, bound
// to its engine's context (data folder, settings, services); while the vault is unlocked it
// alone holds the decrypted content, the master password, the shared-vault controllers and the
// trusted-contact cache, and it publishes the vault's state, folded anew after every change.
//
// Operations interleave at their waiting points with everything else, lock() included. Two
// rules keep them sound:
// - every operation that draws ids, queues events, writes the file or synchronises holds the
//   vault's FIFO operation lock (acquireOperationLock), so two of them never interleave;
// - an operation captures a Session when it starts and calls Session::check() after every wait:
//   once the vault was locked, unlocked anew or destroyed meanwhile it raises
//   VaultLockedException instead of touching what is gone. _persist never writes for a vault
//   locked meanwhile (its master password is then gone).

#include "api/perso_sync_records.h"
#include "cryptography/decryption_result.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/csv/csv_import.h"
#include "features/csv/csv_parse_result.h"
#include "features/perso_shared_vault/perso_shared_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_state.h"
#include "features/perso_vault/raw_perso_vault_content.h"
#include "features/perso_vault/utils/insertion_ordered_map.h"
#include "features/perso_vault/utils/perso_data_file.h"
#include "features/physical_data_transfer/device_pairing_data_to_transfer.h"
#include "features/physical_data_transfer/physical_data_transfer.h"
#include "features/trusted_contacts/data_backup.h"
#include "features/trusted_contacts/trusted_contact_cache.h"
#include "features/trusted_contacts/trusted_contact_data.h"
#include "features/trusted_contacts/trusted_contact_message.h"
#include "model/password_history_entry.h"
#include "model/vault_description.h"
#include "utils/async_mutex.h"
#include "utils/autolocked_vault.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace trelvane {

class CoreContext;
class ImportProgress;

class PersoVaultOrchestrator : public QObject, public AutolockedVault {
    Q_OBJECT
  public:
    using SharedVaultMap =
        InsertionOrderedMap<QString, std::shared_ptr<PersoSharedVaultOrchestrator>>;

    // Locked; master password, contacts and backup line unset. `timers` drive the auto-lock
    // (the event loop's by default).
    PersoVaultOrchestrator(CoreContext &context, PersoVaultPublicDescription description,
                           std::shared_ptr<TimerSource> timers = nullptr,
                           QObject *parent = nullptr);
    ~PersoVaultOrchestrator() override;

    // A controller holding the empty content, the empty master password and backup line and no
    // contact, still publishing the locked state: the start of every vault creation.
    [[nodiscard]] static std::unique_ptr<PersoVaultOrchestrator>
    virgin(CoreContext &context, PersoVaultPublicDescription description,
           std::shared_ptr<TimerSource> timers = nullptr);

    CoreContext &context() const { return m_context; }
    const PersoVaultPublicDescription &description() const { return m_description; }
    std::int64_t vaultIndex() const { return m_description.index(); }

    // The published value; every publication emits valueChanged, equal or not.
    const PersoVaultState &value() const { return m_value; }

    // --- what the controller holds ---------------------------------------------------------
    const std::optional<RawPersoVaultContent> &rawContent() const { return m_rawContent; }
    // The content; VaultLockedException when there is none. The content handed out for a change
    // is compared with the file's at the next check for unwritten changes: a change is made
    // through it before the next wait.
    RawPersoVaultContent &content();
    const RawPersoVaultContent &content() const;
    // Installs a decrypted content with its master password and backup line (unlock, creation).
    // Operations started before see the vault as locked meanwhile.
    void _loadContent(RawPersoVaultContent content, QString masterPassword,
                      QString encryptedMasterPasswordBackup);

    const std::optional<QString> &_masterPassword() const { return m_masterPassword; }
    void _setMasterPassword(QString password) { m_masterPassword = std::move(password); }
    const std::optional<QString> &_encryptedMasterPasswordBackup() const {
        return m_encryptedMasterPasswordBackup;
    }
    void _setEncryptedMasterPasswordBackup(QString line) {
        m_encryptedMasterPasswordBackup = std::move(line);
    }
    bool shouldSetupBiometryAgain() const { return m_shouldSetupBiometryAgain; }
    void setShouldSetupBiometryAgain(bool value) { m_shouldSetupBiometryAgain = value; }
    const std::optional<QList<TrustedContactCache>> &_trustedContacts() const {
        return m_trustedContacts;
    }
    void _setTrustedContacts(QList<TrustedContactCache> contacts) {
        m_trustedContacts = std::move(contacts);
    }
    // Local id -> controller, in the order the shared vaults were met in the events.
    const SharedVaultMap &sharedVaultOrchestrators() const { return m_sharedVaultOrchestrators; }
    // Password -> number of internet accounts of the published state using it.
    const QHash<QString, int> &passwordOccurrenceCounts() const {
        return m_passwordOccurrenceCounts;
    }

    // --- events and state ------------------------------------------------------------------
    // The log's events in ascending index order, then the queue; a fresh list.
    QList<TrelvaneEvent> _allVaultEvents() const;
    // std::out_of_range for a local id without controller.
    QList<TrelvaneEvent> _allSharedVaultEvents(const QString &localId) const;
    // Folds the events of the vault and of its loaded shared vaults into a new state and
    // publishes it. Refused events are reported (once per unlock) and skipped.
    std::shared_ptr<const PersoVaultStateUnlocked> initWithEvents();
    // initWithEvents, then every connected browser extension is told to refresh.
    void _rebuildFullState();
    // Drops the content, the master password, the shared vaults and every cache, publishes the
    // locked state once and tells the browser extensions. Writes nothing: unwritten queued events
    // are lost. Leaves the auto-lock timer alone.
    void lock();

    // A new personal element id, "<device>_<counter>"; the counter advances in memory.
    QString _nextElementID();
    // Appends an event to the queue, in memory only.
    void _queueEvent(TrelvaneEvent event);

    // --- the vault file ----------------------------------------------------------------------
    // Writes the content, encrypted with the master password, and the held backup line, then the
    // vault's HAS_PASSWORD setting. The content is taken when called; writes happen in the order
    // of the calls. A vault without password is also protected at rest for the user.
    // VaultLockedException, before anything is written, when the vault is or gets locked.
    QCoro::Task<void> _persist();
    // Starts deriving the keys of the next write, beside what runs until then, unless some are
    // already on their way.
    void _prepareNextWrite();
    // The vault file's two lines, or nothing without a file; StateError "Pattern matching error"
    // when it is not two lines.
    QCoro::Task<std::optional<PersoDataFileContent>> _readDataFile();
    // The same as the file's bytes.
    QCoro::Task<std::optional<PersoDataFileBytes>> _readDataFileBytes();
    // Records the content just read from the vault file (an unlock) as what the file holds.
    void _markContentAsWritten();
    // Makes the text of what the file holds off the interface thread, so that the first write
    // after an unlock changes that text instead of writing the whole vault anew. A write waits
    // for it; a lock drops it.
    QCoro::Task<void> _prepareWrittenText();
    // Completes once the writes and text making started so far are done (tests, benchmarks).
    QCoro::Task<void> _awaitWrittenText();
    // Whether memory holds what the vault file does not: changes queued since the last write, or
    // a content never written.
    bool _holdsUnwrittenChanges() const;
    // Writes the vault file, and those of its shared vaults, when memory holds what they do not
    // (field edits only queue): an operation reported done has its change on this device. Raises
    // the write's failure (LocalWriteException), the changes staying queued in memory for the
    // next write.
    QCoro::Task<void> saveQueuedChanges();

    // --- shared vaults -----------------------------------------------------------------------
    // Creates a controller for each shared vault created and not dropped in the events (the
    // vault must be registered), drops the others, then loads those not loaded yet. A shared
    // vault whose file cannot be loaded is reported and left out, never making the vault fail.
    QCoro::Task<void> _refreshSharedVaultList();
    // For each shared vault dropped in the log: acknowledge the removal and delete its file
    // (once); then rebuild. A drop without creation is reported and skipped.
    QCoro::Task<void> cleanUpRemovedSharedVaults();

    // --- serialising operations ------------------------------------------------------------
    class Session {
      public:
        // The controller, while it exists and holds the content it held when the session began;
        // else VaultLockedException.
        PersoVaultOrchestrator &check() const;
        bool isCurrent() const;

      private:
        friend class PersoVaultOrchestrator;
        Session(PersoVaultOrchestrator *vault, std::uint64_t generation)
            : m_vault(vault), m_generation(generation) {}
        QPointer<PersoVaultOrchestrator> m_vault;
        std::uint64_t m_generation;
    };
    // VaultLockedException when the vault holds no content.
    Session unlockedSession() const;

    class OperationGuard {
      public:
        const Session &session() const { return m_session; }

      private:
        friend class PersoVaultOrchestrator;
        OperationGuard(std::shared_ptr<AsyncMutex> mutex, AsyncMutex::Guard guard, Session session)
            : m_mutex(std::move(mutex)), m_guard(std::move(guard)), m_session(session) {}
        std::shared_ptr<AsyncMutex> m_mutex; // outlives m_guard
        AsyncMutex::Guard m_guard;
        Session m_session;
    };
    // Waits for the vault's FIFO operation lock. VaultLockedException (the lock released) when
    // the vault is locked, or gets locked, unlocked anew or destroyed while waiting.
    QCoro::Task<OperationGuard> acquireOperationLock();

    // === AuthMethods, BiometryMethods: unlocking, master password, biometry ===
    // The newest password backup key of the vault (Base64).
    QString _getLastPasswordBackupKey() const;
    // Unlocks with a typed password: the file is decrypted, then the content loaded, the shared
    // vaults refreshed and the state published. With `doNotKeepVaultUnlocked` the password is
    // only proved: nothing is loaded or published and no password is kept. A call that ends
    // without unlocking leaves the controller's master password as it was. A lock made while an
    // unlock runs wins: the unlock raises VaultLockedException and the vault stays locked (the
    // same holds for authWithoutPassword and authenticateWithBiometry).
    QCoro::Task<void> authWithPassword(QString password, bool doNotKeepVaultUnlocked = false);
    // The same with the no-password master password; WrongMasterPasswordException at once, without
    // reading the file, when the vault's HAS_PASSWORD setting is set.
    QCoro::Task<void> authWithoutPassword(bool doNotKeepVaultUnlocked = false);
    // The held master password differs from the no-password one.
    bool hasPassword() const;
    // `text` equals the held master password exactly, compared in constant time.
    bool checkPassword(const QString &text) const;
    // Makes `newPassword` the master password, or the no-password one: the change is queued for
    // the other devices, the contacts' data backups are renewed and the file is re-encrypted.
    // Failures go to the synchronisation indicator, never to the caller; until the file is
    // written a failure leaves queue, backup line, file, setting and password as they were.
    QCoro::Task<void> registerPassword(QString newPassword);
    QCoro::Task<void> removePassword();

    // Unlocks with the master password kept behind the platform's biometric prompt.
    QCoro::Task<void> authenticateWithBiometry(QString biometricPrompt,
                                               QString biometricPromptCancel,
                                               bool doNotKeepVaultUnlocked,
                                               bool forceUsingMasterPassword);
    // Keeps the held master password behind biometry (BiometrySetupException when refused).
    QCoro::Task<void> setupAuthenticationWithBiometrics();
    QCoro::Task<void> setupAuthenticationWithoutBiometrics();
    QCoro::Task<bool> isBiometrySetup();
    // Stores the held master password behind biometry again when biometric unlock is on.
    QCoro::Task<void> _updateMasterPasswordInKeychain();

    // === PersoSynchroMethods: registration, device and full synchronisation ===
    // Registers the vault on the personal-sync server unless it has a sync id;
    // CannotRegisterVaultException carrying the cause.
    QCoro::Task<void> _ensureVaultServerRegistration();
    // Exchanges the vault's own event log with the personal-sync server. What memory holds is
    // written first, when the file lacks it: the caller's change is on this device before the
    // server sees any of it, and when that write fails its LocalWriteException is raised and
    // nothing is sent. On a later failure the vault file is written, then the error is raised;
    // a local write failing from then on raises LocalCopyBehindException, the caller's change
    // being kept in the file already.
    // Runs are serialised per vault: a run asked for while one is under way waits for it, then
    // runs in full. Callers hold the operation lock, as every synchronising operation does; what
    // the run calls back into (contact backups) must not take it again.
    QCoro::Task<void> _launchDeviceSynchro();
    // Device synchronisation, then a rebuild (also after a failure), inside the synchronisation
    // indicator, under the operation lock. Never raises: failures go to the indicator.
    QCoro::Task<void> launchDeviceSynchroThenRefreshState();
    // Device synchronisation; each trusted contact's messages; a second device synchronisation
    // when a contact changed the vault; every shared vault at once (awaited 50 at a time); then a
    // rebuild (also after a failure). Inside the indicator, under the operation lock; never
    // raises. Returns the core errors (TrelvaneCoreException) of contacts, then of shared vaults,
    // that did not stop the run.
    QCoro::Task<QList<std::exception_ptr>> launchFullSynchro();
    // Once per vault on this device: re-encrypts the backup line under the newest password backup
    // key and refreshes what trusted contacts hold for this vault, then records it is done. A
    // revoked or not yet confirmed contact is skipped; any other failure leaves it to be done
    // again by the next synchronisation. Never raises.
    QCoro::Task<void> _forceUpdateBackupsIfNeeded();
    // Removes from the queue what the server event makes redundant, at every fetch.
    void _dropLocalDuplicatedEvents(const TrelvaneEvent &serverEvent);
    // The live personal vault of that index in the context, preferring the one holding the
    // shared vault `localId`; null when there is none.
    static PersoVaultOrchestrator *_personalVault(CoreContext &context, std::int64_t vaultIndex,
                                                  const QString &localId = {});
    // Removes the vault from this device. While unlocked, inside the indicator (its failures go
    // there and end this step only): queues this device's removal, synchronises it and revokes
    // this device on the server. Then locks, then erases the index's local data with
    // `clearAllLocalVaultData` (the registry's eraser), whose failure is raised. A locked vault
    // leaves its device registered on the server.
    QCoro::Task<void> deleteLocalVaultData(
        std::function<QCoro::Task<void>(std::int64_t vaultIndex)> clearAllLocalVaultData);

    // === PersoEventMethods: items and folders: creation, edition, moves, deletions ===
    // Ids are those the published state shows: an id holding "/" lies in the shared vault named
    // by its first segment. Creations, folder renames, moves and deletions run inside the
    // synchronisation indicator after their checks; field edits raise their failures.
    QCoro::Task<void> createFolder(QString name, QString parentID);
    QCoro::Task<void> createInternetAccount(QString login, QString name, OptionalText note,
                                            QString parentID, QString password, OptionalTotp totp,
                                            QStringList urls);
    QCoro::Task<void> createSecureCode(QString code, QString name, OptionalText note,
                                       QString parentID);
    // Always at the personal root.
    QCoro::Task<void> createConnectorAccount(JsonObjectList accountData, QString login,
                                             QString name, QString password, QString url);
    // The card number keeps its digits only.
    QCoro::Task<void> createCreditCard(QString cardNumber, QString cardTitle, OptionalText cvv,
                                       DateTime expiryDate, QString nameOnCard, QString postalCode);
    QCoro::Task<void> createIban(QString bic, QString holderName, QString ibanNumber,
                                 QString ibanTitle);

    // Field edits: queued in the vault holding the element; synchronised and rebuilt only with
    // `withSync`.
    QCoro::Task<void> editInternetAccountName(QString id, QString name);
    QCoro::Task<void> editInternetAccountLogin(QString id, QString login, bool withSync = false);
    QCoro::Task<void> editInternetAccountPassword(QString id, QString password,
                                                  bool withSync = false);
    // Entries that are exactly "https://" are left out.
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList urls, bool withSync = false);
    QCoro::Task<void> editInternetAccountNote(QString id, OptionalText note);
    QCoro::Task<void> editInternetAccountTotp(QString id, OptionalTotp totp);
    QCoro::Task<void> editSecureCodeName(QString id, QString name);
    QCoro::Task<void> editSecureCodeCode(QString id, QString code);
    QCoro::Task<void> editSecureCodeNote(QString id, OptionalText note);
    QCoro::Task<void> editConnectorAccountName(QString id, QString name);
    QCoro::Task<void> editConnectorAccountNote(QString id, OptionalText note);
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList accountData);
    // Card edits check the lock; IBAN edits do not.
    QCoro::Task<void> editCreditCardTitle(QString id, QString cardTitle);
    QCoro::Task<void> editCreditCardNumber(QString id, QString cardNumber);
    QCoro::Task<void> editCreditCardNameOnCard(QString id, QString nameOnCard);
    QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime expiryDate);
    QCoro::Task<void> editCreditCardCVV(QString id, OptionalText cvv);
    QCoro::Task<void> editCreditCardPostalCode(QString id, QString postalCode);
    QCoro::Task<void> editIbanTitle(QString id, QString ibanTitle);
    QCoro::Task<void> editIbanNumber(QString id, QString ibanNumber);
    QCoro::Task<void> editIbanHolderName(QString id, QString holderName);
    QCoro::Task<void> editIbanBic(QString id, QString bic);
    // Renames a folder, or the shared vault itself for its root folder "<local id>/0_0".
    QCoro::Task<void> editFolderName(QString id, QString name);
    // Appends one url (duplicates kept) and synchronises; nothing for an empty url or a locked
    // vault.
    QCoro::Task<void> addInternetAccountUrl(QString accountId, QString url);

    // Moves: inside one vault a move event; across vaults a copy with a new id in the
    // destination, synchronised there first when `synchronise`, then the source's deletion.
    // Refused (raised, nothing queued): a destination shared vault this vault does not hold, an
    // element to copy across vaults that the state does not list (StateError).
    QCoro::Task<void> moveInternetAccount(QString id, QString destination, bool synchronise,
                                          bool withStateRebuild = true);
    QCoro::Task<void> moveSecureCode(QString id, QString destination, bool synchronise,
                                     bool withStateRebuild = true);
    // Never asks the partner: the account lives on.
    QCoro::Task<void> moveConnectorAccount(QString id, QString destination, bool synchronise,
                                           bool withStateRebuild = true);
    // Refused (raised to the caller, nothing queued, the indicator untouched): a shared vault's
    // root folder, or a folder that would carry an element of a shared vault into another one
    // (CannotShareAFolderAlreadyContainingASharedFolder); a destination that is the folder or
    // lies below it, a folder to copy that the state does not list, a destination shared vault
    // this vault does not hold (StateError).
    QCoro::Task<void> moveFolder(QString folder, QString destination, bool synchronise,
                                 bool rebuild);
    // `id`: any id inside the shared vault. MoveSharedVaultInsideSharedVaultException for a
    // destination inside a shared vault.
    QCoro::Task<void> moveSharedVaultIntoFolder(QString id, QString destination,
                                                bool withSync = true);
    QCoro::Task<void> deleteInternetAccount(QString id, bool synchronise,
                                            bool withStateRebuild = true);
    QCoro::Task<void> deleteSecureCode(QString id, bool synchronise, bool withStateRebuild = true);
    // Asks the partner first; anything but done leaves the account and records
    // CannotDeleteConnectorAccountException.
    QCoro::Task<void> deleteConnectorAccount(ConnectorAccountState account, bool synchronise,
                                             bool withStateRebuild = true);
    QCoro::Task<void> deleteCreditCard(QString id);
    QCoro::Task<void> deleteIban(QString id);
    // The folder's content one child at a time (each with its own indicator), then the folder.
    // A shared vault shown in it is emptied only when this vault owns it.
    QCoro::Task<void> deleteFolder(QString folder, bool synchronise, bool rebuild);
    // Turns a personal folder into a new shared vault in its place.
    QCoro::Task<void> makeFolderShared(QString folder, QString name, QString myName,
                                       QString parentID);
    // Copies queued in the shared vault `localId` under `parent` (an id inside it).
    QCoro::Task<void> _createAccountInSharedFolder(QString localId, InternetAccountState account,
                                                   QString parent);
    QCoro::Task<void> _createConnectorAccountInSharedFolder(QString localId,
                                                            ConnectorAccountState account,
                                                            QString parent);
    QCoro::Task<void> _createSecureCodeInSharedFolder(QString localId, SecureCodeState code,
                                                      QString parent);
    // The folder, then its content as the published state shows it, recursively.
    QCoro::Task<void> _createFolderInSharedFolder(QString localId, FolderState folder,
                                                  QString parent);

    // === PersoVaultDevices, AccountPasswordMethods: devices, password reuse and history, look-ups
    // ===
    // The server's statuses of the vault's devices; the vault must have a sync id.
    QCoro::Task<QList<DeviceSyncStatusResponse>> getDeviceSyncStatuses();
    // Queues the device's removal, synchronises, then revokes it on the server. Raises.
    QCoro::Task<void> revokeDevice(std::int64_t deviceIndex);
    // False while locked.
    bool isCurrentDevice(std::int64_t deviceIndex) const;
    // 0 for a password no account uses (and for the empty one).
    int getPasswordOccurencesCount(const QString &password) const;
    // The account's passwords in event order, empty ones left out.
    QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString &elementId) const;
    // Whether an internet account has an address of the page's origin (and the login and
    // password, when given). StateError when locked.
    bool hasExistingSameAccount(const QString &pageUrl, const std::optional<QString> &login = {},
                                const std::optional<QString> &password = {}) const;
    // Local ids of the shared vaults this vault owns, in map order.
    QStringList getOwnedSharedVaultIds() const;

    // === PersoVaultCreateMethod: new controllers for new vaults ===
    // Each first erases whatever an earlier vault of the description's index left on this
    // device. The first three return the vault unlocked, its state published and its file
    // written; the two migration builders return it unpublished and unwritten.
    //
    // A new empty vault without password: queues "generatePasswordBackupKey" and "addDevice" 1.
    // Registered on the server when it answers, else offline (its first synchronisation
    // registers it); the server's answer never fails the creation.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>>
    createViriginVault(CoreContext &context, PersoVaultPublicDescription description);
    // This device's copy of a paired vault: the transferred events and keys, this device's own
    // "addDevice", the given master password (none: the vault's own is the built-in one); then
    // a synchronisation, whose failure is recorded, not raised.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>>
    createPersoVaultFromPairingData(CoreContext &context, PersoVaultPublicDescription description,
                                    DevicePairingDataToTransfer pairingData,
                                    std::optional<QString> password);
    // The vault a trusted contact's data backup names, rebuilt from the server's events that the
    // sync key authenticates (the others are dropped), opened with `password`; then a
    // synchronisation, as above.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>>
    restorePersoVault(CoreContext &context, PersoVaultPublicDescription description,
                      QString syncKey, QString syncAuthCode, DataBackupToRestore backup,
                      QString password);
    // A vault of the previous generation moved to the current server format under its own id and
    // auth code; its sync key is the first 32 bytes of the legacy key.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>>
    createMigrationVault(CoreContext &context, std::int64_t deviceIndex, QString masterPassword,
                         std::int64_t nextElementNumber, QString syncAuthCode, QString syncID,
                         QString legacyKey, PersoVaultPublicDescription description);
    // A new empty vault for the migration, which must be registered: the server's refusal raises.
    // Returns the vault and its sync id.
    [[nodiscard]] static QCoro::Task<std::pair<std::unique_ptr<PersoVaultOrchestrator>, QString>>
    createViriginVaultForMigration(CoreContext &context, PersoVaultPublicDescription description,
                                   QString masterPassword);

    // === PairingMethods: transfer codes ===
    // Places the payload on the server under a new transfer code and returns the code. Only the
    // code's first half reaches the server. StateError, before any request, for a vault never
    // registered.
    QCoro::Task<PhysicalDataTransferDTO>
    _generatePhysicalDataTransferDTO(QString payload, PhysicalDataTransferType type);
    // The code that hands this vault to a new device: the whole content encrypted with the master
    // password, then placed under the code. The vault is registered first when it is not yet.
    QCoro::Task<PhysicalDataTransferDTO> generateDevicePairingCode();
    // Opens a paired vault's content (as fetched with the code) with the source's master
    // password. DecryptionException for a wrong password; JsonReadError (or nlohmann's
    // parse_error) when it is not a vault content, an unreadable event included; StateError for
    // a vault never registered. Neither the password nor the content appear in an error.
    [[nodiscard]] static QCoro::Task<DevicePairingDataToTransfer>
    decryptPairingDataWithPassword(QString encryptedVault, QString password);
    // The same with the master password of vaults without password.
    [[nodiscard]] static QCoro::Task<DevicePairingDataToTransfer>
    decryptPairingDataWithDefaultPassword(QString encryptedVault);

    // === TrustedContactMethods: trusted contacts and their messages ===
    struct TrustedContactPullResult {
        bool changed = false;
        std::exception_ptr error; // a TrelvaneCoreException, or null
    };
    // Fetches and applies one contact's messages. The caller holds the vault's operation lock,
    // as the full synchronisation does; this never takes it. Each message is applied once: the
    // events it gives are written before the server is told to delete it; a message fetched again
    // after a failed clean-up is recognised (during this run) and not applied again, and an
    // invitation into a shared vault the vault already holds is never joined twice; when the write
    // fails, the events of this pull leave the queue again and the error is raised, the messages
    // staying on the server. A message that cannot be opened is skipped and deleted, its error
    // returned.
    QCoro::Task<TrustedContactPullResult>
    _pullTrustedContactEvents(const QString &contactRelationshipID);
    // An invitation code for a contact: a new relationship (queued and synchronised), or with
    // `isReinvitation` the relationship of the first contact named `contactName` (nothing
    // queued). Only the code's first half and the encrypted invitation reach the server.
    QCoro::Task<PhysicalDataTransferDTO>
    generateTrustedContactInvitation(QString myName, QString contactName, bool isReinvitation);
    // Opens an invitation code made by another vault (the vault is registered first).
    QCoro::Task<TrustedContactData> retrieveContactDataFromPairingCode(QString code);
    // Records the inviter under `name`; its confirmation is tried at once, else at a later
    // pull. Never fails once the contact is queued. Returns `name`.
    QCoro::Task<QString> acceptTrustedContactRelationship(TrustedContactData data, QString name);
    // Inside the synchronisation indicator: failures are recorded there, never raised.
    QCoro::Task<void> editTrustedContact(QString contactRelationshipID, QString newName);
    QCoro::Task<void> revokeTrustedContact(QString contactRelationshipID);
    // Rebuilds the contact list from the log, then the queue. An event about a contact the list
    // does not hold is reported (its secrets masked) and skipped.
    void _refreshTrustedContactList();

    // === DataBackupMethods, PasswordBackupMethods: backups entrusted to contacts ===
    // The owner's side. A contact's secret key, unless given, is that of the first trusted contact
    // with the relationship id (none: StateError). A vault without password entrusts no backup
    // (StateError): the built-in password would be all that protects it from the contact.
    // Inside the synchronisation indicator: entrust (or withdraw) a backup, then synchronise and
    // rebuild (also after a failed synchronisation). A failure before the synchronisation leaves
    // nothing queued.
    QCoro::Task<void> initDataBackupWithTrustedContact(QString contactRelationshipID);
    QCoro::Task<void> cancelDataBackupWithTrustedContact(QString contactRelationshipID);
    QCoro::Task<void> initMasterPasswordBackupWithTrustedContact(QString contactRelationshipID);
    QCoro::Task<void> cancelMasterPasswordBackupWithTrustedContact(QString contactRelationshipID);
    // The same entrusting without indicator, synchronisation or rebuild; raises its failures.
    QCoro::Task<void>
    initDataBackupWithTrustedContactRAW(QString contactRelationshipID,
                                        std::optional<QString> contactSecretKey = std::nullopt);
    QCoro::Task<void> initMasterPasswordBackupWithTrustedContactRAW(
        QString contactRelationshipID, std::optional<QString> contactSecretKey = std::nullopt);
    // Builds the vault's data backup (one entry per distinct password of its devices, entries
    // under the built-in password left out) and hands it to the contact's keeping on the server.
    // Called under the operation lock (password change, forced refresh): never takes it.
    // Neither the vault's keys nor a password reach the server or an error.
    QCoro::Task<void> _createDataBackupWithContact(const QString &contactRelationshipID,
                                                   const QString &contactSecretKey);
    // Sends the password backup key to the contact again; nothing is queued. Never takes the lock.
    QCoro::Task<void> forceRefreshPasswordBackupOnContactsSide(const QString &passwordBackupKey,
                                                               const QString &contactRelationshipID,
                                                               const QString &contactSecretKey);
    // The contact's side: a transfer code handing back what the contact entrusted to this vault.
    // NoDataBackupForThisContact, CannotDecryptBackupData.
    QCoro::Task<PhysicalDataTransferDTO>
    sendContactDataBackupToRestore(QString contactRelationshipID);
    // The last key received from the contact, or with `sendAllKeys` a JSON array of all of them
    // in event order. NoMasterPasswordBackupForThisContact.
    QCoro::Task<PhysicalDataTransferDTO>
    sendContactMasterPasswordBackup(QString contactRelationshipID, bool sendAllKeys);

    // === SharedVaultMethods: personal shared-vault operations ===
    // Shared vaults are named by the id of any of their elements as the state shows it.
    // Operations said to run inside the indicator record their failures in the synchronisation
    // indicator and never raise them; the others raise. None may be called while holding the
    // vault's or a shared vault's operation lock: they take those locks themselves.

    // Inside the indicator: a new one-element shared vault shown in `parentFolderId`, then the
    // item moved into it (copied there and synchronised before its personal deletion).
    QCoro::Task<void> setupSharedVaultWithUniqueInternetAccount(QString elementId,
                                                                QString parentFolderId,
                                                                QString myName);
    QCoro::Task<void> setupSharedVaultWithUniqueSecureCode(QString elementId,
                                                           QString parentFolderId, QString myName);
    QCoro::Task<void> setupSharedVaultWithUniqueConnectorAccount(QString elementId,
                                                                 QString parentFolderId,
                                                                 QString myName);
    // Inside the indicator: the item goes back into the personal folder `destination` and its
    // shared vault is deleted for everyone. The personal copy is synchronised first: when that
    // fails the shared vault stays, so the item is never lost.
    QCoro::Task<void> unshareSharedInternetAccount(QString elementId, QString destination);
    QCoro::Task<void> unshareSharedSecureCode(QString elementId, QString destination);
    QCoro::Task<void> unshareSharedConnectorAccount(QString elementId, QString destination);

    // A new personal shared vault; returns its local id (inside the indicator). Raises only when
    // it failed before a local id was drawn.
    QCoro::Task<QString> createSharedVault(std::optional<QString> name, QString myName,
                                           bool withSyncAndStateRebuild = true);
    // Queues `event` on the shared vault `localId` (its controller must exist, else StateError),
    // then synchronises that shared vault when asked.
    QCoro::Task<void> _applySharedEvent(const QString &localId, TrelvaneEvent event,
                                        bool synchronise);
    // True for an element outside shared vaults; else whether the user owns its shared vault
    // (false when that shared vault has no controller or does not list the user yet).
    bool amIOwner(const QString &elementId) const;
    // Of the element's shared vault, whose controller must exist (StateError).
    bool isRecipientOwner(const QString &elementId, std::int64_t recipientIndex) const;
    std::int64_t sharedVaultMyRecipientIndex(const QString &elementId) const;
    // Inside the indicator: removes every member on the server (the user last; owners only),
    // drops the shared vault from this vault and deletes its file.
    QCoro::Task<void> deleteSharedVaultForAllRecipients(QString elementId);
    // Inside the indicator: removes a member; removing oneself also drops the shared vault.
    QCoro::Task<void> removeRecipientFromSharedVault(QString elementId,
                                                     std::int64_t recipientIndex);
    // Raises. Owners only; the contact must have confirmed the relationship.
    QCoro::Task<void> inviteConfirmedTrustedContactToShareVault(QString elementId,
                                                                QString contactRelationshipID);
    // Inside the indicator; owners only.
    QCoro::Task<void> addRecipientOwnershipOnSharedVault(QString elementId,
                                                         std::int64_t recipientIndex);
    QCoro::Task<void> removeRecipientOwnershipOnSharedVault(QString elementId,
                                                            std::int64_t recipientIndex);

    // === PersoImportExportMethods: CSV and KeePass import, CSV export ===
    // Brings the entries of a KeePass XML export (`isKeepassXml`) or of a CSV file into the
    // personal vault: each folder path found again by name or created once, one item per entry,
    // then one synchronisation and a rebuild. Inside the synchronisation indicator: failures are
    // recorded there, never raised. Returns how many items came in: those queued (and written
    // with the vault file when the synchronisation failed); 0 when nothing could be read.
    // The file is parsed on a worker thread; `progress`, when given, follows it.
    QCoro::Task<int>
    importDataFromCSVOrKeepassXml(ImportText text, bool isKeepassXml,
                                  std::shared_ptr<ImportProgress> progress = nullptr);
    // A file to import was chosen: the keys of the write that ends the import are derived while
    // the file is read (the import itself starts them otherwise).
    void prepareImport() { _prepareNextWrite(); }
    // The CSV text of the vault's internet accounts and secure codes, those of shared vaults
    // only when the user owns them. Failures are reported to the error reporter, then raised.
    QCoro::Task<QString> generateExport();
    // The export written to `path` atomically, readable by the user only (0600).
    QCoro::Task<void> exportToFile(QString path);
    // Queues, without waiting, the folders and items of the entries in the personal vault, the
    // folders matched against the published state; `queuedItems` counts the items as they are
    // queued. A failure midway leaves what was queued so far and is raised.
    void _queueImportedEntries(const QList<CSVParseResult> &entries, int &queuedItems);

  signals:
    void valueChanged(const trelvane::PersoVaultState &value);

  protected:
    void lockOnAutolock() override { lock(); }

  private:
    void publish(PersoVaultState value);
    // The password counts of a new unlocked value.
    void onAccountListUpdate();
    void reportNewFoldProblems(const std::vector<FoldProblem> &problems);

    CoreContext &m_context;
    PersoVaultPublicDescription m_description;
    PersoVaultState m_value;
    std::optional<RawPersoVaultContent> m_rawContent;
    std::optional<QString> m_masterPassword;
    // The keys of the next write, derived ahead while a long operation (an import) prepares its
    // changes; dropped when the vault locks.
    QFuture<std::shared_ptr<TrelvaneCryptographyV2::PreparedSealKey>> m_nextWriteKey;
    bool m_shouldSetupBiometryAgain = false;
    SharedVaultMap m_sharedVaultOrchestrators;
    std::optional<QList<TrustedContactCache>> m_trustedContacts;
    std::optional<QString> m_encryptedMasterPasswordBackup;
    QHash<QString, int> m_passwordOccurrenceCounts;

    // Advanced by every lock and every new content: a session is current while it is unchanged.
    std::uint64_t m_generation = 0;
    // Locks so far: an unlock that began before the last one loads nothing.
    std::uint64_t m_locks = 0;
    std::shared_ptr<AsyncMutex> m_operationLock = std::make_shared<AsyncMutex>();
    // Keeps file writes in the order their contents were taken.
    std::shared_ptr<AsyncMutex> m_persistOrder = std::make_shared<AsyncMutex>();
    // What the vault file holds, as this controller last wrote or read it; none while that is not
    // known (a new vault not written yet). Shares its data with the content; dropped at lock.
    struct WrittenContent {
        // Shared with the making of its text off the interface thread (_prepareWrittenText).
        std::shared_ptr<RawPersoVaultContent> content;
        QString backupLine;
        // The content's text as written, when this controller wrote it.
        std::shared_ptr<SerialisedPersoVaultContent> text;
        // The content's accesses for a change when it was last known equal to this one.
        mutable std::uint64_t accesses = 0;
    };
    // Times the content was handed out for a change (content()).
    std::uint64_t m_contentAccesses = 0;
    std::optional<WrittenContent> m_written;
    // Set when the text being made of the record is no longer wanted (a lock, a new content, the
    // controller gone), so that its worker stops early instead of delaying a quit.
    std::shared_ptr<std::atomic<bool>> m_abandonWrittenText;
    void abandonWrittenText();
    // The events folded into the published state, kept so that a change folds only what it adds.
    // Emptied with the content.
    std::unique_ptr<PersoVaultFold> m_fold = std::make_unique<PersoVaultFold>();
    QSet<QString> m_reportedFoldProblems;

    // === private to AuthMethods, BiometryMethods ===
    // The vault file opened with a password: the content's UTF-8 bytes, which their holder
    // wipes, or nothing when the password does not open it.
    struct OpenedDataFile {
        std::optional<QByteArray> utf8;
    };
    // The file decrypted with `password`, or nothing without a file; a locked vault holds the
    // backup line read whatever the outcome.
    QCoro::Task<std::optional<OpenedDataFile>> openDataFile(QString password);
    // The file's content decrypted with `password` (UTF-8, the caller wipes it), or the unlock's
    // error.
    QCoro::Task<QByteArray> _authenticateWithPassword(QString password);
    // Loads the UTF-8 JSON `utf8` (wiped here) as the unlocked content with its password,
    // refreshes the shared vaults and publishes the state; CorruptedVaultDataException (reported
    // first when `report`) leaves the vault locked.
    QCoro::Task<void> loadUnlockedContent(QByteArray utf8, QString password, bool report);
    // authWithPassword for an unlock that began when `locks` locks had been made.
    QCoro::Task<void> unlockWithPassword(QString password, bool doNotKeepVaultUnlocked,
                                         std::uint64_t locks);
    // VaultLockedException when the vault was locked since `locks` was read.
    void requireNoLockSince(std::uint64_t locks) const;
    // The body of registerPassword and of removePassword (`removing`), up to the
    // synchronisation, which runs once the operation lock is released.
    QCoro::Task<void> changeMasterPassword(QString newPassword, bool removing);
    QCoro::Task<void> setupBiometryWith(QString password);
    // Unlocks never overlap: each reads the file and installs its content alone.
    std::shared_ptr<AsyncMutex> m_unlockLock = std::make_shared<AsyncMutex>();

    // === private to PersoSynchroMethods ===
    // Serialises device synchronisations, whoever calls them.
    std::shared_ptr<AsyncMutex> m_synchroLock = std::make_shared<AsyncMutex>();
    // Serialises registrations, so that a vault never gets two server ids.
    std::shared_ptr<AsyncMutex> m_registrationLock = std::make_shared<AsyncMutex>();
    // Indexes of the log received but refused (nested too deep) since the content was loaded:
    // counted as received, reported once.
    std::set<std::int64_t> m_refusedEventIndexes;
    // Makes the controller findable by its context and index (_personalVault).
    void _enterVaultDirectory();
    QCoro::Task<void> _exchangeDeviceLog(Session session);
    QCoro::Task<void> _deviceSynchroThenRefresh();
    QCoro::Task<void> _fullSynchro(std::shared_ptr<QList<std::exception_ptr>> errors);
    QCoro::Task<void> _announceDeviceRemoval();
    // A rebuild after a run; after a failed run its own failure gives way to the run's.
    void _rebuildAfterRun(const Session &session, const std::exception_ptr &failure);

    // === private to PersoEventMethods ===
    // Device synchronisation after an operation queued `added`, new elements that doing the
    // operation again would make twice. When the vault file could not be written, those it does
    // not hold leave the queue again and the LocalWriteException is raised: the person can retry.
    // When it holds them all, the failure is only this device's copy lagging behind.
    QCoro::Task<void> _synchroniseNewElements(Session session, QList<TrelvaneEvent> added);
    // Takes the events the vault file does not hold out of the queue again; true when it held
    // them all.
    bool _takeBackUnwritten(const QList<TrelvaneEvent> &added);
    // The shared vault's controller; StateError when the vault holds none.
    std::shared_ptr<PersoSharedVaultOrchestrator> _sharedVaultOrThrow(const QString &localId) const;
    // Under the operation lock: a new personal id when `build` needs one, the event queued.
    QCoro::Task<QString> _queueNewPersonalElement(std::function<TrelvaneEvent(QString)> build);
    QCoro::Task<void> _queuePersonalEvent(TrelvaneEvent event);
    // Queued in the shared vault `localId` (new id drawn there), then that shared vault alone is
    // synchronised when asked; a synchronisation that finds it gone is a failure.
    QCoro::Task<QString> _sendNewSharedElement(QString localId,
                                               std::function<TrelvaneEvent(QString)> build,
                                               bool synchronise);
    QCoro::Task<void> _synchronizeSharedVaultOrThrow(QString localId);
    // The event built for the element's id in its vault, queued there, then that vault
    // synchronised when asked.
    QCoro::Task<void> _sendRouted(QString id, std::function<TrelvaneEvent(QString)> build,
                                  bool synchronise);
    // A field edit: routed and queued; with `withSync` that vault is synchronised, then the
    // state rebuilt.
    QCoro::Task<void> _edit(QString id, std::function<TrelvaneEvent(QString)> build, bool withSync);
    // VaultLockedException unless the published value is unlocked and the content held.
    void _checkLock() const;
    // Runs `work`, then rebuilds the state when asked, also after a failure, which is then
    // raised.
    static QCoro::Task<void> _withRebuild(Session session, bool rebuild,
                                          std::function<QCoro::Task<void>()> work);
    // A new element in the vault holding `parentID` (inside the indicator, as the creations).
    QCoro::Task<void> _createIn(QString parentID, std::function<TrelvaneEvent(QString, QString)>);
    QCoro::Task<void> _createPersonal(std::function<TrelvaneEvent(QString)> build);
    QCoro::Task<void> _moveItem(EventKind kind, QString id, QString destination, bool synchronise,
                                bool withStateRebuild);
    // Raise what refuses a move before anything is queued: a destination in a shared vault this
    // vault does not hold, an element or folder to copy across vaults that the state does not
    // list; for folders also a shared vault's root, a destination that is the folder or lies
    // below it, a folder carrying an element of a shared vault into another one.
    void _refuseItemMove(EventKind kind, const QString &id, const QString &destination) const;
    void _refuseFolderMove(const QString &folder, const QString &destination) const;
    QCoro::Task<void> _deleteItem(EventKind kind, QString id, bool synchronise,
                                  bool withStateRebuild);
    // One folder operation's walk of a folder tree: the state it lists children from, taken
    // once for the whole walk, and the folders already walked, so that each is walked once
    // whatever cycles or repeated ids the parent links hold.
    struct FolderWalk {
        std::shared_ptr<const PersoVaultStateUnlocked> state;
        QSet<QString> visited;
        // Deletions: connector accounts are removed by their events alone, without asking
        // their partners, when false (their copies live on elsewhere).
        bool askPartners = true;
        // Deletions: the shared vaults this vault owns, whose elements shown in its own folders
        // it may delete for every member.
        QSet<QString> ownedSharedVaults;
    };
    // A walk over `state` (VaultLockedException for none), with the shared vaults owned now.
    std::shared_ptr<FolderWalk> _folderWalk(std::shared_ptr<const PersoVaultStateUnlocked> state,
                                            bool askPartners) const;
    // The folder's content, then the folder, as `walk` lists them.
    QCoro::Task<void> _deleteFolder(QString folder, bool synchronise, bool rebuild,
                                    std::shared_ptr<FolderWalk> walk);
    // Queues in the destination vault (a shared vault's local id, or empty for the personal
    // vault) a copy of the folder's content, as `walk` lists it, under `parentInVault`.
    QCoro::Task<void> _copyFolderContent(std::shared_ptr<FolderWalk> walk, QString folderId,
                                         QString destinationVault, QString parentInVault);

    // === private to PersoVaultDevices, AccountPasswordMethods ===
    // The published state's internet accounts by origin of their addresses, built on the first
    // look-up of each published state.
    struct OriginIndex {
        // Weak: the index never keeps a state (and its secrets) alive after a lock.
        std::weak_ptr<const PersoVaultStateUnlocked> state;
        // Origin text -> positions in the state's internet accounts, in list order.
        QHash<QString, QList<qsizetype>> accountsByOrigin;
    };
    mutable OriginIndex m_originIndex;

    // === private to PersoVaultCreateMethod ===

    // === private to PairingMethods ===

    // === private to TrustedContactMethods ===
    // Per relationship, fingerprints of fetched messages whose events are written but whose
    // deletion on the server was not confirmed yet: fetched again, they are not applied again.
    QHash<QString, QSet<QByteArray>> m_appliedContactMessages;
    // The vault's sync id, auth code and device index; StateError when it is not registered.
    struct ServerIdentity {
        QString vaultId;
        QString authCode;
        std::int64_t deviceIndex = 0;
    };
    ServerIdentity serverIdentity() const;
    // The event a contact's message gives, or none when it would duplicate a shared vault the
    // vault already holds.
    std::optional<TrelvaneEvent> eventForContactMessage(const QString &contactRelationshipID,
                                                        const TrustedContactMessage &message);

    // === private to DataBackupMethods, PasswordBackupMethods ===
    // The given key, else the contact's from the trusted-contact list (StateError).
    QString contactSecretKeyFor(const QString &contactRelationshipID,
                                const std::optional<QString> &given) const;
    // StateError for a vault without password.
    void refuseBackupWithoutPassword() const;
    // The distinct passwords of the vault's devices, in device order, that a data backup is
    // encrypted with; never the built-in one (whoever holds the contact's key knows it too), so
    // empty when no device has a password and a backup must be refused.
    QStringList dataBackupPasswords() const;
    // Stops the server keeping the contact's data backup, tells the contact and queues the
    // cancellation; raises, and queues nothing when the server refused.
    QCoro::Task<void> withdrawDataBackup(QString contactRelationshipID, QString contactSecretKey);
    // The message encrypted with the contact's key, sent through the server.
    QCoro::Task<void> sendToContact(const QString &contactRelationshipID,
                                    const QString &contactSecretKey,
                                    const TrustedContactMessage &message);
    // Inside the indicator: `work` under the operation lock, then synchronise and rebuild.
    QCoro::Task<void> backupOperation(std::function<QCoro::Task<void>()> work);
    // The bodies of the entrusting operations, under the operation lock the caller holds.
    QCoro::Task<void> entrustDataBackup(QString contactRelationshipID,
                                        std::optional<QString> contactSecretKey);
    QCoro::Task<void> entrustPasswordBackup(QString contactRelationshipID,
                                            std::optional<QString> contactSecretKey);

    // === private to SharedVaultMethods ===
    QCoro::Task<void> _setupSharedVaultWithUniqueItem(EventKind move, QString elementId,
                                                      QString parentFolderId, QString myName);
    QCoro::Task<void> _unshareSharedItem(EventKind move, QString elementId, QString destination);
    // The bodies of createSharedVault and deleteSharedVaultForAllRecipients, raising their
    // failure, so that an operation calling them learns their outcome. `newSharedVaultLocalId`
    // is set as soon as the id is drawn; it must outlive the call.
    QCoro::Task<void> _createSharedVaultRaising(std::optional<QString> name, QString myName,
                                                bool withSyncAndStateRebuild,
                                                std::optional<QString> &newSharedVaultLocalId);
    QCoro::Task<void> _deleteSharedVaultForAllRecipientsRaising(QString elementId);
    // The body of an item move, raising its failure instead of recording it.
    QCoro::Task<void> _moveItemRaising(EventKind kind, QString id, QString destination,
                                       bool synchronise);
    // The controller of the element's shared vault; StateError when there is none.
    std::shared_ptr<PersoSharedVaultOrchestrator>
    sharedVaultOfElement(const QString &elementId) const;
    // Gives or withdraws a member's ownership (owners only), inside the indicator.
    QCoro::Task<void> changeRecipientOwnership(QString elementId, std::int64_t recipientIndex,
                                               bool give);
    // _launchDeviceSynchro, then _rebuildFullState, also when the synchronisation failed; its
    // failure is then raised.
    QCoro::Task<void> synchroniseThenRebuild();

    // === private to PersoImportExportMethods ===
};

} // namespace trelvane
