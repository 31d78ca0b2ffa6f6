// The menu of a folder row (opened from the row's button, and with "Share" greyed for a folder
// holding a shared item), the confirmation of a folder's deletion and the refusal to delete a
// folder holding an account with a TOTP key.
#include "app/dialogs/shared_dialogs.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_menu.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// "Work" (with "Taxes" and an account), "Family" and an account at the root.
CredentialListFolded *folderList(MainWindow &window, Fixtures &fx, Screen *page) {
    // The list takes the selection by reference, so the selection is made a child of the page and
    // lasts beyond this function.
    auto *selection = new SelectedCredentials(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    auto *list = new CredentialListFolded(window.app(), *selection, page);
    const QString root = QStringLiteral("0_0");
    // The order of the list does not nest the folders; the third argument does. "taxes" names
    // "work" as its parent, the other two name the root. The ids are fixed in both languages,
    // which lets the scenes find a row by id whatever name is shown.
    const QList<FolderState> folders = {
        FolderState(QStringLiteral("work"), fx(QStringLiteral("Work"), QStringLiteral("Travail")),
                    root, false),
        FolderState(QStringLiteral("taxes"), fx(QStringLiteral("Taxes"), QStringLiteral("Impôts")),
                    QStringLiteral("work"), false),
        FolderState(QStringLiteral("family"),
                    fx(QStringLiteral("Family"), QStringLiteral("Famille")), root, false)};
    // Only the id, the parent and the name vary. No account here has a TOTP key or counts as a
    // shared element.
    const auto account = [&fx](const char *id, const char *parent, const QString &name) {
        return InternetAccountState({.id = QString::fromLatin1(id),
                                     .parentID = QString::fromLatin1(parent),
                                     .name = name,
                                     .urls = {},
                                     .login = {},
                                     .password = QStringLiteral("x"),
                                     .note = std::nullopt,
                                     .totp = std::nullopt,
                                     .strength = Strength::strong,
                                     .isOneElementSharedVault = false});
    };
    const QList<InternetAccountState> accounts = {
        account("a1", "0_0", fx(QStringLiteral("Mail"), QStringLiteral("Courriel"))),
        account("a2", "work", fx(QStringLiteral("Intranet"), QStringLiteral("Intranet")))};
    // The tree is built from flat lists linked by parent id, with no filter, then flattened into
    // the rows the list shows. "Mail" ends up at the root and "Intranet" under "Work".
    const FolderTree tree =
        buildRawFolderTree(fx(QStringLiteral("Root folder"), QStringLiteral("Dossier racine")),
                           folders, accounts, {}, {}, CredentialFilter::none(), {});
    list->setRows(getFlatListOfFoldersAndItems(tree, {}));
    layout->addWidget(list);
    return list;
}

// A popup menu is a window of its own: its picture is laid over the main window where it opened.
void showInPicture(MainWindow &window, const std::function<QMenu *()> &open) {
    // The window is shown first, because the menu is placed in screen coordinates, which depend on
    // where the window and its rows really are. The menu opens after 100 ms and is copied 150 ms
    // later, so the picture is ready about 250 ms after this call, not on return. Both timers are
    // tied to the window and do not fire once it is destroyed. The opener is captured by copy, as
    // the reference would not last until then.
    window.show();
    QTimer::singleShot(100, &window, [&window, open] {
        QPointer<QMenu> menu = open();
        QTimer::singleShot(150, &window, [&window, menu] {
            // The guarded pointer turns null if the menu was deleted during the wait, and there is
            // then nothing to copy.
            if (!menu) {
                return;
            }
            auto *picture = new QLabel(&window);
            // The image and the position are both taken from the menu while it is still open,
            // which is why closing it comes last.
            picture->setPixmap(menu->grab());
            picture->adjustSize();
            // The menu is a window, so its position is in screen coordinates. With the window's
            // content at (200, 100) and the menu at (500, 300), the label goes to (300, 200).
            picture->move(window.mapFromGlobal(menu->pos()));
            // A child added to a window already visible stays hidden until it is shown; raising it
            // then puts it above the page.
            picture->show();
            picture->raise();
            menu->close();
        });
    });
}

TRELVANE_GALLERY_SCENES({
    {"folder_menu_open",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         CredentialListFolded *list = folderList(window, fx, page);
         window.navigator().push(page);
         // Runs when the timer fires, after the scene has returned, so the list's pointer is
         // captured by value. The row is looked up at that moment too.
         showInPicture(window, [list]() -> QMenu * {
             return list->openFolderMenu(list->rowOf(QStringLiteral("work")));
         });
     }},
    {"folder_menu_share_greyed",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         CredentialListFolded *list = folderList(window, fx, page);
         window.navigator().push(page);
         showInPicture(window, [&window, list, page]() -> QMenu * {
             // As for a folder holding an item shared alone.
             const int row = list->rowOf(QStringLiteral("family"));
             // The row must be a folder's: std::get throws if the element holds another kind.
             const auto &folder = std::get<FolderForDisplay>(list->rows()[row].element);
             // The false is what greys "Share". It is passed by hand because no item in this list
             // is shared, so the list's own way of opening the menu would not be a match for this
             // picture.
             auto *menu = new FolderMenu(window.app(), folder, false, page);
             const QRect button = CredentialListFolded::folderMenuButtonRect(
                 list->rowContentRect(list->visualRect(list->model()->index(row, 0)), row));
             // The row's rectangle is relative to the viewport, so the viewport does the mapping
             // to the screen, not the list itself.
             const QPoint under = list->viewport()->mapToGlobal(button.bottomRight());
             // Aligns the menu's right edge with the button's, just below it. QRect's bottom right
             // is the last pixel inside, hence the + 1: a button at x 300, 40 wide, ends at 339,
             // and a menu 180 wide starts at 340 - 180 = 160. The size hint stands for the width,
             // as the menu has not been laid out on screen yet.
             menu->popup(QPoint(under.x() + 1 - menu->sizeHint().width(), under.y() + 1));
             return menu;
         });
     }},
    {"folder_menu_delete_confirmation",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         folderList(window, fx, page);
         window.navigator().push(page);
         // The texts come from FolderMenu's own translations, not from fx. They are looked up by
         // their source text, so they must match it to the letter or the French picture shows
         // English.
         showDeletionConfirmationDialog(page,
                                        FolderMenu::tr("All the associated data will be deleted "
                                                       "forever"),
                                        FolderMenu::tr("Delete this folder?"));
     }},
    {"folder_menu_totp_refusal",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         folderList(window, fx, page);
         window.navigator().push(page);
         // The refusal is opened directly: the accounts behind it have no TOTP key, and the list
         // serves only as a background.
         showFolderTotpDeletionRefusal(page);
     }},
});

} // namespace
} // namespace trelvane::app::gallery
