/*
 * Folds a vault's events, in order, into an immutable state: lists of accounts, codes, folders,
 * cards, contacts and shared vaults. One reducer per event kind edits lists keyed by id. An event
 * not allowed in the vault being folded is recorded as a problem and skipped, and the fold goes
 * on. Personal events must come first, because a shared vault's events, folded between a begin and
 * an end call, look up the folder and the entry that the personal ones set. A second class keeps
 * the folded personal events between calls and applies only what was added, starting again when
 * the new events do not simply continue the old ones.
 */
#include "features/perso_vault/perso_vault_state.h"

#include <QVarLengthArray>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

namespace trelvane {

TRELVANE_RECORD_DEFINITION(DeviceDTO, TRELVANE_DEVICE_DTO_FIELDS)

SharedVaultDTO SharedVaultDTO::copyWith(const Changes &changes) const {
    // A field left unset in the changes keeps its current value. An empty name or an empty
    // recipient list that is set counts as a change and replaces the old one.
    return SharedVaultDTO(changes.name.value_or(m_name), changes.recipients.value_or(m_recipients));
}

QString SharedVaultDTO::toString() const {
    QStringList recipients;
    for (const auto &recipient : m_recipients) {
        recipients.append(recipient.toString());
    }
    return QStringLiteral("SharedVaultDTO(name: %1, recipients: [%2])")
        .arg(m_name, recipients.join(QLatin1String(", ")));
}

QString FoldProblem::toString() const {
    // Both texts keep a %1 that is filled with the place's index below. A queue place with index 3
    // gives "position 3 of the queue".
    const QString where = place.in == EventPlace::In::log
                              ? QStringLiteral("index %1 of the log")
                              : QStringLiteral("position %1 of the queue");
    const QString vault = sharedVaultLocalId.isEmpty()
                              ? QStringLiteral("the vault")
                              : QStringLiteral("shared vault %1").arg(sharedVaultLocalId);
    // The four texts go in through one arg call, which replaces all the markers at once. A "%2"
    // inside an error or a vault id is therefore printed as it is, where chained calls would fill
    // it in.
    return QStringLiteral("Event refused and skipped: \"%1\" at %2 of %3: %4")
        .arg(QString(eventKindName(kind)), where.arg(place.index), vault,
             error.isEmpty() ? QStringLiteral("not implemented") : error);
}

// Indexes the folders by parent once, so that listing and descending need no scan of the whole
// list. The index holds positions in the folder list, so that list must not change afterwards.
PersoVaultStateUnlocked::PersoVaultStateUnlocked(Fields fields) : m_f(std::move(fields)) {
    for (qsizetype i = 0; i < m_f.folders.size(); ++i) {
        m_folderChildren[m_f.folders[i].parentID()].append(i);
    }
}

// Folds everything from scratch. Problems are added after those the caller's vector already holds,
// personal ones first, and a null pointer drops them.
std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultStateUnlocked::initWithEvents(
    const QList<TrelvaneEvent> &events,
    const QList<std::pair<QString, QList<TrelvaneEvent>>> &sharedVaultEvents,
    std::vector<FoldProblem> *problems) {
    PersoVaultStateBuilder builder;
    // The personal events go first: they create the shared vaults and place them in folders, and
    // the shared vaults' own fold reads both.
    for (qsizetype i = 0; i < events.size(); ++i) {
        builder.apply(events[i], EventPlace{EventPlace::In::log, i});
    }
    for (const auto &[localId, sharedEvents] : sharedVaultEvents) {
        builder.applyShareVaultEvents(localId, sharedEvents);
    }
    if (problems) {
        problems->insert(problems->end(), builder.problems().begin(), builder.problems().end());
    }
    return builder.build();
}

namespace {

// A scan of the whole list that keeps the state's order. No match gives an empty list.
template <class T> QList<T> withParent(const QList<T> &items, const QString &id) {
    QList<T> out;
    for (const T &item : items) {
        if (item.parentID() == id) {
            out.append(item);
        }
    }
    return out;
}

} // namespace

// Reads the index made by the constructor instead of scanning. Positions were added in ascending
// order, so the children come out in state order, and an unknown id gives an empty list.
QList<FolderState> PersoVaultStateUnlocked::listFoldersWithParentID(const QString &id) const {
    QList<FolderState> out;
    const auto it = m_folderChildren.constFind(id);
    if (it != m_folderChildren.cend()) {
        out.reserve(it->size());
        for (qsizetype position : *it) {
            out.append(m_f.folders[position]);
        }
    }
    return out;
}

QList<SecureCodeState> PersoVaultStateUnlocked::listCodesWithParentID(const QString &id) const {
    return withParent(m_f.secureCodes, id);
}

QList<ConnectorAccountState>
PersoVaultStateUnlocked::listConnectorAccountsWithParentID(const QString &id) const {
    return withParent(m_f.connectorAccounts, id);
}

QList<InternetAccountState>
PersoVaultStateUnlocked::listInternetAccountsWithParentID(const QString &id) const {
    return withParent(m_f.internetAccounts, id);
}

// Tells whether a folder below this one, at any depth, has a shared id; the folder itself is not
// tested. Folders visited are added to the caller's set and those already in it are skipped, so
// one set can serve several calls without repeated walks. With such a set, false only speaks for
// the folders this call visited.
bool PersoVaultStateUnlocked::hasSharedVaultChild(const QString &folderId,
                                                  QSet<QString> *alreadyCheckedFolders) const {
    QSet<QString> ownSet;
    QSet<QString> &checked = alreadyCheckedFolders ? *alreadyCheckedFolders : ownSet;
    // Null stands for a folder without children. The pointers lead into the index, which stays
    // unchanged during this const method, so the frames can hold them.
    auto childrenOf = [this](const QString &id) -> const QList<qsizetype> * {
        const auto it = m_folderChildren.constFind(id);
        return it == m_folderChildren.cend() ? nullptr : &*it;
    };
    // The depth-first descent in state order, without recursion: folder trees may be deep.
    struct Frame {
        // One folder on the path being walked: its children, and which of them comes next when the
        // walk returns to it.
        const QList<qsizetype> *children;
        qsizetype next;
    };
    checked.insert(folderId);
    std::vector<Frame> stack{{childrenOf(folderId), 0}};
    while (!stack.empty()) {
        // This reference is dead once a frame is pushed, as the vector may then move its storage.
        // The position is therefore advanced before the push, and the reference is not used after
        // it.
        Frame &top = stack.back();
        if (!top.children || top.next >= top.children->size()) {
            stack.pop_back();
            continue;
        }
        const FolderState &child = m_f.folders[(*top.children)[top.next++]];
        // Folder moves do not check the new parent, so A can lie under B while B lies under A.
        // Without this test such a loop would keep the walk running forever.
        if (checked.contains(child.id())) {
            continue;
        }
        if (ElementIDX::isShared(child.id())) {
            return true;
        }
        checked.insert(child.id());
        stack.push_back({childrenOf(child.id()), 0});
    }
    return false;
}

// --- the fold ------------------------------------------------------------------------------

namespace {

// A list under construction: entries in order, and an index from key to the positions holding
// that key (several when an id was created twice). While a whole log is folded, a removed entry
// leaves an empty slot; once frozen, the entries are a list without gaps that a published state
// shares, and later changes edit it in place (a removal then moves the positions after it).
template <class T, class Key> class FoldList {
  public:
    // Adds at the end and leaves earlier entries of the same key in place. A caller that wants a
    // replacement calls removeAll first.
    void append(const Key &key, T item) {
        // Device keys are integers and have no contains, so the test is compiled for string keys
        // only. Once set, the mark stays, even if the entry is removed later.
        if constexpr (std::is_same_v<Key, QString>) {
            m_keyWithSlash = m_keyWithSlash || key.contains(QLatin1Char('/'));
        }
        if (m_frozen) {
            // The size before the append is the position the new entry is about to take.
            m_index[key].append(m_items.size());
            m_items.append(std::move(item));
            return;
        }
        m_index[key].append(static_cast<qsizetype>(m_slots.size()));
        m_slots.emplace_back(std::move(item));
    }
    void removeAll(const Key &key) {
        // An unknown key is not an error: deleting something that does not exist changes nothing.
        const auto it = m_index.find(key);
        if (it == m_index.end()) {
            return;
        }
        if (!m_frozen) {
            // Emptying the slots keeps all other positions valid, so a removal costs only the
            // entries of this key.
            for (qsizetype position : *it) {
                m_slots[static_cast<std::size_t>(position)].reset();
            }
            m_index.erase(it);
            return;
        }
        // Copied first, since erasing the key destroys the positions the iterator refers to.
        std::vector<qsizetype> removed(it->begin(), it->end());
        m_index.erase(it);
        // Sorted for two uses: removing from the back keeps the smaller positions valid, and the
        // search below needs ascending order.
        std::sort(removed.begin(), removed.end());
        for (auto position = removed.rbegin(); position != removed.rend(); ++position) {
            m_items.removeAt(*position);
        }
        for (auto &positions : m_index) {
            for (qsizetype &position : positions) {
                // Each remaining position drops by the number of removed positions before it. With
                // 1 and 4 removed, position 3 becomes 2 and position 6 becomes 4. A remaining
                // position cannot equal a removed one, since each belongs to a single key.
                position -=
                    std::lower_bound(removed.begin(), removed.end(), position) - removed.begin();
            }
        }
    }
    // Replaces every entry of `key` by change(entry), in its place.
    template <class F> void updateAll(const Key &key, F &&change) {
        // An edit of an unknown key does nothing and records no problem.
        const auto it = m_index.constFind(key);
        if (it == m_index.cend()) {
            return;
        }
        // The index is left alone here, so the changed entry must keep the key it was stored
        // under.
        for (qsizetype position : *it) {
            if (m_frozen) {
                // The old entry is read through a const view, which does not detach the list.
                // Writing does detach it when a published state still shares it, so that state
                // keeps its old entries.
                m_items[position] = change(std::as_const(m_items)[position]);
                continue;
            }
            std::optional<T> &slot = m_slots[static_cast<std::size_t>(position)];
            // The slot holds a value, because removeAll takes a key out of the index together with
            // its slots.
            slot = change(std::as_const(*slot));
        }
    }
    // The entries without gaps, kept for the changes to come.
    void freeze() {
        // A frozen list already has no gaps and a valid index, so freezing again costs nothing.
        if (m_frozen) {
            return;
        }
        // Maps each old slot to its place in the list without gaps. Slots holding a, nothing and b
        // give 0, -1 and 1, so b's position goes from 2 to 1. The index does not refer to empty
        // slots, so -1 cannot end up in it.
        std::vector<qsizetype> moved(m_slots.size(), -1);
        m_items.reserve(static_cast<qsizetype>(m_slots.size()));
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i]) {
                moved[i] = m_items.size();
                m_items.append(std::move(*m_slots[i]));
            }
        }
        // A new vector, not `= {}`: assigning an empty list would keep the room of every slot.
        m_slots = decltype(m_slots)();
        for (auto &positions : m_index) {
            for (qsizetype &position : positions) {
                position = moved[static_cast<std::size_t>(position)];
            }
        }
        m_frozen = true;
    }
    // Frozen: the entries, shared with whoever copies them.
    const QList<T> &items() const { return m_items; }
    // Hands over the entries without gaps, in order, and leaves the list empty. An entry that was
    // frozen is moved out as part of its list; otherwise the empty slots are skipped on the way.
    QList<T> take() {
        QList<T> out;
        if (m_frozen) {
            out = std::move(m_items);
        } else {
            out.reserve(static_cast<qsizetype>(m_slots.size()));
            for (std::optional<T> &slot : m_slots) {
                if (slot) {
                    out.append(std::move(*slot));
                }
            }
        }
        // Given back, not only emptied: a fold of a large vault leaves no room held behind it.
        m_slots = decltype(m_slots)();
        m_items.clear();
        m_index.clear();
        return out;
    }
    // Whether a key holding "/" (the mark of a shared vault's elements) was ever added.
    bool hadKeyWithSlash() const { return m_keyWithSlash; }

  private:
    std::vector<std::optional<T>> m_slots;
    QList<T> m_items;
    bool m_frozen = false;
    bool m_keyWithSlash = false;
    // Room for one position is kept inside the hash entry itself, so a key created once needs no
    // separate allocation.
    QHash<Key, QVarLengthArray<qsizetype, 1>> m_index;
};

