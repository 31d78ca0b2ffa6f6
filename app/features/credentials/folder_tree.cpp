/*
 * Turns the flat lists of a vault's folders and items into one tree sorted by name, with type,
 * strength, sharing and search filters applied, and answers questions about such a tree.
 * buildRawFolderTree first works on indices into an Arena, where folders are linked and items are
 * held by pointer, and assembles nested FolderTree values only at the end. Sharing and search then
 * trim the finished tree, in that order. Matching compares the query as given against text passed
 * through prepareForSearchMatch, so a caller has to pass the query through it first.
 * SearchKeyCache keeps that prepared text per item id between searches.
 */
#include "app/features/credentials/folder_tree.h"

#include "app/features/credentials/natural_order.h"
#include "app/utils/text_utils.h"
#include "utils/lenient_uri.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <vector>

namespace trelvane::app {

// Returns the common base of whichever kind the variant holds. It is a reference into `element`,
// so it must not outlive it.
const CredentialElementState &elementState(const CredentialElement &element) {
    return std::visit([](const auto &state) -> const CredentialElementState & { return state; },
                      element);
}

QString credentialTypeFilterText(CredentialTypeFilter filter) {
    switch (filter) {
    case CredentialTypeFilter::none:
        return QStringLiteral("CredentialTypeFilter.none");
    case CredentialTypeFilter::internetAccounts:
        return QStringLiteral("CredentialTypeFilter.internetAccounts");
    case CredentialTypeFilter::secureCodes:
        return QStringLiteral("CredentialTypeFilter.secureCodes");
    case CredentialTypeFilter::connectorAccounts:
        return QStringLiteral("CredentialTypeFilter.connectorAccounts");
    }
    // Reached only for a value outside the enumerators. Without a default case the compiler can
    // warn when a new filter is not handled above.
    return {};
}

bool CredentialFilter::hasFilters() const {
    return !passwordStrengthFilter.empty() || credentialTypeFilter != CredentialTypeFilter::none ||
           hideRootElements || showOnlySharedElements;
}

// A field left unset in `changes` keeps its present value. Clearing a filter therefore takes a set
// value: an empty strength set, `none` or false.
CredentialFilter CredentialFilter::copyWith(const Changes &changes) const {
    CredentialFilter copy = *this;
    if (changes.credentialTypeFilter) {
        copy.credentialTypeFilter = *changes.credentialTypeFilter;
    }
    if (changes.hideRootElements) {
        copy.hideRootElements = *changes.hideRootElements;
    }
    if (changes.passwordStrengthFilter) {
        copy.passwordStrengthFilter = *changes.passwordStrengthFilter;
    }
    if (changes.showOnlySharedElements) {
        copy.showOnlySharedElements = *changes.showOnlySharedElements;
    }
    return copy;
}

// The root is its own parent, so code climbing by parentID must stop at kRootFolderId rather than
// wait for an empty parent.
FolderTree FolderTree::initRoot(const QString &rootName) {
    FolderTree root;
    root.id = kRootFolderId;
    root.name = rootName;
    root.parentID = kRootFolderId;
    return root;
}

// Looks at this folder's accounts first, then goes down the subfolders, and stops at the first
// hit. Other kinds of item do not count.
bool FolderTree::hasAtLeastOnePassword() const {
    for (const CredentialElement &element : elements) {
        const auto *account = std::get_if<InternetAccountState>(&element);
        if (account != nullptr && !account->password().isEmpty()) {
            return true;
        }
    }
    return std::any_of(subFolders.begin(), subFolders.end(),
                       [](const FolderTree &f) { return f.hasAtLeastOnePassword(); });
}

bool FolderTree::hasAtLeastOneSharedElement() const {
    for (const CredentialElement &element : elements) {
        if (elementState(element).isOneElementSharedVault()) {
            return true;
        }
    }
    return std::any_of(subFolders.begin(), subFolders.end(),
                       [](const FolderTree &f) { return f.hasAtLeastOneSharedElement(); });
}

bool FolderTree::hasAtLeastOneTotp() const {
    for (const CredentialElement &element : elements) {
        const auto *account = std::get_if<InternetAccountState>(&element);
        if (account != nullptr && account->totp().has_value()) {
            return true;
        }
    }
    return std::any_of(subFolders.begin(), subFolders.end(),
                       [](const FolderTree &f) { return f.hasAtLeastOneTotp(); });
}

// Counts items and folders at all depths, without this folder itself. With 2 items and one
// subfolder holding 3 items, it gives 2 + 1 + 3 = 6, where elementCount gives 5. Zero means there
// is nothing below, which applySearch uses to drop a folder.
int FolderTree::listItemCount() const {
    int count = static_cast<int>(elements.size() + subFolders.size());
    for (const FolderTree &folder : subFolders) {
        count += folder.listItemCount();
    }
    return count;
}

int FolderTree::elementCount() const {
    int count = static_cast<int>(elements.size());
    for (const FolderTree &folder : subFolders) {
        count += folder.elementCount();
    }
    return count;
}

// Each folder comes directly before its own descendants; this folder's id is not in the list.
QStringList FolderTree::allSubFolderIds() const {
    QStringList ids;
    for (const FolderTree &folder : subFolders) {
        ids.append(folder.id);
        ids.append(folder.allSubFolderIds());
    }
    return ids;
}

// Searches below this folder only: asking the root for its own id gives null. The pointer leads
// into this tree, so it must not be used after the lists that hold the folder change.
const FolderTree *FolderTree::getFolder(const QString &folderId) const {
    for (const FolderTree &folder : subFolders) {
        if (folder.id == folderId) {
            return &folder;
        }
        if (const FolderTree *found = folder.getFolder(folderId)) {
            return found;
        }
    }
    return nullptr;
}

// Returns copies, this folder's items ahead of those of its subfolders.
QList<CredentialElement>
FolderTree::allElementsWhere(const std::function<bool(const CredentialElement &)> &test) const {
    QList<CredentialElement> result;
    for (const CredentialElement &element : elements) {
        if (test(element)) {
            result.append(element);
        }
    }
    for (const FolderTree &folder : subFolders) {
        result.append(folder.allElementsWhere(test));
    }
    return result;
}

// Filters this level only. A subfolder stays when it is shared itself or has a shared element at
// some depth, and it then keeps all its content, items that are not shared included.
void FolderTree::showOnlySharedElements() {
    elements.removeIf([](const CredentialElement &e) { return !elementState(e).isShared(); });
    subFolders.removeIf(
        [](const FolderTree &f) { return !f.isShared && !f.hasAtLeastOneSharedElement(); });
}

void FolderTree::applySearch(const QString &query) {
    applySearch(query, [&](const CredentialElement &e) { return elementMatchesSearch(e, query); });
}

// `matches` decides on items, while folder names are tested here against `query`, so both must
// work from the same prepared query. The name of the folder it is called on is not tested: the
// root's name cannot keep the whole tree.
void FolderTree::applySearch(const QString &query,
                             const std::function<bool(const CredentialElement &)> &matches) {
    if (query.isEmpty()) {
        return;
    }
    elements.removeIf([&](const CredentialElement &e) { return !matches(e); });
    QList<FolderTree> kept;
    for (FolderTree &folder : subFolders) {
        // A folder whose name matches is kept whole.
        if (prepareForSearchMatch(folder.name).contains(query)) {
            kept.append(std::move(folder));
            continue;
        }
        // The recursion has to come before the count: the folder is kept only for what is left in
        // it after the search, be it an item or a subfolder whose name matched.
        folder.applySearch(query, matches);
        if (folder.listItemCount() > 0) {
            kept.append(std::move(folder));
        }
    }
    subFolders = std::move(kept);
}

// Reduces an address to scheme, host and, when it is not the scheme's default, port. For https,
// port 8443 ends the result with ":8443", while 443 is left out. Schemes other than http and
// https, and addresses without a host, give nothing.
std::optional<QString> addressOrigin(const QString &address) {
    // An address nothing makes sense of has no origin (no made-up "localhost" to match).
    const std::optional<Uri> uri = tryParseUnsafeUri(address);
    if (!uri) {
        return std::nullopt;
    }
    const QString &scheme = uri->scheme();
    if (scheme != u"http" && scheme != u"https") {
        return std::nullopt;
    }
    const QString host = uri->host();
    if (host.isEmpty()) {
        return std::nullopt;
    }
    QString origin = scheme + QStringLiteral("://") + host;
    if (uri->hasPort() && uri->port() != Uri::defaultPortOfScheme(scheme)) {
        origin += u':' + QString::number(uri->port());
    }
    return origin;
}

namespace {

// Only the origin is searched, so text in an address's path or parameters does not match, and an
// address without an origin matches no query.
bool originMatches(const QString &address, const QString &query) {
    const std::optional<QString> origin = addressOrigin(address);
    return origin && prepareForSearchMatch(*origin).contains(query);
}

} // namespace

// A name can match for every kind. Accounts also match by login or by the origin of one of their
// addresses, connectors by the origin of theirs, and secure codes by name alone.
// SearchKeyCache::matches must follow the same rules, since buildRawFolderTree uses either one.
bool elementMatchesSearch(const CredentialElement &element, const QString &query) {
    if (prepareForSearchMatch(elementState(element).name()).contains(query)) {
        return true;
    }
    if (const auto *account = std::get_if<InternetAccountState>(&element)) {
        if (prepareForSearchMatch(account->login()).contains(query)) {
            return true;
        }
        return std::any_of(account->urls().begin(), account->urls().end(),
                           [&](const QString &url) { return originMatches(url, query); });
    }
    if (const auto *connector = std::get_if<ConnectorAccountState>(&element)) {
        return originMatches(connector->url(), query);
    }
    return false;
}

// The visit hands over the concrete type, so the overload for that kind runs. Each of them reduces
// its item to a name, an optional login and a list of addresses for the shared overload below.
bool SearchKeyCache::matches(const CredentialElement &element, const QString &query) {
    return std::visit([&](const auto &item) { return matches(item, query); }, element);
}

bool SearchKeyCache::matches(const InternetAccountState &account, const QString &query) {
    return matches(account, &account.login(), account.urls(), query);
}

bool SearchKeyCache::matches(const SecureCodeState &code, const QString &query) {
    return matches(code, nullptr, QStringList(), query);
}

bool SearchKeyCache::matches(const ConnectorAccountState &connector, const QString &query) {
    return matches(connector, nullptr, QStringList{connector.url()}, query);
}

// Prepares an item's search texts once and reuses them until its name, login or addresses change.
// `login` is null for kinds that have none.
bool SearchKeyCache::matches(const CredentialElementState &state, const QString *login,
                             const QStringList &addresses, const QString &query) {
    Entry &entry = m_entries[state.id()];
    const QString &loginText = login ? *login : QString();
    // The name is always among the keys of a filled entry, so an empty list marks one just created
    // by the lookup above. The other comparisons are on the raw fields, which is why the entry
    // stores them beside the keys.
    if (entry.keys.isEmpty() || entry.name != state.name() || entry.login != loginText ||
        entry.addresses != addresses) {
        entry.name = state.name();
        entry.login = loginText;
        entry.addresses = addresses;
        entry.keys = {prepareForSearchMatch(state.name())};
        if (login) {
            entry.keys.append(prepareForSearchMatch(*login));
        }
        for (const QString &address : addresses) {
            if (const std::optional<QString> origin = addressOrigin(address)) {
                entry.keys.append(prepareForSearchMatch(*origin));
            }
        }
    }
    // Keys are tested one at a time, so a query cannot match across the end of the name and the
    // start of the login.
    return std::any_of(entry.keys.cbegin(), entry.keys.cend(),
                       [&](const QString &key) { return key.contains(query); });
}

void SearchKeyCache::prune(qsizetype itemCount) {
    // Ids of deleted items only accumulate; starting again costs one search's normalisation.
    if (m_entries.size() > 2 * itemCount + 64) {
        m_entries.clear();
    }
}

namespace {

// The positions 0..count-1 in the natural order of their names (ASCII letters compared without
// case); the id settles identical names so that the order never depends on the sort.
template <typename NameOf, typename IdOf>
std::vector<std::size_t> orderByName(std::size_t count, NameOf nameOf, IdOf idOf) {
    // The sort key is worked out once per name, not in each comparison. The result lists source
    // positions in sorted order: "b10", "b2", "a" gives 2, 1, 0.
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys.emplace_back(naturalSortKey(nameOf(i)), i);
    }
    std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        const int byName = naturalCompareIgnoringAsciiCase(a.first, b.first);
        if (byName != 0) {
            return byName < 0;
        }
        return idOf(a.second) < idOf(b.second);
    });
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const auto &key : keys) {
        order.push_back(key.second);
    }
    return order;
}

