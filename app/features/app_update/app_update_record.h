#pragma once
// What the update check offers: the running version, the version to install and whether the
// running one may still be used.

#include <QString>

#include <optional>

namespace trelvane::app {

struct AppUpdateRecord {
    QString currentVersion;
    std::optional<QString> expectedVersion;
    bool isBlocking = false;
    bool operator==(const AppUpdateRecord &) const = default;
};

} // namespace trelvane::app
