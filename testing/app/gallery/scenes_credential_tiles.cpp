// The credential list's rows: folders at several depths, items of every kind and strength, the
// shared marks, one item expanded, and the selection mode.
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_tree.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/shell/navigator.h"
#include "features/password_strength/account_password_strength.h"
#include "testing/app/gallery/gallery.h"

#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// Turns fixed lists of folders, accounts, codes and partner accounts into a tree, flattens the
// tree into rows and shows them in a foldable list. The scenes share these data and differ only in
// the folders that start folded and in the item that is tapped or selected. Items name their
// parent folder by id, and the page finds its items by id as well, so changing an id here means
// changing it wherever it is used. The rows must be set before an item is tapped or looked up.
InternetAccountState galleryAccount(const QString &id, const QString &name, const QString &parent,
                                    const QString &password, std::optional<Strength> strength,
                                    bool oneElementShared = false) {
    return InternetAccountState({.id = id,
                                 .parentID = parent,
                                 .name = name,
                                 .urls = {},
                                 .login = {},
                                 .password = password,
                                 .note = std::nullopt,
                                 .totp = std::nullopt,
                                 .strength = strength,
                                 .isOneElementSharedVault = oneElementShared});
}

// The ids in folded name the folders that start closed; with misc alone, the account a8 it
// contains gets no row.
CredentialRows galleryRows(Fixtures &fx, const QStringList &folded) {
    const QString root = QStringLiteral("0_0");
    // Nesting comes from the third argument, the parent's id: old is in proj, proj in work and
    // work in the root, which gives three levels of folders. Only v1 has the last flag set, and
    // old holds no item, so an empty folder appears too.
    const QList<FolderState> folders = {
        FolderState(QStringLiteral("bank"), fx(QStringLiteral("Banking"), QStringLiteral("Banque")),
                    root, false),
        FolderState(QStringLiteral("work"), fx(QStringLiteral("Work"), QStringLiteral("Travail")),
                    root, false),
        FolderState(QStringLiteral("proj"),
                    fx(QStringLiteral("Projects"), QStringLiteral("Projets")),
                    QStringLiteral("work"), false),
        FolderState(QStringLiteral("old"),
                    fx(QStringLiteral("Archive"), QStringLiteral("Archives")),
                    QStringLiteral("proj"), false),
        FolderState(QStringLiteral("v1"), fx(QStringLiteral("Family"), QStringLiteral("Famille")),
                    root, true),
        FolderState(QStringLiteral("misc"), fx(QStringLiteral("Misc"), QStringLiteral("Divers")),
                    root, false),
    };
    // Together these cover the marks a row can carry: weak, medium and strong ratings, a missing
    // rating with a password (a4) and without one (a5), an id with a slash (v1/a6) and the one
    // account flagged as a vault shared for a single element (s7).
    const QList<InternetAccountState> accounts = {
        galleryAccount(QStringLiteral("a1"), fx(QStringLiteral("Mail"), QStringLiteral("Courriel")),
                       root, QStringLiteral("x"), Strength::strong),
        galleryAccount(
            QStringLiteral("a2"),
            fx(QStringLiteral("Bank of Springfield"), QStringLiteral("Banque de Springfield")),
            QStringLiteral("bank"), QStringLiteral("x"), Strength::weak),
        galleryAccount(QStringLiteral("a3"),
                       fx(QStringLiteral("Insurance"), QStringLiteral("Assurance")),
                       QStringLiteral("bank"), QStringLiteral("x"), Strength::medium),
        galleryAccount(QStringLiteral("a4"),
                       fx(QStringLiteral("Payroll portal"), QStringLiteral("Portail de paie")),
                       QStringLiteral("proj"), QStringLiteral("x"), std::nullopt),
        galleryAccount(QStringLiteral("a5"),
                       fx(QStringLiteral("Build server"), QStringLiteral("Serveur de build")),
                       QStringLiteral("proj"), QString(), std::nullopt),
        galleryAccount(QStringLiteral("v1/a6"),
                       fx(QStringLiteral("Streaming"), QStringLiteral("Streaming")),
                       QStringLiteral("v1"), QStringLiteral("x"), Strength::strong),
        galleryAccount(QStringLiteral("s7"),
                       fx(QStringLiteral("Shared with Paul"), QStringLiteral("Partagé avec Paul")),
                       root, QStringLiteral("x"), Strength::medium, true),
        galleryAccount(QStringLiteral("a8"),
                       fx(QStringLiteral("Old forum"), QStringLiteral("Vieux forum")),
                       QStringLiteral("misc"), QStringLiteral("x"), Strength::weak),
    };
    // One code and one partner account are enough to show a row of each remaining kind; the code
    // sits in a folder, the partner account at the root.
    const QList<SecureCodeState> codes = {SecureCodeState(
        {.id = QStringLiteral("c1"),
         .parentID = QStringLiteral("work"),
         .name = fx(QStringLiteral("Office door"), QStringLiteral("Porte du bureau")),
         .code = QStringLiteral("4711"),
         .note = std::nullopt,
         .isOneElementSharedVault = false})};
    const QList<ConnectorAccountState> connectors = {ConnectorAccountState(
        {.id = QStringLiteral("k1"),
         .parentID = root,
         .name = fx(QStringLiteral("Partner bank"), QStringLiteral("Banque partenaire")),
         .url = QStringLiteral("https://partner.example"),
         .login = {},
         .password = {},
         .note = std::nullopt,
         .accountData = {},
         .isOneElementSharedVault = false})};
    // The four lists go in the order folders, accounts, partner accounts, codes. The filter lets
    // everything through, so only folding decides which items get a row.
    const FolderTree tree =
        buildRawFolderTree(fx(QStringLiteral("Root folder"), QStringLiteral("Dossier racine")),
                           folders, accounts, connectors, codes, CredentialFilter::none(), {});
    return getFlatListOfFoldersAndItems(tree, folded);
}

