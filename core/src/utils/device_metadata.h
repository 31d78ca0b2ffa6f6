#pragma once
// What this device tells the servers about itself.

#include "utils/install_type.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trelvane {

struct DeviceMetadata {
    QString osFamily;         // the wire platform name (platform_identity.h)
    QString osNameAndVersion; // for people: "Debian GNU/Linux 12 (6.1.0-18-amd64)"
    QString deviceType;       // the host's answer to getDeviceType, or empty
    QString deviceName;       // the computer's name
    InstallType installType = InstallType::msi;

    friend bool operator==(const DeviceMetadata &, const DeviceMetadata &) = default;
};

// Product name and version from the text of an os-release file, then the kernel version in
// parentheses: "Debian GNU/Linux 12 (6.1.0-18-amd64)".
[[nodiscard]] QString osNameAndVersionFromOsRelease(const QByteArray &osRelease,
                                                    const QString &kernelVersion);

// The device type as the host answers it (nothing when it has no answer).
using DeviceTypeQuery = std::function<QCoro::Task<std::optional<QString>>()>;

// This device's metadata. `deviceType` asks the host; `isStoreApp` tells whether the program runs
// as a Store package.
QCoro::Task<DeviceMetadata> getWindowsDeviceMetadata(DeviceTypeQuery deviceType, bool isStoreApp);

} // namespace trelvane
