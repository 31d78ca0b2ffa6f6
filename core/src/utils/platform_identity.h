#pragma once
// The platform name this build gives servers and peers: the OS family sent to the organisation
// servers, the error-reporting environment and the key looked up in the version map. They expect
// the values of the Windows application, so the name is fixed here, in this one place. Texts
// meant for people (the OS name and version) tell the truth.

#include <QString>

namespace trelvane {

inline constexpr char kWirePlatformName[] = "windows";

inline QString wirePlatformName() {
    return QString::fromLatin1(kWirePlatformName);
}

} // namespace trelvane
