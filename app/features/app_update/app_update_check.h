#pragma once
// The update check over the run: the version information is asked once, cached, and asked again
// at the interval the server gives; each computation reports the update record it finds.

#include "app/features/app_update/app_update_record.h"
#include "utils/timer_source.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trelvane {
class AppVersionInformationsDto;
}

namespace trelvane::app {

// Asks for the version information; raises when it cannot.
using AppVersionSource = std::function<QCoro::Task<AppVersionInformationsDto>()>;

class AppUpdateCheck : public QObject {
    Q_OBJECT
  public:
    // `appVersion`: the running version as built (cut here to "major.minor.patch").
    AppUpdateCheck(AppVersionSource source, std::shared_ptr<TimerSource> timers,
                   std::function<QString()> appVersion, QObject *parent = nullptr);
    ~AppUpdateCheck() override;

    void setSource(AppVersionSource source) { m_source = std::move(source); }

    // Computes the value: the first time (and after each tick of the check timer) the
    // information is fetched, otherwise the cached one is used. Never raises.
    QCoro::Task<void> check();
    // The cached information is stale: fetch it again and compute the value again.
    void invalidate();

    // The last computed value; none before the first computation ends or when it failed.
    const std::optional<AppUpdateRecord> &record() const { return m_record; }
    bool hasPendingCheck() const { return m_timer != nullptr; }

  signals:
    // A computation ended with an update to offer (every time, the same record included).
    void updateAvailable(const trelvane::app::AppUpdateRecord &record);
    // A computation ended (with or without a record, or failed on a version text).
    void checked();

  private:
    QCoro::Task<AppVersionInformationsDto> versionInformations();

    AppVersionSource m_source;
    std::shared_ptr<TimerSource> m_timers;
    std::function<QString()> m_appVersion;
    std::unique_ptr<AppVersionInformationsDto> m_cached;
    std::unique_ptr<OneShotTimer> m_timer;
    std::optional<AppUpdateRecord> m_record;
    quint64 m_generation = 0;
    bool m_formatErrorLogged = false;
};

} // namespace trelvane::app
