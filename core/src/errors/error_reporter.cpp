/*
 * Records failures and breadcrumbs in the local log, then takes one of two paths depending on
 * whether initialize has turned remote reporting on. While it is off, both methods print to
 * stderr. Once it is on, addLog collects messages in memory and reportException uploads them with
 * the failure and the release, environment and user id that initialize stored. A report does not
 * empty the collected messages, so the next report carries them again.
 */
#include "errors/error_reporter.h"

#include "errors/error_text.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>

namespace trelvane {

namespace {
constexpr qsizetype kMaxBreadcrumbs = 100;

void printToConsole(const QString &text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
} // namespace

SentryErrorReporter::SentryErrorReporter(std::shared_ptr<LocalLogger> logger, QString endpoint)
    : m_logger(std::move(logger)), m_endpoint(std::move(endpoint)) {}

QCoro::Task<void> SentryErrorReporter::initialize(AppFlavor flavor,
                                                  std::function<QCoro::Task<void>()> onStarted,
                                                  QString release, QString platformName,
                                                  UserIdReader userId, Uploader uploader) {
    // The dev flavour returns before anything is stored, so reports keep answering "debug_log";
    // onStarted still runs.
    if (flavor == AppFlavor::dev) {
        co_await onStarted();
        co_return;
    }
    m_release = std::move(release);
    m_environment = platformName + QLatin1Char('-') + appFlavorName(flavor);
    m_uploader = std::move(uploader);
    m_userId = co_await userId();
    // Set only once the user id is known, so a failed read leaves reporting off, and before
    // onStarted, so failures during start-up are already uploaded.
    m_enabled = true;
    co_await onStarted();
}

QCoro::Task<QString> SentryErrorReporter::reportException(QString stackTrace,
                                                          std::exception_ptr error) {
    const QString text = errorText(error);
    co_await m_logger->write(QStringLiteral("Report exception ") + text + QStringLiteral(", ") +
                             stackTrace);
    if (!m_enabled) {
        printToConsole(QStringLiteral("ERROR REPORT: ") + text + QStringLiteral(", ") + stackTrace);
        co_return QStringLiteral("debug_log");
    }
    // Id128 gives 32 hex digits without braces or hyphens. The caller gets this id even when
    // nothing is uploaded or the upload fails.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    if (m_endpoint.isEmpty() || !m_uploader) {
        co_return id; // no service configured: the report stays on this machine
    }
    QJsonObject report{
        {QStringLiteral("event_id"), id},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("release"), m_release},
        {QStringLiteral("environment"), m_environment},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), m_userId}}},
        {QStringLiteral("exception"),
         QJsonObject{{QStringLiteral("value"), text}, {QStringLiteral("stacktrace"), stackTrace}}},
        {QStringLiteral("breadcrumbs"), m_breadcrumbs}};
    try {
        co_await m_uploader(QJsonDocument(report).toJson(QJsonDocument::Compact));
    } catch (...) {
        // A failed upload is dropped: reporting must never become a failure of its own.
    }
    co_return id;
}

QCoro::Task<void> SentryErrorReporter::addLog(QString message) {
    co_await m_logger->write(QStringLiteral("Add Log ") + message);
    if (!m_enabled) {
        printToConsole(message);
        co_return;
    }
    m_breadcrumbs.append(QJsonObject{
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("message"), message}});
    // Drops from the front, where the oldest entries are: the 101st message pushes out the first.
    while (m_breadcrumbs.size() > kMaxBreadcrumbs) {
        m_breadcrumbs.removeFirst();
    }
}

} // namespace trelvane