// An event refused by the vault that received it.
struct Refusal {
    // Thrown by personalOnly and sharedOnly and caught in Impl::apply. When left empty,
    // FoldProblem::toString prints "not implemented" in its place.
    QString error;
};

QStringList withoutPlaceholderUrls(const QStringList &urls) {
    // Usually none: the event's list is then shared, not copied for every account.
    if (!urls.contains(QLatin1String("https://"))) {
        return urls;
    }
    QStringList out;
    out.reserve(urls.size());
    for (const QString &url : urls) {
        if (url != QLatin1String("https://")) {
            out.append(url);
        }
    }
    return out;
}

// Id of the root folder. It is the parent used when no folder was chosen for a shared vault, and,
// behind the vault's prefix, the id of the shared vault's own root folder.
const QString kRoot = QStringLiteral("0_0");
const QString kRegularVaultOnly =
    QStringLiteral("Cannot add a shared vault event to a regular vault");

// A shared vault while its events are folded. Outside the builder's state: clang sees a nested
// class with member initialisers as not constructible until the enclosing class is complete.
struct SharedContext {
    // The id this vault has in the personal vault, used as the key of both shared vault maps.
    QString localId;
    QString prefix; // localId + "/"
    // The name stays "..." until a name event arrives, and for good if none does.
    SharedVaultDTO vault{QStringLiteral("...")};
    // Set by an event, so it only affects the elements created after that event, and the root
    // folder that endSharedVault then leaves out.
    bool oneElement = false;
};

} // namespace

