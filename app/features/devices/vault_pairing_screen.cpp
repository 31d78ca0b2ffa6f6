#include "app/features/devices/vault_pairing_screen.h"

namespace trelvane::app {

VaultPairingScreen::VaultPairingScreen(AppContext &app, std::optional<QString> code,
                                       QWidget *parent)
    : Screen(parent), m_app(app), m_code(std::move(code)) {
    setObjectName(QStringLiteral("vaultPairingScreen"));
}

} // namespace trelvane::app