template <typename T, typename NameOf, typename IdOf>
void sortByName(QList<T> &list, NameOf nameOf, IdOf idOf) {
    if (list.size() < 2) {
        return;
    }
    const auto at = [&list](std::size_t i) -> const T & { return list[qsizetype(i)]; };
    // The order is complete before the first element is moved, because the name and id callbacks
    // read from `list` itself. Each position occurs once in it, so no element is moved twice.
    const std::vector<std::size_t> order = orderByName(
        static_cast<std::size_t>(list.size()),
        [&](std::size_t i) -> decltype(auto) { return nameOf(at(i)); },
        [&](std::size_t i) -> decltype(auto) { return idOf(at(i)); });
    QList<T> sorted;
    sorted.reserve(list.size());
    for (const std::size_t i : order) {
        sorted.append(std::move(list[qsizetype(i)]));
    }
    list = std::move(sorted);
}

// An item on its way into the tree: a reference to its state in the vault's lists, so that it is
// copied once, in its place in the sorted folder.
struct PlacedItem {
    // Names the concrete type behind `state`. appendSorted casts by it without a check, so the two
    // must be set together and agree.
    enum class Kind : char { connector, code, account };
    const CredentialElementState *state;
    Kind kind;
};

// Fills `elements` with the items sorted by name (as sortByName sorts them).
void appendSorted(std::vector<PlacedItem> &items, QList<CredentialElement> &elements) {
    const std::vector<std::size_t> order = orderByName(
        items.size(), [&](std::size_t i) -> const QString & { return items[i].state->name(); },
        [&](std::size_t i) -> const QString & { return items[i].state->id(); });
    elements.reserve(elements.size() + static_cast<qsizetype>(items.size()));
    for (const std::size_t i : order) {
        const PlacedItem &item = items[i];
        // Built in place: the states have no move, a moved one is copied again.
        switch (item.kind) {
        case PlacedItem::Kind::connector:
            elements.emplaceBack(std::in_place_type<ConnectorAccountState>,
                                 static_cast<const ConnectorAccountState &>(*item.state));
            break;
        case PlacedItem::Kind::code:
            elements.emplaceBack(std::in_place_type<SecureCodeState>,
                                 static_cast<const SecureCodeState &>(*item.state));
            break;
        case PlacedItem::Kind::account:
            elements.emplaceBack(std::in_place_type<InternetAccountState>,
                                 static_cast<const InternetAccountState &>(*item.state));
            break;
        }
    }
}

