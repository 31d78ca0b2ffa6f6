#pragma once
// The three-dot menu of a shared vault's top folder row in the credential list, and what its
// entries do. The owner (a manager, in a professional vault) renames the shared vault and deletes
// it for everybody; a recipient may leave it; everybody may place it in another folder of the own
// vault. Folder rows are painted: the list pops this menu up under the button it paints, or on
// the Menu key / Shift+F10 on the current row.
//
// For journeys: entries are named "SharedFolderAction.<value>"; where the row's buttons lie: see
// credential_accesses_button.h.

#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/shell/app_context.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane::app {

// The menu's choices, in menu order.
enum class SharedFolderAction { rename, move, leave, delete_ };

// "SharedFolderAction." followed by the value's name.
[[nodiscard]] QString sharedFolderActionName(SharedFolderAction action);

// The entries offered, from top to bottom: "Move to folder" first, then "Rename" and "Delete" for
// the owner, "Leave shared vault" for anybody else.
[[nodiscard]] QList<SharedFolderAction> sharedFolderMenuEntries(bool isOwner);

// The menu of one shared vault's top folder, built when it opens and deleted when it closes. Its
// handlers act on copies of the folder.
class SharedFolderMenuButton : public ItemMenu {
    Q_OBJECT
  public:
    // `screen`: the page that owns the dialogs of a started action.
    SharedFolderMenuButton(AppContext &app, FolderForDisplay folder, bool isOwner,
                           QPointer<QWidget> screen);

    // Builds the menu and pops it up under `anchor` (in global coordinates), its right edge on
    // the anchor's.
    static SharedFolderMenuButton *popUp(AppContext &app, const FolderForDisplay &folder,
                                         bool isOwner, QPointer<QWidget> screen,
                                         const QRect &anchor);

    QAction *entry(SharedFolderAction action) const;
    const FolderForDisplay &folder() const { return m_folder; }

    // What the entries do; each runs to its end even when the menu goes away.
    // Places the shared vault in another folder of the own vault; ends when `screen` is gone
    // after the version check.
    static QCoro::Task<void> onMoveSharedVaultPressed(AppContext &app, QPointer<QWidget> screen,
                                                      FolderForDisplay folder);
    static QCoro::Task<void> onLeaveSharedVaultPressed(AppContext &app, QPointer<QWidget> screen,
                                                       FolderForDisplay folder);
    static QCoro::Task<void> onDeleteSharedFolderPressed(AppContext &app, QPointer<QWidget> screen,
                                                         FolderForDisplay folder);

  private:
    FolderForDisplay m_folder;
};

} // namespace trelvane::app
