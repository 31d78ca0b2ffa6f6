#include "app/features/credentials/flat_rows.h"

#include <QStringBuilder>

namespace trelvane::app {

FolderForDisplay::FolderForDisplay(const FolderTree &node)
    : FolderState(node.id, node.name, node.parentID, node.isSharedVault),
      m_elementCount(node.elementCount()), m_subFolderIds(node.allSubFolderIds()) {}

QString FolderForDisplay::nameWithChildrenCount() const {
    if (m_elementCount == 0) {
        return name();
    }
    return name() % QStringLiteral(" • ") % QString::number(m_elementCount);
}

const CredentialElementState &rowElementState(const CredentialRowElement &element) {
    return std::visit([](const auto &state) -> const CredentialElementState & { return state; },
                      element);
}

bool operator==(const CredentialElementWithDepthAndFoldState &a,
                const CredentialElementWithDepthAndFoldState &b) {
    return a.state() == b.state() && a.depth == b.depth && a.isFolded == b.isFolded &&
           a.isForcedUnfolded == b.isForcedUnfolded;
}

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
            return CredentialRowElement(std::in_place_type<std::decay_t<decltype(state)>>, state);
        },
        element);
}

// The folders from the root down to the only item, then that item.
QStringList firstElementPath(const FolderTree &node) {
    if (!node.elements.isEmpty()) {
        return {elementState(node.elements.first()).id()};
    }
    for (const FolderTree &folder : node.subFolders) {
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
    const CredentialElement &element;
    operator CredentialRowElement() const { return toRowElement(element); }
};

void appendItemRows(const FolderTree &node, int depth, const QStringList &forced,
                    CredentialRows &rows) {
    for (const CredentialElement &element : node.elements) {
        const bool isForced = forced.contains(elementState(element).id());
        rows.emplaceBack(RowElementOf{element}, depth, !isForced, isForced);
    }
}

void appendFolderRows(const FolderTree &node, int depth, const QStringList &forced,
                      const QStringList &folded, CredentialRows &rows) {
    const bool isForced = forced.contains(node.id);
    const bool isFolded = !isForced && folded.contains(node.id);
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
    appendItemRows(root, 0, forced, rows);
    for (const FolderTree &folder : root.subFolders) {
        appendFolderRows(folder, 0, forced, foldedIds, rows);
    }
    return rows;
}

void reduceToFlatFoldersList(const FolderTree &node, CredentialRows &rows, int depth) {
    rows.append({FolderForDisplay(node), depth, false, true});
    for (const FolderTree &folder : node.subFolders) {
        reduceToFlatFoldersList(folder, rows, depth + 1);
    }
}

CredentialRows flatFolderList(const FolderTree &unfilteredRoot) {
    CredentialRows rows;
    reduceToFlatFoldersList(unfilteredRoot, rows, 0);
    return rows;
}

} // namespace trelvane::app
