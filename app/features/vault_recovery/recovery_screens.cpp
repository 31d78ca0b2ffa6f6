#include "app/features/vault_recovery/recovery_screens.h"

namespace trelvane::app {

RecoverVaultScreen::RecoverVaultScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("recoverVaultScreen"));
}

ForgottenPasswordScreen::ForgottenPasswordScreen(AppContext &app, std::int64_t vaultIndex,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Forgotten password"), parent), m_app(app), m_vaultIndex(vaultIndex) {
    setObjectName(QStringLiteral("forgottenPasswordScreen"));
}

} // namespace trelvane::app
