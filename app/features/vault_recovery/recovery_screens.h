#pragma once
// Getting back into a personal vault through a trusted contact: restoring the whole vault from
// the data backup the contact keeps, or replacing a forgotten master password with the backup of
// it the contact keeps. Both take a one-time code the contact made.

#include "app/shell/navigator.h"
#include "app/widgets/app_bar_screen.h"

#include <cstdint>

namespace trelvane::app {

class AppContext;

class RecoverVaultScreen : public Screen {
    Q_OBJECT
  public:
    explicit RecoverVaultScreen(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

class ForgottenPasswordScreen : public AppBarScreen {
    Q_OBJECT
  public:
    ForgottenPasswordScreen(AppContext &app, std::int64_t vaultIndex, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    std::int64_t m_vaultIndex;
};

} // namespace trelvane::app
