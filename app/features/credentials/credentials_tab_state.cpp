/*
 * Turns the current vault's items into a folder tree and the flat rows a list shows, and loads and
 * stores which folders are folded. Trees and rows are built on first read and kept: a setter drops
 * what its change makes stale and emits changed, and the next rows() or filteredCredentials()
 * builds it again. Item changes are first applied in place through followItemChanges(), with a
 * rebuild as the fallback. Folding loads asynchronously, so rows() returns nothing until it has
 * arrived.
 */
#include "app/features/credentials/credentials_tab_state.h"

#include "api/local_persistors/settings_persistors.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/release_later.h"
#include "app/shell/detached.h"
#include "app/utils/text_utils.h"

namespace trelvane::app {

namespace {

// Parameters are taken by value so that they live in the coroutine across the wait; the QPointer
// turns null if the state is deleted before the settings answer.
QCoro::Task<void> loadFolding(std::shared_ptr<SimpleStorage> settings, int vaultIndex,
                              QPointer<FoldingState> state,
                              std::function<void(FoldingState *, QStringList)> deliver) {
    QStringList folded = co_await FoldingStatePersistor::getFoldingState(*settings, vaultIndex);
    if (state) {
        deliver(state.data(), std::move(folded));
    }
}

QCoro::Task<void> storeFolding(std::shared_ptr<SimpleStorage> settings, int vaultIndex,
                               QStringList folded) {
    co_await FoldingStatePersistor::setFoldingState(*settings, vaultIndex, std::move(folded));
}

} // namespace

FoldingState::FoldingState(CoreContext &core, std::shared_ptr<SimpleStorage> settings,
                           int vaultIndex, QObject *parent)
    : QObject(parent), m_core(core), m_settings(std::move(settings)), m_vaultIndex(vaultIndex) {
    // loaded() is private and loadFolding() is a free function, so the call is handed over as a
    // lambda made inside the class, where access is allowed.
    std::function<void(FoldingState *, QStringList)> deliver =
        [](FoldingState *state, QStringList folded) { state->loaded(std::move(folded)); };
    runDetached(m_core, loadFolding(m_settings, m_vaultIndex, QPointer<FoldingState>(this),
                                    std::move(deliver)));
}

FoldingState::~FoldingState() {
    // Without a finished load there is no value, and storing an empty list instead would wipe the
    // saved folding.
    if (m_value) {
        runDetached(m_core, storeFolding(m_settings, m_vaultIndex, *m_value));
    }
}

void FoldingState::loaded(QStringList folderIds) {
    // bulkFoldingExpands() compares list sizes, so an id may be held only once: a stored [a, a]
    // would count as two folded folders.
    folderIds.removeDuplicates();
    m_value = std::move(folderIds);
    emit changed();
}

void FoldingState::switchFolderState(const QString &folderId) {
    if (!m_value) {
        return;
    }
    QStringList next = *m_value;
    if (next.contains(folderId)) {
        next.removeAll(folderId);
    } else {
        next.append(folderId);
    }
    m_value = std::move(next);
    emit changed();
}

void FoldingState::setFolded(QStringList folderIds) {
    if (!m_value) {
        return;
    }
    folderIds.removeDuplicates();
    m_value = std::move(folderIds);
    emit changed();
}

CredentialsTabState::CredentialsTabState(ItemLists &items, QString rootName, CoreContext &core,
                                         std::shared_ptr<SimpleStorage> settings, QObject *parent)
    : QObject(parent), m_items(items), m_rootName(std::move(rootName)), m_core(core),
      m_settings(std::move(settings)) {
    makeFoldingState();
    connect(&m_items, &ItemLists::changed, this, &CredentialsTabState::itemsChanged);
    connect(&m_items, &ItemLists::vaultChanged, this, &CredentialsTabState::vaultChanged);
}

CredentialsTabState::~CredentialsTabState() = default;

void CredentialsTabState::makeFoldingState() {
    // The previous vault's folded folders are stored as their holder goes.
    m_folding = std::make_unique<FoldingState>(m_core, m_settings,
                                               static_cast<int>(m_items.currentVault().index));
    // The connection goes with the old state, so each new one has to be connected again.
    connect(m_folding.get(), &FoldingState::changed, this, &CredentialsTabState::changed);
}

void CredentialsTabState::itemsChanged() {
    if (followItemChanges()) {
        emit changed();
        return;
    }
    // The trees of a large vault are freed once the new rows are shown.
    for (std::optional<FolderTree> *tree : {&m_filtered, &m_searched, &m_root}) {
        if (*tree) {
            releaseLater(this, std::exchange(*tree, std::nullopt));
        }
    }
    if (m_rows) {
        releaseLater(this, std::exchange(m_rows, std::nullopt));
    }
    emit changed();
}

bool CredentialsTabState::followItemChanges() {
    const ItemListsChange &change = m_items.lastChange();
    // Only the tree of everything, neither filtered nor searched, follows item by item.
    if (change.whole || !m_filtered || !m_searchQuery.isEmpty() || m_filter.hasFilters()) {
        return false;
    }
    // The rows of a single item force it open: they are made again when one is or was alone.
    if (m_rows && m_filtered->elementCount() == 1) {
        m_rows.reset();
    }
    // The rows are updated with the folding they were made with; rows() compares it with the
    // present one later. On false, itemsChanged() drops the trees and rows, so a partly applied
    // change is not kept.
    if (!followItemChange(*m_filtered, m_rows ? &*m_rows : nullptr, m_rowsFolded, change.removed,
                          change.added)) {
        return false;
    }
    // Counted again after the change: going from two items to one leaves an item that must now be
    // forced open.
    if (m_rows && m_filtered->elementCount() == 1) {
        m_rows.reset();
    }
    m_searched.reset();
    // A failure here costs only this tree, which rootFolderTree() builds again on demand; the
    // filtered tree and rows stay valid.
    if (m_root && !followItemChange(*m_root, nullptr, {}, change.removed, change.added)) {
        m_root.reset();
    }
    return true;
}

void CredentialsTabState::forgetFiltered() {
    m_filtered.reset();
    m_rows.reset();
}

void CredentialsTabState::vaultChanged() {
    // Comes first because itemsChanged() emits changed, and rows() must by then read the new
    // vault's folding.
    makeFoldingState();
    itemsChanged();
}

void CredentialsTabState::setSearchQuery(const QString &text) {
    m_searchQuery = text;
    // m_searched is kept on purpose, so that the next read can narrow it.
    forgetFiltered();
    emit changed();
}

void CredentialsTabState::setFilter(const CredentialFilter::Changes &changes) {
    m_filter = m_filter.copyWith(changes);
    forgetFiltered();
    // A tree built under the old filter may lack items the new one admits, so it cannot be
    // narrowed.
    m_searched.reset();
    emit changed();
}

CredentialFilter CredentialsTabState::resetFilter() {
    m_filter = CredentialFilter::none();
    forgetFiltered();
    m_searched.reset();
    emit changed();
    return m_filter;
}

const FolderTree &CredentialsTabState::filteredCredentials() {
    if (m_filtered) {
        return *m_filtered;
    }
    m_rows.reset();
    const QString query = prepareForSearchMatch(m_searchQuery);
    // Whatever matches the longer query matched the shorter one: the previous result holds every
    // item and folder the new one can keep, in order.
    if (m_searched && !m_searchedQuery.isEmpty() && query.contains(m_searchedQuery)) {
        // Leaves m_searched moved-from but still set. The query cannot be empty here, so the
        // assignment below refills it.
        FolderTree narrowed = std::move(*m_searched);
        narrowed.applySearch(query, [this, &query](const CredentialElement &element) {
            return m_searchKeys.matches(element, query);
        });
        m_filtered = std::move(narrowed);
    } else {
        m_filtered = buildRawFolderTree(m_rootName, m_items.folders(), m_items.internetAccounts(),
                                        m_items.connectorAccounts(), m_items.secureCodes(),
                                        m_filter, m_searchQuery, &m_searchKeys);
        m_searchKeys.prune(m_items.internetAccounts().size() + m_items.secureCodes().size() +
                           m_items.connectorAccounts().size());
    }
    if (query.isEmpty()) {
        m_searched.reset();
    } else {
        // A copy, since forgetFiltered() clears m_filtered at the next keystroke.
        m_searched = m_filtered;
        m_searchedQuery = query;
    }
    return *m_filtered;
}

const FolderTree &CredentialsTabState::rootFolderTree() {
    if (!m_root) {
        m_root = buildRawFolderTree(m_rootName, m_items.folders(), m_items.internetAccounts(),
                                    m_items.connectorAccounts(), m_items.secureCodes(),
                                    CredentialFilter::none(), QString());
    }
    return *m_root;
}

CredentialRows CredentialsTabState::flatFolderList() {
    // Qualified because the member of the same name hides the free function.
    return app::flatFolderList(rootFolderTree());
}

CredentialRows CredentialsTabState::rows() {
    const std::optional<QStringList> &folded = m_folding->value();
    if (!folded) {
        return {};
    }
    const FolderTree &tree = filteredCredentials();
    const QStringList &foldedShown = m_searchQuery.isEmpty() ? *folded : QStringList();
    // A folding change does not clear m_rows; this comparison notices it.
    if (!m_rows || m_rowsFolded != foldedShown) {
        m_rows = getFlatListOfFoldersAndItems(tree, foldedShown);
        m_rowsFolded = foldedShown;
    }
    return *m_rows;
}

std::optional<bool> CredentialsTabState::bulkFoldingExpands() {
    const std::optional<QStringList> &folded = m_folding->value();
    if (!folded) {
        return std::nullopt;
    }
    // With three folders shown, three folded ids give true and two give false. With no folders and
    // nothing folded, 0 equals 0 gives true, and applying it leaves the list empty.
    return folded->size() == filteredCredentials().allSubFolderIds().size();
}

void CredentialsTabState::applyBulkFolding() {
    const std::optional<bool> expands = bulkFoldingExpands();
    if (!expands) {
        return;
    }
    m_folding->setFolded(*expands ? QStringList() : filteredCredentials().allSubFolderIds());
}

} // namespace trelvane::app
