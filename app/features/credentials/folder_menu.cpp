/*
 * Builds the menu of a folder row and carries out its actions as coroutines. Opening it reads an
 * unfiltered tree of the current vault to decide whether the folder can be shared. A triggered
 * entry starts a detached task that holds its own copy of the folder, so it does not depend on the
 * menu. The task asks the user, reads the current vault after the answer, runs one vault operation
 * through runWithLoading and reports the outcome as a notification. A slash in a folder id marks a
 * folder inside a shared vault, and the permission rules rest on that.
 */
#include "app/features/credentials/folder_menu.h"
#include "app/features/credentials/item_menu_look.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/items/item_operations.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/widgets/control_icons.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

namespace trelvane::app {

namespace {

// A screen closed during an earlier co_await leaves the QPointer null; the dialog then gets no
// owner and the action still goes on.
QWidget *dialogOwner(const QPointer<QWidget> &screen) {
    return screen ? screen.data() : nullptr;
}

} // namespace

// These strings double as object names: the constructor sets them on the entries and entry() looks
// them up, so both must go through this function.
QString folderActionName(FolderAction action) {
    switch (action) {
    case FolderAction::rename:
        return QStringLiteral("FolderAction.rename");
    case FolderAction::move:
        return QStringLiteral("FolderAction.move");
    case FolderAction::share:
        return QStringLiteral("FolderAction.share");
    case FolderAction::delete_:
        return QStringLiteral("FolderAction.delete");
    }
    return {};
}

QList<FolderMenuEntry> folderMenuEntries(bool canShare) {
    return {{FolderAction::rename, true},
            {FolderAction::move, true},
            {FolderAction::share, canShare},
            {FolderAction::delete_, true}};
}

bool folderCanShare(const QString &folderId, const FolderTree &root) {
    // An id such as "a/b" lies inside a shared vault and is refused before the tree is read.
    if (folderId.contains(u'/')) {
        return false;
    }
    const FolderTree *node = root.getFolder(folderId);
    // An id the tree does not hold leaves sharing enabled here, while folderMayGoIntoSharedFolders
    // gives no answer for it.
    return !node || !node->hasAtLeastOneSharedElement();
}

QSet<QString> folderMoveDisabledIds(const FolderForDisplay &folder, const FolderTree &root) {
    // Joins two sources: the ids the row itself knows and those found below the same folder in
    // `root`. For B in A, with C under B and D under C, the result is A, B, C and D, even when the
    // row comes from a search that dropped D.
    QSet<QString> disabled{folder.parentID(), folder.id()};
    for (const QString &id : folder.subFolderIds()) {
        disabled.insert(id);
    }
    if (const FolderTree *node = root.getFolder(folder.id())) {
        for (const QString &id : node->allSubFolderIds()) {
            disabled.insert(id);
        }
    }
    return disabled;
}

std::optional<bool> folderMayGoIntoSharedFolders(const QString &folderId, const FolderTree &root) {
    const FolderTree *node = root.getFolder(folderId);
    if (!node) {
        // No answer is not the same as false: the move then stops, where false opens the picker
        // with shared folders disabled.
        return std::nullopt;
    }
    return !node->hasAtLeastOneSharedElement();
}

FolderTree currentFolderTree(AppContext &app) {
    // Only folders and items are read: no password is rated for it.
    ItemLists lists(app.core(), CurrentVault{});
    // The constant rater is set while the lists still have the empty vault, so it is in place
    // before setCurrentVault runs.
    lists.setRater([](const InternetAccountState &, int) { return Strength::unknown; });
    lists.setCurrentVault(app.currentVault());
    return buildRawFolderTree(FolderMenu::tr("Root folder"), lists.folders(),
                              lists.internetAccounts(), lists.connectorAccounts(),
                              lists.secureCodes(), CredentialFilter::none(), QString());
}

// A folder "b" outside shared vaults passes whatever isOwner says, while "a/b" needs isOwner to be
// true.
bool folderMenuAllowed(const FolderForDisplay &folder, bool readOnly, bool isOwner) {
    if (readOnly || folder.isSharedVault()) {
        return false;
    }
    return !folder.id().contains(u'/') || isOwner;
}

FolderMenu::FolderMenu(AppContext &app, FolderForDisplay folder, bool canShare,
                       QPointer<QWidget> screen)
    : m_folder(std::move(folder)) {
    setObjectName(QStringLiteral("folderMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QMenu::separator { height: 16px; }"));
    AppContext *context = &app;
    // Handlers act on copies: the row may be painted from another state, or gone, before they end.
    const FolderForDisplay shown = m_folder;
    const QColor primary(tiles::kPrimary);
    for (const FolderMenuEntry &choice : folderMenuEntries(canShare)) {
        QAction *action = nullptr;
        switch (choice.action) {
        case FolderAction::rename:
            action = addAction(menuIcons::edit(primary), tr("Rename"));
            // The handler is no coroutine itself: it calls one, which copies `shown` and `screen`
            // into its own frame as by-value parameters. A coroutine lambda would read its
            // captures from an object that goes away with the menu's connections.
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onRenamePressed(*context, screen, shown));
            });
            break;
        case FolderAction::move:
            action = addAction(menuIcons::moveIntoFolder(primary), tr("Move to folder"));
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onMoveFolderPressed(*context, screen, shown));
            });
            break;
        case FolderAction::share:
            action = addAction(controlIcons::sharedFolder(primary), tr("Share"));
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onShareFolderPressed(*context, screen, shown));
            });
            break;
        case FolderAction::delete_:
            addSeparator();
            action = addAction(menuIcons::deleteBin(kMenuDangerRed), tr("Delete"));
            ItemMenu::markDanger(action);
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onDeleteFolderPressed(*context, screen, shown));
            });
            break;
        }
        // Each case above sets `action`; a new FolderAction needs its own case, or the pointer is
        // still null here.
        action->setEnabled(choice.enabled);
        action->setObjectName(folderActionName(choice.action));
    }
}

