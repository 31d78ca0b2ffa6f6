#pragma once
// Adding a vault: the choice between a personal and a professional vault, then for a personal one
// the choice between a new vault, pairing and recovery, and the new empty personal vault.

#include "app/shell/navigator.h"

namespace trelvane::app {

class AppContext;

// The first step, pushed by the vault list's "Add a vault".
class CreateVaultScreen : public Screen {
    Q_OBJECT
  public:
    explicit CreateVaultScreen(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
