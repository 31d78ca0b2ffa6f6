/*
 * Merges a vault's own content with that of its shared vaults into one unlocked state, and answers
 * questions about the resulting folder tree. rebuild fills the lists once; the queries then read
 * them and store nothing back. Elements are tied together by parent id strings alone, so the
 * listing methods scan a whole list, while the two tree walks first build a temporary index from
 * parent to sub-folders. The order of the lists comes from rebuild and is kept by the listing
 * methods.
 */
#include "features/pro_vault/red_evora_state.h"

#include "features/pro_shared_vault/pro_shared_vault_state.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"

#include <QHash>

#include <vector>

namespace trelvane {

namespace {

// The folder a shared vault is shown in, by the shared vault's key (its server id in decimal).
std::optional<QString> placementOf(const RawRedEvoraContent &content, const QString &elementId) {
    // Without a map the caller picks the fallback: itemsOf uses the root id, rebuild leaves the
    // shared root folder as it is.
    if (!content.sharedVaultParentMap) {
        return std::nullopt;
    }
    return content.sharedVaultParentMap->value(ElementIDX::parentSharedVaultID(elementId));
}

// The content's items, then each shared vault's: a one-element vault's item sits where the
// vault is placed, any other keeps its own parent; all carry their vault's one-element flag.
template <class State, class Record, class SharedItems>
QList<State> itemsOf(const RawRedEvoraContent &content, const QList<Record> &records,
                     const QList<ProSharedVaultState> &sharedVaults, SharedItems sharedItems) {
    QList<State> out;
    out.reserve(records.size());
    for (const Record &record : records) {
        out.append(State::fromDTO(record));
    }
    for (const ProSharedVaultState &vault : sharedVaults) {
        const bool oneElement = vault.isOneElementVault();
        for (const State &item : sharedItems(vault)) {
            // rebuild lists no folder for a one-element vault, so its item needs a parent from
            // outside that vault. With no map at all, the item lands in the root folder.
            const QString parent =
                oneElement ? placementOf(content, item.id()).value_or(ElementIDX::rootId.toString())
                           : item.parentID();
            out.append(item.copyWith({.isOneElementSharedVault = oneElement, .parentID = parent}));
        }
    }
    return out;
}

// The places of each folder's sub-folders in `folders`, by the parent's id, in list order.
QHash<QString, QList<qsizetype>> subFoldersByParent(const QList<FolderState> &folders) {
    // Holds positions instead of folder copies, so the index is valid just as long as `folders`
    // stays unchanged. Folders with the parents A, B, A give A -> [0, 2] and B -> [1].
    QHash<QString, QList<qsizetype>> out;
    out.reserve(folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        out[folders[i].parentID()].append(i);
    }
    return out;
}

// Compares direct parents and does not descend into sub-folders. An id that no item names as its
// parent gives an empty list.
template <class T> QList<T> withParent(const QList<T> &items, const QString &parentId) {
    QList<T> out;
    for (const T &item : items) {
        if (item.parentID() == parentId) {
            out.append(item);
        }
    }
    return out;
}

} // namespace

// The vault's own elements come first in the lists, followed by the shared ones in the order of
// `sharedVaults`. Cards and IBANs are taken from `content` alone.
RedEvoraStateUnlocked
RedEvoraStateUnlocked::rebuild(const RawRedEvoraContent &content,
                               const QList<ProSharedVaultState> &sharedVaults) {
    Fields f;
    f.creditCards = content.creditCardList;
    f.ibans = content.ibanList;
    f.folders.reserve(content.folderList.size());
    for (const FolderDTO &folder : content.folderList) {
        f.folders.append(FolderState::fromDTO(folder));
    }
    // Every shared vault's root before any shared folder.
    for (const ProSharedVaultState &vault : sharedVaults) {
        // A one-element vault shows no folder; itemsOf places its item directly in the mapped
        // folder.
        if (vault.isOneElementVault()) {
            continue;
        }
        const FolderState &root = vault.rootFolder();
        const std::optional<QString> placed = placementOf(content, root.id());
        // The parent alone is replaced. The id has to stay, because the vault's folders and items
        // find this root through it.
        f.folders.append(placed ? FolderState(root.id(), root.name(), *placed, root.isSharedVault())
                                : root);
    }
    for (const ProSharedVaultState &vault : sharedVaults) {
        if (!vault.isOneElementVault()) {
            f.folders.append(vault.folders());
        }
    }
    // The written return type makes the lambda hand out a reference; a deduced one would return
    // the list by value. The two calls below do the same.
    f.secureCodes = itemsOf<SecureCodeState>(
        content, content.secureCodeList, sharedVaults,
        [](const ProSharedVaultState &vault) -> const QList<SecureCodeState> & {
            return vault.secureCodes();
        });
    f.internetAccounts = itemsOf<InternetAccountState>(
        content, content.internetAccountList, sharedVaults,
        [](const ProSharedVaultState &vault) -> const QList<InternetAccountState> & {
            return vault.internetAccounts();
        });
    f.connectorAccounts = itemsOf<ConnectorAccountState>(
        content, content.connectorAccountList, sharedVaults,
        [](const ProSharedVaultState &vault) -> const QList<ConnectorAccountState> & {
            return vault.connectorAccounts();
        });
    return RedEvoraStateUnlocked(std::move(f));
}

QList<FolderState> RedEvoraStateUnlocked::listFoldersWithParentID(const QString &parentId) const {
    return withParent(m_f.folders, parentId);
}

QList<ConnectorAccountState>
RedEvoraStateUnlocked::listConnectorAccountsWithParentID(const QString &parentId) const {
    return withParent(m_f.connectorAccounts, parentId);
}

QList<InternetAccountState>
RedEvoraStateUnlocked::listInternetAccountsWithParentID(const QString &parentId) const {
    return withParent(m_f.internetAccounts, parentId);
}

QList<SecureCodeState> RedEvoraStateUnlocked::listCodesWithParentID(const QString &parentId) const {
    return withParent(m_f.secureCodes, parentId);
}

// Collects the parent ids of the codes and accounts first, so that testing a folder is one set
// lookup, then walks down from `folderId`, which is tested too. If A holds sub-folder B and a code
// lies in B, A is not in the set, B is pushed, and B gives true. Cards and IBANs do not count.
bool RedEvoraStateUnlocked::doesFolderContainSecrets(const QString &folderId) const {
    QSet<QString> parentsWithItems;
    for (const SecureCodeState &code : m_f.secureCodes) {
        parentsWithItems.insert(code.parentID());
    }
    for (const InternetAccountState &account : m_f.internetAccounts) {
        parentsWithItems.insert(account.parentID());
    }
    for (const ConnectorAccountState &account : m_f.connectorAccounts) {
        parentsWithItems.insert(account.parentID());
    }
    const QHash<QString, QList<qsizetype>> children = subFoldersByParent(m_f.folders);
    // Each folder once, so parents that form a cycle end the walk.
    QSet<QString> visited{folderId};
    std::vector<QString> pending{folderId};
    while (!pending.empty()) {
        const QString id = std::move(pending.back());
        pending.pop_back();
        if (parentsWithItems.contains(id)) {
            return true;
        }
        for (const qsizetype child : children.value(id)) {
            const QString &childId = m_f.folders[child].id();
            if (!visited.contains(childId)) {
                // Marked when pushed, not when popped, so a folder cannot wait in `pending` twice.
                visited.insert(childId);
                pending.push_back(childId);
            }
        }
    }
    return false;
}

// Tests the ids below `folderId` but not `folderId` itself, so a shared folder passed in does not
// count as its own child. A set handed on from an earlier call makes this one skip the folders
// already in it, and with them whatever lies below.
bool RedEvoraStateUnlocked::hasSharedVaultChild(const QString &folderId,
                                                QSet<QString> *alreadyCheckedFolders) const {
    QSet<QString> ownSet;
    // Binds to the caller's set or to the local one, so the walk needs no second case. The shared
    // child that ends the walk is not added to it.
    QSet<QString> &checked = alreadyCheckedFolders ? *alreadyCheckedFolders : ownSet;
    const QHash<QString, QList<qsizetype>> children = subFoldersByParent(m_f.folders);
    checked.insert(folderId);
    std::vector<QString> pending{folderId};
    while (!pending.empty()) {
        // The id is taken out before pop_back destroys the element it came from.
        const QString id = std::move(pending.back());
        pending.pop_back();
        for (const qsizetype child : children.value(id)) {
            const QString &childId = m_f.folders[child].id();
            if (checked.contains(childId)) {
                continue;
            }
            // A shared vault's root (or anything of a shared vault) below the folder.
            if (ElementIDX::isShared(childId)) {
                return true;
            }
            checked.insert(childId);
            pending.push_back(childId);
        }
    }
    return false;
}

} // namespace trelvane