struct PersoVaultStateBuilder::Impl {
    // The personal and the shared vaults' elements go into the same lists. Shared ones are told
    // apart by the prefix in their ids.
    FoldList<CreditCardDTO, QString> creditCards;
    FoldList<IbanDTO, QString> ibans;
    FoldList<DeviceDTO, std::int64_t> devices;
    FoldList<FolderState, QString> folders;
    FoldList<SecureCodeState, QString> secureCodes;
    FoldList<InternetAccountState, QString> internetAccounts;
    FoldList<ConnectorAccountState, QString> connectorAccounts;
    FoldList<TrustedContactDTO, QString> trustedContacts;
    // Both maps are keyed by the shared vault's local id: one gives its name and recipients, the
    // other the folder that shows it.
    InsertionOrderedMap<QString, SharedVaultDTO> sharedVaults;
    InsertionOrderedMap<QString, QString> sharedVaultFolder;
    // Grows in the order of the refusals and is not emptied by build, so it can be read before or
    // after it.
    std::vector<FoldProblem> problems;

    // The shared vault being folded, if any.
    std::optional<SharedContext> shared;

    bool inShared() const { return shared.has_value(); }
    // Inside shared vault "7", element "12" becomes "7/12", and the root "0_0" becomes "7/0_0",
    // the id that endSharedVault gives to the vault's root folder. In the personal vault the id is
    // unchanged.
    QString id(const QString &x) const { return shared ? shared->prefix + x : x; }
    bool oneElementFlag() const { return shared && shared->oneElement; }
    // The folder that shows the shared vault being folded.
    QString holdingFolder() const {
        // Needs a shared vault to be open. It reads the folder as known at this moment, so the
        // personal moves must already be folded.
        const QString *folder = sharedVaultFolder.find(shared->localId);
        return folder ? *folder : kRoot;
    }
    // The parent of a new account, code or connector account.
    QString itemParent(const QString &parentID) const {
        // A shared vault of one element gets no root folder of its own, so its element hangs
        // directly in the personal folder. That folder's id takes no prefix.
        if (oneElementFlag()) {
            return holdingFolder();
        }
        return id(parentID);
    }
    // Refuses the event when a shared vault is open. Reducers call it before touching any list, so
    // a refused event leaves no partial change.
    void personalOnly(const QString &error) const {
        if (inShared()) {
            throw Refusal{error};
        }
    }
    // Also protects the reducers that read the open shared vault next: without one there would be
    // nothing to read.
    void sharedOnly() const {
        if (!inShared()) {
            throw Refusal{kRegularVaultOnly};
        }
    }

    void apply(const TrelvaneEvent &event, EventPlace place);
    void beginSharedVault(const QString &localId);
    void endSharedVault();
    // Every list frozen: what follows edits them in place.
    void freeze() {
        creditCards.freeze();
        ibans.freeze();
        devices.freeze();
        folders.freeze();
        secureCodes.freeze();
        internetAccounts.freeze();
        connectorAccounts.freeze();
        trustedContacts.freeze();
    }
    // Whether an element outside a shared vault was ever given an id that looks like one inside.
    bool hadSharedLookingKey() const {
        // Only these four lists can receive elements from a shared vault. The others refuse shared
        // events, so a slash in their keys cannot clash with anything.
        return folders.hadKeyWithSlash() || secureCodes.hadKeyWithSlash() ||
               internetAccounts.hadKeyWithSlash() || connectorAccounts.hadKeyWithSlash();
    }
};

namespace {

using Impl = PersoVaultStateBuilder::Impl;

// One reducer per kind; the personal or the shared-vault form according to the builder.
struct Reducer {
    // Held by reference, which is why the operators can be const and still edit the builder's
    // lists.
    Impl &s;

