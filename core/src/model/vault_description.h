#pragma once
// What the vault list knows of each vault without unlocking it, and the device facts last
// announced to an organisation server.

#include "model/record_fields.h"
#include "utils/install_type.h"

#include <memory>

namespace trelvane {

class VaultPublicDescription {
  public:
    virtual ~VaultPublicDescription() = default;
    // The vault's number in the vault list, unique among the user's vaults.
    virtual const std::int64_t &index() const = 0;
};

#define TRELVANE_PERSO_VAULT_PUBLIC_DESCRIPTION_FIELDS(F)                                          \
    F(std::int64_t, index, Shown)                                                                  \
    F(QString, name, Shown)

class PersoVaultPublicDescription : public VaultPublicDescription {
    TRELVANE_RECORD_DECLARATION(PersoVaultPublicDescription,
                                TRELVANE_PERSO_VAULT_PUBLIC_DESCRIPTION_FIELDS)
};

#define TRELVANE_RED_EVORA_CONFIG_FIELDS(F) F(QString, bankName, Shown)

class RedEvoraConfig {
    TRELVANE_RECORD_DECLARATION(RedEvoraConfig, TRELVANE_RED_EVORA_CONFIG_FIELDS)
  public:
    struct Changes {
        std::optional<QString> bankName{};
    };
    RedEvoraConfig copyWith(const Changes &changes) const;
};

// Written {"deviceName", "osNameAndVersion", "osVersion" (the same text again), "appVersion",
// "installType"}; read tolerantly so that older forms still load. No value equality: shared and
// compared by identity inside a description.
class RedEvoraDeviceMetadata {
  public:
    struct Fields {
        QString deviceName;
        QString osNameAndVersion;
        QString appVersion;
        InstallType installType = InstallType::store;
    };
    RedEvoraDeviceMetadata() = default;
    explicit RedEvoraDeviceMetadata(Fields fields) : m_f(std::move(fields)) {}

    const QString &deviceName() const { return m_f.deviceName; }
    const QString &osNameAndVersion() const { return m_f.osNameAndVersion; }
    const QString &appVersion() const { return m_f.appVersion; }
    InstallType installType() const { return m_f.installType; }
    const Fields &fields() const { return m_f; }

    Json toJson() const;
    // "deviceName" and "appVersion" required texts; the OS text from "osNameAndVersion", else
    // "osVersion", else empty; "installType" absent, null or "store" is store, other texts msi.
    [[nodiscard]] static RedEvoraDeviceMetadata fromJson(const Json &object);
    QString toString() const;

  private:
    Fields m_f;
};

using SharedDeviceMetadata = std::shared_ptr<const RedEvoraDeviceMetadata>;

#define TRELVANE_RED_EVORA_PUBLIC_DESCRIPTION_FIELDS(F)                                            \
    F(std::int64_t, index, Shown)                                                                  \
    F(QString, deviceId, Shown)                                                                    \
    F(QString, email, Shown)                                                                       \
    F(RedEvoraConfig, config, Shown)                                                               \
    F(QString, serverUrl, Shown)                                                                   \
    F(SharedDeviceMetadata, deviceMetadata, Shown)

// A professional vault. Equality compares the device metadata by identity.
class RedEvoraPublicDescription : public VaultPublicDescription {
    TRELVANE_RECORD_DECLARATION(RedEvoraPublicDescription,
                                TRELVANE_RED_EVORA_PUBLIC_DESCRIPTION_FIELDS)
  public:
    struct Changes {
        std::optional<std::int64_t> index{};
        std::optional<QString> deviceId{};
        std::optional<QString> email{};
        std::optional<RedEvoraConfig> config{};
        std::optional<QString> serverUrl{};
        SharedDeviceMetadata deviceMetadata{};
    };
    RedEvoraPublicDescription copyWith(const Changes &changes) const;
};

} // namespace trelvane

template <> struct std::hash<trelvane::PersoVaultPublicDescription> {
    std::size_t operator()(const trelvane::PersoVaultPublicDescription &v) const noexcept {
        return v.hash();
    }
};
template <> struct std::hash<trelvane::RedEvoraPublicDescription> {
    std::size_t operator()(const trelvane::RedEvoraPublicDescription &v) const noexcept {
        return v.hash();
    }
};
