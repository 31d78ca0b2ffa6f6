/*
 * Builds the popup menu of a shared vault's top folder row and carries out the entry the user
 * picks. The constructor turns the entry list into actions, and each handler starts a static
 * coroutine detached from the menu, giving it a copy of the folder and a guarded pointer to the
 * page. The move, leave and delete coroutines ask the user first, then await the vault operation
 * through runWithLoading and report its outcome as a notification. Because the menu deletes itself
 * on close and the page may vanish during any wait, these coroutines touch no menu member and look
 * at the page pointer again after waiting.
 */
#include "app/features/credentials/shared_folder_menu.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/folder_menu.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/shared_credential_action_menu.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/devices/all_devices_up_to_version.h"
#include "app/features/items/item_operations.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"

#include <QLocale>

namespace trelvane::app {

namespace {

const QString kSharedFolderMoveMinimumVersion = QStringLiteral("7.1.0");

// Called again for each dialog, right before it opens: the guarded pointer turns null once the
// page is destroyed, so a dialog asked for after a wait gets no owner rather than a dangling one.
QWidget *sharedFolderDialogOwner(const QPointer<QWidget> &screen) {
    return screen ? screen.data() : nullptr;
}

} // namespace

// The constructor stores these strings as object names and entry() searches by them, so both must
// go through this function. The delete_ value loses its underscore and becomes
// "SharedFolderAction.delete".
QString sharedFolderActionName(SharedFolderAction action) {
    switch (action) {
    case SharedFolderAction::rename:
        return QStringLiteral("SharedFolderAction.rename");
    case SharedFolderAction::move:
        return QStringLiteral("SharedFolderAction.move");
    case SharedFolderAction::leave:
        return QStringLiteral("SharedFolderAction.leave");
    case SharedFolderAction::delete_:
        return QStringLiteral("SharedFolderAction.delete");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets compilers
    // warn when a new choice lacks its case.
    return {};
}

// The order of this list is the order on screen, since the constructor adds actions while walking
// it. It differs from the enum's order, where rename stands before move.
QList<SharedFolderAction> sharedFolderMenuEntries(bool isOwner) {
    using A = SharedFolderAction;
    if (isOwner) {
        return {A::move, A::rename, A::delete_};
    }
    return {A::move, A::leave};
}

SharedFolderMenuButton::SharedFolderMenuButton(AppContext &app, FolderForDisplay folder,
                                               bool isOwner, QPointer<QWidget> screen)
    : m_folder(std::move(folder)) {
    setObjectName(QStringLiteral("sharedFolderMenu"));
    // popUp() creates the menu without a parent, so no owner would free it; closing it does.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QMenu::separator { height: 16px; }"));
    // The handlers capture this pointer by value, so the context has to outlive every action
    // started from the menu.
    AppContext *context = &app;
    // Handlers act on copies: the row may be painted from another state, or gone, before they end.
    const FolderForDisplay shown = m_folder;
    const QColor primary(tiles::kPrimary);
    for (const SharedFolderAction choice : sharedFolderMenuEntries(isOwner)) {
        QAction *action = nullptr;
        switch (choice) {
        case SharedFolderAction::move:
            action =
                addAction(menuIcons::moveIntoFolder(primary), FolderMenu::tr("Move to folder"));
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onMoveSharedVaultPressed(*context, screen, shown));
            });
            break;
        case SharedFolderAction::rename:
            action = addAction(menuIcons::edit(primary), FolderMenu::tr("Rename"));
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onRenamePressed(*context, screen, shown));
            });
            break;
        case SharedFolderAction::leave:
            // The separator sets the red entry apart by the 16px given in the style sheet. An
            // owner sees Move, Rename, a gap, then Delete; a recipient sees Move, a gap, then
            // Leave.
            addSeparator();
            action = addAction(sharedMenuIcons::logOut(kMenuDangerRed), tr("Leave shared vault"));
            ItemMenu::markDanger(action);
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onLeaveSharedVaultPressed(*context, screen, shown));
            });
            break;
        case SharedFolderAction::delete_:
            addSeparator();
            action = addAction(menuIcons::deleteBin(kMenuDangerRed), FolderMenu::tr("Delete"));
            ItemMenu::markDanger(action);
            connect(action, &QAction::triggered, this, [context, shown, screen] {
                runDetached(context->core(), onDeleteSharedFolderPressed(*context, screen, shown));
            });
            break;
        }
        // Dereferences the action without a check, so every case above must set it; a new choice
        // needs its own case there.
        action->setObjectName(sharedFolderActionName(choice));
    }
}

// Returns as soon as the menu is shown, without waiting for a choice. The menu deletes itself on
// closing, so a caller keeping the result needs a guarded pointer.
SharedFolderMenuButton *SharedFolderMenuButton::popUp(AppContext &app,
                                                      const FolderForDisplay &folder, bool isOwner,
                                                      QPointer<QWidget> screen,
                                                      const QRect &anchor) {
    // Without parent: it is a window of its own, styled as every menu of the list.
    auto *menu = new SharedFolderMenuButton(app, folder, isOwner, std::move(screen));
    // QRect::right() is left + width - 1, hence the + 1. An anchor at x 300, 24 wide, has right()
    // 323 and its edge at 324; a menu 200 wide then starts at 124. The width comes from sizeHint()
    // because the menu has not been laid out yet.
    menu->popup(QPoint(anchor.right() + 1 - menu->sizeHint().width(), anchor.bottom() + 1));
    return menu;
}

