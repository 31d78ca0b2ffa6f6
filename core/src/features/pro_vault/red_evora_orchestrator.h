#pragma once
// The controller of one professional vault. The registry makes one per vault for the whole run,
// bound to its engine's context; while the vault is unlocked it holds the decrypted content, the
// queued events, the organisation's shared vaults the user can open and the server session, and
// it publishes the vault's state.
//
// Operations interleave at their waiting points with everything else, lock() included:
// - pushes and the "draw an id, queue the event" step of every change hold the vault's FIFO
//   operation lock (acquireOperationLock, queueEvents), so no id is drawn from a content that a
//   running push is about to replace and no queued event is uploaded twice;
// - an operation captures a Session when it starts and checks it after every wait: once the
//   vault was locked, loaded anew or destroyed meanwhile it raises VaultLockedException instead
//   of touching what is gone.
// Errors travel in three ways (pro_error_regimes.h): raised by the up-front checks and the inner
// steps, recorded in the synchronisation indicator, or reported by the full synchronisation.

#include "api/trelvane_pro_api.h"
#include "features/csv/csv_import.h"
#include "features/perso_vault/utils/insertion_ordered_map.h"
#include "features/pro_shared_vault/pro_shared_vault_orchestrator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/model/vault_stats.h"
#include "features/pro_vault/red_evora_state.h"
#include "features/pro_vault_offline_cache/pro_vault_offline_cache.h"
#include "features/suggestion_uri_list/website_config.h"
#include "model/password_history_entry.h"
#include "model/trelvane_event.h"
#include "model/vault_description.h"
#include "utils/async_mutex.h"
#include "utils/autolocked_vault.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace trelvane {

class CoreContext;
class ImportProgress;

class RedEvoraOrchestrator : public QObject, public AutolockedVault {
    Q_OBJECT
  public:
    using SharedVaultMap =
        InsertionOrderedMap<std::int64_t, std::shared_ptr<ProSharedVaultOrchestrator>>;

    // Locked, nothing loaded; the server client is made for the description. `timers` drive the
    // auto-lock (the event loop's by default).
    RedEvoraOrchestrator(CoreContext &context, RedEvoraPublicDescription description,
                         std::shared_ptr<TimerSource> timers = nullptr, QObject *parent = nullptr);
    ~RedEvoraOrchestrator() override;

    CoreContext &context() const { return m_context; }
    const RedEvoraPublicDescription &description() const { return m_description; }
    std::int64_t vaultIndex() const { return m_description.index(); }
    TrelvaneProApi &proApi() { return *m_proApi; }

    // The published value; every publication emits valueChanged.
    const RedEvoraState &value() const { return m_value; }

    // --- what the controller holds ---------------------------------------------------------
    // The decrypted content; VaultLockedException before a load and after a lock.
    RawRedEvoraContent &_rawRedEvoraContent();
    const RawRedEvoraContent &_rawRedEvoraContent() const;
    bool hasContent() const { return m_rawContent.has_value(); }
    // Events for the vault itself not yet accepted by the server, in queue order.
    const QList<TrelvaneEvent> &eventQueue() const { return m_eventQueue; }
    // Server id -> controller, in the order of the server's list at the last load.
    const SharedVaultMap &sharedVaultOrchestrators() const { return m_sharedVaultOrchestrators; }
    // The server's token of the vault data last received.
    const std::optional<QString> &lastUpdatedAt() const { return m_lastUpdatedAt; }
    bool allowedToExport() const { return m_allowedToExport; }
    // Set by every load; std::logic_error before the first.
    bool allowedOffline() const;
    bool isReadOnly() const { return m_isReadOnly; }
    // Password -> number of internet accounts of the published state using it.
    const PasswordCounts &passwordCounts() const { return m_passwordCounts; }

    // The read-only compatibility view of a legacy vault: the content converted in memory,
    // export allowed, offline use not, every change refused. The registry rebuilds the state.
    void loadReadOnlyContent(RawRedEvoraContent content);

    // --- state and lifecycle ---------------------------------------------------------------
    // Publishes the state of the content and of the shared vaults, then tells the browser
    // extensions to refresh.
    void rebuildFullState();
    // Drops the content, the queue, the shared vaults, the token and the password counts,
    // publishes the locked state, tells the browser extensions, then ends the server session
    // (the master password and the login are forgotten before the server is told). Unsent queued
    // events are lost. A load still running when the vault is locked gives up
    // (VaultLockedException) instead of unlocking it again.
    QCoro::Task<void> lock();
    // Locks so far. An unlock that began before some work of its own (a login, reading the
    // offline copy) reads it first and checks it with requireNoLockSince before loading, so that
    // a lock meanwhile wins there too.
    std::uint64_t lockCount() const { return m_locks; }
    // VaultLockedException when the vault was locked since `locks` was read.
    void requireNoLockSince(std::uint64_t locks) const;

