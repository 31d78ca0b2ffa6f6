#pragma once
// The application's version, as built.

#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane {

// "major.minor.patch", without build number.
QCoro::Task<QString> getAppVersion();
// The version, "+" and the build number.
QCoro::Task<QString> getAppVersionWithBuildNumber();

[[nodiscard]] QString appVersion();
[[nodiscard]] QString appVersionWithBuildNumber();

} // namespace trelvane
