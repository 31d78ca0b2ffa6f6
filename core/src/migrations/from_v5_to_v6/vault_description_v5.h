#pragma once
// The entries of the previous generation's vault list, as kept in its "USERS" file: personal
// vaults and professional vaults, each with the flags the migration sets. Entries are immutable;
// a change builds a new entry.

#include "model/vault_description.h"
#include "utils/strict_json.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace trelvane {

// The organisation of a professional entry.
class RedEvoraConfigV5 {
  public:
    RedEvoraConfigV5(QString displayName, bool isSetupV2)
        : m_displayName(std::move(displayName)), m_isSetupV2(isSetupV2) {}

    const QString &displayName() const { return m_displayName; }
    bool isSetupV2() const { return m_isSetupV2; }

    // "displayName" required text; "isSetupV2" absent or null is false.
    [[nodiscard]] static RedEvoraConfigV5 fromJson(const Json &object);
    // {"displayName", "isSetupV2"}, in that order.
    Json toJson() const;
    // The current form: the organisation's name is its display name.
    RedEvoraConfig toConfigV6() const;

    bool operator==(const RedEvoraConfigV5 &) const = default;

  private:
    QString m_displayName;
    bool m_isSetupV2 = false;
};

// Held and compared by identity inside a professional entry, as the device metadata is.
using SharedRedEvoraConfigV5 = std::shared_ptr<const RedEvoraConfigV5>;

// What both kinds of entry have: the id that names the vault's legacy files and keychain items,
// and how far the migration went.
class VaultDescriptionV5 {
  public:
    struct Flags {
        bool hasBeenMigrated = false;
        bool hasBeenReMigrated = false;
        bool hasBeenReReMigrated = false;
        bool operator==(const Flags &) const = default;
    };

    virtual ~VaultDescriptionV5() = default;

    std::int64_t id() const { return m_id; }
    bool hasBeenMigrated() const { return m_flags.hasBeenMigrated; }
    bool hasBeenReMigrated() const { return m_flags.hasBeenReMigrated; }
    bool hasBeenReReMigrated() const { return m_flags.hasBeenReReMigrated; }
    const Flags &flags() const { return m_flags; }

    virtual Json toJson() const = 0;

  protected:
    VaultDescriptionV5(std::int64_t id, Flags flags) : m_id(id), m_flags(flags) {}
    VaultDescriptionV5(const VaultDescriptionV5 &) = default;
    VaultDescriptionV5 &operator=(const VaultDescriptionV5 &) = default;

    // The three flags, each absent or null read as false.
    static Flags flagsFromJson(const Json &object);
    void putFlags(Json &object) const;

  private:
    std::int64_t m_id;
    Flags m_flags;
};

class PersoVaultPublicDescriptionV5 final : public VaultDescriptionV5 {
  public:
    PersoVaultPublicDescriptionV5(std::int64_t id, QString name, Flags flags = {})
        : VaultDescriptionV5(id, flags), m_name(std::move(name)) {}

    const QString &name() const { return m_name; }
    // Always "DEFAULT", whatever the file said.
    static QString type() { return QStringLiteral("DEFAULT"); }

    [[nodiscard]] static PersoVaultPublicDescriptionV5 fromJson(const Json &object);
    Json toJson() const override;
    // The same vault with all three flags set.
    PersoVaultPublicDescriptionV5 migrated() const;

    // Id and name only: the flags do not make another vault.
    bool operator==(const PersoVaultPublicDescriptionV5 &other) const {
        return id() == other.id() && m_name == other.m_name;
    }
    std::size_t hash() const;

  private:
    QString m_name;
};

class RedEvoraPublicDescriptionV5 final : public VaultDescriptionV5 {
  public:
    struct Fields {
        std::int64_t id = 0;
        QString deviceId;
        QString email;
        SharedRedEvoraConfigV5 config;
        QString serverUrl;
        SharedDeviceMetadata deviceMetadata;
        std::optional<Json> oidcConfig;
        Flags flags;
    };
    explicit RedEvoraPublicDescriptionV5(Fields fields);

    const QString &deviceId() const { return m_deviceId; }
    const QString &email() const { return m_email; }
    const RedEvoraConfigV5 &config() const { return *m_config; }
    const SharedRedEvoraConfigV5 &sharedConfig() const { return m_config; }
    const QString &serverUrl() const { return m_serverUrl; }
    const SharedDeviceMetadata &deviceMetadata() const { return m_deviceMetadata; }
    const std::optional<Json> &oidcConfig() const { return m_oidcConfig; }
    static QString type() { return QStringLiteral("PRO"); }
    Fields fields() const;

    [[nodiscard]] static RedEvoraPublicDescriptionV5 fromJson(const Json &object);
    Json toJson() const override;
    // The same vault marked migrated only (not re-migrated), without its sign-in configuration.
    RedEvoraPublicDescriptionV5 migrated() const;
    // The same vault under another address, without its sign-in configuration.
    RedEvoraPublicDescriptionV5 withEmail(QString email) const;

    // The texts by value, the config and device metadata by identity, the sign-in configuration
    // deeply; the id and flags are not compared.
    bool operator==(const RedEvoraPublicDescriptionV5 &other) const;
    std::size_t hash() const;

  private:
    QString m_deviceId;
    QString m_email;
    SharedRedEvoraConfigV5 m_config;
    QString m_serverUrl;
    SharedDeviceMetadata m_deviceMetadata;
    std::optional<Json> m_oidcConfig;
};

// One entry of the list, of either kind. Entries of different kinds are never equal.
using AnyVaultDescriptionV5 =
    std::variant<PersoVaultPublicDescriptionV5, RedEvoraPublicDescriptionV5>;

const VaultDescriptionV5 &descriptionOf(const AnyVaultDescriptionV5 &entry);
// An element whose "type" is exactly "PRO" is professional, any other personal.
[[nodiscard]] AnyVaultDescriptionV5 vaultDescriptionV5FromJson(const Json &object);
AnyVaultDescriptionV5 migrated(const AnyVaultDescriptionV5 &entry);
Json toJson(const AnyVaultDescriptionV5 &entry);

} // namespace trelvane

template <> struct std::hash<trelvane::PersoVaultPublicDescriptionV5> {
    std::size_t operator()(const trelvane::PersoVaultPublicDescriptionV5 &v) const noexcept {
        return v.hash();
    }
};
template <> struct std::hash<trelvane::RedEvoraPublicDescriptionV5> {
    std::size_t operator()(const trelvane::RedEvoraPublicDescriptionV5 &v) const noexcept {
        return v.hash();
    }
};
