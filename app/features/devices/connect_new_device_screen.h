#pragma once
// The source device's side of a pairing: a one-time code, as text and as a QR code, that a new
// device types to fetch the current personal vault.

#include "app/widgets/app_bar_screen.h"

namespace trelvane::app {

class ConnectNewDeviceScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit ConnectNewDeviceScreen(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
