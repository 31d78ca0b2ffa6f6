#pragma once
// The registry of the user's vaults on this device. It keeps the vault list file in memory (the
// file's only writer), publishes the list of vault descriptions, hands out vault indexes and owns
// one controller per vault for the whole run.
//
// Every change follows one pattern: a new RawVaultList is built from the current one with no
// wait in between, made current, written, and then the published list is recomputed. Additions
// set the next index to the added index plus one; nothing ever lowers it.
//
// Controllers are shared: one replaced (a professional vault whose address changed) or deleted
// stays alive while a coroutine or an observer still holds it.

#include "api/pro_records.h"
#include "cryptography/base64_key_pair.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/utils/insertion_ordered_map.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/trusted_contacts/data_backup.h"
#include "model/raw_vault_list.h"
#include "utils/async_mutex.h"
#include "utils/device_metadata.h"
#include "utils/install_type.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace trelvane {

class CoreContext;
class RedEvoraV5ReadOnly;
class RedEvoraPublicDescriptionV5;

// One entry of the published list: a personal or a professional vault.
using VaultDescription = std::variant<PersoVaultPublicDescription, RedEvoraPublicDescription>;
std::int64_t indexOf(const VaultDescription &description);

// This device's metadata as the platform reports it.
QCoro::Task<DeviceMetadata> readDeviceMetadata(CoreContext &context);

class VaultListOrchestrator : public QObject {
    Q_OBJECT
  public:
    using PersoVaultMap =
        InsertionOrderedMap<std::int64_t, std::shared_ptr<PersoVaultOrchestrator>>;
    using RedEvoraMap = InsertionOrderedMap<std::int64_t, std::shared_ptr<RedEvoraOrchestrator>>;

    explicit VaultListOrchestrator(CoreContext &context, QObject *parent = nullptr);
    ~VaultListOrchestrator() override;

    CoreContext &context() const { return m_context; }

    // Personal vaults in file order, then professional vaults in file order; empty until the
    // first recompute.
    const QList<VaultDescription> &value() const { return m_value; }
    // The current record; std::logic_error before fetchVaultList.
    const RawVaultList &_rawVaultList() const;

    PersoVaultMap &persoVaultOrchestrators() { return m_persoVaults; }
    const PersoVaultMap &persoVaultOrchestrators() const { return m_persoVaults; }
    RedEvoraMap &redEvoraOrchestrators() { return m_redEvoras; }
    const RedEvoraMap &redEvoraOrchestrators() const { return m_redEvoras; }

    // Reads the file (created holding the default list when missing), makes it current and
    // recomputes. An unreadable file fails and is left as it is.
    QCoro::Task<RawVaultList> fetchVaultList();
    // Publishes the list anew; observers are told even when nothing changed.
    void recomputeState();
    // Writes the current record.
    QCoro::Task<void> _persist();
    // The next index, past every index that still has files ("v6-vault", index, "."). Skipped
    // indexes are kept in memory only; the index is not reserved.
    QCoro::Task<std::int64_t> getNextVaultIndex();
    // Whether a personal vault has exactly this name (case-sensitive).
    bool isVaultNameTaken(const QString &name) const;
    // VaultNameAlreadyInUseException carrying the name when it is taken.
    void assertNameIsUnique(const QString &name) const;
    // Locks every vault, whatever it shows: the personal ones at once, then the professional
    // ones one after the other. An unlock under way shows its vault locked until it ends; the
    // lock makes it give up (VaultLockedException) and the vault stays locked. Completes once
    // every professional vault that was unlocked, or held a password or a login, is logged out.
    QCoro::Task<void> lockAll();
    // Records the organisation's new address (when given and not empty) and configuration (when
    // given) for the professional vault `index`, writing the file when a value was given. The
    // published list follows at the next recompute.
    QCoro::Task<void> updateRedEvoraConfig(std::int64_t index,
                                           std::optional<RedEvoraConfig> newConfig = std::nullopt,
                                           std::optional<QString> newServerUrl = std::nullopt);

