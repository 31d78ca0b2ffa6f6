#pragma once
// File handles by name in the data folder, its listing, deletion by name prefix, and whether a
// vault index still has files. Every operation first asks the context's platform for the data
// folder. Reading and writing a file is its owner's business.

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace trelvane {

class CoreContext;

// A name that would designate a file outside the data folder ("..", a separator, empty).
class InvalidFileNameError : public std::invalid_argument {
  public:
    explicit InvalidFileNameError(const QString &name)
        : std::invalid_argument(
              QStringLiteral("Invalid file name: \"%1\"").arg(name).toStdString()) {}
};

struct DirectoryEntry {
    enum class Kind { file, folder, link, other };
    QString path;
    Kind kind = Kind::other;

    QString name() const;
};

class TrelvaneFiles {
  public:
    // The data folder. The default platform fails as unimplemented; a platform that answers no
    // folder raises ReadFilesDirectoryException.
    static QCoro::Task<QString> filesDir(CoreContext &context);

    // "v6-" + name in the data folder (not created, not checked).
    static QCoro::Task<QString> getV6File(CoreContext &context, QString name);
    // The bare name in the data folder (files of the previous generation).
    static QCoro::Task<QString> getV5File(CoreContext &context, QString name);
    // Every entry directly in the data folder (links not followed), in the file system's order.
    static QCoro::Task<QList<DirectoryEntry>> listDirectoryContent(CoreContext &context);
    // Deletes the plain files whose name starts with "v6-" + prefix (isV6) or with prefix; stops
    // at the first failed deletion, raising it.
    static QCoro::Task<void> deleteAllFilesStartingWith(CoreContext &context, QString prefix,
                                                        bool isV6);
    // Whether a plain file's name starts with "v6-vault", the index and ".".
    static QCoro::Task<bool> hasFileAssociatedWithVaultIndex(CoreContext &context,
                                                             qint64 vaultIndex);
};

} // namespace trelvane
