// The shared vaults in the credential list: the accesses button of shared folders and of items
// shared on their own (the owner's " ! " while alone and "+N" after, a recipient's bare icon), the
// menus of a shared folder and of a shared item for an owner and for a recipient, and the
// confirmations of unsharing and leaving.
#include "app/dialogs/shared_dialogs.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/shared_credential_action_menu.h"
#include "app/features/credentials/shared_folder_menu.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

// Shared folders "Team" (owned, nobody else yet), "Projects" (owned, three members) and
// "Partners" (received); at the root the items "Bank" (shared alone, owned, alone) and "Wifi"
// (shared alone, owned, three members, expanded) and "Door codes" (received, shared alone).
CredentialListFolded *sharedMenusList(MainWindow &window, Fixtures &fx, Screen *page,
                                      const QString &expanded = QStringLiteral("sv5/i5")) {
    auto *selection = new SelectedCredentials(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    auto *list = new CredentialListFolded(window.app(), *selection, page);
    const QString root = QStringLiteral("0_0");
    // In an id such as "sv2/r2" the part before the slash stands for the shared vault, and the two
    // callbacks below go by it. "f1" has no slash and is an ordinary folder.
    const QList<FolderState> folders = {
        FolderState(QStringLiteral("sv1/r1"), fx(QStringLiteral("Team"), QStringLiteral("Équipe")),
                    root, true),
        FolderState(QStringLiteral("sv2/r2"),
                    fx(QStringLiteral("Projects"), QStringLiteral("Projets")), root, true),
        FolderState(QStringLiteral("sv3/r3"),
                    fx(QStringLiteral("Partners"), QStringLiteral("Partenaires")), root, true),
        FolderState(QStringLiteral("f1"), fx(QStringLiteral("Personal"), QStringLiteral("Perso")),
                    root, false)};
    const QString address =
        fx(QStringLiteral("https://example.org"), QStringLiteral("https://example.org"));
    const QString login = fx(QStringLiteral("ann.martin"), QStringLiteral("ann.martin"));
    // `alone` marks an item shared on its own rather than through its folder. The captures are
    // references to locals, which is enough because the lambda is not used beyond this function.
    const auto account = [&address, &login](const char *id, const char *parent, const QString &name,
                                            bool alone) {
        return InternetAccountState({.id = QString::fromLatin1(id),
                                     .parentID = QString::fromLatin1(parent),
                                     .name = name,
                                     .urls = {address},
                                     .login = login,
                                     .password = QStringLiteral("x"),
                                     .note = std::nullopt,
                                     .totp = std::nullopt,
                                     .strength = Strength::strong,
                                     .isOneElementSharedVault = alone});
    };
    // "sv2/a2" has the prefix of its folder "sv2/r2" and is shared through it. The other three
    // have a prefix of their own; "sv6/i6" is placed in the unshared folder "f1".
    const QList<InternetAccountState> accounts = {
        account("sv2/a2", "sv2/r2", fx(QStringLiteral("Intranet"), QStringLiteral("Intranet")),
                false),
        account("sv4/i4", "0_0", fx(QStringLiteral("Bank"), QStringLiteral("Banque")), true),
        account("sv5/i5", "0_0", fx(QStringLiteral("Wifi"), QStringLiteral("Wifi")), true),
        account("sv6/i6", "f1", fx(QStringLiteral("Door codes"), QStringLiteral("Digicodes")),
                true)};
    const FolderTree tree =
        buildRawFolderTree(fx(QStringLiteral("Root folder"), QStringLiteral("Dossier racine")),
                           folders, accounts, {}, {}, CredentialFilter::none(), {});
    // Ids under sv3 and sv6 are received, the rest owned. The slash is part of the prefix, so an
    // id such as "sv30/x" would not count as sv3.
    list->setOwnership([](const QString &id) {
        return !id.startsWith(QStringLiteral("sv3/")) && !id.startsWith(QStringLiteral("sv6/"));
    });
    // The count includes the owner, so 1 means shared with nobody yet. "sv2/r2" is cut to "sv2"
    // and gives 3; a prefix absent from the table, such as "f1", gives 1.
    list->setRecipientCount([](const QString &id) {
        static const QHash<QString, int> counts{
            {QStringLiteral("sv1"), 1}, {QStringLiteral("sv2"), 3}, {QStringLiteral("sv3"), 4},
            {QStringLiteral("sv4"), 1}, {QStringLiteral("sv5"), 3}, {QStringLiteral("sv6"), 2}};
        return counts.value(id.section(u'/', 0, 0), 1);
    });
    list->setRows(getFlatListOfFoldersAndItems(tree, {}));
    // Comes after setRows, since the row to expand has to exist. An empty id leaves the list
    // folded.
    if (!expanded.isEmpty()) {
        list->tapItem(expanded);
    }
    layout->addWidget(list);
    return list;
}

// A popup menu is a window of its own: its picture is laid over the main window where it opened.
void showSharedMenuInPicture(MainWindow &window, const std::function<QMenu *()> &open) {
    window.show();
    // Two delays, one inside the other: 100 ms for the window to be shown before the menu opens,
    // then 150 ms for the menu to be drawn before it is grabbed. The function itself returns at
    // once, so `open` is captured by copy; the timers are tied to the window and do not fire once
    // it is destroyed.
    QTimer::singleShot(100, &window, [&window, open] {
        // Null when `open` finds no menu, and turned null by QPointer if the menu is deleted
        // during the second delay; the picture is then left without one.
        QPointer<QMenu> menu = open();
        QTimer::singleShot(150, &window, [&window, menu] {
            if (!menu) {
                return;
            }
            auto *picture = new QLabel(&window);
            picture->setPixmap(menu->grab());
            picture->adjustSize();
            // The menu's position is in screen coordinates and the label's in the window's: with
            // the window's origin at (100, 100), a menu at (340, 260) puts the label at (240,
            // 160).
            picture->move(window.mapFromGlobal(menu->pos()));
            picture->show();
            picture->raise();
            menu->close();
        });
    });
}

// Needs the item already expanded, because the menu is reached through the expanded tile. Gives
// null for an id without such a tile or a tile without a shared menu.
QMenu *openSharedItemMenu(CredentialListFolded *list, const QString &id) {
    auto *tile = qobject_cast<CredentialTile *>(list->expandedTile(id));
    if (!tile || !tile->sharedActionMenu()) {
        return nullptr;
    }
    tile->sharedActionMenu()->showMenu();
    return tile->sharedActionMenu()->shownMenu();
}

TRELVANE_GALLERY_SCENES({
    {"shared_menus_list",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         sharedMenusList(window, fx, page);
         window.navigator().push(page);
     }},
    {"shared_menus_folder_owner",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         CredentialListFolded *list = sharedMenusList(window, fx, page, QString());
         window.navigator().push(page);
         // Runs after this scene has returned: it holds the list by pointer and looks up the row
         // when the menu is about to open.
         showSharedMenuInPicture(window, [list]() -> QMenu * {
             return list->openSharedFolderMenu(list->rowOf(QStringLiteral("sv2/r2")));
         });
     }},
    {"shared_menus_folder_recipient",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         CredentialListFolded *list = sharedMenusList(window, fx, page, QString());
         window.navigator().push(page);
         showSharedMenuInPicture(window, [list]() -> QMenu * {
             // sv3 is received according to the ownership callback, which makes this the
             // recipient's menu.
             return list->openSharedFolderMenu(list->rowOf(QStringLiteral("sv3/r3")));
         });
     }},
    {"shared_menus_item_owner",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         CredentialListFolded *list = sharedMenusList(window, fx, page);
         window.navigator().push(page);
         showSharedMenuInPicture(window, [list]() -> QMenu * {
             return openSharedItemMenu(list, QStringLiteral("sv5/i5"));
         });
     }},
    {"shared_menus_item_recipient",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         // The id expanded here and the one opened below have to match; the default would expand
         // "sv5/i5" instead.
         CredentialListFolded *list = sharedMenusList(window, fx, page, QStringLiteral("sv6/i6"));
         window.navigator().push(page);
         showSharedMenuInPicture(window, [list]() -> QMenu * {
             return openSharedItemMenu(list, QStringLiteral("sv6/i6"));
         });
     }},
    {"shared_menus_unshare_confirmation",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         sharedMenusList(window, fx, page);
         window.navigator().push(page);
         // Shown directly, without going through the menu. The texts are looked up in the
         // translations of SharedCredentialActionMenu, so their English wording has to match the
         // entries there.
         showDangerConfirmation(
             page, QLocale().toUpper(SharedCredentialActionMenu::tr("Cancel")),
             SharedCredentialActionMenu::tr("It will be deleted for all recipients"),
             SharedCredentialActionMenu::tr("OK"),
             SharedCredentialActionMenu::tr("Unshare this credential?"));
     }},
    {"shared_menus_leave_confirmation",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         sharedMenusList(window, fx, page);
         window.navigator().push(page);
         // The texts come from the folder button's translations this time, and the confirming word
         // is upper-cased by the default locale's rules, as the cancelling one is.
         showDangerConfirmation(
             page, QLocale().toUpper(SharedFolderMenuButton::tr("Cancel")),
             SharedFolderMenuButton::tr("You will not be able to access it anymore."),
             QLocale().toUpper(SharedFolderMenuButton::tr("Leave")),
             SharedFolderMenuButton::tr("Leave this shared vault?"));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
