#pragma once
// What a personal vault controller publishes: PersoVaultStateLocked, or a PersoVaultStateUnlocked
// folded from the vault's events and those of its shared vaults. A published state is never
// changed: every change of the vault folds a new one.
//
// The fold gives, kind by kind, the results of applying each event to copies of the lists (same
// order, duplicates kept, every entry with a matching id affected), but in time linear in the
// number of events and items: the state under construction is private, so it is changed in
// place through an index from id to positions. An event that a vault may not hold (a shared-vault
// member's event in the personal log, a card in a shared vault, ...) is refused: recorded as a
// FoldProblem and skipped, so that no event, whoever wrote it, can make a vault unopenable.

#include "features/perso_shared_vault/utils/perso_shared_vault_recipient.h"
#include "features/perso_vault/utils/insertion_ordered_map.h"
#include "model/event_list_serializer.h"
#include "model/states/element_states.h"
#include "model/trelvane_event.h"
#include "model/vault_content/element_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace trelvane {

#define TRELVANE_DEVICE_DTO_FIELDS(F)                                                              \
    F(std::int64_t, index, Shown)                                                                  \
    F(QString, name, Shown)                                                                        \
    F(QString, appVersion, Shown)                                                                  \
    F(DateTime, creationDate, Shown)

// One device of a personal vault, from its "addDevice" event.
class DeviceDTO {
    TRELVANE_RECORD_DECLARATION(DeviceDTO, TRELVANE_DEVICE_DTO_FIELDS)
};

// What the personal state shows of one shared vault. No value equality: two are the same only
// when they are one object.
class SharedVaultDTO {
  public:
    explicit SharedVaultDTO(QString name = {}, QList<PersoSharedVaultRecipient> recipients = {})
        : m_name(std::move(name)), m_recipients(std::move(recipients)) {}

    const QString &name() const { return m_name; }
    const QList<PersoSharedVaultRecipient> &recipients() const { return m_recipients; }

    struct Changes {
        std::optional<QString> name{};
        std::optional<QList<PersoSharedVaultRecipient>> recipients{};
    };
    SharedVaultDTO copyWith(const Changes &changes) const;
    // "SharedVaultDTO(name: …, recipients: […])"
    QString toString() const;

  private:
    QString m_name;
    QList<PersoSharedVaultRecipient> m_recipients;
};

// Where an event stands in what a fold was given: its server index in a log, or its position in
// a queue.
struct EventPlace {
    enum class In { log, queue };
    In in = In::log;
    std::int64_t index = 0;
};

// An event that a fold refused and skipped. The text names the kind, the place and the reason,
// never the event's content (it may hold passwords).
struct FoldProblem {
    QString sharedVaultLocalId; // empty: the personal vault's own events
    EventPlace place;
    EventKind kind;
    // The reason, as the fold states it; empty for the kinds refused without one.
    QString error;

    QString toString() const;
};

class PersoVaultStateUnlocked {
  public:
    struct Fields {
        QList<CreditCardDTO> creditCards;
        QList<IbanDTO> ibans;
        QList<DeviceDTO> devices;
        QList<FolderState> folders;
        QList<SecureCodeState> secureCodes;
        QList<InternetAccountState> internetAccounts;
        QList<ConnectorAccountState> connectorAccounts;
        QList<TrustedContactDTO> trustedContacts;
        // Local id of a shared vault (the elId of its "createSharedVault") -> what it shows.
        InsertionOrderedMap<QString, SharedVaultDTO> sharedVaults;
    };
    // `sharedVaultFolder` starts empty.
    explicit PersoVaultStateUnlocked(Fields fields);

    const QList<CreditCardDTO> &creditCards() const { return m_f.creditCards; }
    const QList<IbanDTO> &ibans() const { return m_f.ibans; }
    const QList<DeviceDTO> &devices() const { return m_f.devices; }
    const QList<FolderState> &folders() const { return m_f.folders; }
    const QList<SecureCodeState> &secureCodes() const { return m_f.secureCodes; }
    const QList<InternetAccountState> &internetAccounts() const { return m_f.internetAccounts; }
    const QList<ConnectorAccountState> &connectorAccounts() const { return m_f.connectorAccounts; }
    const QList<TrustedContactDTO> &trustedContacts() const { return m_f.trustedContacts; }
    const InsertionOrderedMap<QString, SharedVaultDTO> &sharedVaults() const {
        return m_f.sharedVaults;
    }
    // Local id of a shared vault -> the personal folder in which it is shown.
    const InsertionOrderedMap<QString, QString> &sharedVaultFolder() const {
        return m_sharedVaultFolder;
    }

    // The personal events in order, then each shared vault's events (a shared vault without any
    // is left out). Refused events are appended to `problems` when given.
    [[nodiscard]] static std::shared_ptr<const PersoVaultStateUnlocked>
    initWithEvents(const QList<TrelvaneEvent> &events,
                   const QList<std::pair<QString, QList<TrelvaneEvent>>> &sharedVaultEvents,
                   std::vector<FoldProblem> *problems = nullptr);

