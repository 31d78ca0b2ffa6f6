#include "app/features/vault/vault_screen.h"

#include "app/shell/app_context.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

VaultScreen::VaultScreen(AppContext &app, Options options, QWidget *parent)
    : Screen(parent), m_app(app), m_options(options) {
    setObjectName(QStringLiteral("vaultScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This screen is not available yet."), this));
    layout->addStretch();
}

} // namespace trelvane::app