    // --- serialising operations ------------------------------------------------------------
    class Session {
      public:
        // The controller, while it exists and holds the content it held when the session began;
        // else VaultLockedException.
        RedEvoraOrchestrator &check() const;
        bool isCurrent() const;

      private:
        friend class RedEvoraOrchestrator;
        Session(RedEvoraOrchestrator *vault, std::uint64_t generation)
            : m_vault(vault), m_generation(generation) {}
        QPointer<RedEvoraOrchestrator> m_vault;
        std::uint64_t m_generation;
    };
    // VaultLockedException when the vault holds no content.
    Session unlockedSession() const;

    class OperationGuard {
      public:
        const Session &session() const { return m_session; }

      private:
        friend class RedEvoraOrchestrator;
        OperationGuard(std::shared_ptr<AsyncMutex> mutex, AsyncMutex::Guard guard, Session session)
            : m_mutex(std::move(mutex)), m_guard(std::move(guard)), m_session(session) {}
        std::shared_ptr<AsyncMutex> m_mutex; // outlives m_guard
        AsyncMutex::Guard m_guard;
        Session m_session;
    };
    // Waits for the vault's FIFO operation lock. VaultLockedException (the lock released) when
    // the vault is locked, or gets locked, loaded anew or destroyed while waiting.
    QCoro::Task<OperationGuard> acquireOperationLock();

    // Gives the events to queue; may draw element ids from the content it is handed.
    using EventBuilder = std::function<QList<TrelvaneEvent>(RawRedEvoraContent &content)>;
    // Runs `build` under the operation lock and queues its events, all or none: an event of a
    // kind the vault cannot hold raises ForbiddenContentEventError and nothing is queued.
    QCoro::Task<void> queueEvents(EventBuilder build);