FolderMenu *FolderMenu::popUp(AppContext &app, const FolderForDisplay &folder,
                              QPointer<QWidget> screen, const QRect &anchor) {
    // Read once per opening: the state of "Share" does not follow changes of the vault while the
    // menu is open.
    const bool canShare = folderCanShare(folder.id(), currentFolderTree(app));
    // Without parent: it is a window of its own, styled as every menu of the list.
    auto *menu = new FolderMenu(app, folder, canShare, std::move(screen));
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. An anchor from x 100
    // with width 40 has right() 139; a menu 120 wide then starts at 140 - 120 = 20 and ends at
    // 139, flush with the anchor.
    menu->popup(QPoint(anchor.right() + 1 - menu->sizeHint().width(), anchor.bottom() + 1));
    return menu;
}

QAction *FolderMenu::entry(FolderAction action) const {
    return menuEntryNamed(this, folderActionName(action));
}

QCoro::Task<void> onRenamePressed(AppContext &app, QPointer<QWidget> screen,
                                  FolderForDisplay folder) {
    QString title = FolderMenu::tr("Folder name");
    const std::optional<QString> name =
        co_await showTextEditionDialog(dialogOwner(screen), std::move(title), folder.name());
    // Cancelling and keeping the old name both end without an operation or a notification.
    if (!name || *name == folder.name()) {
        co_return;
    }
    // Read after the dialog has closed, so the edit goes to the vault that is current now, not at
    // the time of the click.
    const VaultItemOps ops = VaultItemOps::current(app);
    auto rename = ops.editFolderName(folder.id(), *name);
    const auto outcome = co_await runWithLoading(std::move(rename));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(FolderMenu::tr("Folder edited"));
    } else {
        TrelvaneNotifications::error(FolderMenu::tr("Cannot rename this folder"));
    }
}

QCoro::Task<void> onMoveFolderPressed(AppContext &app, QPointer<QWidget> screen,
                                      FolderForDisplay folder) {
    // The picker finds its place through `app`, as a page or a layer, so it takes no owner.
    Q_UNUSED(screen);
    // The row may come from a searched tree: what lies below the folder is read in everything.
    const FolderTree root = currentFolderTree(app);
    QSet<QString> disabled = folderMoveDisabledIds(folder, root);
    const std::optional<bool> mayPickShared = folderMayGoIntoSharedFolders(folder.id(), root);
    if (!mayPickShared) {
        co_return;
    }
    const std::optional<FolderForDisplay> chosen =
        co_await showFolderPicker(app, *mayPickShared, std::move(disabled));
    if (!chosen || chosen->id() == folder.parentID()) {
        co_return;
    }
    // One copy of the vault serves both ownership checks and the operation, so they agree with
    // each other after the wait for the picker.
    const CurrentVault vault = app.currentVault();
    // A shared vault's top folder is recognised by isSharedVault(), what lies inside it by the
    // slash. The picker disables folders by ownership too, but here it is asked again for the
    // vault as it is now.
    if ((chosen->isSharedVault() || chosen->id().contains(u'/')) &&
        !amIOwner(app.core(), vault, chosen->id())) {
        TrelvaneNotifications::info(
            FolderMenu::tr("You do not have write access to this shared vault"));
        co_return;
    }
    // The source counts as well: a folder with a slash in its id is taken from a place in a shared
    // vault, which needs ownership there.
    if (folder.id().contains(u'/') && !amIOwner(app.core(), vault, folder.id())) {
        TrelvaneNotifications::info(
            FolderMenu::tr("You cannot move elements out of this this shared vault"));
        co_return;
    }
    const VaultItemOps ops(app.core(), vault);
    auto move = ops.moveFolder(folder.id(), chosen->id());
    const auto outcome = co_await runWithLoading(std::move(move));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(FolderMenu::tr("Folder moved"));
    } else {
        TrelvaneNotifications::error(FolderMenu::tr("Cannot move this folder"));
    }
}

