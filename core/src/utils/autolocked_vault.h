#pragma once
// The automatic lock that both vault controllers carry: a one-shot timer that locks the vault and
// then runs the caller's callback.

#include "utils/timer_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trelvane {

class AutolockedVault {
  public:
    virtual ~AutolockedVault();
    AutolockedVault(const AutolockedVault &) = delete;
    AutolockedVault &operator=(const AutolockedVault &) = delete;

    // Remembers delay and callback and starts a one-shot timer of `delaySeconds` (a negative delay
    // counts as 0). When it fires the vault is locked, then the callback runs. A timer still
    // pending is replaced, so one arming never fires twice.
    void setAutolockTimer(int delaySeconds, std::function<void()> onAutolock = {});
    // Cancels a pending timer and forgets delay and callback.
    void cancelAutolockTimer();
    // Starts a pending timer again with the same delay and callback, when both are known;
    // otherwise (nothing pending, or already fired) does nothing.
    void resetAutolockDelay();

    bool isAutolockTimerPending() const { return m_timer != nullptr; }
    std::optional<int> autolockDelay() const { return m_delay; }

  protected:
    explicit AutolockedVault(std::shared_ptr<TimerSource> timers = nullptr);

    // The controller's lock. It returns at once: a lock that takes time is started, not awaited,
    // and reports its own failures.
    virtual void lockOnAutolock() = 0;

  private:
    void startTimer();
    void fire(std::uint64_t arming);

    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<OneShotTimer> m_timer;
    std::optional<int> m_delay;
    std::function<void()> m_callback;
    std::uint64_t m_arming = 0;
};

} // namespace trelvane
