#pragma once
// Small file-system helpers for the files the engine keeps in the data folder: names that cannot
// leave the folder, whole-file reads, and whole-file writes that are atomic and private to the
// user (0600), whatever the process's umask.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace trelvane {

// A failure of the file system; the text says what was done to which path and why it failed.
class FileSystemError : public std::runtime_error {
  public:
    FileSystemError(const QString &path, const QString &message)
        : std::runtime_error(message.toStdString()), m_path(path) {}
    const QString &path() const { return m_path; }

  private:
    QString m_path;
};

// A name (or part of a name) that is safe to join to a folder: not empty, no separator of
// either kind, no "..", no control character.
[[nodiscard]] bool isPlainFileName(const QString &name);

// The whole content; a missing file gives nothing, any other failure raises FileSystemError.
[[nodiscard]] std::optional<QByteArray> readWholeFileIfExists(const QString &path);

// Writes a temporary file beside `path` (mode 0600), syncs it to disk, then renames it over
// `path`: a crash leaves either the old or the new content, never half of one.
void writeFileAtomically(const QString &path, const QByteArray &content);

// Deletes a file; a missing file or any other failure raises FileSystemError.
void deleteFile(const QString &path);

// Creates `path` and any missing parents, each new folder with mode 0700.
void createPrivateFolder(const QString &path);

} // namespace trelvane
