#pragma once
// The vaults the previous major version left on this device: migrated, re-migrated, opened
// read-only or deleted from here.

#include "app/shell/navigator.h"

namespace trelvane::app {

class AppContext;

class MigrateFromV5Screen : public Screen {
    Q_OBJECT
  public:
    MigrateFromV5Screen(AppContext &app, bool hiddenSettingsUnlocked, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    bool m_hiddenSettingsUnlocked;
};

} // namespace trelvane::app
