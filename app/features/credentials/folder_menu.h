#pragma once
// The three-dot menu of a folder row of the credential list, and what its entries do: rename,
// move, share and delete the folder with everything in it. Folder rows are painted, not widgets:
// the list pops the menu up under the button it paints.

#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_tree.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/shell/app_context.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane::app {

// The menu's choices, in menu order.
enum class FolderAction { rename, move, share, delete_ };

// "FolderAction." followed by the value's name.
[[nodiscard]] QString folderActionName(FolderAction action);

struct FolderMenuEntry {
    FolderAction action;
    bool enabled = true;
    friend bool operator==(const FolderMenuEntry &, const FolderMenuEntry &) = default;
};

// The entries, in order; "Share" is greyed unless `canShare`.
[[nodiscard]] QList<FolderMenuEntry> folderMenuEntries(bool canShare);

// Whether the folder may become a shared vault: never inside a shared vault, nor when a single
// shared item lies anywhere below it. `root` is the tree of everything (filters and search left
// out): an item the search hides is still shared, and moving it into a new shared vault would
// take it away from its recipients.
[[nodiscard]] bool folderCanShare(const QString &folderId, const FolderTree &root);

// The folders a move refuses: where the folder is, the folder itself and everything below it,
// read in `root`, the tree of everything: a sub-folder the search hides is still below it.
[[nodiscard]] QSet<QString> folderMoveDisabledIds(const FolderForDisplay &folder,
                                                  const FolderTree &root);

// Whether a move may take the folder into a shared vault: not when a single shared item lies
// anywhere below it (read in the tree of everything, as above). Nothing when the folder is not
// in the tree.
[[nodiscard]] std::optional<bool> folderMayGoIntoSharedFolders(const QString &folderId,
                                                               const FolderTree &root);

// The tree of every folder and item of the current vault, filters and search left out.
[[nodiscard]] FolderTree currentFolderTree(AppContext &app);

// Whether a folder row carries this menu: never while the vault is read-only, never on a shared
// vault's top folder (it has its own), and inside a shared vault only for its owner.
[[nodiscard]] bool folderMenuAllowed(const FolderForDisplay &folder, bool readOnly, bool isOwner);

// The menu of one folder, built when it opens and deleted when it closes. Its handlers act on
// copies of the folder: the row is painted again from every new state of the vault.
class FolderMenu : public ItemMenu {
    Q_OBJECT
  public:
    // `screen`: the page that owns the dialogs of a started action.
    FolderMenu(AppContext &app, FolderForDisplay folder, bool canShare, QPointer<QWidget> screen);

    // Builds the menu (canShare read from the current vault) and pops it up under `anchor` (in
    // global coordinates), its right edge on the anchor's.
    static FolderMenu *popUp(AppContext &app, const FolderForDisplay &folder,
                             QPointer<QWidget> screen, const QRect &anchor);

    // The entry of a choice.
    QAction *entry(FolderAction action) const;
    const FolderForDisplay &folder() const { return m_folder; }

  private:
    FolderForDisplay m_folder;
};

// Each runs to its end even when the menu goes away; `screen` owns the dialogs.
QCoro::Task<void> onRenamePressed(AppContext &app, QPointer<QWidget> screen,
                                  FolderForDisplay folder);
QCoro::Task<void> onMoveFolderPressed(AppContext &app, QPointer<QWidget> screen,
                                      FolderForDisplay folder);
// A personal share ends when `screen` is no longer shown before the display name is asked.
QCoro::Task<void> onShareFolderPressed(AppContext &app, QPointer<QWidget> screen,
                                       FolderForDisplay folder);
QCoro::Task<void> onDeleteFolderPressed(AppContext &app, QPointer<QWidget> screen,
                                        FolderForDisplay folder);

// A folder holding an internet account with a TOTP key cannot be deleted: says so and ends when
// closed.
QCoro::Task<void> showFolderTotpDeletionRefusal(QWidget *owner);

} // namespace trelvane::app
