#pragma once
// Whole-file reads and writes. A write replaces the file atomically (temporary file in the same
// folder, flushed and synced, then renamed over the old one), so a crash or a full disk never
// leaves a truncated file; new files are readable by the user only.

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

} // namespace trelvane
