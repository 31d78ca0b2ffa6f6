#pragma once
// The master password of a legacy professional vault, retrieved through the organisation's reset
// procedure before migrating or opening it read-only.

#include "app/shell/navigator.h"

#include <memory>

namespace trelvane {
class RedEvoraV5ForgottenPasswordInterface;
}

namespace trelvane::app {

class AppContext;

class RedEvoraResetPasswordV5Screen : public Screen {
    Q_OBJECT
  public:
    // `vault` is the legacy vault of the flow that pushed the screen; the screen shares it.
    RedEvoraResetPasswordV5Screen(AppContext &app,
                                  std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> vault,
                                  QWidget *parent = nullptr);

  private:
    AppContext &m_app;
    std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> m_vault;
};

} // namespace trelvane::app
