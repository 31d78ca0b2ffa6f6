#pragma once
// The application-wide access for code outside any screen (the loading overlay operations, the
// toasts, later the desktop-lock handler and the clipboard copy): set when the interface starts,
// cleared when its window goes away. Reading it before fails.

#include "utils/timer_source.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

class AppVisibility;
class AutolockWithSessionPreferenceState;
class FileChooser;
class LayerHost;
class LoadingNotifier;
class MainWindow;
class Navigator;
class ScreenCapturePreferenceState;
class ToastSink;
class TrelvanePlatformChannel;

// The vault opened last from the vault list; index -1 before any was opened. It is never reset,
// so between openings it names the vault opened last.
struct CurrentVault {
    bool isPro = false;
    std::int64_t index = -1;
};

class AppContext {
  public:
    AppContext(CoreContext &core, MainWindow &window, std::shared_ptr<TimerSource> timers);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    CoreContext &core() const { return m_core; }
    MainWindow &window() const { return m_window; }
    Navigator &navigator() const;
    LayerHost &layers() const;
    LoadingNotifier &loading() const;
    TimerSource &timers() const { return *m_timers; }
    const std::shared_ptr<TimerSource> &timerSource() const { return m_timers; }

    // The window's toast host, unless a test put another sink in its place.
    ToastSink &toasts() const;
    void setToastSink(ToastSink *sink) { m_toastSink = sink; }

    FileChooser &files() const { return *m_files; }
    void setFileChooser(std::shared_ptr<FileChooser> chooser) { m_files = std::move(chooser); }

    // The device identifier, fixed for the whole run.
    const QString &deviceUuid() const { return m_deviceUuid; }
    void setDeviceUuid(QString uuid) { m_deviceUuid = std::move(uuid); }

    // Whether a person can see the window.
    AppVisibility &visibility() const { return *m_visibility; }
    // Whether screen capture is forbidden (this run only).
    ScreenCapturePreferenceState &screenCapturePreference() const { return *m_screenCapture; }
    // The application's calls to the desktop host.
    TrelvanePlatformChannel &platformChannel() const { return *m_platformChannel; }

    // What the switch "lock with the session" shows: the value loaded or set last.
    AutolockWithSessionPreferenceState &autolockWithSessionPreference() const {
        return *m_autolockWithSession;
    }

    const CurrentVault &currentVault() const { return m_currentVault; }
    void setCurrentVault(CurrentVault vault) { m_currentVault = vault; }

  private:
    CoreContext &m_core;
    MainWindow &m_window;
    std::shared_ptr<TimerSource> m_timers;
    ToastSink *m_toastSink = nullptr;
    std::shared_ptr<FileChooser> m_files;
    QString m_deviceUuid;
    std::unique_ptr<AppVisibility> m_visibility;
    std::unique_ptr<ScreenCapturePreferenceState> m_screenCapture;
    std::unique_ptr<TrelvanePlatformChannel> m_platformChannel;
    std::unique_ptr<AutolockWithSessionPreferenceState> m_autolockWithSession;
    CurrentVault m_currentVault;
};

class AppNotStarted : public std::logic_error {
  public:
    AppNotStarted() : std::logic_error("the interface has not started") {}
};

// The current application; AppNotStarted before the interface starts.
AppContext &globalAppRef();
AppContext *tryGlobalAppRef();
void setGlobalAppRef(AppContext *app);

} // namespace trelvane::app
