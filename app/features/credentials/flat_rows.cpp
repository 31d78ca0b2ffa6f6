/*
 * Turns a folder tree into a flat list of indented rows, and can patch both the tree and the rows
 * when items change, so a small edit in a long list needs no rebuild. The build goes depth first
 * and puts a folder's items before its subfolders. followItemChange() relies on that same order to
 * work out a row's index from counts alone, without searching the rows. The two must therefore
 * change together: a row emitted by one and not counted by the other would shift the rows after
 * it.
 */
#include "app/features/credentials/flat_rows.h"

#include "app/features/credentials/natural_order.h"

#include <QHash>
#include <QSet>
#include <QStringBuilder>

#include <algorithm>
#include <functional>
#include <vector>

namespace trelvane::app {

// The count and the ids are taken from the node at this moment. When the tree changes the object
// has to be made anew, as followItemChange() does for the folders it touched.
FolderForDisplay::FolderForDisplay(const FolderTree &node)
    : FolderState(node.id, node.name, node.parentID, node.isSharedVault),
      m_elementCount(node.elementCount()), m_subFolderIds(node.allSubFolderIds()) {}

QString FolderForDisplay::nameWithChildrenCount() const {
    // A folder "Work" with 3 items at any depth below it reads "Work • 3"; with none it reads
    // "Work".
    if (m_elementCount == 0) {
        return name();
    }
    return name() % QStringLiteral(" • ") % QString::number(m_elementCount);
}

const CredentialElementState &rowElementState(const CredentialRowElement &element) {
    // The explicit return type makes the visitor return a reference to the common base instead of
    // a copy. It points into `element` and is valid only as long as that is.
    return std::visit([](const auto &state) -> const CredentialElementState & { return state; },
                      element);
}

bool operator==(const CredentialElementWithDepthAndFoldState &a,
                const CredentialElementWithDepthAndFoldState &b) {
    return a.state() == b.state() && a.depth == b.depth && a.isFolded == b.isFolded &&
           a.isForcedUnfolded == b.isForcedUnfolded;
}

// Mixes the same four parts that operator== compares, so a field added to one must be added to the
// other. Each step also depends on the seed so far, which makes the order of the parts count.
std::size_t CredentialElementWithDepthAndFoldState::hash() const {
    std::size_t seed = state().hash();
    for (std::size_t part : {std::hash<int>{}(depth), std::hash<bool>{}(isFolded),
                             std::hash<bool>{}(isForcedUnfolded)}) {
        seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

QString CredentialElementWithDepthAndFoldState::toString() const {
    const auto flag = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    return QStringLiteral("CredentialElementWithDepthAndFoldState{element: ") % state().toString() %
           QStringLiteral(", depth: ") % QString::number(depth) % QStringLiteral(", isFolded: ") %
           flag(isFolded) % QStringLiteral(", isForcedUnfolded: ") % flag(isForcedUnfolded) % u'}';
}

namespace {

CredentialRowElement toRowElement(const CredentialElement &element) {
    return std::visit(
        [](const auto &state) {
            // Naming the type builds that alternative in place from `state`, with one copy and no
            // choice between alternatives by conversion.
            return CredentialRowElement(std::in_place_type<std::decay_t<decltype(state)>>, state);
        },
        element);
}

// The folders from the root down to the only item, then that item.
QStringList firstElementPath(const FolderTree &node) {
    // Meant for a tree with a single item, as only the first one is looked at. For root > A > B >
    // x the result is {A, B, x}: the root is left out, having no row.
    if (!node.elements.isEmpty()) {
        return {elementState(node.elements.first()).id()};
    }
    for (const FolderTree &folder : node.subFolders) {
        // Folders without items are passed over, so the descent cannot end in an empty branch.
        if (folder.elementCount() > 0) {
            QStringList path{folder.id};
            path.append(firstElementPath(folder));
            return path;
        }
    }
    return {};
}

// Converts to the row's element where the row is built: the states have no move (a moved one is
// copied again), so each row copies its item once.
struct RowElementOf {
    // A reference, so this object serves only as a temporary within the call that builds the row.
    const CredentialElement &element;
    operator CredentialRowElement() const { return toRowElement(element); }
};

void appendItemRows(const FolderTree &node, int depth, const QStringList &forced,
                    CredentialRows &rows) {
    for (const CredentialElement &element : node.elements) {
        const bool isForced = forced.contains(elementState(element).id());
        // Items start collapsed; the forced one, the only item of the tree, starts open.
        rows.emplaceBack(RowElementOf{element}, depth, !isForced, isForced);
    }
}

void appendFolderRows(const FolderTree &node, int depth, const QStringList &forced,
                      const QStringList &folded, CredentialRows &rows) {
    const bool isForced = forced.contains(node.id);
    // Forcing wins over folding: a folder on the path to the only item is shown open even if its
    // id is among the folded ones.
    const bool isFolded = !isForced && folded.contains(node.id);
    // Added before the early return, so a folded folder keeps its own row and its full count while
    // its content is left out.
    rows.append({FolderForDisplay(node), depth, isFolded, isForced});
    if (isFolded) {
        return;
    }
    appendItemRows(node, depth + 1, forced, rows);
    for (const FolderTree &folder : node.subFolders) {
        appendFolderRows(folder, depth + 1, forced, folded, rows);
    }
}

// The rows appendFolderRows gives for the folders below `node`.
qsizetype folderRowCount(const FolderTree &node, const QStringList &forced,
                         const QStringList &folded) {
    // Follows the same rules as appendFolderRows(). An open folder with 3 items and a folded one
    // with 10 give 1 + 3 + 1 = 5. The result only sizes the reservation, so a wrong count would
    // cost time, not rows.
    qsizetype count = 0;
    for (const FolderTree &folder : node.subFolders) {
        ++count;
        if (forced.contains(folder.id) || !folded.contains(folder.id)) {
            count += folder.elements.size() + folderRowCount(folder, forced, folded);
        }
    }
    return count;
}

} // namespace

CredentialRows getFlatListOfFoldersAndItems(const FolderTree &root, const QStringList &foldedIds) {
    const QStringList forced = root.elementCount() == 1 ? firstElementPath(root) : QStringList();
    CredentialRows rows;
    // Tens of thousands of rows: grown step by step, the list would move every row many times.
    rows.reserve(root.elements.size() + folderRowCount(root, forced, foldedIds));
    // The root has no row, which is why its items and its direct folders both stand at depth 0.
    appendItemRows(root, 0, forced, rows);
    for (const FolderTree &folder : root.subFolders) {
        appendFolderRows(folder, 0, forced, foldedIds, rows);
    }
    return rows;
}

namespace {

// The nodes from the root down to the folder with that id, or the root alone when no folder has
// it (where the tree places the items of an unknown folder).
std::vector<FolderTree *> pathTo(FolderTree &root, const QString &folderId) {
    // The pointers lead into the nested lists of `root`, so they hold only while no list of
    // subfolders changes; followItemChange() alters lists of items alone. For root > A > B, the id
    // of B gives {root, A, B}.
    std::vector<FolderTree *> path{&root};
    const std::function<bool(FolderTree &)> descend = [&](FolderTree &node) {
        for (FolderTree &folder : node.subFolders) {
            path.push_back(&folder);
            // The folder is pushed before it is tested and popped when its branch fails, so on
            // success the path is exactly the chain down to it.
            if (folder.id == folderId || descend(folder)) {
                return true;
            }
            path.pop_back();
        }
        return false;
    };
    if (folderId != root.id && !descend(root)) {
        path.resize(1);
    }
    return path;
}

// Where an item goes among sorted elements: the order of the tree's build (by name, then id).
qsizetype sortedPosition(const QList<CredentialElement> &elements,
                         const CredentialElementState &item) {
    // Binary search, so the elements must already be in this order. Equal names are settled by id:
    // between two items "Mail" with ids "a" and "c", a "Mail" with id "b" goes to index 1.
    const QString key = naturalSortKey(item.name());
    const auto at = std::lower_bound(
        elements.begin(), elements.end(), item,
        [&key](const CredentialElement &element, const CredentialElementState &wanted) {
            const CredentialElementState &state = elementState(element);
            const int byName = naturalCompareIgnoringAsciiCase(naturalSortKey(state.name()), key);
            return byName != 0 ? byName < 0 : state.id() < wanted.id();
        });
    return at - elements.begin();
}

// The place of an item among the elements, or -1.
qsizetype positionOf(const QList<CredentialElement> &elements, const CredentialElementState &item) {
    const qsizetype at = sortedPosition(elements, item);
    // The search may return the end of the list, or an item that merely sorts next, so both the
    // bound and the id are checked.
    if (at < elements.size() && elementState(elements[at]).id() == item.id()) {
        return at;
    }
    // Not where its name puts it: looked for by id.
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (elementState(elements[i]).id() == item.id()) {
            return i;
        }
    }
    return -1;
}

// The rows a folder's content takes when unfolded.
qsizetype contentRowCount(const FolderTree &folder, const QSet<QString> &folded) {
    // The folder's own row is not included. With 2 items, a folded subfolder and an open one
    // holding 3 items, the count is 2 + 1 + (1 + 3) = 7.
    qsizetype count = folder.elements.size();
    for (const FolderTree &sub : folder.subFolders) {
        count += 1 + (folded.contains(sub.id) ? 0 : contentRowCount(sub, folded));
    }
    return count;
}

// The rows of the folders of a path (the root's has none: -1), and the row of the first item of
// its last folder; -1 for what a folded folder hides.
struct PathRows {
    std::vector<qsizetype> folders;
    qsizetype items = 0;
};

PathRows pathRows(const std::vector<FolderTree *> &path, const QSet<QString> &folded) {
    PathRows rows;
    // The entry for the root keeps the indexes of `folders` equal to the levels of the path.
    rows.folders.push_back(-1);
    qsizetype itemsStart = 0;
    for (std::size_t level = 1; level < path.size(); ++level) {
        const FolderTree &parent = *path[level - 1];
        const FolderTree &child = *path[level];
        // An ancestor is folded, so this level and those below it have no row.
        if (itemsStart < 0) {
            rows.folders.push_back(-1);
            continue;
        }
        // Skips the parent's items, then the siblings before the child with what they show. With 2
        // root items, an open folder A of 3 items and then B, A is at row 2, B at 2 + 1 + 3 = 6
        // and B's items start at 7. With A folded, B is at 3.
        qsizetype at = itemsStart + parent.elements.size();
        for (const FolderTree &sub : parent.subFolders) {
            // Compared by address: the path points into this very list, and reading it as const
            // does not detach it.
            if (&sub == &child) {
                break;
            }
            at += 1 + (folded.contains(sub.id) ? 0 : contentRowCount(sub, folded));
        }
        rows.folders.push_back(at);
        // A folded child still has its own row; only its content is hidden.
        itemsStart = folded.contains(child.id) ? -1 : at + 1;
    }
    rows.items = itemsStart;
    return rows;
}

} // namespace

bool followItemChange(FolderTree &root, CredentialRows *rows, const QStringList &foldedIds,
                      const QList<CredentialElement> &removed,
                      const QList<CredentialElement> &added) {
    const QSet<QString> folded(foldedIds.begin(), foldedIds.end());
    // The folders whose counts change, by id, with their path.
    QHash<QString, std::vector<FolderTree *>> touched;
    for (const CredentialElement &element : removed) {
        const CredentialElementState &state = elementState(element);
        std::vector<FolderTree *> path = pathTo(root, state.parentID());
        FolderTree &node = *path.back();
        const qsizetype at = positionOf(node.elements, state);
        // Earlier changes of this call stay in place when it returns false, so a caller must
        // rebuild both the tree and the rows, not go on with them.
        if (at < 0) {
            return false;
        }
        if (rows) {
            // This start depends on the ancestors and the folders before, not on the folder's own
            // items, so it is the same before and after the item leaves the tree.
            const qsizetype start = pathRows(path, folded).items;
            if (start >= 0) {
                if (start + at >= rows->size()) {
                    return false;
                }
                rows->remove(start + at);
            }
        }
        node.elements.remove(at);
        // Keyed by folder, so several changes in one folder keep a single path to renew later.
        touched.insert(node.id, std::move(path));
    }
    // Removals come first: an item that was renamed or moved is in both lists, and its new place
    // must be sought without its old entry.
    for (const CredentialElement &element : added) {
        const CredentialElementState &state = elementState(element);
        std::vector<FolderTree *> path = pathTo(root, state.parentID());
        FolderTree &node = *path.back();
        const qsizetype at = sortedPosition(node.elements, state);
        node.elements.insert(at, element);
        if (rows) {
            const qsizetype start = pathRows(path, folded).items;
            if (start >= 0) {
                // A path of the root alone gives depth 0; {root, A} gives 1, one deeper than A's
                // own row.
                const int depth = static_cast<int>(path.size()) - 1;
                // Equality is allowed here, unlike for a removal: inserting at the size of the
                // list appends.
                if (start + at > rows->size()) {
                    return false;
                }
                rows->insert(start + at, {toRowElement(element), depth, true, false});
            }
        }
        touched.insert(node.id, std::move(path));
    }
    if (!rows) {
        return true;
    }
    // The folders above the items changed show new counts.
    QSet<const FolderTree *> renewed;
    // Done after all the changes, when the row positions and the counts are final. Doing it within
    // the loops would renew the same folders again for each item.
    for (const std::vector<FolderTree *> &path : std::as_const(touched)) {
        const PathRows at = pathRows(path, folded);
        for (std::size_t level = 1; level < path.size(); ++level) {
            const qsizetype row = at.folders[level];
            // Skips folders hidden by a folded ancestor and those already renewed through another
            // path, such as a parent shared by two touched folders.
            if (row < 0 || row >= rows->size() || renewed.contains(path[level])) {
                continue;
            }
            renewed.insert(path[level]);
            (*rows)[row].element = FolderForDisplay(*path[level]);
        }
    }
    return true;
}

void reduceToFlatFoldersList(const FolderTree &node, CredentialRows &rows, int depth) {
    // Unlike in the credential list, the node passed in gets a row itself, so from the root the
    // direct folders are at depth 1.
    rows.append({FolderForDisplay(node), depth, false, true});
    for (const FolderTree &folder : node.subFolders) {
        reduceToFlatFoldersList(folder, rows, depth + 1);
    }
}

CredentialRows flatFolderList(const FolderTree &unfilteredRoot) {
    CredentialRows rows;
    // No folded ids are taken: a folder folded in the credential list can still be picked.
    reduceToFlatFoldersList(unfilteredRoot, rows, 0);
    return rows;
}

} // namespace trelvane::app
