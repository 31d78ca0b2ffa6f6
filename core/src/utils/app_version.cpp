/*
 * Builds the version texts from string macros joined at compile time; the coroutine forms wrap the
 * plain functions and await nothing.
 */
#include "utils/app_version.h"

namespace trelvane {

QString appVersion() {
    return QStringLiteral(TRELVANE_VERSION);
}

QString appVersionWithBuildNumber() {
    return QStringLiteral(TRELVANE_VERSION "+" TRELVANE_BUILD_NUMBER);
}

QCoro::Task<QString> getAppVersion() {
    co_return appVersion();
}

QCoro::Task<QString> getAppVersionWithBuildNumber() {
    co_return appVersionWithBuildNumber();
}

} // namespace trelvane
