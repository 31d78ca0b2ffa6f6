#pragma once
// The personal tab of the migration screen: each legacy personal vault migrated or deleted.

#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QList>
#include <QWidget>

namespace trelvane::app {

class AppContext;

class PersoVaultMigrationView : public QWidget {
    Q_OBJECT
  public:
    PersoVaultMigrationView(AppContext &app, QList<PersoVaultPublicDescriptionV5> vaults,
                            bool hiddenSettingsUnlocked, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    QList<PersoVaultPublicDescriptionV5> m_vaults;
    bool m_hiddenSettingsUnlocked;
};

} // namespace trelvane::app
