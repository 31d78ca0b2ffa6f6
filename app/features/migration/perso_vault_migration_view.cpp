#include "app/features/migration/perso_vault_migration_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace trelvane::app {

PersoVaultMigrationView::PersoVaultMigrationView(AppContext &app,
                                                 QList<PersoVaultPublicDescriptionV5> vaults,
                                                 bool hiddenSettingsUnlocked, QWidget *parent)
    : QWidget(parent), m_app(app), m_vaults(std::move(vaults)),
      m_hiddenSettingsUnlocked(hiddenSettingsUnlocked) {
    setObjectName(QStringLiteral("persoVaultMigrationView"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This screen is not available yet."), this));
}

} // namespace trelvane::app
