#pragma once
// The daily local log: one plain file per calendar day in the data folder ("v6-local-<date>.log"),
// lines appended as given, seven days kept. Failures of the log itself are swallowed; only an
// unavailable data folder reaches the writer.

#include <QDate>
#include <QFile>
#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace trelvane {

class LocalLogger {
  public:
    // Resolves the data folder (raises ReadFilesDirectoryException when there is none).
    using FolderResolver = std::function<QCoro::Task<QString>()>;
    using Clock = std::function<QDateTime()>;

    explicit LocalLogger(FolderResolver folder, Clock clock = {});
    ~LocalLogger();

    QCoro::Task<void> write(QString line);

    // Deletes "v6-local.log" and every "v6-local-*" file not of today or the six days before.
    static void cleanUp(const QString &folder, const QDate &today);

  private:
    FolderResolver m_folder;
    Clock m_clock;
    QHash<QString, std::shared_ptr<QFile>> m_sinks;
};

} // namespace trelvane
