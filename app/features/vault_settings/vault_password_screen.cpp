#include "app/features/vault_settings/vault_password_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

VaultPassword::VaultPassword(AppContext &app, QWidget *parent) : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("vaultPasswordScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Vault's password & biometry"), this));
    layout->addStretch();
}

} // namespace trelvane::app
