#pragma once
// The members of one shared vault of the current personal vault: the user and the trusted
// contacts it is shared with. An owner adds contacts, gives or withdraws ownership and excludes
// members; every member may leave. The page follows the vault's state: every change the engine
// makes (here or on another device) shows at once; when the shared vault leaves the state (left,
// excluded, vault locked) the page empties and goes back to the vault screen.
//
// Journeys: the title "<name> accesses"; the rows, menus and the floating button "Add a recipient"
// are those of SharedVaultAccessView (shared_vault_access_view.h), with menu entries named
// "PersoContactAction.<value>". Adding a recipient opens the trusted-contact picker.

#include "app/features/sharing/shared_vault_access_view.h"
#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace trelvane {
class PersoVaultOrchestrator;
}

namespace trelvane::app {

class AppContext;

using PersoContactAction = SharedVaultMemberAction;

class PersoSharedVaultInfosScreen : public AppBarScreen {
    Q_OBJECT
  public:
    // `elementId`: the shared vault's top folder or its single item; `name`: the item's name when
    // opened for a single shared item.
    PersoSharedVaultInfosScreen(AppContext &app, QString elementId, std::optional<QString> name,
                                QWidget *parent = nullptr);

    const QString &elementId() const { return m_elementId; }
    const std::optional<QString> &name() const { return m_name; }
    SharedVaultAccessView *view() const { return m_view; }

    // What the menu and the add button start; the returned task ends with the action.
    QCoro::Task<void> runAction(SharedVaultMember member, PersoContactAction action);
    QCoro::Task<void> addRecipient();

  private:
    void refresh();
    // Shown while the shared vault is part of the state: on its first absence the page empties
    // and goes back to the vault screen, once.
    void leaveWhenGone();

    QString m_elementId;
    std::optional<QString> m_name;
    std::int64_t m_vaultIndex = -1;
    std::shared_ptr<PersoVaultOrchestrator> m_vault;
    SharedVaultAccessView *m_view = nullptr;
    bool m_gone = false;
};

} // namespace trelvane::app
