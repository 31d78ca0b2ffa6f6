#pragma once
// The one window of the application, from the bottom up: the frame with the route stack, the
// layers (dialogs and sheets), the loading overlay and the toasts; one grab() captures it all.
// When the start fails, the start-up error screen takes the whole window instead.

#include "app/shell/app_context.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QStackedLayout;

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

class AppStartError;
class ContainerScreen;
class DesktopBehaviorWrapper;
class FocusKeeper;
class LayerHost;
class LoadingNotifier;
class LoadingOverlay;
class Navigator;
class Screen;
class ToastHost;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize kDefaultSize{1000, 720};

    // `timers`: the toasts' clock (the event loop's when none is given).
    explicit MainWindow(CoreContext &core, std::shared_ptr<TimerSource> timers = nullptr);
    ~MainWindow() override;

    // Starts the interface with `home` at the bottom of the route stack; from then on
    // globalAppRef() is this window's application.
    void startInterface(Screen *home);
    // Replaces everything by the start-up error screen, for the rest of the process.
    void showStartError(const QString &error, const QString &trace);

    AppContext &app() { return *m_app; }
    Navigator &navigator() const { return *m_navigator; }
    LayerHost &layers() const { return *m_layers; }
    LoadingNotifier &loading() const { return *m_loading; }
    LoadingOverlay &loadingOverlay() const { return *m_overlay; }
    ToastHost &toastHost() const { return *m_toasts; }
    ContainerScreen &frame() const { return *m_frame; }
    // Close to the tray, the tray icon and menu, the visibility of the window.
    DesktopBehaviorWrapper &desktop() const { return *m_desktop; }
    AppStartError *startError() const;

    // A search field: Escape there erases its text, as a person would by hand. Escape in any other
    // text field stays in the field; it is never a back request.
    static void clearOnEscape(QLineEdit *field);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    void observeNavigation();

    CoreContext &m_core;
    std::unique_ptr<AppContext> m_app;
    QStackedLayout *m_pages;
    QWidget *m_root;
    LoadingNotifier *m_loading;
    Navigator *m_navigator;
    ContainerScreen *m_frame;
    LayerHost *m_layers;
    LoadingOverlay *m_overlay;
    ToastHost *m_toasts;
    DesktopBehaviorWrapper *m_desktop;
    FocusKeeper *m_focus;
    QPointer<AppStartError> m_startError;
};

} // namespace trelvane::app
