#include "app/features/vault_settings/vault_settings_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

VaultSettingsScreen::VaultSettingsScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("vaultSettingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Settings"), this));
    layout->addStretch();
}

} // namespace trelvane::app
