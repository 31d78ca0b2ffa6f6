#pragma once
// Where one-shot timers come from, so that code that waits can be driven by a manual clock in
// tests instead of real time.

#include <chrono>
#include <functional>
#include <memory>

namespace trelvane {

// A pending one-shot timer; destroying it cancels it.
class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
};

class TimerSource {
  public:
    virtual ~TimerSource() = default;
    // Runs `onFire` once, after `delay`, on the calling thread's event loop, unless the returned
    // timer is destroyed first. A delay of 0 fires on the loop's next turn.
    [[nodiscard]] virtual std::unique_ptr<OneShotTimer>
    startOneShot(std::chrono::milliseconds delay, std::function<void()> onFire) = 0;

    // The event loop's own timers.
    static std::shared_ptr<TimerSource> eventLoopTimers();
};

} // namespace trelvane