    // --- PersoVaultListMethods -----------------------------------------------------------------
    // A new empty vault without password. VaultNameAlreadyInUseException for a taken name.
    QCoro::Task<PersoVaultPublicDescription> createPersoVault(QString name);
    // This device's copy of a vault paired from another device; no password: the vault's
    // built-in one.
    QCoro::Task<PersoVaultPublicDescription>
    createPersoVaultByPairing(QString name, DevicePairingDataToTransfer pairingData,
                              std::optional<QString> masterPassword);
    // The vault a trusted contact's data backup names. The password is tried before the name:
    // CannotDecryptBackupData wins over a taken name.
    QCoro::Task<PersoVaultPublicDescription>
    createPersoVaultFromBackup(QString name, DataBackupToRestore backup, QString masterPassword);
    // Appends the controller's vault to the list and the map.
    QCoro::Task<void> _addPersoVault(std::shared_ptr<PersoVaultOrchestrator> controller);
    // A vault that the migration from the previous generation built. The caller holds
    // holdAdditions() from before it took the vault's index; StateError, with nothing changed,
    // for an index the list already holds.
    QCoro::Task<void> addPersoVaultFromV5(std::shared_ptr<PersoVaultOrchestrator> controller);
    // Holds back every other creation and enrolment until the guard is released, for an addition
    // that takes its index from getNextVaultIndex many steps before it registers its vault (the
    // conversion of a legacy personal vault). What runs under it never takes it again.
    QCoro::Task<AsyncMutex::Guard> holdAdditions();
    // Whether a personal or professional vault of the list has this index.
    bool isIndexListed(std::int64_t index) const;
    // VaultNameAlreadyInUseException for any taken name, the vault's own included.
    QCoro::Task<void> editPersoVaultName(std::int64_t index, QString name);
    // Locks and erases the vault's local data, then drops it from the list; the next index and
    // the controller in the map stay.
    QCoro::Task<void> deletePersoVault(std::int64_t index);

    // --- RedEvoraListMethods -------------------------------------------------------------------
    QCoro::Task<void> _addRedEvora(std::shared_ptr<RedEvoraOrchestrator> controller);
    // Enrols this device with an organisation server: the server's answer and the new index.
    // AlreadyRegisteredEmailException for an address already enrolled there (both compared in
    // lower case). Nothing is stored when the access request fails.
    QCoro::Task<std::pair<DeviceAccessRequestResult, std::int64_t>>
    initNonValidatedRedEvora(QString email, QString serverUrl, RedEvoraConfig config);
    // Sends the enrolment's access request again.
    QCoro::Task<void> resendEmail(std::int64_t index);
    // The first data of a newly validated account, encrypted with `masterPassword`.
    QCoro::Task<void> createRedEvoraData(std::int64_t index, QString masterPassword,
                                         DeviceChallenge challenge);
    // Logs in with the password, then loads the vault from the server and answers its non-fatal
    // errors; with `doNotKeepVaultUnlocked` only the login is proved and the vault stays locked.
    // A failure, or a vault left locked, keeps neither the password nor the login. A lock made
    // meanwhile wins: VaultLockedException, the vault locked.
    QCoro::Task<QList<std::exception_ptr>>
    unlockRedEvoraWithPassword(std::int64_t index, QString masterPassword,
                               bool doNotKeepVaultUnlocked = false);
    // Loads the vault from its offline copy; UnhandledException when it has none. A failure keeps
    // no password; a lock made meanwhile wins, as online.
    QCoro::Task<QList<std::exception_ptr>>
    unlockRedEvoraWithPasswordOffline(std::int64_t index, QString masterPassword);
    // The login challenges of the vault. A revoked device is deleted locally, a vault revoked by
    // the administrator loses its offline cache, and an address the server announces is
    // recorded and followed once, all before the failure or answer reaches the caller.
    QCoro::Task<std::optional<AuthenticationChallenges>> getRedEvoraChallenges(std::int64_t index);
    // Records a new address and replaces the vault's controller by a new locked one.
    QCoro::Task<void> _updateEmail(std::int64_t index, QString newEmail);
    // Revokes this device on the server (without a login when `selfRevocation`), then deletes the
    // vault locally. A failed revocation deletes nothing.
    QCoro::Task<void> revokeAndDeleteRedEvora(std::int64_t index, bool selfRevocation);
    // Runs the vault's remigration; any failure (an unknown index included) is reported only.
    QCoro::Task<void> remigrateRedEvora(std::int64_t index);
    // Locks and erases the vault's local data, then drops it from the list; the next index and
    // the controller in the map stay.
    QCoro::Task<void> deleteRedEvoraWithoutRevocation(std::int64_t index);
    // A legacy vault whose device the migration moved to this version: its key pairs stored under
    // the next index and a locked vault added for it; the new index.
    QCoro::Task<std::int64_t> addRedEvoraFromV5(RedEvoraPublicDescriptionV5 legacyDescription,
                                                Base64KeyPair authenticationKeyPair,
                                                Base64KeyPair passwordBackupKeyPair);
    // Converts the legacy server data of an enrolled vault, then unlocks it with the password.
    // MigrationFailedException when the server still asks for the legacy data afterwards.
    QCoro::Task<void> migrateDataOnlyFromV5ToV6ForV6Device(std::int64_t index,
                                                           QString masterPassword,
                                                           DeviceAndPasswordChallengeV5 challenge);
    // Shows a legacy vault's content, converted in memory, as a read-only vault under the
    // legacy id made negative; neither the list nor its file changes.
    QCoro::Task<void> unlockRedEvoraV5ForReadOnly(RedEvoraV5ReadOnly &legacyVault);
    // Replaces the vault's stored device metadata; writes and recomputes even for an unknown
    // index.
    QCoro::Task<void> updateLocalMetadata(std::int64_t index, QString appVersion,
                                          QString deviceName, QString osNameAndVersion,
                                          InstallType installType);

