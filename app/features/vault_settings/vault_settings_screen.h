#pragma once
// The settings of the current vault (auto-lock, clipboard, name, export, identifier, deletion),
// followed by the global settings.

#include "app/shell/navigator.h"

namespace trelvane::app {

class AppContext;

class VaultSettingsScreen : public Screen {
    Q_OBJECT
  public:
    explicit VaultSettingsScreen(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
