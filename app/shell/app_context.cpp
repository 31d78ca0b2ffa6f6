/*
 * Holds what code anywhere in the interface needs and publishes one instance through a
 * process-wide pointer. Navigator, layers, loading and the default toasts are fetched from the
 * window at each call, while the file chooser and the desktop services are built here. The core
 * and the window are held by reference, so both must outlive the context.
 */
#include "app/shell/app_context.h"

#include "app/desktop/app_visibility.h"
#include "app/desktop/autolock_with_session_preference.h"
#include "app/desktop/screen_capture_preference.h"
#include "app/desktop/trelvane_platform_channel.h"
#include "app/shell/file_chooser.h"
#include "app/shell/main_window.h"
#include "app/shell/toast_host.h"

namespace trelvane::app {

namespace {
AppContext *g_app = nullptr;
}

AppContext::AppContext(CoreContext &core, MainWindow &window, std::shared_ptr<TimerSource> timers)
    : m_core(core), m_window(window), m_timers(std::move(timers)),
      m_files(std::make_shared<NativeFileChooser>(&window)),
      m_visibility(std::make_unique<AppVisibility>()),
      m_screenCapture(std::make_unique<ScreenCapturePreferenceState>()),
      m_platformChannel(
          std::make_unique<TrelvanePlatformChannel>(std::make_shared<LinuxPlatformChannelHost>())),
      m_autolockWithSession(std::make_unique<AutolockWithSessionPreferenceState>()) {}

AppContext::~AppContext() {
    // Withdraws only itself: if another context has been published since, that one stays
    // reachable.
    if (g_app == this) {
        g_app = nullptr;
    }
}

Navigator &AppContext::navigator() const {
    return m_window.navigator();
}
LayerHost &AppContext::layers() const {
    return m_window.layers();
}
LoadingNotifier &AppContext::loading() const {
    return m_window.loading();
}

ToastSink &AppContext::toasts() const {
    // The cast gives both branches one type, so the result refers to the sink itself.
    return m_toastSink ? *m_toastSink : static_cast<ToastSink &>(m_window.toastHost());
}

AppContext &globalAppRef() {
    if (!g_app) {
        throw AppNotStarted();
    }
    return *g_app;
}

AppContext *tryGlobalAppRef() {
    return g_app;
}

void setGlobalAppRef(AppContext *app) {
    g_app = app;
}

} // namespace trelvane::app
