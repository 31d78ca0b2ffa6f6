#pragma once
// Where the data folder of a build flavour lies, and its creation on first use. On this desktop the
// local application data folder is the user's data directory (XDG_DATA_HOME), or the context's own
// root when it has one (tests give each simulated device its own).

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane {

struct DataFolderLocations {
    QString standalone; // <local data>/Trelvane, or its sub-folder "dev" or "beta"
    QString store;      // <local data>/Packages/<package>/LocalState
};

// The context's root when set, else the per-user data location; empty when there is none.
[[nodiscard]] QString localAppDataFolder(const QString &appDataRoot);

[[nodiscard]] DataFolderLocations dataFolderLocations(const QString &localAppData,
                                                      const QString &flavorName);

// A Store installation runs from the Store's applications folder (never the case here).
[[nodiscard]] bool isStoreAppExecutablePath(const QString &executablePath);
[[nodiscard]] bool getIsStoreApp();

// Resolves (and creates, mode 0700) the data folder. A standalone folder created now receives a
// copy of the plain files of the Store folder, if that exists. Nothing when there is no local
// application data folder; a failed creation or copy raises the file system's error.
QCoro::Task<std::optional<QString>> getFilesDirImplementation(QString appDataRoot,
                                                              QString flavorName);

// The resolution itself, for given locations.
QCoro::Task<QString> resolveDataFolder(DataFolderLocations locations, bool isStoreApp);

} // namespace trelvane
