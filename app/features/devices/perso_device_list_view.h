#pragma once
// The devices tab of a personal vault: the devices that hold a synchronised copy of the vault,
// their statuses, their revocation, and the way to connect a new device.

#include <QWidget>

namespace trelvane::app {

class AppContext;

class PersoDeviceListView : public QWidget {
    Q_OBJECT
  public:
    explicit PersoDeviceListView(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
