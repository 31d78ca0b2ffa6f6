#include "app/features/devices/connect_new_device_screen.h"

namespace trelvane::app {

ConnectNewDeviceScreen::ConnectNewDeviceScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("Connect a new device"), parent), m_app(app) {
    setObjectName(QStringLiteral("connectNewDeviceScreen"));
}

} // namespace trelvane::app