    // --- secure codes ---
    void operator()(const SecureCodeCreationEvent &e) const {
        const QString key = s.id(e.elId());
        // A second creation with the same id replaces the first, and the new entry goes to the end
        // of the list. Without the removal both would stay, and later edits would change both.
        s.secureCodes.removeAll(key);
        s.secureCodes.append(key, SecureCodeState({.id = key,
                                                   .parentID = s.itemParent(e.parentID()),
                                                   .name = e.name(),
                                                   .code = e.code(),
                                                   .note = e.note(),
                                                   .isOneElementSharedVault = s.oneElementFlag()}));
    }
    void operator()(const SecureCodeDeletionEvent &e) const {
        s.secureCodes.removeAll(s.id(e.elId()));
    }
    void operator()(const SecureCodeNameEditionEvent &e) const {
        s.secureCodes.updateAll(s.id(e.elId()), [&](const SecureCodeState &c) {
            return c.copyWith({.name = e.name()});
        });
    }
    void operator()(const SecureCodeCodeEditionEvent &e) const {
        s.secureCodes.updateAll(s.id(e.elId()), [&](const SecureCodeState &c) {
            return c.copyWith({.code = e.code()});
        });
    }
    void operator()(const SecureCodeNoteEditionEvent &e) const {
        s.secureCodes.updateAll(s.id(e.elId()), [&](const SecureCodeState &c) {
            return c.copyWith({.note = [&] { return e.note(); }});
        });
    }
    void operator()(const SecureCodeMoveEvent &e) const {
        s.secureCodes.updateAll(s.id(e.elId()), [&](const SecureCodeState &c) {
            return c.copyWith({.parentID = s.id(e.parentID())});
        });
    }

    // --- internet accounts ---
    void operator()(const InternetAccountCreationEvent &e) const {
        const QString key = s.id(e.elId());
        // As for secure codes, a repeated creation replaces the account and moves it to the end.
        s.internetAccounts.removeAll(key);
        s.internetAccounts.append(
            key, InternetAccountState({.id = key,
                                       .parentID = s.itemParent(e.parentID()),
                                       .name = e.name(),
                                       .urls = withoutPlaceholderUrls(e.urls()),
                                       .login = e.login(),
                                       .password = e.pwd(),
                                       .note = e.note(),
                                       .totp = e.totp(),
                                       .strength = std::nullopt,
                                       .isOneElementSharedVault = s.oneElementFlag()}));
    }
    void operator()(const InternetAccountDeletionEvent &e) const {
        s.internetAccounts.removeAll(s.id(e.elId()));
    }
    // Calls the function once per entry under the id and uses the result at once. The id is
    // prefixed here, so callers pass it as the event holds it.
    template <class F> void editAccount(const QString &elId, F &&changes) const {
        s.internetAccounts.updateAll(
            s.id(elId), [&](const InternetAccountState &a) { return a.copyWith(changes()); });
    }
    void operator()(const InternetAccountNameEditionEvent &e) const {
        editAccount(e.elId(), [&] { return InternetAccountState::Changes{.name = e.name()}; });
    }
    void operator()(const InternetAccountLoginEditionEvent &e) const {
        editAccount(e.elId(), [&] { return InternetAccountState::Changes{.login = e.login()}; });
    }
    void operator()(const InternetAccountPasswordEditionEvent &e) const {
        editAccount(e.elId(), [&] { return InternetAccountState::Changes{.password = e.pwd()}; });
    }
    void operator()(const InternetAccountUrlsEditionEvent &e) const {
        // Filtered once, outside the function, which may run for several entries.
        const QStringList urls = withoutPlaceholderUrls(e.urls());
        editAccount(e.elId(), [&] { return InternetAccountState::Changes{.urls = urls}; });
    }
    void operator()(const InternetAccountNoteEditionEvent &e) const {
        editAccount(e.elId(), [&] {
            // The changes hold a function that still reads the event. That is sound because
            // editAccount uses them before this reducer returns.
            return InternetAccountState::Changes{.note = [&] { return e.note(); }};
        });
    }
    void operator()(const InternetAccountTotpEditionEvent &e) const {
        editAccount(e.elId(), [&] {
            return InternetAccountState::Changes{.totp = [&] { return e.totp(); }};
        });
    }
    void operator()(const InternetAccountMoveEvent &e) const {
        editAccount(e.elId(),
                    [&] { return InternetAccountState::Changes{.parentID = s.id(e.parentID())}; });
    }

    // --- connector accounts ---
    void operator()(const ConnectorAccountCreationEvent &e) const {
        const QString key = s.id(e.elId());
        // Unlike accounts and codes, nothing is removed first: an id created twice gives two
        // entries, and later edits, moves and deletions reach both.
        s.connectorAccounts.append(
            key, ConnectorAccountState({.id = key,
                                        .parentID = s.itemParent(e.parentID()),
                                        .name = e.name(),
                                        .url = e.url(),
                                        .login = e.login(),
                                        .password = e.pwd(),
                                        .note = e.note(),
                                        .accountData = e.accountData(),
                                        .isOneElementSharedVault = s.oneElementFlag()}));
    }
    void operator()(const ConnectorAccountDeletionEvent &e) const {
        s.connectorAccounts.removeAll(s.id(e.elId()));
    }
    template <class F> void editConnector(const QString &elId, F &&changes) const {
        s.connectorAccounts.updateAll(
            s.id(elId), [&](const ConnectorAccountState &a) { return a.copyWith(changes()); });
    }
    void operator()(const ConnectorAccountNameEditionEvent &e) const {
        editConnector(e.elId(), [&] { return ConnectorAccountState::Changes{.name = e.name()}; });
    }
    // An absent note keeps the current one.
    void operator()(const ConnectorAccountNoteEditionEvent &e) const {
        editConnector(e.elId(), [&] { return ConnectorAccountState::Changes{.note = e.note()}; });
    }
    void operator()(const ConnectorAccountDataEditionEvent &e) const {
        editConnector(e.elId(), [&] {
            return ConnectorAccountState::Changes{.accountData = e.accountData()};
        });
    }
    void operator()(const ConnectorAccountMoveEvent &e) const {
        editConnector(e.elId(), [&] {
            return ConnectorAccountState::Changes{.parentID = s.id(e.parentID())};
        });
    }

