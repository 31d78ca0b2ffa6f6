#pragma once
// How the application was installed: as a Store package or by the msi installer.

#include <QString>
#include <nlohmann/json.hpp>

namespace trelvane {

enum class InstallType { store, msi };

// "store" or "msi", the form servers and files hold.
[[nodiscard]] QString installTypeName(InstallType type);
// "InstallType.store" or "InstallType.msi".
[[nodiscard]] QString installTypeToString(InstallType type);
[[nodiscard]] nlohmann::ordered_json installTypeToJson(InstallType type);
// Null (pass null for an absent member) and "store" read as store; anything else as msi.
[[nodiscard]] InstallType installTypeFromJson(const nlohmann::ordered_json &value);

} // namespace trelvane
