/*
 * Turns JSON from the organisation server into typed records, and records back into JSON. Each
 * reader first checks that it was given an object, then takes its members through the json
 * helpers; a bad member raises before the record is returned, so the caller never sees a
 * half-filled one. Nested records go through the reader or writer of their own type, as for the
 * shared vaults in ProDataResponse and the accounts and codes in SharedVaultContentDetails.
 * Writers start from an empty object and assign members in a fixed order. No state is kept between
 * calls.
 */
#include "api/pro_records.h"

namespace trelvane {

namespace {

// Only the writers can call this: in the fromJson readers the parameter named object hides it.
Json object() {
    return Json::object();
}

// A member that may be absent or null, and must otherwise be a text.
const Json *presentMember(const Json &object, std::string_view name) {
    // Absent and null both give nullptr. A value of another wrong type is still returned, so the
    // type check is left to the requireText call that follows at the place of use.
    const Json *value = json::find(object, name);
    return value == nullptr || value->is_null() ? nullptr : value;
}

} // namespace

QString toString(DeviceAccessRequestResult value) {
    switch (value) {
    case DeviceAccessRequestResult::authorized:
        return QStringLiteral("DeviceAccessRequestResult.authorized");
    case DeviceAccessRequestResult::pending:
        return QStringLiteral("DeviceAccessRequestResult.pending");
    case DeviceAccessRequestResult::mailSent:
        return QStringLiteral("DeviceAccessRequestResult.mailSent");
    }
    // The switch has no default, so a compiler that warns about enums can point out a new value
    // not handled above. A number outside the enumerators ends here and gives a null text.
    return {};
}

// The argument's type picks the overload, so the mailSent of this enum and that of
// DeviceAccessRequestResult give different texts.
QString toString(PasswordResetRequestStatus value) {
    switch (value) {
    case PasswordResetRequestStatus::mailSent:
        return QStringLiteral("PasswordResetRequestStatus.mailSent");
    case PasswordResetRequestStatus::pendingAdminCheck:
        return QStringLiteral("PasswordResetRequestStatus.pendingAdminCheck");
    }
    return {};
}

ProConfigResponse ProConfigResponse::fromJson(const Json &object) {
    json::requireObject(object, "ProConfigResponse");
    // Braces evaluate from left to right, so when both members are bad the error is the one for
    // bankName.
    return ProConfigResponse{json::requireText(object, "bankName"),
                             json::optionalText(object, "newUrl")};
}

Json ProSharedVaultRemoteData::toJson() const {
    Json out = object();
    // These keys must stay the same as those in fromJson below, because a cached vault written
    // here is read back there.
    out["id"] = id;
    out["name"] = json::text(name);
    out["isManager"] = isManager;
    out["encryptedData"] = json::text(encryptedData);
    out["encryptedKey"] = json::text(encryptedKey);
    out["lastUpdatedAt"] = json::text(lastUpdatedAt);
    return out;
}

ProSharedVaultRemoteData ProSharedVaultRemoteData::fromJson(const Json &object) {
    json::requireObject(object, "ProSharedVaultRemoteData");
    // Values reach the fields by position. Four of them are texts, so reordering the struct
    // without reordering this list would still compile and swap their contents.
    return ProSharedVaultRemoteData{json::requireInt(object, "id"),
                                    json::requireText(object, "name"),
                                    json::requireBool(object, "isManager"),
                                    json::requireText(object, "encryptedData"),
                                    json::requireText(object, "encryptedKey"),
                                    json::requireText(object, "lastUpdatedAt")};
}

ProDataResponse ProDataResponse::fromJson(const Json &object) {
    json::requireObject(object, "ProDataResponse");
    ProDataResponse out;
    out.encryptedData = json::requireText(object, "encryptedData");
    out.lastUpdatedAt = json::requireText(object, "lastUpdatedAt");
    // An empty list is accepted and leaves sharedVaults empty. One bad element raises and discards
    // the whole answer, including the vaults already read.
    for (const Json &sharedVault : json::requireObjectList(object, "sharedVaults")) {
        out.sharedVaults.append(ProSharedVaultRemoteData::fromJson(sharedVault));
    }
    // The flags are required too, so the false defaults in the struct never stand in for a flag
    // the server left out.
    out.allowedToExport = json::requireBool(object, "allowedToExport");
    out.allowedOffline = json::requireBool(object, "allowedOffline");
    out.needsPasswordBackup = json::requireBool(object, "needsPasswordBackup");
    return out;
}

Json SharedAccountPublicDetails::toJson() const {
    Json out = object();
    out["id"] = json::text(id);
    out["urls"] = json::textList(urls);
    out["name"] = json::text(name);
    // The key is assigned whether or not there is a login, so the object has the same four members
    // for every account.
    out["login"] = json::optionalText(login);
    return out;
}

Json SharedCodePublicDetails::toJson() const {
    Json out = object();
    out["id"] = json::text(id);
    out["name"] = json::text(name);
    return out;
}

Json SharedVaultContentDetails::toMap() const {
    // Starting from an explicit array matters for empty lists: a default Json would be written as
    // null. With no accounts and one code the result is {"accounts": [], "codes": [{"id": …,
    // "name": …}]}.
    Json accountList = Json::array();
    for (const SharedAccountPublicDetails &account : accounts) {
        accountList.push_back(account.toJson());
    }
    Json codeList = Json::array();
    for (const SharedCodePublicDetails &code : codes) {
        codeList.push_back(code.toJson());
    }
    Json out = object();
    out["accounts"] = std::move(accountList);
    out["codes"] = std::move(codeList);
    return out;
}

ProSharedVaultRecipientWithEmail ProSharedVaultRecipientWithEmail::fromJson(const Json &object) {
    json::requireObject(object, "ProSharedVaultRecipientWithEmail");
    return ProSharedVaultRecipientWithEmail{json::requireInt(object, "id"),
                                            json::requireText(object, "email"),
                                            json::requireBool(object, "isManager")};
}

ProSharedVaultRecipientWithPublicKey
ProSharedVaultRecipientWithPublicKey::fromJson(const Json &object) {
    json::requireObject(object, "ProSharedVaultRecipientWithPublicKey");
    return ProSharedVaultRecipientWithPublicKey{json::requireInt(object, "id"),
                                                json::requireText(object, "publicKey")};
}

ProAuthorizedDevice ProAuthorizedDevice::fromJson(const Json &object) {
    json::requireObject(object, "ProAuthorizedDevice");
    ProAuthorizedDevice out;
    out.deviceName = json::requireText(object, "deviceName");
    out.deviceId = json::requireText(object, "deviceId");
    out.createdAt = json::requireDateTime(object, "createdAt");
    // A missing deviceType is tolerated here, but only while osFamily is present: the fallback
    // below reads it again as a required text and raises if it is not there.
    out.deviceType = json::optionalText(object, "deviceType").value_or(QString());
    // With osFamily null and deviceType "android", both fields become "android". An osFamily of
    // the wrong type raises instead of falling back, since it counts as present.
    out.osFamily = presentMember(object, "osFamily") != nullptr
                       ? json::requireText(object, "osFamily")
                       : json::requireText(object, "deviceType");
    out.osNameAndVersion = presentMember(object, "osNameAndVersion") != nullptr
                               ? json::requireText(object, "osNameAndVersion")
                               : json::requireText(object, "osVersion");
    const std::optional<QString> installType = json::optionalText(object, "installType");
    // The text is wrapped in Json again because installTypeFromJson takes a JSON value. An absent
    // type is passed on as null, which leaves the choice of result to that function.
    out.installType = installTypeFromJson(installType ? json::text(*installType) : Json(nullptr));
    out.appVersion = json::requireText(object, "appVersion");
    return out;
}

// The parts are joined directly, without numbered placeholders, so a percent sign in a device name
// comes out unchanged.
QString ProAuthorizedDevice::toString() const {
    return QStringLiteral("ProAuthorizedDevice(deviceName: ") + deviceName +
           QStringLiteral(", deviceId: ") + deviceId + QStringLiteral(", createdAt: ") +
           createdAt.toString() + QStringLiteral(", deviceType: ") + deviceType +
           QStringLiteral(", osFamily: ") + osFamily + QStringLiteral(", osNameAndVersion: ") +
           osNameAndVersion + QStringLiteral(", installType: ") + installTypeToString(installType) +
           QStringLiteral(", appVersion: ") + appVersion + u')';
}

// Nothing is encrypted here. The caller must already have sealed the password for the device that
// deviceId names.
Json ProPasswordBackup::toJson() const {
    Json out = object();
    out["encryptedPassword"] = json::text(encryptedPassword);
    out["deviceId"] = json::text(deviceId);
    return out;
}

} // namespace trelvane
