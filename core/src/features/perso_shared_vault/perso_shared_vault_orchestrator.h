#pragma once
// One personal shared vault as one personal vault holds it: its identity on the personal-sync
// server and its key, the holding vault's credentials, its own event log and queue, its file
// ("v6-vault<index>.sharedVault<localId>.txt", the content JSON encrypted with the shared vault's
// key), its members and owners, and its element counter.
//
// Controllers live in the personal controller's map and are shared (std::shared_ptr) with the
// operations running on them, so an operation never outlives its controller. When the personal
// vault drops one (lock, drop of the shared vault) it is detached: it then refuses to write its
// file, which a dropped shared vault must not get back.

#include "features/perso_shared_vault/utils/perso_shared_vault_recipient.h"
#include "features/perso_shared_vault/utils/raw_perso_shared_vault_content.h"
#include "utils/async_mutex.h"

#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace trelvane {

class CoreContext;

// A field of a shared-vault controller read before it was set: a programming error.
class UnsetFieldError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class PersoSharedVaultOrchestrator
    : public std::enable_shared_from_this<PersoSharedVaultOrchestrator> {
  public:
    // Content and recipients unset, no owner, not initialised.
    PersoSharedVaultOrchestrator(CoreContext &context, std::int64_t vaultIndex, QString localId,
                                 QString serverId, QString secretKey, QString syncID,
                                 QString syncAuthCode, std::int64_t currentDeviceIndex);
    PersoSharedVaultOrchestrator(const PersoSharedVaultOrchestrator &) = delete;
    PersoSharedVaultOrchestrator &operator=(const PersoSharedVaultOrchestrator &) = delete;

    // A new shared vault with its first local events: "sharedVaultSetUniqueElement" when it has
    // no name (it holds a single element), "sharedVaultEditName" (the name, or "-"), and the
    // creator as recipient 1 under `myName`. Initialised; nothing is written.
    [[nodiscard]] static std::shared_ptr<PersoSharedVaultOrchestrator>
    create(CoreContext &context, std::int64_t vaultIndex, QString syncID, QString syncAuthCode,
           QString localId, QString serverId, QString secretKey, std::optional<QString> name,
           QString myName, std::int64_t currentDeviceIndex);

    std::int64_t vaultIndex() const { return m_vaultIndex; }
    const QString &localId() const { return m_localId; }
    const QString &serverId() const { return m_serverId; }
    const QString &secretKey() const { return m_secretKey; }
    const QString &syncID() const { return m_syncID; }
    const QString &syncAuthCode() const { return m_syncAuthCode; }
    std::int64_t currentDeviceIndex() const { return m_currentDeviceIndex; }

    // UnsetFieldError while unset.
    RawPersoSharedVaultContent &rawContent();
    const RawPersoSharedVaultContent &rawContent() const;
    const QList<PersoSharedVaultRecipient> &recipients() const;
    std::int64_t myRecipientIndex() const;
    const QSet<std::int64_t> &ownerIndexes() const { return m_ownerIndexes; }
    bool isInitialized() const { return m_isInitialized; }
    // The file could not be opened or read: the shared vault is empty until fetched again.
    bool isDamaged() const { return m_isDamaged; }

    // Loads the content from the file: none gives an empty shared vault; a file that does not
    // open with the key or does not hold a content is reported and leaves the shared vault empty
    // and damaged (its next synchronisation fetches it whole). A failed read raises and leaves
    // it uninitialised.
    QCoro::Task<void> initFromFile();
    // Writes the file (VaultLockedException once detached). The content is taken once the
    // write's turn has come, after the writes called before it.
    QCoro::Task<void> _persistSharedVault();
    // Whether memory holds what the file does not (a content never written included).
    bool holdsUnwrittenChanges() const;
    // Takes the events the file does not hold out of the queue again; true when it held them all.
    bool takeBackUnwritten(const QList<TrelvaneEvent> &added);

    // The log's events in ascending index order, then the queue; a fresh list.
    QList<TrelvaneEvent> allSharedVaultEvents() const;
    // Appends to the queue, in memory only.
    void addEvent(TrelvaneEvent event);
    // Advances the element counter (in memory) and returns "<recipient>_<device>_<counter>".
    QString nextSharedElementID();
    bool isOwner() const { return isRecipientOwner(myRecipientIndex()); }
    bool isRecipientOwner(std::int64_t recipientIndex) const {
        return m_ownerIndexes.contains(recipientIndex);
    }
    // One more than the highest index any member was ever added with, so a removed member's
    // index (and its ownership and element ids) is never given again; StateError "No element"
    // when nobody was ever added.
    std::int64_t _nextRecipientIndex() const;
    // Members, owners and this vault's recipient index, replayed from the log, then the queue.
    void _refreshVaultRecipientList();

    // Acknowledges the removal of a dropped shared vault and deletes its file, when the file is
    // still there. Never raises: on failure the file stays and the next call tries again.
    static QCoro::Task<void> cleanUpRemovedSharedVault(CoreContext &context,
                                                       std::int64_t vaultIndex, QString localId,
                                                       QString syncID, QString syncAuthCode,
                                                       std::int64_t deviceIndex, QString serverId);

    // The shared vault's FIFO operation lock: drawing ids, queueing events, writing and
    // synchronising hold it. Shared, so that a guard may outlive the controller.
    const std::shared_ptr<AsyncMutex> &operationLock() const { return m_operationLock; }
    // Called by the personal vault when it drops this controller.
    void detach() {
        m_isDetached = true;
        m_written.reset(); // its secrets go with the content's
    }
    // The texts of the secrets this shared vault holds (its key, its events' secret fields),
    // appended to `into`: its vault wipes them when it is locked.
    void collectSecretTexts(QList<QString> &into) const;
    bool isDetached() const { return m_isDetached; }

    // === PersoSharedVaultSync: synchronisation with the personal-sync server ===
    // Exchanges the shared vault's event log with the personal-sync server. True when the shared
    // vault was found revoked or missing and has been removed from the personal vault. What
    // memory holds is written first: when that write fails its LocalWriteException is raised and
    // nothing is sent; a local write failing later raises LocalCopyBehindException.
    QCoro::Task<bool> synchronizeSharedVault();
    // Queues the drop of the shared vault in the personal vault of that index, then acknowledges
    // the removal and deletes the file as cleanUpRemovedSharedVault does. VaultLockedException
    // when that personal vault is not unlocked.
    static QCoro::Task<void> onSharedVaultRevoked(CoreContext &context, std::int64_t vaultIndex,
                                                  QString localId, QString syncID,
                                                  QString syncAuthCode, std::int64_t deviceIndex,
                                                  QString serverId);
    // Removes from the queue the events equal to the server event.
    void _dropLocalDuplicatedEvents(const TrelvaneEvent &serverEvent);

    // === used by the shared-vault operations ===
    // Adds a confirmed trusted contact as the next member: the addition is queued and written,
    // the contact is sent the shared vault's id and key, the server grants it access, then the
    // shared vault synchronises. Raises; call it without holding this shared vault's lock.
    QCoro::Task<void> inviteTrustedContactToShareVaultWithSync(QString contactRelationshipID,
                                                               QString contactVaultId,
                                                               QString contactName,
                                                               QString contactSecretKey);
    // Queues the member's removal, synchronises and tells the server. Owners may remove anyone,
    // members themselves only (std::runtime_error "You must be owner to remove a recipient.").
    QCoro::Task<void> removeRecipientWithSync(std::int64_t recipientIndex);
    // Owners only (std::runtime_error "You must be owner to revoke recipients from a vault."):
    // asks the server to remove every member, one after the other, this vault last. Queues
    // nothing.
    QCoro::Task<void> removeAllRecipients();
    // Acknowledges the removal on the server and deletes the file; never raises.
    QCoro::Task<void> cleanUpForRemoval();

    // === used by item, move and folder operations ===
    // Under the operation lock, so that no other draw or queueing interleaves: a new element id,
    // and the event built with it queued. Returns the id.
    QCoro::Task<QString> queueNewElement(std::function<TrelvaneEvent(QString)> build);
    // Under the operation lock: the event queued.
    QCoro::Task<void> queueEvent(TrelvaneEvent event);

  private:
    CoreContext &m_context;
    std::int64_t m_vaultIndex;
    QString m_localId;
    QString m_serverId;
    QString m_secretKey;
    QString m_syncID;
    QString m_syncAuthCode;
    std::int64_t m_currentDeviceIndex;
    std::optional<RawPersoSharedVaultContent> m_content;
    std::optional<QList<PersoSharedVaultRecipient>> m_recipients;
    QSet<std::int64_t> m_ownerIndexes;
    std::optional<std::int64_t> m_myRecipientIndex;
    bool m_isInitialized = false;
    bool m_isDamaged = false;
    bool m_isDetached = false;
    std::shared_ptr<AsyncMutex> m_operationLock = std::make_shared<AsyncMutex>();
    // Keeps file writes in the order of their calls.
    std::shared_ptr<AsyncMutex> m_persistOrder = std::make_shared<AsyncMutex>();
    // What the file holds as this controller last wrote or read it; none while not known.
    std::optional<RawPersoSharedVaultContent> m_written;

    // === private to PersoSharedVaultSync ===
    // Serialises the synchronisations of this shared vault, whoever calls them.
    std::shared_ptr<AsyncMutex> m_synchroLock = std::make_shared<AsyncMutex>();
    // Indexes received but refused (nested too deep): counted as received, reported once.
    std::set<std::int64_t> m_refusedEventIndexes;
    QCoro::Task<void> _exchangeSharedLog();

    // === private to the shared-vault operations ===

    // === private to item, move and folder operations ===
};

} // namespace trelvane
