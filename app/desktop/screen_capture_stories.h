#pragma once
// Lifting and restoring the screen-capture protection. The user may allow captures for 5, 30 or
// 60 minutes only; a one-shot timer then forbids them again. There is at most one such timer:
// one is only started when captures are allowed from the forbidden state (when none is pending),
// and forbidding cancels it.

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace trelvane::app {

class ScreenCapturePreferenceStories {
  public:
    // prevent: cancels the pending timer, asks the host to protect the window, then records
    // captures as forbidden. !prevent with a duration: asks the host to lift the protection,
    // records captures as allowed and starts the timer that forbids them again after `duration`.
    // !prevent without a duration: nothing. A failed host call raises and leaves the state as it
    // was.
    static QCoro::Task<void> setPreventScreenCapture(std::optional<std::chrono::seconds> duration,
                                                     bool prevent);
    // Whether a re-protection timer is pending.
    static bool hasPendingTimer();
};

// Asks the host to protect the window when captures are forbidden (after a vault was opened).
QCoro::Task<void> maybeActivateScreenProtection();

} // namespace trelvane::app
