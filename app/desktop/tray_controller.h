#pragma once
// The icon of the application in the desktop's tray. Behind an interface because a tray needs a
// tray host (there is none offscreen): tests put a recording one in its place.

#include <QObject>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace trelvane::app {

class TrayController : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Whether the desktop shows tray icons at all; without one, a hidden window could not be
    // brought back from the tray.
    virtual bool isAvailable() const = 0;
    // Shows the icon with its tooltip. Raises when the icon cannot be set up.
    virtual void setUp(const QIcon &icon, const QString &toolTip) = 0;
    // The menu of a right click; the caller keeps it alive while it is set.
    virtual void setContextMenu(QMenu *menu) = 0;

  signals:
    // A left click on the icon.
    void clicked();
};

// The desktop's own tray (an XEmbed tray, or a StatusNotifier host over D-Bus).
class SystemTrayController : public TrayController {
    Q_OBJECT
  public:
    using TrayController::TrayController;

    bool isAvailable() const override;
    void setUp(const QIcon &icon, const QString &toolTip) override;
    void setContextMenu(QMenu *menu) override;

  private:
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace trelvane::app
