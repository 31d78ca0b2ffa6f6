#pragma once
// The three-dot menu at the right end of an expanded item's header, and what its entries do.

#include "app/features/credentials/folder_tree.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace trelvane::app {

class AppContext;

class CredentialActionMenu : public QToolButton {
    Q_OBJECT
  public:
    CredentialActionMenu(AppContext &app, CredentialElement item, QWidget *parent = nullptr);

    void setItem(CredentialElement item) { m_item = std::move(item); }
    // Whether the menu has anything to offer for `item` (its editor exists).
    [[nodiscard]] static bool offers(const CredentialElement &item);

    // The menu shown by the last press; built anew at each press.
    QMenu *shownMenu() const { return m_menu; }

  private:
    void showMenu();

    AppContext &m_app;
    CredentialElement m_item;
    QPointer<QMenu> m_menu;
};

// Pushes the editor of the item's kind.
void onEditPressed(AppContext &app, const CredentialElement &item);

} // namespace trelvane::app
