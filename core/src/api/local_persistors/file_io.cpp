/*
 * Reads, replaces and deletes whole files, and lets a table shared by the whole process make
 * chosen writes and deletions fail. Each ScopedWriteFailure puts an entry in that table under its
 * own number and takes it out when destroyed; one mutex guards the table and the counter. Reads do
 * not consult the table.
 */
#include "api/local_persistors/file_io.h"

#include "exceptions/trelvane_core_exception.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <map>
#include <mutex>
#include <optional>

namespace trelvane {

namespace {

struct InjectedFailure {
    QString folder; // ends with "/"
    QString reason;
};

std::mutex &injectedFailuresLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, InjectedFailure> &injectedFailures() {
    static std::map<int, InjectedFailure> failures;
    return failures;
}

// The reason an injected failure gives for `path`, if one covers it.
std::optional<QString> injectedFailureFor(const QString &path) {
    const QString clean = QDir::cleanPath(path);
    const std::lock_guard<std::mutex> held(injectedFailuresLock());
    // Entries are visited by rising number, so when several cover the path the oldest gives the
    // reason.
    for (const auto &[id, failure] : injectedFailures()) {
        if (clean.startsWith(failure.folder)) {
            return failure.reason;
        }
    }
    return std::nullopt;
}

void refuseWhenInjected(const QString &path) {
    if (const std::optional<QString> reason = injectedFailureFor(path)) {
        throw LocalWriteException(path, *reason);
    }
}

} // namespace

QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileIOError("cannot read " + path.toStdString() + ": " +
                          file.errorString().toStdString());
    }
    return file.readAll();
}

void writeWholeFile(const QString &path, const QByteArray &content) {
    refuseWhenInjected(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw LocalWriteException(path, file.errorString());
    }
    // Access is restricted before any content is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Only commit() replaces the old file; after a short write it is not called and the old
    // content stays.
    if (file.write(content) != content.size() || !file.commit()) {
        throw LocalWriteException(path, file.errorString());
    }
}

void removeFile(const QString &path) {
    // A missing file counts as deleted, even inside a folder whose writes are made to fail.
    if (!QFile::exists(path)) {
        return;
    }
    refuseWhenInjected(path);
    QFile file(path);
    if (!file.remove()) {
        throw LocalWriteException(
            path, file.errorString(),
            QStringLiteral("cannot delete %1: %2").arg(path, file.errorString()));
    }
}

ScopedWriteFailure::ScopedWriteFailure(QString folder, QString reason) {
    folder = QDir::cleanPath(folder);
    // The closing slash keeps the match to whole folder names: "/data/a/" covers "/data/a/x" but
    // not "/data/ab/x".
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    const std::lock_guard<std::mutex> held(injectedFailuresLock());
    static int nextId = 0;
    // Taken under the lock, so objects made on different threads get distinct numbers.
    m_id = ++nextId;
    injectedFailures().emplace(m_id, InjectedFailure{std::move(folder), std::move(reason)});
}

ScopedWriteFailure::~ScopedWriteFailure() {
    const std::lock_guard<std::mutex> held(injectedFailuresLock());
    injectedFailures().erase(m_id);
}

} // namespace trelvane
