#pragma once
// The three-dot menu at the right end of an expanded item's header, and what its entries do. It
// also holds the two dialogs other item menus reuse: the warning about devices older than 7.1.0
// and the refusal to delete an account that has a TOTP key.

#include "app/features/credentials/folder_tree.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/shell/app_context.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <qcoro/qcorotask.h>

namespace trelvane::app {

class SelectedCredentials;

// The menu's choices, in menu order.
enum class CredentialAction { edit, move, select, unselect, share, delete_ };

// "CredentialAction." followed by the value's name.
[[nodiscard]] QString credentialActionName(CredentialAction action);

// The entries the menu offers, in order: "Select"/"Unselect" only to the owner of the shared
// vault holding the item, "Share" only for an item outside shared vaults.
[[nodiscard]] QList<CredentialAction> credentialMenuEntries(bool isOwner, bool isSelected,
                                                            const QString &itemId);

class CredentialActionMenu : public TileMenuButton {
    Q_OBJECT
  public:
    CredentialActionMenu(AppContext &app, CredentialElement item, QWidget *parent = nullptr);
    ~CredentialActionMenu() override;

    void setItem(CredentialElement item) { m_item = std::move(item); }
    // Whether the menu has anything to offer for `item` (its editor exists).
    [[nodiscard]] static bool offers(const CredentialElement &item);

    // The menu shown by the last press; built anew at each press.
    QMenu *shownMenu() const { return m_menu; }
    // The entry of a choice in the menu shown, if it offers it.
    QAction *shownAction(CredentialAction action) const;

    // Opens the menu under the button, as a press does.
    void showMenu() override;

  private:
    void fillMenu();
    // The selection of the list showing the item, if any.
    SelectedCredentials *selection() const;
    // The page the item is shown on: the dialogs of a started action belong to it, not to the
    // tile, which a new state may rebuild meanwhile.
    QWidget *ownerScreen() const;

    AppContext &m_app;
    CredentialElement m_item;
    QPointer<QMenu> m_menu;
};

// The selection of the list showing the expanded tile that holds `inside`, if any.
[[nodiscard]] SelectedCredentials *tileSelection(const QWidget *inside, const QString &itemId);
// The page `widget` lies on (its window when on none): the dialogs of a started action belong to
// it, not to a tile that a new state may rebuild meanwhile.
[[nodiscard]] QWidget *pageOf(QWidget *widget);

// Pushes the editor of the item's kind.
void onEditPressed(AppContext &app, const CredentialElement &item);
// Each runs to its end even when the menu goes away; `screen` owns the dialogs.
QCoro::Task<void> onMovePressed(AppContext &app, QPointer<QWidget> screen, CredentialElement item);
// `vault`: the current vault when the menu was built.
QCoro::Task<void> onSharePressed(AppContext &app, QPointer<QWidget> screen, CredentialElement item,
                                 CurrentVault vault);
QCoro::Task<void> onDeletePressed(AppContext &app, QPointer<QWidget> screen,
                                  CredentialElement item);

// The warning shown before a change that devices older than 7.1.0 cannot read: true only when
// the user chose to go on.
QCoro::Task<bool> showVersionWarning(QWidget *owner, bool isPro);
// An internet account with a TOTP key cannot be deleted: says so and ends when closed.
QCoro::Task<void> showTotpDeletionRefusal(QWidget *owner);

// Whether `item` is an internet account holding a TOTP key (such an account is not deleted).
[[nodiscard]] bool isInternetAccountWithTotp(const CredentialElement &item);

} // namespace trelvane::app
