/*
 * Builds credential states and folder trees in memory, with no vault or engine behind them. A test
 * makes states with the small builder functions, puts them into the lists of a Content and calls
 * tree(), which passes them to buildRawFolderTree. dump() then turns the resulting tree into one
 * string, so that a whole tree can be compared at once. States are linked by identifiers alone: a
 * child names its folder's id as its parent.
 */
#pragma once
// Small vault contents for the tree and row tests: states made directly, and a compact text
// form of a tree ("item item Folder(item Sub()) ").

#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_tree.h"

#include <QStringList>

namespace trelvane::app::tree_test {

// The id is the caller's choice, so that other states can name it as their parent. Nothing here
// checks that it is unique or that the parent exists.
inline FolderState folder(const QString &id, const QString &name,
                          const QString &parent = QStringLiteral("0_0"),
                          bool isSharedVault = false) {
    return FolderState(id, name, parent, isSharedVault);
}

// The strength is passed in as it is and not worked out from the password, so a test can pair the
// two freely, or give std::nullopt for no strength.
inline InternetAccountState account(const QString &id, const QString &name,
                                    const QString &parent = QStringLiteral("0_0"),
                                    QString password = QStringLiteral("pw"),
                                    std::optional<Strength> strength = Strength::strong,
                                    QStringList urls = {}, QString login = {},
                                    bool isOneElementSharedVault = false) {
    return InternetAccountState({.id = id,
                                 .parentID = parent,
                                 .name = name,
                                 .urls = std::move(urls),
                                 .login = std::move(login),
                                 .password = std::move(password),
                                 .note = std::nullopt,
                                 .totp = std::nullopt,
                                 .strength = strength,
                                 .isOneElementSharedVault = isOneElementSharedVault});
}

inline SecureCodeState code(const QString &id, const QString &name,
                            const QString &parent = QStringLiteral("0_0")) {
    return SecureCodeState({.id = id,
                            .parentID = parent,
                            .name = name,
                            .code = QStringLiteral("1234"),
                            .note = std::nullopt,
                            .isOneElementSharedVault = false});
}

// The url has no default and stands before the parent, so a caller must give one even for a
// connector at "0_0".
inline ConnectorAccountState connector(const QString &id, const QString &name, QString url,
                                       const QString &parent = QStringLiteral("0_0")) {
    return ConnectorAccountState({.id = id,
                                  .parentID = parent,
                                  .name = name,
                                  .url = std::move(url),
                                  .login = {},
                                  .password = {},
                                  .note = std::nullopt,
                                  .accountData = {},
                                  .isOneElementSharedVault = false});
}

// The tree's names: items first, then each folder with its content in brackets.
inline QString dump(const FolderTree &node) {
    // The node's own name is left out, so the root's name does not appear and an empty tree gives
    // an empty string.
    QStringList parts;
    for (const CredentialElement &element : node.elements) {
        parts.append(elementState(element).name());
    }
    for (const FolderTree &sub : node.subFolders) {
        // The recursion adds the brackets even around nothing. A root with the item "a" and the
        // folder "F", which holds "b" and the empty folder "G", gives "a F(b G())".
        parts.append(sub.name + u'(' + dump(sub) + u')');
    }
    return parts.join(u' ');
}

struct Content {
    // The empty defaults let a test fill just the lists it needs.
    QList<FolderState> folders{};
    QList<InternetAccountState> accounts{};
    QList<ConnectorAccountState> connectors{};
    QList<SecureCodeState> codes{};

    // Builds a new tree at each call from the lists as they are then, so one Content can be tried
    // with several filters and searches.
    FolderTree tree(const CredentialFilter &filter = CredentialFilter::none(),
                    const QString &search = {}) const {
        return buildRawFolderTree(QStringLiteral("Root folder"), folders, accounts, connectors,
                                  codes, filter, search);
    }
};

} // namespace trelvane::app::tree_test
