/*
 * Appends each line to a file named after the current day, opening that file on the day's first
 * write and keeping it open in m_sinks for later ones. Opening a new day's file also schedules the
 * clean-up of old ones.
 */
#include "errors/local_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace trelvane {

namespace {
const QString kPrefix = QStringLiteral("v6-local-");
}

LocalLogger::LocalLogger(FolderResolver folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] { return QDateTime::currentDateTime(); };
    }
}

LocalLogger::~LocalLogger() = default;

QCoro::Task<void> LocalLogger::write(QString line) {
    // Read before any wait, so a line belongs to the day write was called, even if midnight passes
    // meanwhile.
    const QDate today = m_clock().date();
    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    auto sink = m_sinks.value(day);
    if (!sink) {
        const QString folder = co_await m_folder();
        // Another write may have opened the day's file while we waited for the folder.
        sink = m_sinks.value(day);
        if (!sink) {
            sink = std::make_shared<QFile>(QDir(folder).filePath(kPrefix + day + ".log"));
            if (sink->open(QIODevice::Append | QIODevice::Text)) {
                sink->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
            // Kept even when the open failed: later lines of that day are then skipped without
            // another attempt.
            m_sinks.insert(day, sink);
            // The clean-up runs after this write, off the writer's path.
            QTimer::singleShot(0, [folder, today] { cleanUp(folder, today); });
        }
    }
    if (sink->isOpen()) {
        sink->write(line.toUtf8() + '\n');
        sink->flush();
    }
}

void LocalLogger::cleanUp(const QString &folder, const QDate &today) {
    QDir dir(folder);
    // Removed by name because it lacks the prefix's final hyphen, so the loop below would pass
    // over it.
    dir.remove(QStringLiteral("v6-local.log"));
    QStringList keep;
    // With today at 2024-03-10, the days kept run from 2024-03-10 back to 2024-03-04.
    for (int i = 0; i < 7; ++i) {
        keep << today.addDays(-i).toString(QStringLiteral("yyyy-MM-dd"));
    }
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.fileName().startsWith(kPrefix)) {
            continue;
        }
        QString rest = entry.fileName();
        rest.remove(kPrefix).remove(QStringLiteral(".log"));
        if (!keep.contains(rest)) {
            QFile::remove(entry.filePath());
        }
    }
}

} // namespace trelvane
