/*
 * Keeps one-shot timers in a list, each stamped with a due time on a clock that moves when
 * advance() is called, and runs their callbacks inside that call. An entry shares a bool with the
 * handle given to the caller: destroying the handle clears it, which cancels the timer. Firing
 * clears it too, and shared ownership lets a handle outlive its entry.
 */
#pragma once
// Timers driven by a manual clock: nothing fires until the test moves time forward.

#include "utils/timer_source.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

namespace trelvane::testing {

class ManualTimerSource : public TimerSource {
  public:
    std::unique_ptr<OneShotTimer> startOneShot(std::chrono::milliseconds delay,
                                               std::function<void()> onFire) override {
        auto alive = std::make_shared<bool>(true);
        m_entries.push_back(
            {m_now + std::max<qint64>(0, delay.count()), m_sequence++, std::move(onFire), alive});
        return std::make_unique<Handle>(alive);
    }

    // Moves the clock forward by `by`, firing the timers that fall due, in order.
    void advance(std::chrono::milliseconds by) {
        const qint64 target = m_now + by.count();
        for (;;) {
            // Repeated on each pass because the callback just run may have destroyed other
            // handles.
            std::erase_if(m_entries, [](const Entry &e) { return !*e.alive; });
            auto next = std::min_element(
                m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
                    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                });
            if (next == m_entries.end() || next->due > target) {
                break;
            }
            // A timer started by a callback counts from this due time, not from the target: from
            // 0, advance(100) fires a self-restarting 30 ms timer at 30, 60 and 90.
            m_now = next->due;
            *next->alive = false;
            // Moved out and erased before the call, since the callback may start a timer and
            // reallocate m_entries, which would invalidate next.
            std::function<void()> fire = std::move(next->onFire);
            m_entries.erase(next);
            fire();
        }
        m_now = target;
    }

    qint64 nowMs() const { return m_now; }
    int pendingCount() const {
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [](const Entry &e) { return *e.alive; }));
    }

  private:
    struct Entry {
        qint64 due;
        quint64 sequence;
        std::function<void()> onFire;
        std::shared_ptr<bool> alive;
    };
    class Handle : public OneShotTimer {
      public:
        explicit Handle(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
        ~Handle() override { *m_alive = false; }

      private:
        std::shared_ptr<bool> m_alive;
    };

    qint64 m_now = 0;
    quint64 m_sequence = 0;
    std::vector<Entry> m_entries;
};

} // namespace trelvane::testing
