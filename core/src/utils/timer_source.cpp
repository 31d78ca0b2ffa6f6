#include "utils/timer_source.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace trelvane {

namespace {

class QtOneShotTimer final : public OneShotTimer {
  public:
    QtOneShotTimer(std::chrono::milliseconds delay, std::function<void()> onFire)
        : m_timer(new QTimer), m_firing(std::make_shared<bool>(false)) {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_timer,
                         [firing = m_firing, onFire = std::move(onFire)] {
                             *firing = true;
                             onFire();
                             *firing = false;
                         });
        // QTimer counts in int milliseconds; a longer delay waits as long as it can.
        const auto clamped = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, INT_MAX);
        m_timer->start(static_cast<int>(clamped));
    }
    ~QtOneShotTimer() override {
        if (*m_firing) {
            // Destroyed from its own timeout: the timer may not be deleted while it delivers it.
            QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
            m_timer->deleteLater();
        } else {
            delete m_timer;
        }
    }

  private:
    QTimer *m_timer;
    std::shared_ptr<bool> m_firing;
};

class EventLoopTimerSource final : public TimerSource {
  public:
    std::unique_ptr<OneShotTimer> startOneShot(std::chrono::milliseconds delay,
                                               std::function<void()> onFire) override {
        return std::make_unique<QtOneShotTimer>(delay, std::move(onFire));
    }
};

} // namespace

std::shared_ptr<TimerSource> TimerSource::eventLoopTimers() {
    return std::make_shared<EventLoopTimerSource>();
}

} // namespace trelvane
