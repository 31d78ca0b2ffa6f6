#pragma once
// The credentials of a vault as one tree of folders and items, sorted, filtered and searched.
// A tree is built again from the vault's lists whenever the filter or the search text change, or
// many items; a change of a few items is followed in place (followItemChange).

#include "features/password_strength/account_password_strength.h"
#include "model/states/element_states.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <set>

#include <functional>
#include <optional>
#include <variant>

namespace trelvane::app {

// An item of the tree: never a folder.
using CredentialElement =
    std::variant<InternetAccountState, SecureCodeState, ConnectorAccountState>;

[[nodiscard]] const CredentialElementState &elementState(const CredentialElement &element);

enum class CredentialTypeFilter { none, internetAccounts, secureCodes, connectorAccounts };

// "CredentialTypeFilter." followed by the value's name.
[[nodiscard]] QString credentialTypeFilterText(CredentialTypeFilter filter);

// The filter of the credentials tab. A value: every change makes a new one.
struct CredentialFilter {
    // When not empty, only internet accounts whose strength is in the set remain.
    std::set<Strength> passwordStrengthFilter{};
    CredentialTypeFilter credentialTypeFilter = CredentialTypeFilter::none;
    // Items placed directly in the root folder are hidden.
    bool hideRootElements = false;
    // The top level keeps only shared content.
    bool showOnlySharedElements = false;

    static CredentialFilter none() { return {}; }
    [[nodiscard]] bool hasFilters() const;

    struct Changes {
        std::optional<CredentialTypeFilter> credentialTypeFilter{};
        std::optional<bool> hideRootElements{};
        std::optional<std::set<Strength>> passwordStrengthFilter{};
        std::optional<bool> showOnlySharedElements{};
    };
    [[nodiscard]] CredentialFilter copyWith(const Changes &changes) const;
};

inline const QString kRootFolderId = QStringLiteral("0_0");

// One node of the tree; the root is a node too. A node holds no link to its parent.
struct FolderTree {
    QString id;
    QString name;
    QString parentID;
    // The id holds "/": the folder lies inside a shared vault.
    bool isShared = false;
    // The top folder of a shared vault.
    bool isSharedVault = false;
    QList<FolderTree> subFolders;
    QList<CredentialElement> elements;

    // Id "0_0", parent "0_0", both lists empty.
    [[nodiscard]] static FolderTree initRoot(const QString &rootName);

    // Queries on the node and everything below it, never above.
    [[nodiscard]] bool hasAtLeastOnePassword() const;
    // Counts single shared items only: folders and items of shared vaults of several items do not.
    [[nodiscard]] bool hasAtLeastOneSharedElement() const;
    [[nodiscard]] bool hasAtLeastOneTotp() const;
    // Every folder and item below the node, the node itself not counted.
    [[nodiscard]] int listItemCount() const;
    // Every item below the node (folders not counted).
    [[nodiscard]] int elementCount() const;
    // The ids of every folder below the node, in pre-order.
    [[nodiscard]] QStringList allSubFolderIds() const;
    // The first folder below the node (never the node itself), in pre-order, with that id.
    [[nodiscard]] const FolderTree *getFolder(const QString &id) const;
    [[nodiscard]] QList<CredentialElement>
    allElementsWhere(const std::function<bool(const CredentialElement &)> &test) const;

    // The root keeps its shared items and the folders that are shared or hold a single shared
    // item somewhere below; those folders stay whole.
    void showOnlySharedElements();
    // `query` is already normalised for search matching; an empty one changes nothing.
    void applySearch(const QString &query);
    void applySearch(const QString &query,
                     const std::function<bool(const CredentialElement &)> &matches);
};

// Whether an item matches a normalised query: its name, for an internet account its login or the
// origin of one of its addresses, for a connector account the origin of its address.
[[nodiscard]] bool elementMatchesSearch(const CredentialElement &element, const QString &query);

// What a search compares of each item (name, login, address origins), normalised once per item
// and kept while those fields stay the same: typing in the search field then costs a few string
// searches per item instead of parsing every address again.
class SearchKeyCache {
  public:
    // Whether the item matches the normalised query, as elementMatchesSearch says.
    bool matches(const CredentialElement &element, const QString &query);
    bool matches(const InternetAccountState &account, const QString &query);
    bool matches(const SecureCodeState &code, const QString &query);
    bool matches(const ConnectorAccountState &connector, const QString &query);
    // Forgets the items that no longer exist (by id).
    void prune(qsizetype itemCount);

  private:
    bool matches(const CredentialElementState &state, const QString *login,
                 const QStringList &addresses, const QString &query);

    struct Entry {
        QString name;
        QString login;
        QStringList addresses;
        QStringList keys;
    };
    QHash<QString, Entry> m_entries;
};

// "scheme://host[:port]" of an http or https address with a host; nothing otherwise.
[[nodiscard]] std::optional<QString> addressOrigin(const QString &address);

// The sorted, filtered and searched tree of a vault's lists. Items whose parent names no folder,
// and folders whose parent chain never reaches the root, are placed under the root.
[[nodiscard]] FolderTree
buildRawFolderTree(const QString &rootName, const QList<FolderState> &folders,
                   const QList<InternetAccountState> &internetAccounts,
                   const QList<ConnectorAccountState> &connectorAccounts,
                   const QList<SecureCodeState> &secureCodes, const CredentialFilter &filter,
                   const QString &searchText, SearchKeyCache *searchKeys = nullptr);

} // namespace trelvane::app