// The tree under construction. The vectors run in parallel: one index means the same folder in all
// of them, and index 0 is the root. Links are indices because `nodes` may reallocate while it
// grows.
struct Arena {
    std::vector<FolderTree> nodes;
    std::vector<QList<int>> children;
    std::vector<bool> emitted;
    std::vector<std::vector<PlacedItem>> items;

    // Moves the folder out of `nodes` and nests its children, so an index can be assembled only
    // once and its elements must be filled in beforehand. Marking it as emitted before going down
    // is what ends the recursion when folders are each other's parent.
    FolderTree assemble(int index) {
        emitted[static_cast<std::size_t>(index)] = true;
        FolderTree node = std::move(nodes[static_cast<std::size_t>(index)]);
        for (int child : children[static_cast<std::size_t>(index)]) {
            if (!emitted[static_cast<std::size_t>(child)]) {
                node.subFolders.append(assemble(child));
            }
        }
        sortByName(
            node.subFolders, [](const FolderTree &f) -> const QString & { return f.name; },
            [](const FolderTree &f) -> const QString & { return f.id; });
        return node;
    }
};

} // namespace

// Items are held by address until they are copied into their folder, so the lists must stay
// unchanged during the call. `searchKeys` may be null; each match then prepares the item's texts
// anew.
FolderTree buildRawFolderTree(const QString &rootName, const QList<FolderState> &folders,
                              const QList<InternetAccountState> &internetAccounts,
                              const QList<ConnectorAccountState> &connectorAccounts,
                              const QList<SecureCodeState> &secureCodes,
                              const CredentialFilter &filter, const QString &searchText,
                              SearchKeyCache *searchKeys) {
    Arena arena;
    QHash<QString, int> byId;
    arena.nodes.push_back(FolderTree::initRoot(rootName));
    byId.insert(kRootFolderId, 0);
    // Insertion order; a later folder with the same id takes the place of the earlier one.
    std::vector<int> order;
    for (const FolderState &state : folders) {
        FolderTree node;
        node.id = state.id();
        node.name = state.name();
        node.parentID = state.parentID();
        node.isShared = state.isShared();
        node.isSharedVault = state.isSharedVault();
        const auto existing = byId.constFind(node.id);
        if (existing != byId.cend()) {
            if (existing.value() == 0) {
                continue; // The root stays the root.
            }
            // The replacement keeps the index and the place in `order`, so a duplicated id still
            // yields one folder, with the last state's name and parent.
            arena.nodes[static_cast<std::size_t>(existing.value())] = std::move(node);
            continue;
        }
        const int index = static_cast<int>(arena.nodes.size());
        arena.nodes.push_back(std::move(node));
        byId.insert(arena.nodes.back().id, index);
        order.push_back(index);
    }

    // An empty or unknown parent id falls back to index 0, so folders and items whose parent is
    // not in the list appear under the root.
    const auto nodeFor = [&](const QString &parentID) { return byId.value(parentID, 0); };
    arena.children.resize(arena.nodes.size());
    arena.emitted.assign(arena.nodes.size(), false);
    // Linking waits until all folders are read, because a parent may come after its child in the
    // list, and a duplicate may have changed a folder's parent.
    for (int index : order) {
        arena
            .children[static_cast<std::size_t>(
                nodeFor(arena.nodes[static_cast<std::size_t>(index)].parentID))]
            .append(index);
    }
    // Folders whose chain of parents loops never reach the root: they are shown under it rather
    // than lost with their items.
    std::vector<bool> reachable(arena.nodes.size(), false);
    std::vector<int> pending{0};
    reachable[0] = true;
    // Marks everything below the pending folders as reachable. Testing the flag before pushing
    // lets it finish on a loop.
    const auto spread = [&] {
        while (!pending.empty()) {
            const int at = pending.back();
            pending.pop_back();
            for (int child : arena.children[static_cast<std::size_t>(at)]) {
                if (!reachable[static_cast<std::size_t>(child)]) {
                    reachable[static_cast<std::size_t>(child)] = true;
                    pending.push_back(child);
                }
            }
        }
    };
    spread();
    // If A and B are each other's parent, A is hung under the root and the spread from it reaches
    // B, which stays below A. A's link from B remains, and assemble skips it because A is already
    // emitted. Spreading after each addition keeps B from being hung under the root as well.
    for (int index : order) {
        if (!reachable[static_cast<std::size_t>(index)]) {
            arena.children[0].append(index);
            reachable[static_cast<std::size_t>(index)] = true;
            pending.push_back(index);
            spread();
        }
    }

    // While searching, an item is worth copying into the tree only when it matches or lies below
    // a folder whose name matches (that folder is kept whole): most items are left out at once.
    // The shared-only filter looks at items the search may leave out, so it keeps them all.
    const QString query = prepareForSearchMatch(searchText);
    const bool prune = !query.isEmpty() && !filter.showOnlySharedElements;
    // Set for a folder whose name, or the name of a folder above it, matches the query. Its items
    // skip the test in `attach`, as applySearch would not look into it either.
    std::vector<char> keptWhole(arena.nodes.size(), 0);
    if (prune) {
        // The same walk as the assembly below, so a folder has the same parent in both.
        std::vector<char> visited(arena.nodes.size(), 0);
        const std::function<void(int, bool)> mark = [&](int index, bool whole) {
            visited[static_cast<std::size_t>(index)] = 1;
            keptWhole[static_cast<std::size_t>(index)] = whole;
            for (int child : arena.children[static_cast<std::size_t>(index)]) {
                if (!visited[static_cast<std::size_t>(child)]) {
                    mark(child, whole || prepareForSearchMatch(
                                             arena.nodes[static_cast<std::size_t>(child)].name)
                                             .contains(query));
                }
            }
        };
        // The root starts as not matching and its name is not tested, as in applySearch.
        mark(0, false);
    }
    const auto matches = [&](const CredentialElement &e) {
        return searchKeys ? searchKeys->matches(e, query) : elementMatchesSearch(e, query);
    };
    // Each kind's own state, so that an item left out is never copied.
    arena.items.resize(arena.nodes.size());
    // Puts an item into its folder's list unless a filter or the search rules it out. It is
    // generic so that the cache gets the concrete type; only without a cache is a temporary
    // element built for the test.
    const auto attach = [&](const auto &item, PlacedItem::Kind itemKind) {
        const QString &parentID = item.parentID();
        // Compares the item's own parent id, not the node it ends up in: an item with an unknown
        // parent is shown under the root and is not hidden by this filter.
        if (filter.hideRootElements && parentID == kRootFolderId) {
            return;
        }
        const int node = nodeFor(parentID);
        if (prune && !keptWhole[static_cast<std::size_t>(node)] &&
            !(searchKeys ? searchKeys->matches(item, query)
                         : elementMatchesSearch(CredentialElement(item), query))) {
            return;
        }
        arena.items[static_cast<std::size_t>(node)].push_back({&item, itemKind});
    };
    const CredentialTypeFilter kind = filter.credentialTypeFilter;
    if (kind == CredentialTypeFilter::none || kind == CredentialTypeFilter::connectorAccounts) {
        for (const ConnectorAccountState &item : connectorAccounts) {
            attach(item, PlacedItem::Kind::connector);
        }
    }
    if (kind == CredentialTypeFilter::none || kind == CredentialTypeFilter::secureCodes) {
        for (const SecureCodeState &item : secureCodes) {
            attach(item, PlacedItem::Kind::code);
        }
    }
    if (kind == CredentialTypeFilter::none || kind == CredentialTypeFilter::internetAccounts) {
        for (const InternetAccountState &item : internetAccounts) {
            // The strength filter concerns accounts only. Once it is set, an account without a
            // strength is left out; while it is empty, strength is not looked at.
            if (!filter.passwordStrengthFilter.empty() &&
                (!item.strength() || !filter.passwordStrengthFilter.contains(*item.strength()))) {
                continue;
            }
            attach(item, PlacedItem::Kind::account);
        }
    }

    // Has to run before assemble, which moves the nodes away. The items are copied here, already
    // in sorted order.
    for (std::size_t node = 0; node < arena.nodes.size(); ++node) {
        appendSorted(arena.items[node], arena.nodes[node].elements);
    }
    FolderTree root = arena.assemble(0);
    // Sharing comes before the search, since it may keep a folder for an item the search then
    // removes. Take a folder with a shared item and a private one, where the query matches only
    // the private one: the shared item keeps the folder, and the search leaves the private item in
    // it. The other way round, the folder would be gone.
    if (filter.showOnlySharedElements) {
        root.showOnlySharedElements();
    }
    // Still needed after the early pruning: it removes the folders left with nothing in them. With
    // an empty query it does nothing, so folders emptied by the other filters stay in the tree.
    root.applySearch(query, matches);
    return root;
}

} // namespace trelvane::app
