/*
 * Runs the countdown that locks a vault and then calls the caller's callback. Starting and
 * cancelling both raise m_arming, and each timer carries the number it was started with, so fire()
 * can ignore a timer that has been replaced or cancelled. Firing clears the timer but keeps delay
 * and callback, which is why resetAutolockDelay() also tests m_timer.
 */
#include "utils/autolocked_vault.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <typeinfo>

namespace trelvane {

AutolockedVault::AutolockedVault(std::shared_ptr<TimerSource> timers)
    : m_timers(timers ? std::move(timers) : TimerSource::eventLoopTimers()) {}

AutolockedVault::~AutolockedVault() = default;

void AutolockedVault::setAutolockTimer(int delaySeconds, std::function<void()> onAutolock) {
    m_delay = delaySeconds;
    m_callback = std::move(onAutolock);
    startTimer();
}

void AutolockedVault::cancelAutolockTimer() {
    ++m_arming;
    m_timer.reset();
    m_delay.reset();
    m_callback = nullptr;
}

void AutolockedVault::resetAutolockDelay() {
    if (m_timer && m_delay && m_callback) {
        startTimer();
    }
}

void AutolockedVault::startTimer() {
    // The lambda captures this number by value; a later start or cancel makes it stale.
    const std::uint64_t arming = ++m_arming;
    m_timer.reset();
    const auto delay = std::chrono::seconds(std::max(0, m_delay.value_or(0)));
    m_timer = m_timers->startOneShot(delay, [this, arming] { fire(arming); });
}

void AutolockedVault::fire(std::uint64_t arming) {
    if (arming != m_arming || !m_timer) {
        return;
    }
    // No longer pending before anything runs: the lock or the callback may arm a new timer.
    std::unique_ptr<OneShotTimer> spent = std::move(m_timer);
    // Copied because the lock may call cancelAutolockTimer() or setAutolockTimer(), which would
    // change m_callback before it is run below.
    const std::function<void()> callback = m_callback;
    // Nothing may escape into the event loop. The error's text is not logged: it may quote data.
    try {
        lockOnAutolock();
    } catch (const std::exception &e) {
        qWarning("automatic lock failed: %s", typeid(e).name());
    } catch (...) {
        qWarning("automatic lock failed");
    }
    if (callback) {
        try {
            callback();
        } catch (const std::exception &e) {
            qWarning("the callback after the automatic lock failed: %s", typeid(e).name());
        } catch (...) {
            qWarning("the callback after the automatic lock failed");
        }
    }
}

} // namespace trelvane
