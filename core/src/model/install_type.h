#pragma once
// How the application was installed, as told to organisation servers: a store package or a
// classic installer. Travels by its name, "store" or "msi".

#include <QLatin1String>
#include <QString>

namespace trelvane {

enum class InstallType { store, msi };

inline QLatin1String installTypeName(InstallType type) {
    return type == InstallType::store ? QLatin1String("store") : QLatin1String("msi");
}
// Absent or null (nullptr) and "store" give store, any other text msi.
inline InstallType installTypeFromName(const QString *name) {
    return name == nullptr || *name == QLatin1String("store") ? InstallType::store
                                                              : InstallType::msi;
}
// "InstallType.store".
inline QString installTypeText(InstallType type) {
    return QLatin1String("InstallType.") + installTypeName(type);
}

} // namespace trelvane