  signals:
    void valueChanged(const QList<trelvane::VaultDescription> &value);

  private:
    // Makes `list` current (no wait happens between building it from the current one and this).
    void setRaw(RawVaultList list);
    // The current record with the professional description of `index` (if any) changed by
    // `change`.
    RawVaultList
    withRedEvora(std::int64_t index,
                 const std::function<RedEvoraPublicDescription(const RedEvoraPublicDescription &)>
                     &change) const;
    std::shared_ptr<RedEvoraOrchestrator> redEvoraController(std::int64_t index) const;
    QCoro::Task<void> addLog(QString message);
    QCoro::Task<void> report(std::exception_ptr failure);
    // Loads an unlocking vault; nothing when the vault is not to stay unlocked. `locks`: the
    // vault's lock count when the unlock began, to check before loading.
    using UnlockStep = std::function<QCoro::Task<std::optional<QList<std::exception_ptr>>>(
        RedEvoraOrchestrator &controller, std::uint64_t locks)>;
    // Writes the breadcrumb, gives the password to the vault's client and runs `load`; a failure
    // is reported, and a failure or a vault not kept unlocked ends as forgetFailedLogin says. A
    // lock made meanwhile wins: the unlock fails with VaultLockedException.
    QCoro::Task<QList<std::exception_ptr>> unlockWith(std::int64_t index, QString breadcrumb,
                                                      QString masterPassword, UnlockStep load);
    // After an unlock that failed or left the vault locked: a locked vault keeps neither the
    // password nor the server login; an unlocked one gets its former password back, unless it
    // was locked meanwhile (what it holds then is a later unlock's).
    QCoro::Task<void> forgetFailedLogin(std::shared_ptr<RedEvoraOrchestrator> controller,
                                        std::optional<QString> formerPassword,
                                        bool lockedMeanwhile);
    QCoro::Task<std::optional<AuthenticationChallenges>> challengesOf(std::int64_t index,
                                                                      bool mayFollowNewAddress);
    // Locks the vault and erases its local data.
    QCoro::Task<void> deleteLocalVaultData(std::shared_ptr<PersoVaultOrchestrator> controller);
    QCoro::Task<void> deleteLocalVaultData(std::shared_ptr<RedEvoraOrchestrator> controller);

    CoreContext &m_context;
    std::optional<RawVaultList> m_raw;
    QList<VaultDescription> m_value;
    PersoVaultMap m_persoVaults;
    RedEvoraMap m_redEvoras;
    // Creations and enrolments run one at a time, so two of them never take the same index.
    AsyncMutex m_additions;
};

} // namespace trelvane