    // --- folders ---
    void operator()(const FolderCreationEvent &e) const {
        const QString key = s.id(e.elId());
        // The parent is always the prefixed one, even in a shared vault of one element. The last
        // argument is true only for the root folder that endSharedVault adds.
        s.folders.append(key, FolderState(key, e.name(), s.id(e.parentID()), false));
    }
    // Removes only the folder's own entry. Its subfolders and items stay in their lists and keep
    // the parent id they had.
    void operator()(const FolderDeletionEvent &e) const { s.folders.removeAll(s.id(e.elId())); }
    void operator()(const FolderEditionEvent &e) const {
        s.folders.updateAll(s.id(e.elId()),
                            [&](const FolderState &f) { return f.copyWith({.name = e.name()}); });
    }
    void operator()(const FolderMoveEvent &e) const {
        s.folders.updateAll(s.id(e.elId()), [&](const FolderState &f) {
            return f.copyWith({.parentID = s.id(e.parentID())});
        });
    }

    // --- IBANs (personal vault only) ---
    template <class F> void editIban(const QString &elId, F &&change) const {
        // Checked first, so a shared vault gets the refusal even when the id is unknown. Since
        // only the personal vault passes, the ids below need no prefix.
        s.personalOnly(QStringLiteral("Iban cannot be shared"));
        s.ibans.updateAll(elId, [&](const IbanDTO &iban) {
            // The object is rebuilt from a copy of its fields, so a change to one field carries
            // the others over.
            IbanDTO::Fields f = iban.fields();
            change(f);
            return IbanDTO(std::move(f));
        });
    }
    void operator()(const IbanCreationEvent &e) const {
        s.personalOnly(QStringLiteral("Iban cannot be shared"));
        s.ibans.append(e.elId(), IbanDTO({.id = e.elId(),
                                          .ibanTitle = e.ibanTitle(),
                                          .ibanNumber = e.ibanNumber(),
                                          .bic = e.bic(),
                                          .holderName = e.holderName()}));
    }
    void operator()(const IbanDeletionEvent &e) const {
        s.personalOnly(QStringLiteral("Iban cannot be shared"));
        s.ibans.removeAll(e.elId());
    }
    void operator()(const IbanTitleEditionEvent &e) const {
        editIban(e.elId(), [&](IbanDTO::Fields &f) { f.ibanTitle = e.ibanTitle(); });
    }
    void operator()(const IbanNumberEditionEvent &e) const {
        editIban(e.elId(), [&](IbanDTO::Fields &f) { f.ibanNumber = e.ibanNumber(); });
    }
    void operator()(const IbanBicEditionEvent &e) const {
        editIban(e.elId(), [&](IbanDTO::Fields &f) { f.bic = e.bic(); });
    }
    void operator()(const IbanHolderNameEditionEvent &e) const {
        editIban(e.elId(), [&](IbanDTO::Fields &f) { f.holderName = e.holderName(); });
    }

    // --- credit cards (personal vault only) ---
    template <class F> void editCard(const QString &elId, F &&change) const {
        // Same order as for IBANs: refuse first, then rebuild each card under the id from a
        // changed copy of its fields.
        s.personalOnly(QStringLiteral("Credit card cannot be shared"));
        s.creditCards.updateAll(elId, [&](const CreditCardDTO &card) {
            CreditCardDTO::Fields f = card.fields();
            change(f);
            return CreditCardDTO(std::move(f));
        });
    }
    void operator()(const CreditCardCreationEvent &e) const {
        s.personalOnly(QStringLiteral("Credit card cannot be shared"));
        s.creditCards.append(e.elId(), CreditCardDTO({.id = e.elId(),
                                                      .cardTitle = e.cardTitle(),
                                                      .cardNumber = e.cardNumber(),
                                                      .nameOnCard = e.nameOnCard(),
                                                      .expiryDate = e.expiryDate(),
                                                      .postalCode = e.postalCode(),
                                                      .cvv = e.cvv()}));
    }
    void operator()(const CreditCardDeletionEvent &e) const {
        s.personalOnly(QStringLiteral("Credit card cannot be shared"));
        s.creditCards.removeAll(e.elId());
    }
    void operator()(const CreditCardTitleEditionEvent &e) const {
        editCard(e.elId(), [&](CreditCardDTO::Fields &f) { f.cardTitle = e.cardTitle(); });
    }
    void operator()(const CreditCardNumberEditionEvent &e) const {
        editCard(e.elId(), [&](CreditCardDTO::Fields &f) { f.cardNumber = e.cardNumber(); });
    }
    void operator()(const CreditCardNameOnCardEditionEvent &e) const {
        editCard(e.elId(), [&](CreditCardDTO::Fields &f) { f.nameOnCard = e.nameOnCard(); });
    }
    void operator()(const CreditCardExpiryDateEditionEvent &e) const {
        editCard(e.elId(), [&](CreditCardDTO::Fields &f) { f.expiryDate = e.expiryDate(); });
    }
    void operator()(const CreditCardCvvEditionEvent &e) const {
        editCard(e.elId(), [&](CreditCardDTO::Fields &f) { f.cvv = e.cvv(); });
    }
    void operator()(const CreditCardPostalCodeEditionEvent &e) const {
        editCard(e.elId(), [&](CreditCardDTO::Fields &f) { f.postalCode = e.postalCode(); });
    }

    // --- devices and vault keys (personal vault only) ---
    void operator()(const PasswordBackupKeyGenerationEvent &) const { s.personalOnly({}); }
    void operator()(const DeviceAdditionEvent &e) const {
        s.personalOnly(QStringLiteral("Cannot add device on a shared vault"));
        // Keyed by the device's number instead of a string id. Nothing is removed first, so an
        // index added twice gives two entries, and one removal takes both.
        s.devices.append(e.deviceIndex(), DeviceDTO({.index = e.deviceIndex(),
                                                     .name = e.name(),
                                                     .appVersion = e.appVersion(),
                                                     .creationDate = e.date()}));
    }
    void operator()(const MasterPasswordUpdate &) const { s.personalOnly({}); }
    void operator()(const DeviceRemovalEvent &e) const {
        s.personalOnly(QStringLiteral("Cannot remove device on a shared vault"));
        s.devices.removeAll(e.index());
    }