QAction *SharedFolderMenuButton::entry(SharedFolderAction action) const {
    return menuEntryNamed(this, sharedFolderActionName(action));
}

QCoro::Task<void> SharedFolderMenuButton::onMoveSharedVaultPressed(AppContext &app,
                                                                   QPointer<QWidget> screen,
                                                                   FolderForDisplay folder) {
    // Read before the version check suspends, so the warning below gets the isPro of the vault
    // that was current at the press.
    const CurrentVault vault = app.currentVault();
    const bool upToVersion = co_await allDevicesUpToVersion(app, kSharedFolderMoveMinimumVersion);
    // Older devices do not forbid the move: the user may accept the warning and go on, and only a
    // refusal ends here.
    if (!upToVersion) {
        const bool goOn = co_await showVersionWarning(sharedFolderDialogOwner(screen), vault.isPro);
        if (!goOn) {
            co_return;
        }
    }
    // The check and the warning both suspend, and the user may have left the page meanwhile.
    // Ending silently keeps the picker from opening over another page.
    if (!app.navigator().shows(screen)) {
        co_return;
    }
    // A shared vault never goes inside another one, nor inside itself.
    QSet<QString> disabled = folderMoveDisabledIds(folder, currentFolderTree(app));
    const std::optional<FolderForDisplay> chosen =
        co_await showFolderPicker(app, false, std::move(disabled));
    // No folder chosen means the user gave up: nothing has been changed yet, so no notification is
    // shown.
    if (!chosen) {
        co_return;
    }
    const VaultItemOps ops = VaultItemOps::current(app);
    auto move = ops.moveSharedVaultIntoFolder(folder.id(), chosen->id(), true);
    const auto outcome = co_await runWithLoading(std::move(move));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(FolderMenu::tr("Folder moved"));
    } else {
        TrelvaneNotifications::error(FolderMenu::tr("Cannot move this folder"));
    }
}

QCoro::Task<void> SharedFolderMenuButton::onLeaveSharedVaultPressed(AppContext &app,
                                                                    QPointer<QWidget> screen,
                                                                    FolderForDisplay folder) {
    const QLocale locale;
    QString cancel = locale.toUpper(tr("Cancel"));
    QString message = tr("You will not be able to access it anymore.");
    QString leave = locale.toUpper(tr("Leave"));
    QString title = tr("Leave this shared vault?");
    const bool confirmed =
        co_await showDangerConfirmation(sharedFolderDialogOwner(screen), std::move(cancel),
                                        std::move(message), std::move(leave), title);
    if (!confirmed) {
        co_return;
    }
    // The vault is read after the confirmation, not at the press. The operation runs inside
    // runWithLoading, so a failure arrives in the outcome and becomes the error notification
    // below.
    auto leaving = leaveSharedVaultOf(app.core(), app.currentVault(), folder.id());
    const auto outcome = co_await runWithLoading(std::move(leaving));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("Shared vault left"));
    } else {
        TrelvaneNotifications::error(tr("Cannot leave shared vault"));
    }
}

// Deletes in three steps: refuse if the folder holds a TOTP, ask for confirmation, then delete for
// all recipients. The refusal comes first so that the user is never asked to confirm a deletion
// that would then be denied.
QCoro::Task<void> SharedFolderMenuButton::onDeleteSharedFolderPressed(AppContext &app,
                                                                      QPointer<QWidget> screen,
                                                                      FolderForDisplay folder) {
    bool holdsTotp = false;
    {
        // Everything counts, whatever the search or the filter hides.
        const FolderTree root = currentFolderTree(app);
        const FolderTree *node = root.getFolder(folder.id());
        // The folder may have left the tree since the menu was built from its copy; then there is
        // nothing to delete and the action ends quietly. The node points into the local tree, so
        // only the boolean leaves this block, before the first wait.
        if (!node) {
            co_return;
        }
        holdsTotp = node->hasAtLeastOneTotp();
    }
    if (holdsTotp) {
        co_await showFolderTotpDeletionRefusal(sharedFolderDialogOwner(screen));
        co_return;
    }
    QString title = tr("Delete this shared folder ?");
    QString message = tr("This folder and all its content will be deleted for all recipients.");
    const bool confirmed = co_await showDeletionConfirmationDialog(
        sharedFolderDialogOwner(screen), std::move(message), std::move(title));
    if (!confirmed) {
        co_return;
    }
    auto deletion = deleteSharedVaultOf(app.core(), app.currentVault(), folder.id());
    const auto outcome = co_await runWithLoading(std::move(deletion));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("Shared folder deleted"));
    } else {
        // Unlike moving and leaving, this message appends the translated reason. failure() is read
        // only here, in the branch where the outcome is no success.
        TrelvaneNotifications::error(
            tr("Cannot delete shared folder: ") +
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
    }
}

} // namespace trelvane::app
