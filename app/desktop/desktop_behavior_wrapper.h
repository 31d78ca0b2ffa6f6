#pragma once
// The window's desktop behaviour: closing it hides it to the tray, a left click on the tray icon
// shows it again, and the tray menu's one entry quits the program. Where the desktop has no tray,
// closing minimises instead, so that the window can always be reached again. Until the interface
// starts (and with it the tray), closing the window ends the program. It also feeds the
// window's visibility: minimise and close make it false, restore and showing from the tray true.

#include <QObject>
#include <QPointer>

#include <memory>

class QMenu;
class QWidget;

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

class AppVisibility;
class TrayController;

class DesktopBehaviorWrapper : public QObject {
    Q_OBJECT
  public:
    DesktopBehaviorWrapper(CoreContext &core, QWidget &window, AppVisibility &visibility);
    ~DesktopBehaviorWrapper() override;

    // The first build: sets the tray up and corrects the visibility once by whether the window
    // is minimised. The tray is set up again whenever the interface language changes.
    void start();

    TrayController &tray() const { return *m_tray; }
    // Puts another tray in place of the desktop's one (set up at once when started).
    void setTray(std::unique_ptr<TrayController> tray);
    // The tray's context menu; null until the tray was set up.
    QMenu *menu() const { return m_menu.get(); }

    // Brings the window back: restored when minimised, shown, raised and, where the window
    // manager allows, focused.
    void showWindow();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void initSystemTray();
    void onCloseRequested();

    CoreContext &m_core;
    QWidget &m_window;
    AppVisibility &m_visibility;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<QMenu> m_menu;
    bool m_started = false;
    // The application is quitting: its windows may close for good.
    bool m_quitting = false;
};

// After a Windows Hello prompt the other desktop needed its window hidden and shown again before
// text fields took typing. Nothing of that is needed here, and hiding would flip the visibility
// that arms the auto-lock in the middle of an unlock: it does nothing.
void hackFixWindowsTextInputWritabilityAfterWindowsHello();

} // namespace trelvane::app
