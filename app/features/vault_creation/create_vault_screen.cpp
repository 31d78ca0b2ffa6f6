#include "app/features/vault_creation/create_vault_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

CreateVaultScreen::CreateVaultScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("createVaultScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Vault setup"), this));
    layout->addStretch();
}

} // namespace trelvane::app
