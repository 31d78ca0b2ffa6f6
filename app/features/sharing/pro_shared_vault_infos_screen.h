#pragma once
// Who can open one shared vault of the current professional vault, as the organisation's server
// lists them. A manager (an "owner" on screen) adds recipients, gives or withdraws the manager
// right and excludes recipients; every recipient may leave. The list comes from
// ProSharedVaultRecipientLists: a spinner while it loads, its failure's text with "Retry", then
// the rows; it is asked again after each change of members or rights.
//
// Journeys: the title "<name> accesses"; the rows, menus, "Retry" and the floating button "Add
// recipients" are those of SharedVaultAccessView (shared_vault_access_view.h), with menu entries
// named "ProContactAction.<value>". The floating button opens the addition screen.

#include "app/features/sharing/shared_vault_access_view.h"
#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace trelvane::app {

class AppContext;

using ProContactAction = SharedVaultMemberAction;

class ProSharedVaultInfosScreen : public AppBarScreen {
    Q_OBJECT
  public:
    // `elementId`: the shared vault's top folder or its single item; `name`: the item's name when
    // opened for a single shared item.
    ProSharedVaultInfosScreen(AppContext &app, QString elementId, std::optional<QString> name,
                              QWidget *parent = nullptr);

    const QString &elementId() const { return m_elementId; }
    const std::optional<QString> &name() const { return m_name; }
    SharedVaultAccessView *view() const { return m_view; }
    const QString &displayName() const { return m_displayName; }

    // What the menu starts; the returned task ends with the action.
    QCoro::Task<void> runAction(SharedVaultMember member, ProContactAction action);
    // Pushes the addition screen with the loaded recipients; nothing before they are loaded.
    void addRecipients();

  private:
    void refresh();
    void invalidate();

    QString m_elementId;
    std::optional<QString> m_name;
    std::int64_t m_vaultIndex = -1;
    std::optional<std::int64_t> m_sharedVault;
    QString m_displayName;
    QString m_ownAddress;
    SharedVaultAccessView *m_view = nullptr;
};

} // namespace trelvane::app
