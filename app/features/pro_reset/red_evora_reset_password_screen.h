#pragma once
// A new master password for a locked professional vault, with an administrator's approval.

#include "app/shell/navigator.h"

#include <cstdint>

namespace trelvane::app {

class AppContext;

class RedEvoraResetPasswordScreen : public Screen {
    Q_OBJECT
  public:
    RedEvoraResetPasswordScreen(AppContext &app, std::int64_t vaultIndex,
                                QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    std::int64_t m_vaultIndex;
};

} // namespace trelvane::app
