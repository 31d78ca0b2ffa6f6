#pragma once
// The banner state of the urgent message and its polling: while the window is visible, each
// fetch arms the next one after the interval the server gave; hiding the window cancels it and
// showing it again fetches at once. There is never more than one pending re-fetch, and a fetch
// that ends while the window is hidden arms none, so hiding and showing quickly cannot leave
// extra polling chains behind; when fetches overlap, the one started last decides.

#include "app/features/emergency_message/emergency_message.h"
#include "utils/timer_source.h"

#include <QObject>

#include <memory>

namespace trelvane::app {

class EmergencyMessageStateNotifier : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<QDateTime()>;

    // `clock`: the current time; `appVersion`: the running version as built.
    EmergencyMessageStateNotifier(std::shared_ptr<EmergencyMessageService> service,
                                  std::shared_ptr<TimerSource> timers, Clock clock,
                                  std::function<QString()> appVersion, QObject *parent = nullptr);
    ~EmergencyMessageStateNotifier() override;

    const EmergencyMessageBannerState &state() const { return m_state; }
    void setService(std::shared_ptr<EmergencyMessageService> service) {
        m_service = std::move(service);
    }

    // Fetches now, then every interval until paused. Never raises.
    QCoro::Task<void> launchEmergencyMessagePeriodicFetch();
    // Cancels the pending re-fetch; a fetch under way arms none when it ends.
    void pauseEmergencyMessagePeriodicFetch();
    void toggleEmergencyMessageBanner();

    bool hasPendingFetch() const { return m_timer != nullptr; }

  signals:
    void stateChanged(const trelvane::app::EmergencyMessageBannerState &state);

  private:
    void setState(EmergencyMessageBannerState state);

    std::shared_ptr<EmergencyMessageService> m_service;
    std::shared_ptr<TimerSource> m_timers;
    Clock m_clock;
    std::function<QString()> m_appVersion;
    EmergencyMessageBannerState m_state;
    std::unique_ptr<OneShotTimer> m_timer;
    bool m_polling = false;
    quint64 m_fetchGeneration = 0;
};

} // namespace trelvane::app
