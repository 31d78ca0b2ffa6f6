// The item menu of an expanded account, the warning about devices older than 7.1.0 and the
// refusal to delete an account that has a TOTP key.
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace {

CredentialListFolded *menuList(MainWindow &window, Fixtures &fx, Screen *page) {
    auto *selection = new SelectedCredentials(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    auto *list = new CredentialListFolded(window.app(), *selection, page);
    const QString root = QStringLiteral("0_0");
    const QList<FolderState> folders = {
        FolderState(QStringLiteral("work"), fx(QStringLiteral("Work"), QStringLiteral("Travail")),
                    root, false)};
    const QList<InternetAccountState> accounts = {
        InternetAccountState(
            {.id = QStringLiteral("a1"),
             .parentID = root,
             .name = fx(QStringLiteral("Mail"), QStringLiteral("Courriel")),
             .urls = {},
             .login = fx(QStringLiteral("ann@example.org"), QStringLiteral("ann@example.org")),
             .password = QStringLiteral("x"),
             .note = std::nullopt,
             .totp = std::nullopt,
             .strength = Strength::strong,
             .isOneElementSharedVault = false}),
        InternetAccountState({.id = QStringLiteral("a2"),
                              .parentID = QStringLiteral("work"),
                              .name = fx(QStringLiteral("Intranet"), QStringLiteral("Intranet")),
                              .urls = {},
                              .login = {},
                              .password = QStringLiteral("x"),
                              .note = std::nullopt,
                              .totp = std::nullopt,
                              .strength = Strength::medium,
                              .isOneElementSharedVault = false})};
    const FolderTree tree =
        buildRawFolderTree(fx(QStringLiteral("Root folder"), QStringLiteral("Dossier racine")),
                           folders, accounts, {}, {}, CredentialFilter::none(), {});
    list->setRows(getFlatListOfFoldersAndItems(tree, {}));
    layout->addWidget(list);
    list->tapItem(QStringLiteral("a1"));
    return list;
}

// A popup menu is a window of its own: its picture is laid over the main window where it opened.
void showMenuInPicture(MainWindow &window, CredentialListFolded *list) {
    window.show();
    QTimer::singleShot(100, &window, [&window, list] {
        auto *tile = qobject_cast<CredentialTile *>(list->expandedTile(QStringLiteral("a1")));
        if (!tile) {
            return;
        }
        CredentialActionMenu *button = tile->actionMenu();
        button->showMenu();
        QTimer::singleShot(150, &window, [&window, button] {
            QMenu *menu = button->shownMenu();
            if (!menu) {
                return;
            }
            auto *picture = new QLabel(&window);
            picture->setPixmap(menu->grab());
            picture->adjustSize();
            picture->move(window.mapFromGlobal(menu->pos()));
            picture->show();
            picture->raise();
            menu->close();
        });
    });
}

TRELVANE_GALLERY_SCENES({
    {"action_menu_open",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         CredentialListFolded *list = menuList(window, fx, page);
         window.navigator().push(page);
         showMenuInPicture(window, list);
     }},
    {"action_menu_version_warning",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         menuList(window, fx, page);
         window.navigator().push(page);
         showVersionWarning(page, false);
     }},
    {"action_menu_version_warning_pro",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         menuList(window, fx, page);
         window.navigator().push(page);
         showVersionWarning(page, true);
     }},
    {"action_menu_totp_refusal",
     [](MainWindow &window, Fixtures &fx) {
         auto *page = new Screen;
         menuList(window, fx, page);
         window.navigator().push(page);
         showTotpDeletionRefusal(page);
     }},
});

} // namespace
} // namespace trelvane::app::gallery
