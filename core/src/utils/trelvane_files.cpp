/*
 * Builds paths in the data folder, lists it, and finds or deletes files by name prefix. Each
 * operation awaits the folder from the context's platform and then works on the file system
 * directly. Prefix deletion and the vault check share one listing and consider plain files only,
 * so links and folders are passed over even when their names match. The context is held by
 * reference across the awaits and must outlive the returned task.
 */
#include "utils/trelvane_files.h"

#include "exceptions/trelvane_core_exception.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFileInfo>

#include <source_location>

namespace trelvane {

namespace {

const QString kV6Prefix = QStringLiteral("v6-");

// The default argument is evaluated where the call stands, so the text names the calling function
// and line, not this helper.
QString whereFrom(const std::source_location &location = std::source_location::current()) {
    return QStringLiteral("#0 %1 (%2:%3)")
        .arg(QString::fromUtf8(location.function_name()),
             QFileInfo(QString::fromUtf8(location.file_name())).fileName())
        .arg(location.line());
}

QString checkedName(const QString &name) {
    if (!isPlainFileName(name)) {
        throw InvalidFileNameError(name);
    }
    return name;
}

QList<DirectoryEntry> listFolder(const QString &folder) {
    QDir dir(folder);
    // QDir lists a missing folder as empty, so without this check the two cases would look alike.
    if (!dir.exists()) {
        throw FileSystemError(folder, QStringLiteral("Cannot list %1: no such folder").arg(folder));
    }
    const QFileInfoList infos = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QList<DirectoryEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo &info : infos) {
        DirectoryEntry entry;
        entry.path = info.absoluteFilePath();
        // Must be tested first: isDir and isFile follow links, and a link to a folder would
        // otherwise count as a folder.
        if (info.isSymLink()) {
            entry.kind = DirectoryEntry::Kind::link;
        } else if (info.isDir()) {
            entry.kind = DirectoryEntry::Kind::folder;
        } else if (info.isFile()) {
            entry.kind = DirectoryEntry::Kind::file;
        }
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace

QString DirectoryEntry::name() const {
    return fileNameOfPath(path);
}

QCoro::Task<QString> TrelvaneFiles::filesDir(CoreContext &context) {
    auto platform = TrelvaneCorePlatform::instance(context);
    const std::optional<QString> folder =
        co_await platform->getFilesDir(appFlavorName(context.flavor()));
    if (!folder) {
        throw ReadFilesDirectoryException(whereFrom());
    }
    co_return *folder;
}

QCoro::Task<QString> TrelvaneFiles::getV6File(CoreContext &context, QString name) {
    // The name is checked before the platform is asked for the folder. An empty `name` passes here
    // as "v6-", while getV5File refuses it.
    const QString fileName = checkedName(kV6Prefix + name);
    co_return QDir(co_await filesDir(context)).filePath(fileName);
}

QCoro::Task<QString> TrelvaneFiles::getV5File(CoreContext &context, QString name) {
    const QString fileName = checkedName(name);
    co_return QDir(co_await filesDir(context)).filePath(fileName);
}

QCoro::Task<QList<DirectoryEntry>> TrelvaneFiles::listDirectoryContent(CoreContext &context) {
    co_return listFolder(co_await filesDir(context));
}

QCoro::Task<void> TrelvaneFiles::deleteAllFilesStartingWith(CoreContext &context, QString prefix,
                                                            bool isV6) {
    // An empty prefix matches every plain file starting with "v6-", or every plain file in the
    // folder when isV6 is false.
    const QString wanted = isV6 ? kV6Prefix + prefix : prefix;
    const QList<DirectoryEntry> entries = co_await listDirectoryContent(context);
    for (const DirectoryEntry &entry : entries) {
        if (entry.kind == DirectoryEntry::Kind::file && entry.name().startsWith(wanted)) {
            deleteFile(entry.path);
        }
    }
}

QCoro::Task<bool> TrelvaneFiles::hasFileAssociatedWithVaultIndex(CoreContext &context,
                                                                 qint64 vaultIndex) {
    // The closing dot separates indexes: "v6-vault1." does not match a file of vault 12.
    const QString wanted = QStringLiteral("v6-vault%1.").arg(vaultIndex);
    const QList<DirectoryEntry> entries = co_await listDirectoryContent(context);
    for (const DirectoryEntry &entry : entries) {
        if (entry.kind == DirectoryEntry::Kind::file && entry.name().startsWith(wanted)) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace trelvane