    // --- trusted contacts and backups (personal vault only) ---
    template <class F> void editContact(const QString &id, const QString &error, F &&change) const {
        // The error comes from the caller because the backup events pass an empty one, while the
        // name and confirmation events pass a text.
        s.personalOnly(error);
        s.trustedContacts.updateAll(id, [&](const TrustedContactDTO &contact) {
            TrustedContactDTO copy = contact;
            change(copy);
            return copy;
        });
    }
    static QString noContacts() { return QStringLiteral("No trusted contacts on a shared vault"); }
    void operator()(const TrustedContactAdditionEvent &e) const {
        s.personalOnly(noContacts());
        TrustedContactDTO contact;
        contact.id = e.contactRelationshipID();
        contact.name = e.name();
        // Copied before the contact is moved in the same call. Passing contact.id as the key would
        // refer to a string that the move may already have emptied.
        const QString id = contact.id;
        s.trustedContacts.append(id, std::move(contact));
    }
    void operator()(const TrustedContactNameEditionEvent &e) const {
        editContact(e.contactRelationshipID(), noContacts(),
                    [&](TrustedContactDTO &c) { c.name = e.name(); });
    }
    void operator()(const TrustedContactConfirmationEvent &e) const {
        editContact(e.contactRelationshipID(), noContacts(), [&](TrustedContactDTO &c) {
            // Confirming sets the server id and ends the pending invitation together. An unknown
            // contact is left out without a problem.
            c.serverVaultID = e.serverId();
            c.invitationPending = false;
        });
    }
    void operator()(const TrustedContactDropEvent &e) const {
        s.personalOnly(noContacts());
        s.trustedContacts.removeAll(e.contactRelationshipID());
    }
    void operator()(const MyDataBackup &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.hasMyDataBackup = true; });
    }
    void operator()(const MyDataBackupCancellation &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.hasMyDataBackup = false; });
    }
    void operator()(const ContactDataBackup &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.iHaveHisDataBackup = true; });
    }
    void operator()(const ContactDataBackupCancellation &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.iHaveHisDataBackup = false; });
    }
    void operator()(const MyPasswordBackup &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.hasMyMasterPasswordBackup = true; });
    }
    void operator()(const MyPasswordBackupCancellation &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.hasMyMasterPasswordBackup = false; });
    }
    void operator()(const ContactPasswordBackup &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.iHaveHisMasterPasswordBackup = true; });
    }
    void operator()(const ContactPasswordBackupCancellation &e) const {
        editContact(e.contactRelationshipID(), {},
                    [](TrustedContactDTO &c) { c.iHaveHisMasterPasswordBackup = false; });
    }

    // --- shared vaults ---
    void operator()(const SharedVaultCreationEvent &e) const {
        s.personalOnly(QStringLiteral("Cannot create a shared vault in a shared vault"));
        // Starts with default values. The name and the recipients come from the shared vault's own
        // events, which endSharedVault writes over this entry.
        s.sharedVaults.insertOrAssign(e.elId(), SharedVaultDTO());
    }
    void operator()(const SharedVaultUniqueElementSet &) const {
        // In the personal vault this event is ignored, not refused, so no problem is recorded.
        if (s.shared) {
            s.shared->oneElement = true;
        }
    }
    void operator()(const SharedVaultNameEditionEvent &e) const {
        // Must come before the next line, which reads the open shared vault without testing for
        // it.
        s.sharedOnly();
        s.shared->vault = s.shared->vault.copyWith({.name = e.name()});
    }
    void operator()(const SharedVaultRecipientAdditionEvent &e) const {
        s.sharedOnly();
        // Works on a copy of the list and puts it back through copyWith, which keeps the vault's
        // name. A recipient added twice is listed twice.
        QList<PersoSharedVaultRecipient> recipients = s.shared->vault.recipients();
        recipients.append(PersoSharedVaultRecipient(
            {.index = e.idx(), .name = e.name(), .serverId = e.serverId()}));
        s.shared->vault = s.shared->vault.copyWith({.recipients = std::move(recipients)});
    }
    void operator()(const SharedVaultRecipientRemovalEvent &e) const {
        s.sharedOnly();
        QList<PersoSharedVaultRecipient> recipients = s.shared->vault.recipients();
        // Removes each recipient with this index. If none has it, the list is put back as it was.
        recipients.removeIf([&](const PersoSharedVaultRecipient &recipient) {
            return recipient.index() == e.idx();
        });
        s.shared->vault = s.shared->vault.copyWith({.recipients = std::move(recipients)});
    }
    // The owners live in the shared vault's controller, not in the state.
    void operator()(const GiveSharedVaultOwnershipEvent &) const {}
    void operator()(const RemoveSharedVaultOwnershipEvent &) const {}
    void operator()(const SharedVaultDropEvent &e) const {
        s.personalOnly(QStringLiteral("Cannot drop a shared vault in a shared vault"));
        // With the entry gone, endSharedVault does not put the vault back into the map, even if
        // its events are still folded. The folder chosen for it stays recorded.
        s.sharedVaults.remove(e.elId());
    }
    void operator()(const SharedVaultMoveToFolder &e) const {
        s.personalOnly({});
        // Here the event's own element id names the folder, and the other id names the shared
        // vault. A later move replaces an earlier one.
        s.sharedVaultFolder.insertOrAssign(e.sharedVaultId(), e.elId());
    }

    // Skipped without a problem, so an event of an unknown kind does not stop the fold or show up
    // as refused.
    void operator()(const UnknownEvent &) const {}
};

} // namespace

// Dispatches the event to the reducer for its kind. Only a Refusal is caught, and any other
// exception goes up to the caller.
void PersoVaultStateBuilder::Impl::apply(const TrelvaneEvent &event, EventPlace place) {
    try {
        event.when(Reducer{*this});
    } catch (const Refusal &refusal) {
        // An empty vault id marks a problem of the personal vault. FoldProblem::toString relies on
        // it to choose its wording.
        problems.push_back(
            FoldProblem{shared ? shared->localId : QString(), place, event.kind(), refusal.error});
    }
}

PersoVaultStateBuilder::PersoVaultStateBuilder() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because the unique pointer needs the full type to delete
// it.
PersoVaultStateBuilder::~PersoVaultStateBuilder() = default;

void PersoVaultStateBuilder::apply(const TrelvaneEvent &event, EventPlace place) {
    m_impl->apply(event, place);
}

