// The selection bar over the credential list: nothing ticked yet, three items ticked, and the
// question asked before deleting them.
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_selection_app_bar.h"
#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QVBoxLayout>

#include <memory>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::selection_bar_scenes {
namespace {

// An item with no address, note or one-time code, kept outside shared vaults. The strength is
// passed in, not worked out from the password, so items that share the password "x" can still be
// strong, medium or weak.
InternetAccountState galleryAccount(const char *id, const QString &name, const QString &parent,
                                    const QString &login, Strength strength) {
    return InternetAccountState({.id = QString::fromLatin1(id),
                                 .parentID = parent,
                                 .name = name,
                                 .urls = {},
                                 .login = login,
                                 .password = QStringLiteral("x"),
                                 .note = std::nullopt,
                                 .totp = std::nullopt,
                                 .strength = strength,
                                 .isOneElementSharedVault = false});
}

// What a scene needs after the page is pushed. `selection` is a child of `page` and dies with it;
// `ticked` is a separate list of the same elements, in the order they were selected.
struct SelectionPage {
    Screen *page = nullptr;
    SelectedCredentials *selection = nullptr;
    QList<CredentialElement> ticked;
};

// The bar above a list of two folders and five items; the first `count` items of the list
// ticked (none: selection mode just turned on).
SelectionPage selectionPage(MainWindow &window, Fixtures &fx, int count) {
    SelectionPage made;
    made.page = new Screen;
    // Made before the bar and the list, which are both given this one selection to work on.
    made.selection = new SelectedCredentials(made.page);
    const QString root = QStringLiteral("0_0");
    const QList<FolderState> folders = {
        FolderState(QStringLiteral("work"), fx(QStringLiteral("Work"), QStringLiteral("Travail")),
                    root, false),
        FolderState(QStringLiteral("home"), fx(QStringLiteral("Home"), QStringLiteral("Maison")),
                    root, false)};
    const QString ann = fx(QStringLiteral("ann@example.org"), QStringLiteral("ann@example.org"));
    // Three items have the root as parent and one sits in "work"; the code below goes in "home",
    // so both folders have something inside.
    const QList<InternetAccountState> accounts = {
        galleryAccount("a1", fx(QStringLiteral("Bank"), QStringLiteral("Banque")), root, ann,
                       Strength::strong),
        galleryAccount("a2", fx(QStringLiteral("Mail"), QStringLiteral("Courriel")), root, ann,
                       Strength::medium),
        galleryAccount("a3", fx(QStringLiteral("Intranet"), QStringLiteral("Intranet")),
                       QStringLiteral("work"), ann, Strength::weak),
        galleryAccount("a4", fx(QStringLiteral("Shop"), QStringLiteral("Boutique")), root, ann,
                       Strength::strong)};
    const QList<SecureCodeState> codes = {
        SecureCodeState({.id = QStringLiteral("c1"),
                         .parentID = QStringLiteral("home"),
                         .name = fx(QStringLiteral("Door"), QStringLiteral("Porte")),
                         .code = QStringLiteral("1234"),
                         .note = std::nullopt,
                         .isOneElementSharedVault = false})};
    // Shared ownership matters here: the bar's callback below holds a copy of this pointer, so the
    // tree lives on after the function returns and the raw pointer handed out stays valid as long
    // as the callback exists.
    auto tree = std::make_shared<FolderTree>(
        buildRawFolderTree(fx(QStringLiteral("Root folder"), QStringLiteral("Dossier racine")),
                           folders, accounts, {}, codes, CredentialFilter::none(), {}));

    auto *layout = new QVBoxLayout(made.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new CredentialSelectionAppBar(
        window.app(), *made.selection, [tree]() -> const FolderTree * { return tree.get(); },
        made.page);
    layout->addWidget(bar);
    auto *list = new CredentialListFolded(window.app(), *made.selection, made.page);
    list->setRows(getFlatListOfFoldersAndItems(*tree, {}));
    layout->addWidget(list, 1);

    // Runs for a count of 0 too, where the loop below selects nothing and this call alone brings
    // up selection mode.
    made.selection->unselectAll();
    const QList<CredentialElement> all = selectableCredentials(*tree);
    // Stops at whichever comes first, the count or the end of the list: with 3 asked of five
    // items, indexes 0, 1 and 2 are taken; a count above the list's size would take them all.
    for (int i = 0; i < count && i < all.size(); ++i) {
        made.selection->select(all.at(i));
        made.ticked.append(all.at(i));
    }
    window.navigator().push(made.page);
    return made;
}

TRELVANE_GALLERY_SCENES({
    {"selection_bar_none", [](MainWindow &window, Fixtures &fx) { selectionPage(window, fx, 0); }},
    {"selection_bar_three", [](MainWindow &window, Fixtures &fx) { selectionPage(window, fx, 3); }},
    {"selection_bar_delete_question",
     [](MainWindow &window, Fixtures &fx) {
         // The elements in `made.ticked` are the ones selected on the page, so the question
         // concerns the items shown as ticked.
         const SelectionPage made = selectionPage(window, fx, 3);
         // Left waiting: the dialog's closing at the end of the scene ends it.
         deleteSelectedCredentials(window.app(), made.page, made.selection, made.ticked);
     }},
});

} // namespace
} // namespace trelvane::app::gallery::selection_bar_scenes