    // --- queries and small operations --------------------------------------------------------
    // True outside shared vaults; else the manager flag of the shared vault (false when unknown).
    bool amIOwner(const QString &elementId) const;
    int getPasswordOccurencesCount(const QString &password) const;
    // Former passwords of the element (non-empty ones, stored order). Read-only refused;
    // std::out_of_range for an unknown shared vault.
    QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString &elementId) const;
    // Constant-time comparison with the master password held; false while none is held.
    bool checkPassword(const QString &password) const;
    // Whether an internet account of the unlocked state has an address of the same origin
    // (scheme, host and port) and, when given, the same login and password. A given or stored
    // address without an http or https origin never matches. VaultLockedException while locked.
    bool hasExistingSameAccount(const QString &address, const std::optional<QString> &login,
                                const std::optional<QString> &password) const;
    // Decimal ids of the shared vaults the user manages, in map order.
    QStringList getOwnedSharedVaultIds() const;
    // std::out_of_range for an unknown shared vault.
    QString getSharedVaultName(const QString &elementId) const;

    // Forwarded to the organisation server; the operations marked read-only refuse the
    // compatibility view first.
    QCoro::Task<QList<WebsiteConfig>> getUrlList();                    // read-only
    QCoro::Task<QList<ProAuthorizedDevice>> getAuthorizedDevices();    //
    QCoro::Task<void> checkDevice(QString code);                       // read-only
    QCoro::Task<void> revokeDeviceAuthenticated(QString deviceId);     //
    QCoro::Task<void> renameDevice(QString deviceId, QString newName); // read-only
    QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>
    getRecipientsForSharedVaults(std::int64_t sharedVaultId);                     // read-only
    QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString search); // read-only
    QCoro::Task<void> removeRecipientFromSharedVault(std::int64_t recipientId,
                                                     std::int64_t sharedVaultId); // read-only

    // --- ProSynchro: loading ------------------------------------------------------------------
    // First data of a newly validated account: a new content encrypted with `masterPassword`,
    // stored with the signed challenge, published, then the password backups uploaded
    // (PasswordBackupFailedException, with the vault created and unlocked, when that fails).
    QCoro::Task<void> setupVirginData(DeviceChallenge challenge, QString masterPassword);
    // Loads the vault from the server with the master password held by proApi. Shared vaults
    // that cannot be read are missing from the state and each gives one error, in the server's
    // order; nobody leaves a shared vault because of it. A wrong password raises
    // WrongMasterPasswordException with nothing changed. Loaded into a vault that still holds
    // queued events (a password change meeting newer data), the queue is renumbered for the new
    // content as a replay would. An unlock either completes or leaves the vault locked: a failure
    // of its last step (this device's backup renewal) locks it again before it is raised.
    QCoro::Task<QList<std::exception_ptr>> initVaultData(bool refreshBrowserExtensionsAgain);
    // The same from the offline copy; no server call.
    QCoro::Task<QList<std::exception_ptr>>
    initVaultDataOffline(RawRedEvoraOfflineCacheContent cache);

    // --- ProSynchro: synchronisation ----------------------------------------------------------
    // Applies the queue and uploads the whole content under the last token; on a stale token
    // replays the queue on the server's newer content (or adopts it when the queue is empty).
    // Raises its failures; the queue then keeps its events. Does not rebuild the state. Once the
    // server holds copies that moves made, their sources' removals are queued (see
    // _releaseConfirmedRemovals).
    QCoro::Task<void> _launchRedEvoraSynchro(bool onlyIfNeededAfterOfflineChanges = false);
    // The push, every shared vault, then the vaults that received removals of elements whose
    // copies these uploads brought to the server, then the rebuild, inside the indicator;
    // failures go to the error reporter and the indicator ends at success. Never raises.
    QCoro::Task<void> launchFullSynchro(bool onlyIfNeededAfterOfflineChanges = false);
    // Recovers what was changed in version 5 after the migration, then rebuilds the state. Never
    // raises: failures are reported.
    QCoro::Task<void> remigrate();
    // One shared vault's synchronisation, then its copy in the offline cache. Raises. Removals
    // waiting for copies it uploaded are queued on their vaults.
    QCoro::Task<void> _launchProSharedVaultSynchro(std::int64_t sharedVaultId);
    // The push and the rebuild inside the indicator, which records a failure. Never raises.
    QCoro::Task<void> launchRedEvoraSynchroThenRefreshState();

    // --- PasswordResetMethods: backups of the master password ---------------------------------
    // Seals the master password for every device key of the content and uploads them at once;
    // an upload failure raises PasswordBackupFailedException.
    QCoro::Task<void> registerPasswordBackups();
    // A new password-backup key pair for this device, published in the content (pushed), stored,
    // and this device's sealed copy uploaded.
    QCoro::Task<void> registerPasswordBackupForCurrentDevice();
    // Whether the content's key for this device is missing or differs from the stored pair.
    QCoro::Task<bool> hasMismatchedPublicPasswordBackupKey();

    // --- ProBiometryMethods -------------------------------------------------------------------
    // The master password kept behind the platform's biometry. `forceMasterPassword` raises
    // BiometricCancelledByUserException without prompting.
    QCoro::Task<QString> authenticateWithBiometry(QString prompt, QString cancel,
                                                  bool forceMasterPassword);
    QCoro::Task<void> setupAuthenticationWithBiometrics();
    QCoro::Task<void> setupAuthenticationWithoutBiometrics();
    // After a change of the master password: the biometric copy, when set up, takes it.
    QCoro::Task<void> _updateMasterPasswordInKeychain();

    // === RedEvoraEventsMethods: item operations, moves, deletions, folder sharing ===
    // Up-front refusals (raised): V5CompatModeUnimplementedException in the read-only view, then
    // VaultLockedException where the operation needs the unlocked vault. Ids are full addresses:
    // "17" in the vault itself, "sv12/5" (or "12/5") inside shared vault 12.
    //
    // Creations: refused read-only, then locked; then, in the indicator (which records a failure),
    // the id is drawn from the receiving vault's counter, the event queued, that vault pushed and
    // the state rebuilt even when the push failed.
    QCoro::Task<void> createFolder(QString name, QString parentID);
    QCoro::Task<void> createInternetAccount(QString login, QString name, OptionalText note,
                                            QString parentID, QString password, OptionalTotp totp,
                                            QStringList urls);
    QCoro::Task<void> createSecureCode(QString code, QString name, OptionalText note,
                                       QString parentID);
    // Always in the vault itself, at its root.
    QCoro::Task<void> createConnectorAccount(JsonObjectList accountData, QString login,
                                             QString name, QString password, QString url);
    QCoro::Task<void> createCreditCard(QString cardNumber, QString cardTitle, OptionalText cvv,
                                       DateTime expiryDate, QString nameOnCard, QString postalCode);
    QCoro::Task<void> createIban(QString bic, QString holderName, QString ibanNumber,
                                 QString ibanTitle);

    // Field edits, queued on the vault holding the element and raised on failure. Refused
    // read-only; the events need the unlocked vault to be queued. `withSync` pushes that vault
    // and rebuilds the state; otherwise the caller's next synchronisation carries the event.
    QCoro::Task<void> editInternetAccountName(QString id, QString name);
    QCoro::Task<void> editInternetAccountLogin(QString id, QString login, bool withSync = false);
    QCoro::Task<void> editInternetAccountPassword(QString id, QString password,
                                                  bool withSync = false);
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList urls, bool withSync = false);
    QCoro::Task<void> editInternetAccountNote(QString id, OptionalText note);
    QCoro::Task<void> editInternetAccountTotp(QString id, OptionalTotp totp);
    QCoro::Task<void> editSecureCodeName(QString id, QString name);
    QCoro::Task<void> editSecureCodeCode(QString id, QString code);
    QCoro::Task<void> editSecureCodeNote(QString id, OptionalText note);
    QCoro::Task<void> editConnectorAccountName(QString id, QString name);
    QCoro::Task<void> editConnectorAccountNote(QString id, OptionalText note);
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList accountData);
    // Cards and IBANs live in the vault itself: the id goes unchanged to its queue. Card edits
    // also refuse a locked vault up front.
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
    // Refused read-only, then locked; in the indicator. The root of a shared vault renames the
    // shared vault on the server; the state is rebuilt in every case.
    QCoro::Task<void> editFolderName(QString id, QString name, bool withSync = true);
    // Appends `url` to the account's addresses, pushes and rebuilds, in the indicator. Does
    // nothing for an empty address or a locked vault.
    QCoro::Task<void> addInternetAccountUrl(QString id, QString url);

    // Queues `event` (local ids) on shared vault `sharedVaultId` and, when `sync`, synchronises
    // that shared vault. Refused read-only; std::out_of_range for a shared vault not open. Never
    // rebuilds the state.
    QCoro::Task<void> _applyAndSyncEventForSharedVault(std::int64_t sharedVaultId,
                                                       TrelvaneEvent event, bool sync);

    // Moves, deletions and folder sharing. Moves refuse offline (ForbiddenOperationWhenOffline),
    // then read-only, then locked; across vaults an element is copied into the destination and
    // removed from its source only once the server accepted the copy: with withSync the
    // destination is synchronised, then the sources; without, the removals wait for the next
    // upload of the destination (the full synchronisation that ends a bulk move uploads them
    // too). Refused (raised to the caller, nothing queued, the indicator untouched): an address
    // naming no shared vault, a destination shared vault not open, an element or folder to copy
    // across vaults that the state does not list, a folder moved into itself or one of its
    // sub-folders, a folder showing a shared vault moved into a shared vault.
    QCoro::Task<void> moveInternetAccount(QString id, QString parentID, bool withSync,
                                          bool withStateRebuild = true);
    QCoro::Task<void> moveSecureCode(QString id, QString parentID, bool withSync,
                                     bool withStateRebuild = true);
    QCoro::Task<void> moveConnectorAccount(QString id, QString parentID, bool withSync,
                                           bool withStateRebuild = true);
    QCoro::Task<void> moveFolder(QString id, QString parentID, bool withSync,
                                 bool withStateRebuild);
    // Shows the shared vault holding `id` (its root or its one element) in folder `folderID` of
    // the vault itself.
    QCoro::Task<void> moveSharedVaultIntoFolder(QString id, QString folderID, bool withSync = true);
    QCoro::Task<void> deleteInternetAccount(QString id, bool withSync,
                                            bool withStateRebuild = true);
    QCoro::Task<void> deleteSecureCode(QString id, bool withSync, bool withStateRebuild = true);
    // Asks the account's partner to delete it first; any answer but done leaves it in place
    // (CannotDeleteConnectorAccountException, recorded).
    QCoro::Task<void> deleteConnectorAccount(ConnectorAccountState account, bool withSync,
                                             bool withStateRebuild = true);
    // Cards and IBANs: the vault itself is pushed and the state rebuilt whatever happens.
    QCoro::Task<void> deleteCreditCard(QString id);
    QCoro::Task<void> deleteIban(QString id);
    // Deletes the folder's content depth first, each element by its own deletion, then the
    // folder; shared vaults shown in it that the user manages lose their content and root, those
    // the user does not manage are left out (they then show at the root).
    QCoro::Task<void> deleteFolder(QString id, bool withSync, bool withStateRebuild);
    // Turns a folder of the vault itself into a new organisation shared vault shown where the
    // folder was (`parentID`), then deletes exactly what was copied once the new shared vault is
    // uploaded. Refuses offline, read-only, locked, then a folder in a shared vault (plain error)
    // or holding a shared vault's root at any depth.
    QCoro::Task<void> makeFolderShared(QString id, QString name, QString parentID);
    // Copies of an element into shared vault `sharedVaultId` under its local folder `parentID`,
    // with a new id of that vault; queued there, not synchronised. A folder brings its content.
    QCoro::Task<void> _createAccountInSharedFolder(std::int64_t sharedVaultId,
                                                   InternetAccountState account, QString parentID);
    QCoro::Task<void> _createConnectorAccountInSharedFolder(std::int64_t sharedVaultId,
                                                            ConnectorAccountState account,
                                                            QString parentID);
    QCoro::Task<void> _createSecureCodeInSharedFolder(std::int64_t sharedVaultId,
                                                      SecureCodeState code, QString parentID);
    QCoro::Task<void> _createFolderInSharedFolder(std::int64_t sharedVaultId, FolderState folder,
                                                  QString parentID);

    // === ProSharedVaultMethods: shared-vault management ===
    // Every operation refuses the read-only view first (V5CompatModeUnimplementedException,
    // raised); the sharing of one item leaves that check to its steps. All but the invitation
    // then run in the indicator, which records their failures.
    //
    // Seals the shared vault's key for the user at `email`: a sealed box for a 32-byte key, the
    // host's legacy RSA for any other key. Raises every failure; nothing changes here.
    QCoro::Task<void> inviteRecipientToSharedVault(std::int64_t sharedVaultId, QString email);
    // Removes the user from the recipients (found by e-mail address when no id is given) and
    // closes the shared vault here. The offline copy keeps it until the next load.
    QCoro::Task<void> leaveSharedVault(std::int64_t sharedVaultId,
                                       std::optional<std::int64_t> ownRecipientId = std::nullopt);
    // The server refuses to leave a shared vault without a manager (LastManagerException). A
    // user who gives up their own right sees it here at once; the state is not rebuilt.
    QCoro::Task<void> updateRecipientRightsOnSharedVault(std::int64_t recipientId,
                                                         std::int64_t sharedVaultId,
                                                         bool willBeManager);
    // Renames the shared vault on the server, then here and in the offline copy, and rebuilds
    // the state. The content and its token are untouched: the name lives on the server only.
    QCoro::Task<void> renameSharedVault(std::int64_t sharedVaultId, QString newName);
    // Shares one item alone: a new one-element shared vault shown in `parentID`, the item moved
    // into it and pushed. When the item's copy does not reach the server the failure is recorded
    // and the new shared vault is given up, so the item stays where it was, once.
    QCoro::Task<void> setupSharedVaultWithUniqueInternetAccount(QString id, QString parentID);
    QCoro::Task<void> setupSharedVaultWithUniqueSecureCode(QString id, QString parentID);
    QCoro::Task<void> setupSharedVaultWithUniqueConnectorAccount(QString id, QString parentID);
    // Takes a one-element shared vault's item back into folder `parentID` of the vault itself.
    // The vault holding the item again is pushed before the shared vault is deleted; when the
    // move or that push fails the shared vault stays, so the item is never in neither.
    QCoro::Task<void> unshareSharedInternetAccount(QString id, QString parentID);
    QCoro::Task<void> unshareSharedSecureCode(QString id, QString parentID);
    QCoro::Task<void> unshareSharedConnectorAccount(QString id, QString parentID);
    // Creates an organisation shared vault (a one-element vault when `name` is absent) and
    // gives its id; in the indicator. When the server never gave an id the indicator holds the
    // cause and std::runtime_error is raised besides.
    QCoro::Task<std::int64_t> createSharedFolder(std::optional<QString> name,
                                                 bool withStateRebuild = true);
    // Deletes the shared vault on the server, here and in the offline copy; in the indicator.
    QCoro::Task<void> deleteSharedVault(std::int64_t sharedVaultId, bool withStateRebuild = true);

    // === PasswordResetMethods: password reset ===
    // How many times a password change that meets newer server data reloads and tries again.
    static constexpr int kMaxPasswordUpdateRounds = 3;
    // Asks the server to start a reset for this device (its device challenge answered).
    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset();
    // Opens this device's sealed copy, fetched with the mailed code, with the stored key pair;
    // only on success does proApi then hold the recovered password.
    QCoro::Task<void> verifyResetToken(QString resetToken);
    // Ends a reset of a locked vault: logs in with the recovered password, loads and uploads the
    // content under `newPassword`, which proApi takes only once the server accepted it. Gives the
    // load's errors and a failure of the backups; raises the other failures.
    QCoro::Task<QList<std::exception_ptr>> updateMasterPasswordFromLockedVault(QString newPassword);
    // The same for an unlocked vault, inside the synchronisation indicator (never raises after
    // the up-front checks). A failure leaves the old password in use.
    QCoro::Task<void> updateMasterPassword(QString newPassword);

    // === BankMethod: organisation name and address refresh ===
    // Asks the organisation server for its name and address and takes a new one (recorded in
    // `vaultList` for the next start, and in this controller). True when something changed;
    // false on every failure, never raises. Needs no login.
    QCoro::Task<bool> updateBankNameAndUrl(class VaultListOrchestrator &vaultList);

    // === ProImportExportMethods: import and export ===
    // Brings the entries of a KeePass XML export (`isKeepassXml`) or of a CSV file into the
    // vault itself, never into a shared vault: each folder path found again by name among the
    // vault's own folders or created once, one item per entry, then one push and a rebuild (also
    // after a failed push). Refused in the read-only view (raised); everything else runs in the
    // synchronisation indicator, which records the failures. Returns how many items came in:
    // every entry once they were queued (when the push failed they are shown and wait in the
    // queue for the next synchronisation); 0 when nothing could be read or queued.
    // The file is parsed on a worker thread; `progress`, when given, follows it.
    QCoro::Task<int>
    importDataFromCSVOrKeepassXml(ImportText text, bool isKeepassXml,
                                  std::shared_ptr<ImportProgress> progress = nullptr);
    // The CSV text of the vault's own internet accounts and codes, then those of each shared
    // vault the user manages, in map order, with their folder paths. Refused in the read-only
    // view, for a locked vault and when the organisation does not allow exports; every failure
    // is reported to the error reporter, then raised.
    QCoro::Task<QString> generateExport();
    // The export written to `path` atomically, readable by the user only (0600).
    QCoro::Task<void> exportToFile(QString path);
    // Raised by the export when the organisation does not allow it.
    class ExportNotAllowedError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    // === MigrationRepairMethods: repair after the faulty version-5 migration ===
    // An earlier migration copied some shared items twice and prefixed names with
    // "[Remigration] ". Only elements of shared vaults the user manages are examined; connector
    // accounts never.
    //
    // Whether the user manages the shared vault with this server id.
    using ManagesSharedVault = std::function<bool(std::int64_t sharedVaultId)>;
    // Whether a managed shared folder, internet account or secure code of `state` has a name
    // starting with "[Remigration]".
    static bool hasRemigrationPrefixedName(const RedEvoraStateUnlocked &state,
                                           const ManagesSharedVault &manages);
    // The ids of the managed shared internet accounts and secure codes equal to one met before
    // in the order of their shared vaults' ids (names compared without their first
    // "[Remigration] ", addresses as unordered collections; folder and one-time password
    // ignored). Of each group of equal elements, one of the lowest shared vault is left out.
    static std::pair<QStringList, QStringList>
    findDuplicateSharedItems(const RedEvoraStateUnlocked &state, const ManagesSharedVault &manages);

    // The published state's answer; VaultLockedException while locked.
    bool hasSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic() const;
    // Internet-account ids, secure-code ids; two empty lists while locked.
    std::pair<QStringList, QStringList> listDuplicateSharedItemsFollowingMigrationBadLogic() const;
    // Deletes the given elements, synchronises, deletes the managed shared vaults left with no
    // item, then removes the prefixes; in the indicator. Failures go to the error reporter (one
    // shared vault that cannot be deleted does not stop the others); nothing happens while
    // locked. Refused read-only.
    QCoro::Task<void> cleanDuplicatesFollowingMigrationBadLogic(QStringList internetAccountIds,
                                                                QStringList secureCodeIds);
    // Removes the first "[Remigration] " from the names of managed shared folders, internet
    // accounts and secure codes starting with "[Remigration]", then synchronises. Refused
    // read-only, then locked; a failing edit is raised and the edits before it stay queued.
    QCoro::Task<void> renameSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic();

    // === deleting the vault's local data ===
    // Locks the vault, then erases its index's settings, biometric set-up, files and approved
    // browser extensions. Refused in the read-only compatibility view.
    QCoro::Task<void> deleteLocalVaultData();

  signals:
    void valueChanged(const trelvane::RedEvoraState &value);

  protected:
    void lockOnAutolock() override;

  private:
    void publish(RedEvoraState value);
    // The password counts of a new unlocked value.
    void onAccountListUpdate();
    // Drops everything an unlocked vault holds and ends every session.
    void dropUnlockedData();
    // Installs a loaded content and what came with it; sessions begun before end.
    void installContent(RawRedEvoraContent content, SharedVaultMap sharedVaults,
                        std::optional<QString> lastUpdatedAt, bool allowedOffline,
                        bool allowedToExport);
    // The master password held; VaultLockedException when none is.
    QString requireMasterPassword() const;
    // The content's JSON encrypted with the master password, login challenge included.
    QCoro::Task<QString> encryptContent(const RawRedEvoraContent &content) const;
    // The decrypted JSON of a password-encrypted text; WrongMasterPasswordException when the
    // password does not open it.
    QCoro::Task<RawRedEvoraContent> decryptContent(QString encryptedData) const;
    QCoro::Task<VaultStats> statsOf(const RawRedEvoraContent &content) const;
    // The server's vault data; an administrator's revocation also deletes the offline copy.
    QCoro::Task<ProDataResponse> fetchVaultData();
    // A failed load of a locked vault keeps no master password.
    void forgetPasswordUnlessUnlocked();
    // Before a content newer than the one the queue was built on replaces it: the events an
    // unanswered upload already brought to the server (`encryptedData` is its text) leave the
    // queue, and the queue's creations take ids after the new content's counter.
    void rebaseQueueOnto(RawRedEvoraContent &content, const QString &encryptedData);
    // In a reload of an unlocked vault: the open shared vaults still holding queued events stay
    // in `loaded` in place of their fresh copies, so that those events are not lost.
    void keepSharedVaultsWithQueuedEvents(const QList<ProSharedVaultRemoteData> &remoteVaults,
                                          SharedVaultMap &loaded) const;
    // `count` events left the front of the queue because the server holds them.
    void dropUploaded(qsizetype count);
    // The push itself, under the operation lock.
    QCoro::Task<void> _pushQueue(bool onlyIfNeededAfterOfflineChanges);
    // Uploads under `token`; an answer that never came is remembered (m_unansweredUpload).
    QCoro::Task<QString> upload(const Session &session, QString token, QString encrypted,
                                VaultStats stats, qsizetype eventCount);
    // The shared vaults of a newer server answer: those already open stay open (their queued
    // events with them) and take the answer's name and rights, the others are opened.
    SharedVaultMap adoptSharedVaults(const QList<ProSharedVaultRemoteData> &remoteVaults,
                                     const Base64KeyPair &sharingKeyPair);

    CoreContext &m_context;
    RedEvoraPublicDescription m_description;
    RedEvoraState m_value;
    std::unique_ptr<TrelvaneProApi> m_proApi;
    std::optional<RawRedEvoraContent> m_rawContent;
    QList<TrelvaneEvent> m_eventQueue;
    SharedVaultMap m_sharedVaultOrchestrators;
    std::optional<QString> m_lastUpdatedAt;
    bool m_allowedToExport = false;
    std::optional<bool> m_allowedOffline;
    bool m_isReadOnly = false;
    PasswordCounts m_passwordCounts;
    // The last upload whose answer did not arrive: the server may hold it all the same, which a
    // later push tells from the server's text, so that its events are not replayed twice.
    struct UploadAttempt {
        QString encryptedData;
        qsizetype eventCount = 0;
    };
    std::optional<UploadAttempt> m_unansweredUpload;

    // Advanced by every lock and every new content: a session is current while it is unchanged.
    std::uint64_t m_generation = 0;
    // Locks so far: a load that began before the last one does not install its content.
    std::uint64_t m_locks = 0;
    // Events that left m_eventQueue because the server holds them, since construction.
    std::uint64_t m_uploadedEvents = 0;
    std::shared_ptr<AsyncMutex> m_operationLock = std::make_shared<AsyncMutex>();

    // === private to RedEvoraEventsMethods ===
    // The event built from the new element's id and its parent's id in the receiving vault.
    using CreationBuilder = std::function<TrelvaneEvent(QString elementId, QString parentId)>;
    // The event built from the element's id in the vault that holds it.
    using EditionBuilder = std::function<TrelvaneEvent(QString elementId)>;
    // A creation under `parentID`, routed to the vault that holds the parent.
    QCoro::Task<void> _createIn(QString parentID, CreationBuilder build);
    // A field edit routed by the element's address.
    QCoro::Task<void> _edit(QString id, EditionBuilder build, bool withSync);
    // The shared vault that holds a shared address; std::invalid_argument for an address that
    // names no shared vault, std::out_of_range for one not open.
    std::shared_ptr<ProSharedVaultOrchestrator> _sharedVaultHolding(const QString &elementId) const;
    QCoro::Task<void> _queueOnSharedVault(std::int64_t sharedVaultId,
                                          ProSharedVaultOrchestrator::EventBuilder build,
                                          bool sync);
    // Queues one event on the vault itself.
    QCoro::Task<void> _queueOwnEvent(TrelvaneEvent event);
    // Folders already walked by one folder move, deletion or copy: parents that form a cycle
    // are visited once.
    using VisitedFolders = std::shared_ptr<QSet<QString>>;

    // A vault of this controller: the vault itself (no value) or a shared vault by server id.
    using VaultKey = std::optional<std::int64_t>;
    // An element that a move or a folder share copied into another vault. It leaves its own vault
    // only once the server holds the copy: a failed upload of the copy, then a lock, must never
    // leave it in neither.
    struct AwaitedRemoval {
        VaultKey copiedInto;
        // The shared vault copied into as it was then: a controller replaced since (a new load)
        // dropped the copies with its queue, and the element stays.
        std::weak_ptr<ProSharedVaultOrchestrator> destination;
        // How many events had ever been queued on the destination once the copy (a folder: its
        // whole content) was: the copy is on the server once that many left its queue uploaded.
        std::uint64_t copiedAt = 0;
        QString id; // the element's full address
        EventKind deletion;
    };
    // In the order the elements were copied: a folder's content before the folder.
    QList<AwaitedRemoval> m_awaitedRemovals;
    // Vaults holding released removals that may not be uploaded yet.
    std::set<VaultKey> m_vaultsWithReleasedRemovals;
    // The removal of `id` (by a `deletion` event) waits for what `copiedInto` holds queued now.
    void _awaitCopy(VaultKey copiedInto, QString id, EventKind deletion);
    // Queues, on the vault holding each element, the removals whose copies the server now holds;
    // forgets those whose copies can no longer get there.
    QCoro::Task<void> _releaseConfirmedRemovals();
    // Pushes or synchronises each vault that received released removals and still holds queued
    // events. Raises the first failure.
    QCoro::Task<void> _uploadReleasedRemovals();
    // The push of the vault itself, or one shared vault's synchronisation.
    QCoro::Task<void> _synchronise(VaultKey vault);
    // Whether `elementId`, listed under folder `folderId`, is left out of the walks that delete
    // that folder's content: it lies in a shared vault other than the folder's own which the user
    // does not manage, and deleting it would delete it for every member.
    bool _leftOutOfWalkFrom(const QString &folderId, const QString &elementId) const;
    // An event about an existing element, queued on the vault its address names (a shared one
    // gets the local id); that vault is pushed or synchronised when `withSync`.
    QCoro::Task<void> _queueRouted(QString id, EditionBuilder build, bool withSync);
    // Queues the event built from a new id of shared vault `sharedVaultId` and the local parent,
    // without synchronising; gives the new id.
    QCoro::Task<QString> _queueCopyOnSharedVault(std::int64_t sharedVaultId, CreationBuilder build,
                                                 QString parentID);
    QCoro::Task<void> _moveItem(EventKind kind, QString id, QString parentID, bool withSync,
                                bool withStateRebuild);
    // Raise the refusals of a move listed at moveInternetAccount, before anything is queued; the
    // item's also the offline, read-only and locked ones.
    void _refuseItemMove(EventKind kind, const QString &id, const QString &parentID) const;
    void _refuseFolderMove(const QString &id, const QString &parentID) const;
    // The same move with its failures raised instead of recorded.
    QCoro::Task<void> _moveItemRaising(EventKind kind, QString id, QString parentID, bool withSync,
                                       bool withStateRebuild);
    QCoro::Task<void> _moveItemBody(Session session, EventKind kind, QString id, QString parentID,
                                    bool withSync);
    QCoro::Task<void> _moveFolder(QString id, QString parentID, bool withSync,
                                  bool withStateRebuild, VisitedFolders visited);
    QCoro::Task<void> _moveFolderBody(Session session, QString id, QString parentID, bool withSync,
                                      VisitedFolders visited);
    QCoro::Task<void> _deleteItem(EventKind kind, QString id, bool withSync, bool withStateRebuild);
    QCoro::Task<void> _deleteFolder(QString id, bool withSync, bool withStateRebuild,
                                    VisitedFolders visited);
    QCoro::Task<void> _deleteFolderBody(Session session, QString id, bool withSync,
                                        VisitedFolders visited);
    // Copies what `state` lists under `folderId` into shared vault `sharedVaultId` under local
    // parent `parentID`: accounts, connector accounts, codes, then folders, depth first. With
    // `removeCopied`, each element copied (the folder itself last) leaves its vault once the
    // copies are on the server; elements of shared vaults the user does not manage are then left
    // out.
    QCoro::Task<void> _copyFolderContentInto(std::shared_ptr<const RedEvoraStateUnlocked> state,
                                             std::int64_t sharedVaultId, QString folderId,
                                             QString parentID, bool removeCopied,
                                             VisitedFolders visited);
    QCoro::Task<void> _makeFolderSharedBody(Session session, QString id, QString name,
                                            QString parentID);

    // === private to ProSharedVaultMethods ===
    // `move`: the move event kind of the item's kind.
    QCoro::Task<void> _setupSharedVaultWithUniqueElement(QString id, QString parentID,
                                                         EventKind move);
    QCoro::Task<void> _unshareSharedElement(QString id, QString parentID, EventKind move);
    // Gives up a shared vault made for an item whose copy never reached the server: forgets
    // the copy's pending removal and the shared vault here, then deletes it on the server, which
    // may fail (it holds nothing).
    QCoro::Task<void> _abandonSharedVault(std::int64_t sharedVaultId);
    // The user's own entry among the shared vault's recipients, by exact e-mail address;
    // std::runtime_error when the user is not among them.
    QCoro::Task<ProSharedVaultRecipientWithEmail> _ownRecipient(std::int64_t sharedVaultId);

    // === private to PasswordResetMethods ===
    // Uploads the content encrypted with `newPassword` under the last token; then proApi, the
    // offline copy and the biometric copy take it. OutdatedDataException when the server holds
    // newer data; nothing changed then.
    QCoro::Task<void> changeMasterPasswordOnServer(QString newPassword);
    // changeMasterPasswordOnServer, reloading with the old password after each stale token, at
    // most kMaxPasswordUpdateRounds times; gives the errors of the last reload.
    QCoro::Task<QList<std::exception_ptr>>
    changeMasterPasswordWithRetries(QString newPassword, QList<std::exception_ptr> loadErrors);

    // === private to BankMethod ===

    // === private to ProImportExportMethods ===

    // === private to MigrationRepairMethods ===
    // Whether the user manages the shared vault with this server id.
    bool managesSharedVault(std::int64_t sharedVaultId) const;

    // === private to deleting the vault's local data ===
};

} // namespace trelvane