    // The entries whose parentID is exactly `id`, in state order.
    QList<FolderState> listFoldersWithParentID(const QString &id) const;
    QList<SecureCodeState> listCodesWithParentID(const QString &id) const;
    QList<ConnectorAccountState> listConnectorAccountsWithParentID(const QString &id) const;
    QList<InternetAccountState> listInternetAccountsWithParentID(const QString &id) const;

    // Whether a folder below `folderId`, at any depth, lies in a shared vault. Each folder is
    // visited once (a cycle in the parent links ends the descent); the ids visited are added to
    // `alreadyCheckedFolders` when given.
    bool hasSharedVaultChild(const QString &folderId,
                             QSet<QString> *alreadyCheckedFolders = nullptr) const;

  private:
    friend class PersoVaultStateBuilder;
    friend class PersoVaultFold;
    Fields m_f;
    InsertionOrderedMap<QString, QString> m_sharedVaultFolder;
    // parentID -> positions in `folders`, in order.
    QHash<QString, QList<qsizetype>> m_folderChildren;
};

// The published value: locked, or an unlocked state shared read-only.
class PersoVaultStateLocked {};

class PersoVaultState {
  public:
    PersoVaultState() = default;
    PersoVaultState(PersoVaultStateLocked) {}
    PersoVaultState(std::shared_ptr<const PersoVaultStateUnlocked> unlocked)
        : m_unlocked(std::move(unlocked)) {}

    bool isLocked() const { return m_unlocked == nullptr; }
    // Null while locked.
    const PersoVaultStateUnlocked *unlocked() const { return m_unlocked.get(); }
    const std::shared_ptr<const PersoVaultStateUnlocked> &unlockedState() const {
        return m_unlocked;
    }

  private:
    std::shared_ptr<const PersoVaultStateUnlocked> m_unlocked;
};

// The fold, step by step: personal events first, then each shared vault between
// beginSharedVault and endSharedVault, then build().
class PersoVaultStateBuilder {
  public:
    PersoVaultStateBuilder();
    ~PersoVaultStateBuilder();
    PersoVaultStateBuilder(const PersoVaultStateBuilder &) = delete;
    PersoVaultStateBuilder &operator=(const PersoVaultStateBuilder &) = delete;

    // One event of the personal vault, or of the shared vault begun.
    void apply(const TrelvaneEvent &event, EventPlace place);
    // The shared vault whose local id is `localId` receives the next events; its elements are
    // addressed as localId + "/" + their id.
    void beginSharedVault(const QString &localId);
    // Adds the shared vault's root folder (unless it holds a single element) and its entry.
    void endSharedVault();
    // beginSharedVault, each event (places: log indexes 0, 1, ...), endSharedVault; nothing for
    // an empty list.
    void applyShareVaultEvents(const QString &localId, const QList<TrelvaneEvent> &events);

    const std::vector<FoldProblem> &problems() const;
    // The state; the builder is spent.
    [[nodiscard]] std::shared_ptr<const PersoVaultStateUnlocked> build();

    struct Impl; // the state under construction, in the .cpp

  private:
    friend class PersoVaultFold;
    std::unique_ptr<Impl> m_impl;
};

// The fold a vault keeps between its changes, so that a change costs the events it adds, not the
// whole log again. The personal events folded so far are kept: when the new log and queue only
// add events after them (the log gains indexes above the last one folded; the events folded from
// the queue lead what follows, in order, as when a synchronisation moves the queue into the log),
// only those are applied; anything else (an event removed, reordered or arriving below the last
// index) folds everything again. The shared vaults are folded anew each time, after the personal
// events, as PersoVaultStateBuilder does. The state is the one a full fold of the same events
// gives.
class PersoVaultFold {
  public:
    PersoVaultFold();
    ~PersoVaultFold();
    PersoVaultFold(const PersoVaultFold &) = delete;
    PersoVaultFold &operator=(const PersoVaultFold &) = delete;

    struct SharedVaultEvents {
        QString localId;
        const EventLog *log = nullptr;
        const QList<TrelvaneEvent> *queue = nullptr;
    };
    // The state of `log` then `queue`, then of each shared vault in order (one without any event
    // is left out). Every refused event is appended to `problems` when given.
    [[nodiscard]] std::shared_ptr<const PersoVaultStateUnlocked>
    fold(const EventLog &log, const QList<TrelvaneEvent> &queue,
         const QList<SharedVaultEvents> &sharedVaults,
         std::vector<FoldProblem> *problems = nullptr);

    // Forgets what was folded: the next fold starts from the first event. For a log whose entries
    // at or below the last index folded were replaced.
    void reset();
    // The highest log index folded, or -1.
    std::int64_t lastFoldedIndex() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace trelvane
