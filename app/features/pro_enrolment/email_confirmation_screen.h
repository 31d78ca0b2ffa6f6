#pragma once
// The last step of enrolling this device: the code the organisation e-mailed.

#include "app/shell/navigator.h"

#include <cstdint>

namespace trelvane::app {

class AppContext;

class EmailConfirmationScreen : public Screen {
    Q_OBJECT
  public:
    EmailConfirmationScreen(AppContext &app, std::int64_t vaultIndex, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    std::int64_t m_vaultIndex;
};

} // namespace trelvane::app
