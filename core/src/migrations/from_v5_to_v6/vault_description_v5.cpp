/*
 * Converts the personal and professional vault entries of version 5 to and from JSON.
 * vaultDescriptionV5FromJson chooses the kind and passes the same object on to that kind's reader,
 * and the free functions at the end work on either kind through the variant. Changes are made on
 * copies: a professional entry collects its fields, alters some and goes through the checking
 * constructor again. Both kinds share one reader and one writer for the migration flags.
 */
#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QHash>

#include <functional>
#include <stdexcept>

namespace trelvane {

namespace {

std::size_t hashOfText(const QString &text) {
    return static_cast<std::size_t>(qHash(text));
}

} // namespace

// ---- RedEvoraConfigV5 ----

RedEvoraConfigV5 RedEvoraConfigV5::fromJson(const Json &object) {
    json::requireObject(object, "config");
    // The name is required, while an absent isSetupV2 reads as false.
    return RedEvoraConfigV5(json::requireText(object, "displayName"),
                            json::optionalBool(object, "isSetupV2").value_or(false));
}

Json RedEvoraConfigV5::toJson() const {
    Json out = Json::object();
    out["displayName"] = json::text(m_displayName);
    out["isSetupV2"] = m_isSetupV2;
    return out;
}

RedEvoraConfig RedEvoraConfigV5::toConfigV6() const {
    // Only the display name is carried over, as bankName; isSetupV2 is not passed on.
    return RedEvoraConfig({.bankName = m_displayName});
}

// ---- VaultDescriptionV5 ----

VaultDescriptionV5::Flags VaultDescriptionV5::flagsFromJson(const Json &object) {
    // Absent flags read as false, so an entry with none of them counts as not migrated. putFlags
    // writes all three, which makes them explicit from the next save on.
    return Flags{
        .hasBeenMigrated = json::optionalBool(object, "hasBeenMigrated").value_or(false),
        .hasBeenReMigrated = json::optionalBool(object, "hasBeenReMigrated").value_or(false),
        .hasBeenReReMigrated = json::optionalBool(object, "hasBeenReReMigrated").value_or(false),
    };
}

void VaultDescriptionV5::putFlags(Json &object) const {
    object["hasBeenMigrated"] = m_flags.hasBeenMigrated;
    object["hasBeenReMigrated"] = m_flags.hasBeenReMigrated;
    object["hasBeenReReMigrated"] = m_flags.hasBeenReReMigrated;
}

// ---- PersoVaultPublicDescriptionV5 ----

PersoVaultPublicDescriptionV5 PersoVaultPublicDescriptionV5::fromJson(const Json &object) {
    json::requireObject(object, "PersoVaultPublicDescriptionV5");
    return PersoVaultPublicDescriptionV5(json::requireInt(object, "id"),
                                         json::requireText(object, "name"), flagsFromJson(object));
}

Json PersoVaultPublicDescriptionV5::toJson() const {
    Json out = Json::object();
    out["id"] = id();
    out["name"] = json::text(m_name);
    out["type"] = json::text(type());
    putFlags(out);
    return out;
}

PersoVaultPublicDescriptionV5 PersoVaultPublicDescriptionV5::migrated() const {
    // Sets all three flags, whereas a professional entry gets only the first.
    return PersoVaultPublicDescriptionV5(id(), m_name, Flags{true, true, true});
}

std::size_t PersoVaultPublicDescriptionV5::hash() const {
    // The flags are left out, so entries that differ only in them share a hash; that costs a
    // collision at most.
    return std::hash<std::int64_t>{}(id()) ^ hashOfText(m_name) ^ hashOfText(type());
}

// ---- RedEvoraPublicDescriptionV5 ----

RedEvoraPublicDescriptionV5::RedEvoraPublicDescriptionV5(Fields fields)
    : VaultDescriptionV5(fields.id, fields.flags), m_deviceId(std::move(fields.deviceId)),
      m_email(std::move(fields.email)), m_config(std::move(fields.config)),
      m_serverUrl(std::move(fields.serverUrl)), m_deviceMetadata(std::move(fields.deviceMetadata)),
      m_oidcConfig(std::move(fields.oidcConfig)) {
    // toJson dereferences both pointers without a test, so a null one is refused here. The members
    // are tested because the fields have already been moved from.
    if (!m_config || !m_deviceMetadata) {
        throw std::invalid_argument("a professional entry needs its config and device metadata");
    }
    // Absence is expressed by an empty optional: a JSON null held in it is not an object and
    // raises.
    if (m_oidcConfig && !m_oidcConfig->is_object()) {
        throw std::invalid_argument("the sign-in configuration must be an object");
    }
}

// Copies the shared pointers and not what they point to. An entry rebuilt from these fields
// therefore keeps the same config and metadata objects, on which operator== depends.
RedEvoraPublicDescriptionV5::Fields RedEvoraPublicDescriptionV5::fields() const {
    return Fields{.id = id(),
                  .deviceId = m_deviceId,
                  .email = m_email,
                  .config = m_config,
                  .serverUrl = m_serverUrl,
                  .deviceMetadata = m_deviceMetadata,
                  .oidcConfig = m_oidcConfig,
                  .flags = flags()};
}

RedEvoraPublicDescriptionV5 RedEvoraPublicDescriptionV5::fromJson(const Json &object) {
    json::requireObject(object, "RedEvoraPublicDescriptionV5");
    Fields f;
    f.id = json::requireInt(object, "id");
    f.deviceId = json::requireText(object, "deviceId");
    f.email = json::requireText(object, "email");
    f.config = std::make_shared<const RedEvoraConfigV5>(
        RedEvoraConfigV5::fromJson(json::requireObjectMember(object, "config")));
    f.serverUrl = json::requireText(object, "serverUrl");
    f.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>(
        RedEvoraDeviceMetadata::fromJson(json::requireObjectMember(object, "deviceMetadata")));
    // Absent and null both mean no sign-in configuration. toJson writes null in that case, so the
    // entry reads back the same.
    if (const Json *oidc = json::find(object, "oidcConfig"); oidc && !oidc->is_null()) {
        if (!oidc->is_object()) {
            throw JsonReadError("oidcConfig", "expected an object");
        }
        f.oidcConfig = *oidc;
    }
    f.flags = flagsFromJson(object);
    return RedEvoraPublicDescriptionV5(std::move(f));
}

Json RedEvoraPublicDescriptionV5::toJson() const {
    Json out = Json::object();
    out["id"] = id();
    out["deviceId"] = json::text(m_deviceId);
    out["type"] = json::text(type());
    out["email"] = json::text(m_email);
    out["config"] = m_config->toJson();
    out["serverUrl"] = json::text(m_serverUrl);
    out["deviceMetadata"] = m_deviceMetadata->toJson();
    out["oidcConfig"] = m_oidcConfig ? *m_oidcConfig : Json(nullptr);
    putFlags(out);
    return out;
}

RedEvoraPublicDescriptionV5 RedEvoraPublicDescriptionV5::migrated() const {
    Fields f = fields();
    // The migrated entry carries no sign-in configuration, and its flags are replaced as a whole:
    // hasBeenReMigrated and hasBeenReReMigrated become false even if they were set.
    f.oidcConfig.reset();
    f.flags = Flags{true, false, false};
    return RedEvoraPublicDescriptionV5(std::move(f));
}

RedEvoraPublicDescriptionV5 RedEvoraPublicDescriptionV5::withEmail(QString email) const {
    Fields f = fields();
    f.email = std::move(email);
    // A changed address also drops the sign-in configuration; the flags and the other fields stay.
    f.oidcConfig.reset();
    return RedEvoraPublicDescriptionV5(std::move(f));
}

// Config and metadata are compared by pointer, so a copy made through fields() can be equal, while
// two readings of the same JSON are not. The id and the flags do not count: an entry without a
// sign-in configuration equals its own migrated() form.
bool RedEvoraPublicDescriptionV5::operator==(const RedEvoraPublicDescriptionV5 &other) const {
    const bool sameOidc = m_oidcConfig.has_value() == other.m_oidcConfig.has_value() &&
                          (!m_oidcConfig || json::deepEqual(*m_oidcConfig, *other.m_oidcConfig));
    return m_deviceId == other.m_deviceId && m_email == other.m_email &&
           m_serverUrl == other.m_serverUrl && m_config == other.m_config &&
           m_deviceMetadata == other.m_deviceMetadata && sameOidc;
}

// Must use only what operator== compares, and in the same way: pointers by identity, the
// configuration by its contents. Adding the id or the flags would give equal entries different
// hashes.
std::size_t RedEvoraPublicDescriptionV5::hash() const {
    const std::hash<const void *> identity;
    return hashOfText(type()) ^ hashOfText(m_deviceId) ^ hashOfText(m_email) ^
           identity(m_config.get()) ^ hashOfText(m_serverUrl) ^ identity(m_deviceMetadata.get()) ^
           (m_oidcConfig ? json::deepHash(*m_oidcConfig) : 0);
}

// ---- either kind ----

const VaultDescriptionV5 &descriptionOf(const AnyVaultDescriptionV5 &entry) {
    // The written return type keeps this a reference into the entry, with no copy made; it is
    // valid only as long as the entry lives and holds the same kind.
    return std::visit([](const auto &d) -> const VaultDescriptionV5 & { return d; }, entry);
}

AnyVaultDescriptionV5 vaultDescriptionV5FromJson(const Json &object) {
    json::requireObject(object, "VaultDescriptionV5");
    const Json *type = json::find(object, "type");
    // Only the exact text PRO selects the professional kind. A missing, non-text or unknown type
    // is read as personal, which then raises if id or name is missing.
    if (type && type->is_string() && type->get_ref<const std::string &>() == "PRO") {
        return RedEvoraPublicDescriptionV5::fromJson(object);
    }
    return PersoVaultPublicDescriptionV5::fromJson(object);
}

AnyVaultDescriptionV5 migrated(const AnyVaultDescriptionV5 &entry) {
    // The two members return different types, and std::visit needs one common type, so the result
    // is wrapped in the variant explicitly.
    return std::visit([](const auto &d) -> AnyVaultDescriptionV5 { return d.migrated(); }, entry);
}

Json toJson(const AnyVaultDescriptionV5 &entry) {
    return descriptionOf(entry).toJson();
}

} // namespace trelvane