void PersoVaultStateBuilder::Impl::beginSharedVault(const QString &localId) {
    // Replaces a context that is still open, and what it gathered about its vault is lost. Each
    // begin therefore needs its end before the next one.
    shared.emplace();
    shared->localId = localId;
    shared->prefix = localId + QLatin1Char('/');
}

// Closes the open shared vault: adds its root folder, publishes its name and recipients, and lets
// personal events through again. Does nothing when none is open.
void PersoVaultStateBuilder::Impl::endSharedVault() {
    if (!shared) {
        return;
    }
    // Added last because the name is known only after all the events, so the root follows the
    // vault's other folders in the list. For vault "7" it is "7/0_0", the parent that the vault's
    // top-level items already carry, and it hangs in the holding folder.
    if (!shared->oneElement) {
        const QString rootId = shared->prefix + kRoot;
        folders.append(rootId, FolderState(rootId, shared->vault.name(), holdingFolder(), true));
    }
    // Only a vault that the personal events created and did not drop is updated. Events of any
    // other vault still add elements but no entry here.
    if (sharedVaults.contains(shared->localId)) {
        sharedVaults.insertOrAssign(shared->localId, std::move(shared->vault));
    }
    // Comes last, since the steps above still read the context. The vault was moved out of it and
    // must not be read again.
    shared.reset();
}

void PersoVaultStateBuilder::beginSharedVault(const QString &localId) {
    m_impl->beginSharedVault(localId);
}

void PersoVaultStateBuilder::endSharedVault() {
    m_impl->endSharedVault();
}

void PersoVaultStateBuilder::applyShareVaultEvents(const QString &localId,
                                                   const QList<TrelvaneEvent> &events) {
    // Without this, a shared vault with no events would still get a root folder, named "...".
    if (events.isEmpty()) {
        return;
    }
    beginSharedVault(localId);
    for (qsizetype i = 0; i < events.size(); ++i) {
        // The index counts within this vault's own events, so a problem needs the vault id as well
        // to be located.
        apply(events[i], EventPlace{EventPlace::In::log, i});
    }
    endSharedVault();
}

const std::vector<FoldProblem> &PersoVaultStateBuilder::problems() const {
    return m_impl->problems;
}

// Moves the lists and maps out, so the builder is used up afterwards, apart from its problems. An
// open shared vault must be ended first, or its root folder and its name would be missing from the
// state.
std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultStateBuilder::build() {
    Impl &s = *m_impl;
    auto state = std::make_shared<PersoVaultStateUnlocked>(
        PersoVaultStateUnlocked::Fields{.creditCards = s.creditCards.take(),
                                        .ibans = s.ibans.take(),
                                        .devices = s.devices.take(),
                                        .folders = s.folders.take(),
                                        .secureCodes = s.secureCodes.take(),
                                        .internetAccounts = s.internetAccounts.take(),
                                        .connectorAccounts = s.connectorAccounts.take(),
                                        .trustedContacts = s.trustedContacts.take(),
                                        .sharedVaults = std::move(s.sharedVaults)});
    state->m_sharedVaultFolder = std::move(s.sharedVaultFolder);
    return state;
}

// --- the fold kept between changes ----------------------------------------------------------

namespace {

// Beyond this many new events, folding everything again is cheaper than editing the frozen lists
// (a removal there moves the positions after it).
constexpr std::size_t kMostEventsAdded = 64;

// Without shared entries the personal list is returned as it is, sharing its storage, so no
// element is copied. Otherwise the personal entries come first, the order a single fold of
// everything would give.
template <class T> QList<T> joined(const QList<T> &personal, QList<T> shared) {
    if (shared.isEmpty()) {
        return personal;
    }
    QList<T> out;
    out.reserve(personal.size() + shared.size());
    out.append(personal);
    out.append(std::move(shared));
    return out;
}

// The log comes before the queue, and extend relies on this same order. A log event is placed by
// its own index, a queue event by its position.
void applyLogAndQueue(Impl &s, const EventLog &log, const QList<TrelvaneEvent> &queue) {
    for (const auto &[index, event] : log) {
        s.apply(event, EventPlace{EventPlace::In::log, index});
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        s.apply(queue[i], EventPlace{EventPlace::In::queue, i});
    }
}

void applySharedVaults(Impl &s, const QList<PersoVaultFold::SharedVaultEvents> &sharedVaults) {
    for (const auto &shared : sharedVaults) {
        // A vault with neither log nor queue is left out whole, so it gets no root folder, as in
        // applyShareVaultEvents.
        if (shared.log->empty() && shared.queue->isEmpty()) {
            continue;
        }
        s.beginSharedVault(shared.localId);
        applyLogAndQueue(s, *shared.log, *shared.queue);
        s.endSharedVault();
    }
}

} // namespace

struct PersoVaultFold::Impl {
    // The personal events folded so far, lists frozen; null before the first fold.
    std::unique_ptr<PersoVaultStateBuilder::Impl> personal;
    // These three describe the log as last folded. The next call uses them to tell whether the log
    // has only grown at its end.
    std::size_t logCount = 0;
    // Is -1 while the log is empty.
    std::int64_t lastIndex = -1;
    std::optional<TrelvaneEvent> lastLogEvent;
    // The events folded after the log's, as the queue held them.
    QList<TrelvaneEvent> queueFolded;

