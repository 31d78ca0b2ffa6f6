#pragma once
// An error reporter for tests: keeps the text of every report instead of logging it.

#include "errors/error_reporter.h"

#include <QStringList>

namespace trelvane::testing {

class RecordingReporter : public ErrorReporter {
  public:
    QCoro::Task<QString> reportException(QString, std::exception_ptr error) override {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            reports << QString::fromUtf8(e.what());
        } catch (...) {
            reports << QStringLiteral("unknown error");
        }
        co_return QStringLiteral("id");
    }
    QCoro::Task<void> addLog(QString message) override {
        logs << message;
        co_return;
    }
    int count() const { return static_cast<int>(reports.size()); }

    QStringList reports;
    // Breadcrumbs, in order.
    QStringList logs;
};

} // namespace trelvane::testing
