#include "app/features/sharing/perso_shared_vault_infos_screen.h"

namespace trelvane::app {

PersoSharedVaultInfosScreen::PersoSharedVaultInfosScreen(AppContext &app, QString elementId,
                                                         std::optional<QString> name,
                                                         QWidget *parent)
    : AppBarScreen(app, QString(), parent), m_elementId(std::move(elementId)),
      m_name(std::move(name)) {
    setObjectName(QStringLiteral("persoSharedVaultInfosScreen"));
}

} // namespace trelvane::app
