#pragma once
// Whether every device of the current vault runs at least a given application version: shared
// vaults placed in folders need 7.1.0 everywhere, and the share and move menus warn otherwise.

#include "app/shell/app_context.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace trelvane::app {

// A version as the devices report it: three numbers and whether a pre-release part follows.
// Build metadata never counts, so it is not kept.
struct AppVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    QStringList preRelease;

    // At equal numbers a release is above any of its pre-releases; pre-releases are not ordered
    // among themselves here, the only minimum ever asked being a release.
    bool isAtLeast(const AppVersion &minimum) const;
};

// The version that `text` names; none when it is not one (empty, blank, spaces anywhere, an empty
// number among the first three, characters outside the allowed ones).
[[nodiscard]] std::optional<AppVersion> readAppVersion(const QString &text);

// Raised when the minimum given by the caller is not a version: a fault of the caller, never of a
// device.
class InvalidMinimumVersion : public std::invalid_argument {
  public:
    explicit InvalidMinimumVersion(const QString &text)
        : std::invalid_argument("not a version: " + text.toStdString()) {}
};

// Whether the device version `version` is at least `minimum`. A device whose version cannot be
// read never blocks: the answer is then true.
[[nodiscard]] bool checkMinimalVersion(const QString &version, const QString &minimum);

// Whether every version of the list is at least `minimum`; true for an empty list.
[[nodiscard]] bool allVersionsUpTo(const QList<QString> &versions, const QString &minimum);

// The answer for the current vault at this moment, from the device list kept for it: false while
// that list is still loading (its request is then started) or after it failed.
[[nodiscard]] bool allDevicesUpToVersionNow(AppContext &app, const QString &minimum);

// The same answer once the current vault's device list is there: waits while it loads, false when
// it failed. The menus call it at the moment of the action.
QCoro::Task<bool> allDevicesUpToVersion(AppContext &app, QString minimum);

} // namespace trelvane::app
