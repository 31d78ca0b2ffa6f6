/*
 * Converts the install type to and from its text and JSON forms.
 */
#include "utils/install_type.h"

namespace trelvane {

QString installTypeName(InstallType type) {
    return type == InstallType::store ? QStringLiteral("store") : QStringLiteral("msi");
}

QString installTypeToString(InstallType type) {
    return QStringLiteral("InstallType.") + installTypeName(type);
}

nlohmann::ordered_json installTypeToJson(InstallType type) {
    return type == InstallType::store ? "store" : "msi";
}

InstallType installTypeFromJson(const nlohmann::ordered_json &value) {
    // The string check must come before get_ref, which throws on another type. Matching is exact,
    // so "Store" or a number reads as msi.
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string &>() == "store")) {
        return InstallType::store;
    }
    return InstallType::msi;
}

} // namespace trelvane
