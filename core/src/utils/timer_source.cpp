#include "utils/timer_source.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace trelvane {

namespace {

class QtOneShotTimer final : public OneShotTimer {
  public:
    QtOneShotTimer(std::chrono::milliseconds delay, std::function<void()> onFire)
        : m_timer(new QTimer) {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(onFire));
        // QTimer counts in int milliseconds; a longer delay waits as long as it can.
        const auto clamped = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, INT_MAX);
        m_timer->start(static_cast<int>(clamped));
    }
    ~QtOneShotTimer() override {
        // The timer may be the one whose timeout is running right now: stop it and let the
        // event loop delete it.
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

  private:
    QTimer *m_timer;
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
