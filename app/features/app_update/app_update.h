#pragma once
// The update check's decision: the personal-sync server's version information compared with the
// running version. An update record is offered when the platform's most recent version is newer
// than the running one; it is blocking when the running version is also below the minimum
// allowed.

#include "app/features/app_update/app_update_check.h"
#include "app/features/app_update/app_update_record.h"
#include "features/app_update/app_version_informations_dto.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

// The platform whose entry of the version map and whose hide flag of the emergency message
// apply to this application.
inline constexpr PlatformName kCurrentPlatformName = PlatformName::windows;

// Used whenever the information cannot be obtained: minimum "0.0.0", no platform version, an
// interval of 60 minutes.
[[nodiscard]] AppVersionInformationsDto defaultAppVersionInformations();

// The record for the running version `currentVersion` (already cut to "major.minor.patch"), or
// none. VersionFormatError when a version compared is not made of decimal parts.
[[nodiscard]] std::optional<AppUpdateRecord>
appUpdateRecord(const QString &currentVersion, const AppVersionInformationsDto &informations);

// Asks the engine for the version information; raises when it cannot.
[[nodiscard]] AppVersionSource engineAppVersionSource(CoreContext &core);

} // namespace trelvane::app
