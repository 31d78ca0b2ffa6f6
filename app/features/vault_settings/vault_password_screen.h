#pragma once
// The master password and biometric unlock of the current vault: define, change or remove the
// password, and choose the trusted contacts who keep the key to a forgotten one.

#include "app/shell/navigator.h"

namespace trelvane::app {

class AppContext;

class VaultPassword : public Screen {
    Q_OBJECT
  public:
    explicit VaultPassword(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
