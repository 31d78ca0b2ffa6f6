#pragma once
// What the credentials tab holds while it is shown: the search text, the filter, the folded
// folders of the current vault, and the trees and rows made from the current vault's items.
// Made when the tab is shown and deleted when it is left, which forgets the search and the
// filter and stores the folded folders.

#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_tree.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace trelvane {
class CoreContext;
class SimpleStorage;
} // namespace trelvane

namespace trelvane::app {

class ItemLists;

// The folded folders of one vault: loaded from the settings when made, stored when deleted.
class FoldingState : public QObject {
    Q_OBJECT
  public:
    FoldingState(CoreContext &core, std::shared_ptr<SimpleStorage> settings, int vaultIndex,
                 QObject *parent = nullptr);
    // Stores the folded folders under the vault index it was made for, unless still loading.
    ~FoldingState() override;

    // Nothing while loading.
    const std::optional<QStringList> &value() const { return m_value; }
    int vaultIndex() const { return m_vaultIndex; }

    // Folds or unfolds one folder; nothing while loading.
    void switchFolderState(const QString &folderId);
    // Replaces the folded folders; nothing while loading.
    void setFolded(QStringList folderIds);

  signals:
    void changed();

  private:
    void loaded(QStringList folderIds);

    CoreContext &m_core;
    std::shared_ptr<SimpleStorage> m_settings;
    int m_vaultIndex;
    std::optional<QStringList> m_value;
};

class CredentialsTabState : public QObject {
    Q_OBJECT
  public:
    // `rootName` names the root folder wherever it shows (folder pickers). The folded folders
    // are those of the vault `items` follows, read from and stored to `settings`.
    CredentialsTabState(ItemLists &items, QString rootName, CoreContext &core,
                        std::shared_ptr<SimpleStorage> settings, QObject *parent = nullptr);
    ~CredentialsTabState() override;

    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &text);

    const CredentialFilter &filter() const { return m_filter; }
    void setFilter(const CredentialFilter::Changes &changes);
    CredentialFilter resetFilter();

    // The tree with the filter and the search.
    const FolderTree &filteredCredentials();
    // The tree of everything.
    const FolderTree &rootFolderTree();
    // Every folder of the vault, the root folder first.
    CredentialRows flatFolderList();

    FoldingState &foldingState() { return *m_folding; }
    // The rows of the list; nothing while the folded folders are loading. A search shows every
    // folder unfolded.
    CredentialRows rows();

    // The bulk folding button: hidden while loading (nothing); true when it expands everything
    // (as many folded folders as folders shown), false when it collapses everything.
    std::optional<bool> bulkFoldingExpands();
    // Unfolds everything, or folds every folder shown (folders the filter hides end unfolded).
    void applyBulkFolding();

  signals:
    // The trees, rows or folding changed: whatever shows them reads them again.
    void changed();

  private:
    void itemsChanged();
    // Follows a change of a few items in the trees and rows held, instead of building them
    // again; false when they cannot follow it.
    bool followItemChanges();
    // The filter or the search changed: the tree shown and its rows are built again.
    void forgetFiltered();
    void vaultChanged();
    void makeFoldingState();

    ItemLists &m_items;
    QString m_rootName;
    CoreContext &m_core;
    std::shared_ptr<SimpleStorage> m_settings;
    QString m_searchQuery;
    CredentialFilter m_filter;
    std::unique_ptr<FoldingState> m_folding;
    std::optional<FolderTree> m_filtered;
    // The last tree built for a search, with its normalised query, while the items and the
    // filter stay the same: a longer query narrows it instead of searching every item again.
    std::optional<FolderTree> m_searched;
    QString m_searchedQuery;
    std::optional<FolderTree> m_root;
    // The rows last made from m_filtered, with the folded folders they were made with.
    std::optional<CredentialRows> m_rows;
    QStringList m_rowsFolded;
    SearchKeyCache m_searchKeys;
};

} // namespace trelvane::app
