#pragma once
// The frame around the route stack: a band at the top of every page holding the warnings of the
// whole application, and the pages beneath it. With nothing to warn about, the pages fill the
// frame.
//
// The band shows, stacked, the red banner of the maker's urgent message and the orange strip
// "Failed to setup socket server..." while the browser-extension server has no bound port. Once
// the interface started, the frame also polls the urgent message while the window is visible,
// opens the update dialog when the update check finds a newer version (one dialog at a time),
// and says in a toast when the screen-capture preference changes.

#include "app/features/app_update/app_update_check.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;

namespace trelvane {
class CoreContext;
class TrelvaneSocketServer;
} // namespace trelvane

namespace trelvane::app {

class EmergencyMessageBanner;
class EmergencyMessageStateNotifier;

class ContainerScreen : public QWidget {
    Q_OBJECT
  public:
    ContainerScreen(CoreContext &core, QWidget *child, QWidget *parent);
    ~ContainerScreen() override;

    // The top band (its height is where the pages start).
    QWidget *band() const { return m_band; }
    QWidget *socketWarning() const { return m_socketWarning; }

    // Follows the browser-extension server of the context, once the engine registered it.
    void watchSocketServer();
    // Shows or hides the strip (the server's state decides, through watchSocketServer).
    void showSocketWarning(bool shown);

    // Starts the urgent-message polling, the update check and the screen-capture toasts; called
    // once the interface started (globalAppRef() is set).
    void startWatchers();

    // Made by startWatchers; none before.
    AppUpdateCheck *updateCheck() const { return m_updateCheck; }
    EmergencyMessageStateNotifier *emergencyMessages() const { return m_emergency; }
    EmergencyMessageBanner *emergencyBanner() const { return m_banner; }
    bool isUpdateDialogShown() const { return m_updateDialogShown; }

  private:
    void refreshBand();
    void onVisibilityChanged(bool visible);
    void onUpdateAvailable(const AppUpdateRecord &record);
    QCoro::Task<void> openUpdateDialog(AppUpdateRecord record);

    CoreContext &m_core;
    QWidget *m_band;
    QWidget *m_socketWarning;
    bool m_socketWarningShown = false;
    AppUpdateCheck *m_updateCheck = nullptr;
    EmergencyMessageStateNotifier *m_emergency = nullptr;
    EmergencyMessageBanner *m_banner = nullptr;
    bool m_updateDialogShown = false;
};

} // namespace trelvane::app
