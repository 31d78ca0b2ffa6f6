#pragma once
// The home page, at the bottom of the route stack for the whole run. For now it shows the vaults
// of the registry by name (personal vaults first), or the welcome text when there is none, and
// the version line; opening, creating and deleting vaults come with the vault screens.

#include "app/shell/navigator.h"
#include "model/vault_description.h"

#include <variant>

class QLabel;
class QListView;
class QStringListModel;

namespace trelvane {
class VaultListOrchestrator;
}

namespace trelvane::app {

class VaultListScreen : public Screen {
    Q_OBJECT
  public:
    explicit VaultListScreen(VaultListOrchestrator &registry, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    QLabel *welcome() const { return m_welcome; }
    QLabel *version() const { return m_version; }

  private:
    void refresh();

    VaultListOrchestrator &m_registry;
    QStringListModel *m_names;
    QListView *m_list;
    QLabel *m_welcome;
    QLabel *m_version;
};

// A personal vault's name, or a professional vault's organisation, " - " and e-mail address.
QString vaultDisplayName(
    const std::variant<PersoVaultPublicDescription, RedEvoraPublicDescription> &description);

} // namespace trelvane::app