QCoro::Task<void> onShareFolderPressed(AppContext &app, QPointer<QWidget> screen,
                                       FolderForDisplay folder) {
    QString cancel = QLocale().toUpper(FolderMenu::tr("Cancel"));
    //: %1 is the folder's name.
    QString message = FolderMenu::tr("Share folder \"%1\"?").arg(folder.name());
    QString ok = FolderMenu::tr("OK");
    const bool confirmed = co_await showConfirmationDialog(dialogOwner(screen), std::move(cancel),
                                                           std::move(message), std::move(ok));
    if (!confirmed) {
        co_return;
    }
    // The vault is fixed here and used for the operation below, even if another becomes current
    // while the name is being asked.
    const CurrentVault vault = app.currentVault();
    QString myName;
    if (!vault.isPro) {
        // Nothing suspends between this check and the dialog, so `screen` is passed directly
        // instead of through dialogOwner.
        if (!app.navigator().shows(screen)) {
            co_return;
        }
        QString title = FolderMenu::tr("Your name to display in the shared folder");
        const std::optional<QString> name =
            co_await showTextEditionDialog(screen, std::move(title), currentVaultName(app));
        if (!name) {
            co_return;
        }
        myName = *name;
    }
    const VaultItemOps ops(app.core(), vault);
    auto share = ops.makeFolderShared(folder.id(), folder.name(), myName, folder.parentID());
    const auto outcome = co_await runWithLoading(std::move(share));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(FolderMenu::tr("Folder is now shareable"));
    } else {
        // The other actions show a fixed text on failure; this one translates the error it got.
        // failure() is read in this branch alone, where the outcome is no success.
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
    }
}

QCoro::Task<void> showFolderTotpDeletionRefusal(QWidget *owner) {
    QString title = FolderMenu::tr("Deletion forbidden");
    QString message =
        FolderMenu::tr("This folder contains an internet account with a TOTP key, which you "
                       "cannot delete. You must manually remove the TOTP key before.");
    co_await showInformationDialog(owner, std::move(title), std::move(message));
}

QCoro::Task<void> onDeleteFolderPressed(AppContext &app, QPointer<QWidget> screen,
                                        FolderForDisplay folder) {
    // This flag is all that leaves the block: `node` points into `root`, and both are gone before
    // the first co_await, so the tree is not kept while a dialog is open.
    bool holdsTotp = false;
    {
        // Everything counts, whatever the search or the filter hides.
        const FolderTree root = currentFolderTree(app);
        const FolderTree *node = root.getFolder(folder.id());
        if (!node) {
            co_return;
        }
        holdsTotp = node->hasAtLeastOneTotp();
    }
    // The refusal comes before the confirmation, so the user is not asked to confirm a deletion
    // that will not run.
    if (holdsTotp) {
        co_await showFolderTotpDeletionRefusal(dialogOwner(screen));
        co_return;
    }
    QString title = FolderMenu::tr("Delete this folder?");
    QString message = FolderMenu::tr("All the associated data will be deleted forever");
    // The message goes before the title here, the other way round than in showInformationDialog;
    // both are strings, so a swap would still compile.
    const bool confirmed = co_await showDeletionConfirmationDialog(
        dialogOwner(screen), std::move(message), std::move(title));
    if (!confirmed) {
        co_return;
    }
    const VaultItemOps ops = VaultItemOps::current(app);
    auto deletion = ops.deleteFolder(folder.id());
    const auto outcome = co_await runWithLoading(std::move(deletion));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(FolderMenu::tr("Folder and associated data deleted"));
    } else {
        TrelvaneNotifications::error(FolderMenu::tr("Cannot delete this folder"));
    }
}

} // namespace trelvane::app