// Each value sets two things in listPage: which folders start folded, and what is done to the list
// once it is filled.
enum class Look { oneExpanded, selectionMode, deep };

Screen *listPage(MainWindow &window, Fixtures &fx, Look look) {
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("galleryCredentialTiles"));
    // A child of the page because the list takes it by reference: it has to exist for as long as
    // the list does.
    auto *selection = new SelectedCredentials(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    auto *list = new CredentialListFolded(window.app(), *selection, page);
    // Tells owned items by their id: a1 has no slash and counts as owned, v1/a6 has one and does
    // not.
    list->setOwnership([](const QString &id) { return !id.contains(u'/'); });
    // The deep look folds the three branches beside work, so that the chain work, proj, old stands
    // out. The other looks leave bank open, since they act on a2 and a3 inside it. An item used
    // below must never be in a folder folded here.
    list->setRows(galleryRows(
        fx, look == Look::deep
                ? QStringList{QStringLiteral("bank"), QStringLiteral("v1"), QStringLiteral("misc")}
                : QStringList{QStringLiteral("misc")}));
    layout->addWidget(list);
    if (look == Look::deep) {
        // This account lies two folders down, so it is expanded at a deep indentation, and it is
        // the one with an empty password.
        list->tapItem(QStringLiteral("a5"));
    } else if (look == Look::selectionMode) {
        selection->unselectAll();
        // The result is used as an index without a check, so a2 must have a row: its folder, bank,
        // has to stay open in this look.
        const int row = list->rowOf(QStringLiteral("a2"));
        // A reference into the list's own rows, good only until they are replaced; it is used at
        // once.
        const auto &element = list->rows()[row].element;
        // A row's element is a variant, and std::get throws if it holds another type. This works
        // because a2 is an ordinary account; a folder or a code would need its own type here.
        selection->select(std::get<InternetAccountState>(element));
    } else {
        // The default look expands an account inside an open folder, with rows above and below it.
        list->tapItem(QStringLiteral("a3"));
    }
    return page;
}

// The three scenes build the same page and differ only in the Look they pass.
TRELVANE_GALLERY_SCENES({
    {"credential_tiles",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(listPage(window, fx, Look::oneExpanded));
     }},
    {"credential_tiles_selection",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(listPage(window, fx, Look::selectionMode));
     }},
    {"credential_tiles_deep",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(listPage(window, fx, Look::deep));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
