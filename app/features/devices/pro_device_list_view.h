#pragma once
// The devices tab of a professional vault: the devices the organisation authorised for the
// person, their renaming and revocation, and the set-up link for another device.

#include <QWidget>

namespace trelvane::app {

class AppContext;

class ProDeviceListView : public QWidget {
    Q_OBJECT
  public:
    explicit ProDeviceListView(AppContext &app, QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

} // namespace trelvane::app