    // Applies what follows the events folded, or returns false when the new events do not
    // merely follow them.
    bool extend(const EventLog &log, const QList<TrelvaneEvent> &queue) {
        if (!personal) {
            return false;
        }
        // The entries up to the last folded index must be as many as before. After 10 entries up
        // to index 9, a log of 12 with two beyond 9 leaves 10 and passes. A log of 11 with two
        // beyond 9 leaves 9, so an older entry has gone.
        const auto after = log.upper_bound(lastIndex);
        const auto added = static_cast<std::size_t>(std::distance(after, log.end()));
        if (log.size() - added != logCount) {
            return false;
        }
        // An equal count does not show a replaced event, so the last one is compared too. Older
        // ones are not: after changing one of those in place, a caller needs reset() for the
        // change to be seen.
        if (lastLogEvent) {
            const auto last = log.find(lastIndex);
            if (last == log.end() || !(last->second == *lastLogEvent)) {
                return false;
            }
        }
        // The events folded from the queue must lead the new log entries and the queue.
        auto inLog = after;
        qsizetype inQueue = 0;
        // Suppose A and B were folded from the queue. If the log now gains A and the queue holds B
        // and C, A matches the log, B matches the queue, and only C is left to apply. If the log
        // gained X before A, the order differs from what was folded and all must be folded again.
        for (const TrelvaneEvent &folded : queueFolded) {
            const TrelvaneEvent *next = inLog != log.end()       ? &inLog->second
                                        : inQueue < queue.size() ? &queue[inQueue]
                                                                 : nullptr;
            // Null means the new events ran out, as when a queued event was withdrawn. Its effect
            // cannot be undone here, so the fold must start again.
            if (!next || !(*next == folded)) {
                return false;
            }
            if (inLog != log.end()) {
                ++inLog;
            } else {
                ++inQueue;
            }
        }
        const auto remaining = static_cast<std::size_t>(std::distance(inLog, log.end())) +
                               static_cast<std::size_t>(queue.size() - inQueue);
        // Exactly 64 remaining events are still applied one by one; 65 lead to a new fold.
        if (remaining > kMostEventsAdded) {
            return false;
        }
        for (; inLog != log.end(); ++inLog) {
            // From here on the frozen lists are edited in place. States already published keep
            // their own content, since a shared list detaches before it is written.
            personal->apply(inLog->second, EventPlace{EventPlace::In::log, inLog->first});
        }
        for (; inQueue < queue.size(); ++inQueue) {
            personal->apply(queue[inQueue], EventPlace{EventPlace::In::queue, inQueue});
        }
        return true;
    }
};

PersoVaultFold::PersoVaultFold() : m_impl(std::make_unique<Impl>()) {}
PersoVaultFold::~PersoVaultFold() = default;

// Forgets the kept events, so the next fold starts from scratch.
void PersoVaultFold::reset() {
    *m_impl = Impl();
}

// Gives -1 before the first fold and also when the folded log was empty, so the two cases look the
// same to the caller.
std::int64_t PersoVaultFold::lastFoldedIndex() const {
    return m_impl->personal ? m_impl->lastIndex : -1;
}

// Brings the kept personal fold up to date, then folds the shared vaults anew on each call and
// joins both into one state. The problems added cover all the kept events, so those found in
// earlier calls are reported again.
std::shared_ptr<const PersoVaultStateUnlocked>
PersoVaultFold::fold(const EventLog &log, const QList<TrelvaneEvent> &queue,
                     const QList<SharedVaultEvents> &sharedVaults,
                     std::vector<FoldProblem> *problems) {
    Impl &f = *m_impl;
    if (!f.extend(log, queue)) {
        // Starts from an empty builder, because the old one holds effects that may no longer
        // belong to these events.
        f.personal = std::make_unique<PersoVaultStateBuilder::Impl>();
        applyLogAndQueue(*f.personal, log, queue);
    }
    // Must come before the lists are read below, since items() is empty until then. After an
    // extension the lists are already frozen and this does nothing.
    f.personal->freeze();
    f.logCount = log.size();
    f.lastIndex = log.empty() ? -1 : log.rbegin()->first;
    // Taken from the whole log even when only its end was applied, as the next call compares
    // against everything folded so far.
    f.lastLogEvent.reset();
    if (!log.empty()) {
        f.lastLogEvent = log.rbegin()->second;
    }
    f.queueFolded = queue;

    const PersoVaultStateBuilder::Impl &p = *f.personal;
    // Two cases can make ids clash. A personal element named "7/12" has the same key as element
    // "12" of shared vault "7". With vaults "7" and "7/1", element "1/2" of the first and element
    // "2" of the second both become "7/1/2".
    bool apart = !p.hadSharedLookingKey();
    for (const auto &shared : sharedVaults) {
        apart = apart && !shared.localId.contains(QLatin1Char('/'));
    }
    if (!apart) {
        // Elements of one vault could then be reached by another's events: the plain fold.
        PersoVaultStateBuilder builder;
        // Uses a separate builder, so shared events cannot leak into the kept personal fold, which
        // stays ready for the next call.
        applyLogAndQueue(*builder.m_impl, log, queue);
        applySharedVaults(*builder.m_impl, sharedVaults);
        if (problems) {
            problems->insert(problems->end(), builder.problems().begin(), builder.problems().end());
        }
        return builder.build();
    }
    // The shared vaults' events reach only their own elements: folded apart, their entries follow
    // the personal ones as in the plain fold.
    PersoVaultStateBuilder::Impl s;
    // Copies of what the shared fold reads from the personal one: the folder that shows each
    // vault, and which vaults exist. Its writes go to the copies, so the kept fold still holds the
    // values set by personal events alone.
    s.sharedVaultFolder = p.sharedVaultFolder;
    s.sharedVaults = p.sharedVaults;
    applySharedVaults(s, sharedVaults);
    if (problems) {
        // Personal problems first, then shared ones, the same order as in a single fold.
        problems->insert(problems->end(), p.problems.begin(), p.problems.end());
        problems->insert(problems->end(), s.problems.begin(), s.problems.end());
    }
    auto state = std::make_shared<PersoVaultStateUnlocked>(PersoVaultStateUnlocked::Fields{
        .creditCards = p.creditCards.items(),
        .ibans = p.ibans.items(),
        .devices = p.devices.items(),
        .folders = joined(p.folders.items(), s.folders.take()),
        .secureCodes = joined(p.secureCodes.items(), s.secureCodes.take()),
        .internetAccounts = joined(p.internetAccounts.items(), s.internetAccounts.take()),
        .connectorAccounts = joined(p.connectorAccounts.items(), s.connectorAccounts.take()),
        .trustedContacts = p.trustedContacts.items(),
        .sharedVaults = std::move(s.sharedVaults)});
    // The personal map is complete as it stands, since a move to a folder is refused inside a
    // shared vault.
    state->m_sharedVaultFolder = p.sharedVaultFolder;
    return state;
}

} // namespace trelvane
