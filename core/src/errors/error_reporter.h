#pragma once
// The one sink for failures and breadcrumbs. Every line goes to the daily local log first; when
// remote reporting is on (never in the dev flavour, and only with a configured endpoint) reports
// are also uploaded through the host's request method.

#include "errors/local_logger.h"
#include "utils/app_flavor.h"

#include <QJsonArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace trelvane {

class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    // Records a failure; the report's id, or "debug_log" while remote reporting is off.
    virtual QCoro::Task<QString> reportException(QString stackTrace, std::exception_ptr error) = 0;
    virtual QCoro::Task<void> addLog(QString message) = 0;
};

class SentryErrorReporter : public ErrorReporter {
  public:
    // Hands one encoded report to the service; raises on a failed upload.
    using Uploader = std::function<QCoro::Task<void>(QByteArray report)>;
    using UserIdReader = std::function<QCoro::Task<QString>()>;

    SentryErrorReporter(std::shared_ptr<LocalLogger> logger, QString endpoint);

    // Starts remote reporting (not in dev) and then runs `onStarted`.
    QCoro::Task<void> initialize(AppFlavor flavor, std::function<QCoro::Task<void>()> onStarted,
                                 QString release, QString platformName, UserIdReader userId,
                                 Uploader uploader);

    QCoro::Task<QString> reportException(QString stackTrace, std::exception_ptr error) override;
    QCoro::Task<void> addLog(QString message) override;

    bool enabled() const { return m_enabled; }
    LocalLogger &logger() { return *m_logger; }

  private:
    std::shared_ptr<LocalLogger> m_logger;
    QString m_endpoint;
    bool m_enabled = false;
    QString m_release;
    QString m_environment;
    QString m_userId;
    Uploader m_uploader;
    QJsonArray m_breadcrumbs;
};

} // namespace trelvane
