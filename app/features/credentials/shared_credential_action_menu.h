#pragma once
// The three-dot menu of an expanded item shared on its own (a one-element shared vault), and
// what its entries do. The owner (a manager, in a professional vault) edits, unshares (the item
// goes back into the own vault and the shared vault is deleted for everybody) and deletes it for
// everybody; a recipient may only stop receiving it. Everybody may move it within the own vault
// and select it.
//
// For journeys: the button's accessible name is "Actions", as every item menu's; the Menu key
// or Shift+F10 on the expanded tile opens it; its entries are named
// "SharedCredentialAction.<value>". Accessible names and paths of the accesses button beside it:
// see credential_accesses_button.h.

#include "app/features/credentials/folder_tree.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/shell/app_context.h"

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace trelvane::app {

class SelectedCredentials;

// The menu's choices, in menu order.
enum class SharedCredentialAction { edit, move, select, unselect, unshare, leave, delete_ };

// "SharedCredentialAction." followed by the value's name.
[[nodiscard]] QString sharedCredentialActionName(SharedCredentialAction action);

// The entries offered, in order: the owner edits, unshares and deletes; a recipient leaves.
[[nodiscard]] QList<SharedCredentialAction> sharedCredentialMenuEntries(bool isOwner,
                                                                        bool isSelected);

class SharedCredentialActionMenu : public TileMenuButton {
    Q_OBJECT
  public:
    SharedCredentialActionMenu(AppContext &app, CredentialElement item, QWidget *parent = nullptr);
    ~SharedCredentialActionMenu() override;

    void setItem(CredentialElement item) { m_item = std::move(item); }
    // Whether the user owns the item's shared vault, as the list showing it read it from the
    // controller at the vault's last state; read from the controller when the menu opens if
    // nobody told.
    void setOwner(std::optional<bool> isOwner) { m_isOwner = isOwner; }

    // The menu shown by the last press; built anew at each press.
    QMenu *shownMenu() const { return m_menu; }
    QAction *shownAction(SharedCredentialAction action) const;

    // Opens the menu under the button, as a press does.
    void showMenu() override;

    // What the entries do. Each runs to its end even when the menu goes away; `screen` owns the
    // dialogs.
    static void onEditPressed(AppContext &app, const CredentialElement &item);
    // Places the shared vault in another folder of the own vault; ends when `screen` is gone
    // after the version check.
    static QCoro::Task<void> onMovePressed(AppContext &app, QPointer<QWidget> screen,
                                           CredentialElement item);
    static QCoro::Task<void> onUnsharePressed(AppContext &app, QPointer<QWidget> screen,
                                              CredentialElement item);
    static QCoro::Task<void> onLeavePressed(AppContext &app, QPointer<QWidget> screen,
                                            CredentialElement item);
    static QCoro::Task<void> onDeletePressed(AppContext &app, QPointer<QWidget> screen,
                                             CredentialElement item);

  private:
    void fillMenu();

    AppContext &m_app;
    CredentialElement m_item;
    std::optional<bool> m_isOwner;
    QPointer<QMenu> m_menu;
};

namespace sharedMenuIcons {
// Two people, crossed out: an item stops being shared.
QIcon groupCrossedOut(const QColor &color);
// An arrow leaving through a door: the user stops receiving a shared vault.
QIcon logOut(const QColor &color);
} // namespace sharedMenuIcons

// A confirmation whose confirm button is drawn in the danger red: true only when confirmed.
QCoro::Task<bool> showDangerConfirmation(QWidget *owner, QString cancelLabel, QString message,
                                         QString confirmLabel,
                                         std::optional<QString> title = std::nullopt);

// The number of the professional shared vault holding `elementId`; raises when the id names
// none, so that a guarded operation fails instead.
[[nodiscard]] std::int64_t requireSharedVaultNumber(const QString &elementId);

// Shared-vault operations of the current vault's controller that the item operations lack. The
// controller is looked up at the call, inside the guarded operation: a vault gone or a shared
// vault no longer held fails the operation, it never escapes.
// Leaves the shared vault holding `elementId` (the user stops receiving it).
QCoro::Task<void> leaveSharedVaultOf(CoreContext &core, CurrentVault vault, QString elementId);
// Deletes the shared vault holding `elementId` for every recipient.
QCoro::Task<void> deleteSharedVaultOf(CoreContext &core, CurrentVault vault, QString elementId);

} // namespace trelvane::app
