#pragma once
// The credential tree as one indented list of rows, the flat list of every folder for the folder
// pickers, and which folders are folded.

#include "app/features/credentials/folder_tree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace trelvane::app {

// A folder made from a tree node for display: it knows every item and folder below it.
class FolderForDisplay : public FolderState {
  public:
    explicit FolderForDisplay(const FolderTree &node);

    // Every item below the folder, at any depth.
    int elementCount() const { return m_elementCount; }
    // Every folder below it, in pre-order (a picker refuses them as destination of a move).
    const QStringList &subFolderIds() const { return m_subFolderIds; }
    // The name alone when nothing below is an item, else "name • count".
    QString nameWithChildrenCount() const;

  private:
    int m_elementCount;
    QStringList m_subFolderIds;
};

using CredentialRowElement =
    std::variant<InternetAccountState, SecureCodeState, ConnectorAccountState, FolderForDisplay>;

[[nodiscard]] const CredentialElementState &rowElementState(const CredentialRowElement &element);

// One row of a flat list.
struct CredentialElementWithDepthAndFoldState {
    CredentialRowElement element;
    // 0 for the items of the root and for the folders directly under it.
    int depth = 0;
    // A folder row: folded, its content not listed. An item row: shown collapsed.
    bool isFolded = false;
    // On the path to the only item of the tree: can be neither folded nor collapsed.
    bool isForcedUnfolded = false;

    bool isFolder() const { return std::holds_alternative<FolderForDisplay>(element); }
    const CredentialElementState &state() const { return rowElementState(element); }

    // Equal elements (as element states) and equal depth and flags.
    friend bool operator==(const CredentialElementWithDepthAndFoldState &a,
                           const CredentialElementWithDepthAndFoldState &b);
    std::size_t hash() const;
    QString toString() const;
};

using CredentialRows = QList<CredentialElementWithDepthAndFoldState>;

// The rows of the credential list: at every level the items, then the folders with what they
// hold unless folded. When the tree holds a single item, the folders down to it and the item
// itself are forced open.
[[nodiscard]] CredentialRows getFlatListOfFoldersAndItems(const FolderTree &root,
                                                          const QStringList &foldedIds);

// Follows a change of items in a tree built without filter or search: the items of `removed`
// (as they were) leave their folder and those of `added` take their place in its order. `rows`,
// when given, are those made from the tree with `foldedIds` and nothing forced open; they follow
// too: only the rows of the items changed and of the folders above them change. False when an
// item removed is not found: the tree and rows are then to be built again.
[[nodiscard]] bool followItemChange(FolderTree &root, CredentialRows *rows,
                                    const QStringList &foldedIds,
                                    const QList<CredentialElement> &removed,
                                    const QList<CredentialElement> &added);

// Appends the node's row and, recursively, every folder below it (never items), all unfolded.
void reduceToFlatFoldersList(const FolderTree &node, CredentialRows &rows, int depth);

// Every folder of the tree, the root folder first: what a folder picker offers.
[[nodiscard]] CredentialRows flatFolderList(const FolderTree &unfilteredRoot);

} // namespace trelvane::app
