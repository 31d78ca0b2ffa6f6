#pragma once
// Whole-file reads and writes. A write replaces the file atomically (temporary file in the same
// folder, flushed and synced, then renamed over the old one), so a crash or a full disk never
// leaves a truncated file; new files are readable by the user only. A write or deletion that
// fails raises LocalWriteException with the system's reason.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace trelvane {

class FileIOError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

QByteArray readWholeFile(const QString &path);
void writeWholeFile(const QString &path, const QByteArray &content);
// Deletes the file when it exists.
void removeFile(const QString &path);

// While one lives, every write and deletion of a file inside `folder` fails as a full disk (or a
// process out of file descriptors) makes it fail, with `reason`: the failing device of the tests.
// Any thread may write meanwhile.
class ScopedWriteFailure {
  public:
    explicit ScopedWriteFailure(QString folder,
                                QString reason = QStringLiteral("No space left on device"));
    ~ScopedWriteFailure();
    ScopedWriteFailure(const ScopedWriteFailure &) = delete;
    ScopedWriteFailure &operator=(const ScopedWriteFailure &) = delete;

  private:
    int m_id;
};

} // namespace trelvane
