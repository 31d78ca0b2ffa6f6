/*
 * Finds out whether an update should be offered, and repeats that on a timer. A check fetches the
 * version information through the replaceable source, or takes the cached copy, arms the timer for
 * the next round, compares the versions and reports by signals. When the timer fires, the cache is
 * dropped and the same path runs again. Each check takes a new generation number, and a check that
 * resumes with an outdated number ends silently.
 */
#include "app/features/app_update/app_update_check.h"

#include "app/features/app_update/app_update.h"

#include "app/features/app_update/polling_period.h"
#include "app/features/app_update/version_comparison.h"
#include "app/start/app_start.h"
#include "exceptions/trelvane_core_exception.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QPointer>
#include <QtDebug>

namespace trelvane::app {

namespace {

// The engine is looked up at each call, so one started later is found by the next fetch. As this
// is a coroutine, the exception reaches whoever awaits the task.
QCoro::Task<AppVersionInformationsDto> fetchVersionsFromEngine(CoreContext &core) {
    auto engine = core.registry().tryGet<TrelvaneCore>();
    if (!engine) {
        throw UnhandledException(QStringLiteral("the engine is not started"));
    }
    co_return co_await engine->fetchAppVersionInformations();
}

} // namespace

// With no platform version there is nothing to compare, so a failed fetch offers no update.
AppVersionInformationsDto defaultAppVersionInformations() {
    return AppVersionInformationsDto(QStringLiteral("0.0.0"), {}, 60);
}

std::optional<AppUpdateRecord> appUpdateRecord(const QString &currentVersion,
                                               const AppVersionInformationsDto &informations) {
    const std::optional<QString> expected = informations.mostRecentVersionFor(kCurrentPlatformName);
    if (!expected || isVersionGreaterOrEqual(currentVersion, *expected)) {
        return std::nullopt;
    }
    // Running 2.4.1 with 2.5.0 as most recent: a minimum of 2.4.5 gives a blocking record that
    // expects 2.4.5, a minimum of 2.0.0 a non-blocking one that expects 2.5.0.
    const bool blocking =
        isVersionLowerThan(currentVersion, informations.minimumAllowedAppVersion());
    return AppUpdateRecord{
        currentVersion, blocking ? informations.minimumAllowedAppVersion() : *expected, blocking};
}

AppVersionSource engineAppVersionSource(CoreContext &core) {
    // The context is held by reference and must outlive the source.
    return [&core] { return fetchVersionsFromEngine(core); };
}

AppUpdateCheck::AppUpdateCheck(AppVersionSource source, std::shared_ptr<TimerSource> timers,
                               std::function<QString()> appVersion, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_timers(std::move(timers)),
      m_appVersion(std::move(appVersion)) {}

AppUpdateCheck::~AppUpdateCheck() = default;

QCoro::Task<AppVersionInformationsDto> AppUpdateCheck::versionInformations() {
    if (m_cached) {
        co_return *m_cached;
    }
    QPointer<AppUpdateCheck> self(this);
    std::optional<AppVersionInformationsDto> fetched;
    try {
        // The copy keeps the callable alive during the wait, even if setSource replaces the member
        // or this object is destroyed.
        AppVersionSource source = m_source;
        fetched = co_await source();
    } catch (...) {
        // Background request: a failure is the default information, reported nowhere.
    }
    if (!fetched) {
        fetched = defaultAppVersionInformations();
    }
    // The object may have been destroyed during the wait. The defaults are cached too, so after a
    // failure the next request to the server waits for the timer.
    if (self) {
        m_cached = std::make_unique<AppVersionInformationsDto>(*fetched);
    }
    co_return *fetched;
}

QCoro::Task<void> AppUpdateCheck::check() {
    // A new computation replaces the previous one and its timer.
    m_timer.reset();
    const quint64 generation = ++m_generation;
    QPointer<AppUpdateCheck> self(this);
    const QString current = removeSuffixFromVersion(m_appVersion());
    const AppVersionInformationsDto informations = co_await versionInformations();
    // If check() runs again while the first call waits, the generation goes from 1 to 2 and the
    // first call stops here, arming no timer and emitting nothing.
    if (!self || generation != m_generation) {
        co_return;
    }
    // Armed before the comparison, so that a version text that cannot be compared still leads
    // to the next check.
    m_timer = m_timers->startOneShot(pollingPeriod(informations.appVersionCheckIntervalInMinutes()),
                                     [this] { invalidate(); });
    try {
        m_record = appUpdateRecord(current, informations);
    } catch (const VersionFormatError &error) {
        m_record.reset();
        if (!m_formatErrorLogged) {
            m_formatErrorLogged = true;
            qWarning("update check: %s", error.what());
        }
        emit checked();
        co_return;
    }
    if (m_record) {
        emit updateAvailable(*m_record);
    }
    emit checked();
}

void AppUpdateCheck::invalidate() {
    // Without this, check() would reuse the old information and never ask the source.
    m_cached.reset();
    check();
}

} // namespace trelvane::app
