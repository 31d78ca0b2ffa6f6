/*
 * Works out where a build flavour keeps its data and makes that folder ready.
 * getFilesDirImplementation() finds the local data root, derives a standalone and a Store location
 * from it and lets resolveDataFolder() choose. A Store app uses the Store folder; otherwise an
 * existing standalone folder wins, and a new one is filled from the Store folder if there is one.
 */
#include "utils/data_folder.h"

#include "utils/trelvane_files_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace trelvane {

namespace {

// Used both to build the package folder's name and to recognise a Store executable, so a change
// affects both.
const QString kStorePackageSuffix = QStringLiteral("_w4ktzr08pmlxq");

QString join(const QString &folder, const QString &name) {
    return folder + QLatin1Char('/') + name;
}

// Copies the top level only: sub-folders and symbolic links are skipped, hidden and system files
// are included. A file that is gone by the time it is read is passed over, while a thrown error
// ends the copy.
void copyPlainFiles(const QString &from, const QString &to) {
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile()) {
            continue;
        }
        const auto content = readWholeFileIfExists(entry.absoluteFilePath());
        if (content) {
            writeFileAtomically(join(to, entry.fileName()), *content);
        }
    }
}

} // namespace

QString localAppDataFolder(const QString &appDataRoot) {
    if (!appDataRoot.isEmpty()) {
        return appDataRoot;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Only computes paths and touches no disk. With local data in /d, "dev" gives /d/Trelvane/dev as
// the standalone folder.
DataFolderLocations dataFolderLocations(const QString &localAppData, const QString &flavorName) {
    const QString base = join(localAppData, QStringLiteral("Trelvane"));
    DataFolderLocations locations;
    QString package;
    if (flavorName == QLatin1String("prod")) {
        locations.standalone = base;
        package = QStringLiteral("Kastramel.Trelvane");
    } else if (flavorName == QLatin1String("dev")) {
        locations.standalone = join(base, QStringLiteral("dev"));
        package = QStringLiteral("Kastramel.T-Trelvane");
    } else {
        // "beta", and any other name: the beta folder, but the dev package.
        locations.standalone = join(base, QStringLiteral("beta"));
        package = flavorName == QLatin1String("beta") ? QStringLiteral("Kastramel.B-Trelvane")
                                                      : QStringLiteral("Kastramel.T-Trelvane");
    }
    locations.store =
        join(join(join(localAppData, QStringLiteral("Packages")), package + kStorePackageSuffix),
             QStringLiteral("LocalState"));
    return locations;
}

bool isStoreAppExecutablePath(const QString &executablePath) {
    return executablePath.contains(QStringLiteral("WindowsApps\\Kastramel.Trelvane_")) &&
           executablePath.contains(kStorePackageSuffix);
}

// The first call fixes the answer for the whole process, so it has to come after the application
// object is created; without one the answer is false.
bool getIsStoreApp() {
    // Computed once: the executable does not move while the process runs.
    static const bool isStore = QCoreApplication::instance() != nullptr &&
                                isStoreAppExecutablePath(QCoreApplication::applicationFilePath());
    return isStore;
}

QCoro::Task<QString> resolveDataFolder(DataFolderLocations locations, bool isStoreApp) {
    if (isStoreApp) {
        createPrivateFolder(locations.store);
        co_return locations.store;
    }
    // An existing folder is used as it is, so the Store files are not copied over newer standalone
    // ones.
    if (QFileInfo(locations.standalone).isDir()) {
        co_return locations.standalone;
    }
    if (!QFileInfo(locations.store).isDir()) {
        createPrivateFolder(locations.standalone);
        co_return locations.standalone;
    }
    // The copy is made in a side folder that becomes the data folder only once complete, so a
    // copy that fails halfway is tried again at the next start instead of leaving files behind.
    const QString incomplete = locations.standalone + QStringLiteral(".incomplete");
    // Clears what an interrupted earlier run may have left, so old files do not mix with the new
    // copy.
    QDir(incomplete).removeRecursively();
    createPrivateFolder(incomplete);
    try {
        copyPlainFiles(locations.store, incomplete);
    } catch (...) {
        QDir(incomplete).removeRecursively();
        throw;
    }
    // Both names share a parent folder, so the finished copy appears under its final name in one
    // step.
    if (!QDir().rename(incomplete, locations.standalone)) {
        QDir(incomplete).removeRecursively();
        throw FileSystemError(
            locations.standalone,
            QStringLiteral("Cannot create the folder %1").arg(locations.standalone));
    }
    co_return locations.standalone;
}

QCoro::Task<std::optional<QString>> getFilesDirImplementation(QString appDataRoot,
                                                              QString flavorName) {
    const QString localAppData = localAppDataFolder(appDataRoot);
    if (localAppData.isEmpty()) {
        co_return std::nullopt;
    }
    co_return co_await resolveDataFolder(dataFolderLocations(localAppData, flavorName),
                                         getIsStoreApp());
}

} // namespace trelvane
