/*
 * Fills in the behaviour of the vault records: copies with some fields changed, and the JSON and
 * text forms of the device metadata. A copy takes each field from the change set if it is given
 * there and from the current record otherwise, and leaves the source untouched. The device
 * metadata is written with its OS text under two keys, and reading needs only one of them.
 */
#include "model/vault_description.h"

namespace trelvane {

TRELVANE_RECORD_DEFINITION(PersoVaultPublicDescription,
                           TRELVANE_PERSO_VAULT_PUBLIC_DESCRIPTION_FIELDS)
TRELVANE_RECORD_DEFINITION(RedEvoraConfig, TRELVANE_RED_EVORA_CONFIG_FIELDS)
TRELVANE_RECORD_DEFINITION(RedEvoraPublicDescription, TRELVANE_RED_EVORA_PUBLIC_DESCRIPTION_FIELDS)

RedEvoraConfig RedEvoraConfig::copyWith(const Changes &changes) const {
    return RedEvoraConfig({.bankName = changes.bankName.value_or(m_f.bankName)});
}

// The device metadata is a shared pointer, so null is its "no change" mark: a copy can replace the
// metadata but cannot clear it. An unchanged pointer is shared with the source, which keeps the
// identity that equality compares.
RedEvoraPublicDescription RedEvoraPublicDescription::copyWith(const Changes &changes) const {
    return RedEvoraPublicDescription({
        .index = changes.index.value_or(m_f.index),
        .deviceId = changes.deviceId.value_or(m_f.deviceId),
        .email = changes.email.value_or(m_f.email),
        .config = changes.config.value_or(m_f.config),
        .serverUrl = changes.serverUrl.value_or(m_f.serverUrl),
        .deviceMetadata = changes.deviceMetadata ? changes.deviceMetadata : m_f.deviceMetadata,
    });
}

Json RedEvoraDeviceMetadata::toJson() const {
    Json out = Json::object();
    fields::put(out, "deviceName", json::text(m_f.deviceName));
    fields::put(out, "osNameAndVersion", json::text(m_f.osNameAndVersion));
    fields::put(out, "osVersion", json::text(m_f.osNameAndVersion));
    fields::put(out, "appVersion", json::text(m_f.appVersion));
    fields::put(out, "installType", installTypeToJson(m_f.installType));
    return out;
}

RedEvoraDeviceMetadata RedEvoraDeviceMetadata::fromJson(const Json &object) {
    json::requireObject(object, "RedEvoraDeviceMetadata");
    Fields f;
    f.deviceName = json::requireText(object, "deviceName");
    std::optional<QString> os = json::optionalText(object, "osNameAndVersion");
    // An empty "osNameAndVersion" counts as found, so the older key is not tried for it.
    if (!os) {
        os = json::optionalText(object, "osVersion");
    }
    f.osNameAndVersion = os.value_or(QString());
    f.appVersion = json::requireText(object, "appVersion");
    const std::optional<QString> installType = json::optionalText(object, "installType");
    // A missing text is passed on as a JSON null.
    f.installType = installTypeFromJson(installType ? Json(installType->toStdString()) : Json());
    return RedEvoraDeviceMetadata(std::move(f));
}

QString RedEvoraDeviceMetadata::toString() const {
    return QStringLiteral("RedEvoraDeviceMetadata(deviceName: %1, osNameAndVersion: %2, "
                          "appVersion: %3, installType: %4)")
        .arg(m_f.deviceName, m_f.osNameAndVersion, m_f.appVersion,
             installTypeToString(m_f.installType));
}

} // namespace trelvane
