#pragma once
// A tray for tests (offscreen has no tray host): records what was set up and lets a test click
// the icon.

#include "app/desktop/tray_controller.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <stdexcept>

namespace trelvane::app::test_support {

class FakeTray : public TrayController {
    Q_OBJECT
  public:
    bool isAvailable() const override { return available; }
    void setUp(const QIcon &icon, const QString &toolTip) override {
        if (failSetUp) {
            throw std::runtime_error("the tray host refused the icon");
        }
        ++setUps;
        lastIcon = icon;
        lastToolTip = toolTip;
    }
    void setContextMenu(QMenu *value) override { menu = value; }

    void click() { emit clicked(); }

    bool available = true;
    bool failSetUp = false;
    int setUps = 0;
    QIcon lastIcon;
    QString lastToolTip;
    QPointer<QMenu> menu;
};

} // namespace trelvane::app::test_support
