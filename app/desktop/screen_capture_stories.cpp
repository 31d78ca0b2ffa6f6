/*
 * Forbids or allows screen capture through the platform channel and records the outcome in the
 * preference state, which tells its listeners. Allowing also arms a one-shot timer that forbids
 * again. The host is asked first and the state written afterwards, so a call that raises leaves
 * the recorded value alone. The application is looked up again after a wait, because it may have
 * gone meanwhile.
 */
#include "app/desktop/screen_capture_stories.h"

#include "app/desktop/screen_capture_preference.h"
#include "app/desktop/trelvane_platform_channel.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/main_window.h"

#include <memory>

namespace trelvane::app {

namespace {

// The pending re-protection timer, kept by the window so that it goes with it.
class ReprotectionTimer : public QObject {
  public:
    // The class has no Q_OBJECT, so the lookup matches by this name alone: no other direct child
    // of the window may carry it.
    static constexpr const char *kName = "screenCaptureReprotectionTimer";

    static ReprotectionTimer *find() {
        auto *app = tryGlobalAppRef();
        return app ? app->window().findChild<ReprotectionTimer *>(QString::fromLatin1(kName),
                                                                  Qt::FindDirectChildrenOnly)
                   : nullptr;
    }
    static ReprotectionTimer &of(AppContext &app) {
        if (auto *found = app.window().findChild<ReprotectionTimer *>(QString::fromLatin1(kName),
                                                                      Qt::FindDirectChildrenOnly)) {
            return *found;
        }
        auto *made = new ReprotectionTimer(&app.window());
        made->setObjectName(QString::fromLatin1(kName));
        return *made;
    }

    explicit ReprotectionTimer(QObject *parent) : QObject(parent) {}

    std::unique_ptr<OneShotTimer> pending;
};

QCoro::Task<void> reprotectScreenCapture() {
    auto *app = tryGlobalAppRef();
    if (!app) {
        co_return;
    }
    co_await app->platformChannel().disableScreenCapture();
    if (auto *still = tryGlobalAppRef()) {
        still->screenCapturePreference().setForbidden(true);
    }
}

} // namespace

QCoro::Task<void> ScreenCapturePreferenceStories::setPreventScreenCapture(
    std::optional<std::chrono::seconds> duration, bool prevent) {
    AppContext &app = globalAppRef();
    if (prevent) {
        // Cancelled before the wait, so that the timer cannot fire while the host call is running.
        ReprotectionTimer::of(app).pending.reset();
        co_await app.platformChannel().disableScreenCapture();
        if (auto *still = tryGlobalAppRef()) {
            still->screenCapturePreference().setForbidden(true);
        }
        co_return;
    }
    if (!duration) {
        co_return;
    }
    co_await app.platformChannel().enableScreenCapture();
    auto *still = tryGlobalAppRef();
    if (!still) {
        co_return;
    }
    still->screenCapturePreference().setForbidden(false);
    auto &timer = ReprotectionTimer::of(*still);
    CoreContext *core = &still->core();
    // Replacing a pending timer cancels it: never two.
    timer.pending = still->timers().startOneShot(*duration, [core] {
        // A copy on the stack outlives the callback's own captures, should the timer be destroyed.
        // The holder is looked up afresh because the window may have gone.
        CoreContext *context = core;
        if (auto *found = ReprotectionTimer::find()) {
            // Fired: nothing is pending any more.
            auto fired = std::move(found->pending);
            runDetached(*context, reprotectScreenCapture());
        }
    });
}

// Uses find() rather than of(), so asking never creates the holder.
bool ScreenCapturePreferenceStories::hasPendingTimer() {
    auto *timer = ReprotectionTimer::find();
    return timer && timer->pending;
}

// Changes neither the recorded state nor the timer; while captures are allowed it does nothing.
QCoro::Task<void> maybeActivateScreenProtection() {
    AppContext &app = globalAppRef();
    if (app.screenCapturePreference().isForbidden()) {
        co_await app.platformChannel().disableScreenCapture();
    }
}

} // namespace trelvane::app
