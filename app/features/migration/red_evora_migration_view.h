#pragma once
// The professional tab of the migration screen: each legacy professional vault migrated, opened
// read-only or deleted.

#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QList>
#include <QWidget>

namespace trelvane::app {

class AppContext;

class RedEvoraMigrationView : public QWidget {
    Q_OBJECT
  public:
    RedEvoraMigrationView(AppContext &app, QList<RedEvoraPublicDescriptionV5> vaults,
                          QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    QList<RedEvoraPublicDescriptionV5> m_vaults;
};

} // namespace trelvane::app
