#pragma once
// What the organisation server client sends and receives: login challenges, enrolment answers,
// vault and shared-vault data, recipients, devices and password backups. Readers are strict
// (a required member that is absent, null or of another JSON type raises JsonReadError);
// writers emit every member in the order the server expects.

#include "cryptography/password_encrypted_data_format.h"
#include "utils/date_time.h"
#include "utils/install_type.h"
#include "utils/strict_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace trelvane {

// --- login challenges ---------------------------------------------------------------------

// The vault has no data on the server yet: only the device proves itself.
struct DeviceChallenge {
    QString deviceChallenge;
    bool operator==(const DeviceChallenge &) const = default;
};

// A full login of a vault in the current format.
struct DeviceAndPasswordChallenge {
    QString deviceChallenge;
    QString passwordChallenge;
    QString passwordDerivationSalt;
    PasswordEncryptedDataFormat dataFormat = PasswordEncryptedDataFormat::p003;
    QString derivationAlgorithm;
    std::int64_t cpuCost = 0;
    std::int64_t memoryCost = 0;
    // The organisation keeps a password backup for this device.
    bool hasPasswordBackup = false;
    bool operator==(const DeviceAndPasswordChallenge &) const = default;
};

// A login asked for the migration of a version-5 vault's data.
struct DeviceAndPasswordChallengeV5 {
    QString deviceChallenge;
    QString passwordChallenge;
    QString passwordDerivationSalt;
    bool operator==(const DeviceAndPasswordChallengeV5 &) const = default;
};

using AuthenticationChallenges =
    std::variant<DeviceChallenge, DeviceAndPasswordChallenge, DeviceAndPasswordChallengeV5>;

// --- enrolment ----------------------------------------------------------------------------

enum class DeviceAccessRequestResult { authorized, pending, mailSent };
// "DeviceAccessRequestResult.mailSent", …
QString toString(DeviceAccessRequestResult value);

// The organisation's configuration, asked before a professional vault exists and at every start.
struct ProConfigResponse {
    QString bankName;
    // A new server address for the organisation.
    std::optional<QString> newUrl;
    bool operator==(const ProConfigResponse &) const = default;

    // "bankName" text required, "newUrl" text or null, optional.
    [[nodiscard]] static ProConfigResponse fromJson(const Json &object);
};

struct AddRedEvoraDataResult {
    QString lastUpdatedAt;
    bool allowedOffline = false;
    bool operator==(const AddRedEvoraDataResult &) const = default;
};

// --- vault and shared-vault data ----------------------------------------------------------

// One organisation shared vault as the server sends it; also the offline cache's form.
struct ProSharedVaultRemoteData {
    std::int64_t id = 0;
    QString name;
    bool isManager = false;
    QString encryptedData;
    QString encryptedKey;
    QString lastUpdatedAt;
    bool operator==(const ProSharedVaultRemoteData &) const = default;

    // {"id", "name", "isManager", "encryptedData", "encryptedKey", "lastUpdatedAt"}.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static ProSharedVaultRemoteData fromJson(const Json &object);
};

// The answer of "get-vault-data"; every member required.
struct ProDataResponse {
    QString encryptedData;
    QString lastUpdatedAt;
    QList<ProSharedVaultRemoteData> sharedVaults;
    bool allowedToExport = false;
    bool allowedOffline = false;
    bool needsPasswordBackup = false;
    bool operator==(const ProDataResponse &) const = default;

    [[nodiscard]] static ProDataResponse fromJson(const Json &object);
};

struct CreatedProSharedVault {
    std::int64_t sharedVaultId = 0;
    QString lastUpdatedAt;
    bool operator==(const CreatedProSharedVault &) const = default;
};

// What the server may know of a shared vault's account: no secret, addresses without their
// sensitive parts.
struct SharedAccountPublicDetails {
    QString id;
    QStringList urls;
    QString name;
    std::optional<QString> login; // none for a partner account
    bool operator==(const SharedAccountPublicDetails &) const = default;
    [[nodiscard]] Json toJson() const; // {"id", "urls", "name", "login"}
};

struct SharedCodePublicDetails {
    QString id;
    QString name;
    bool operator==(const SharedCodePublicDetails &) const = default;
    [[nodiscard]] Json toJson() const; // {"id", "name"}
};

// The summary sent with every shared-vault upload.
struct SharedVaultContentDetails {
    QList<SharedAccountPublicDetails> accounts;
    QList<SharedCodePublicDetails> codes;
    bool operator==(const SharedVaultContentDetails &) const = default;
    [[nodiscard]] Json toMap() const; // {"accounts": [...], "codes": [...]}
};

// --- recipients ---------------------------------------------------------------------------

struct ProSharedVaultRecipientWithEmail {
    std::int64_t id = 0;
    QString email;
    bool isManager = false;
    bool operator==(const ProSharedVaultRecipientWithEmail &) const = default;
    [[nodiscard]] static ProSharedVaultRecipientWithEmail fromJson(const Json &object);
};

struct ProSharedVaultRecipientWithPublicKey {
    std::int64_t id = 0;
    QString publicKey;
    bool operator==(const ProSharedVaultRecipientWithPublicKey &) const = default;
    [[nodiscard]] static ProSharedVaultRecipientWithPublicKey fromJson(const Json &object);
};

// --- devices and password reset -----------------------------------------------------------

struct ProAuthorizedDevice {
    QString deviceName;
    QString deviceId;
    DateTime createdAt;
    QString deviceType;
    QString osFamily;
    QString osNameAndVersion;
    InstallType installType = InstallType::store;
    QString appVersion;
    bool operator==(const ProAuthorizedDevice &) const = default;

    // "deviceType" absent or null gives the empty text; "osFamily" absent or null falls back to
    // "deviceType" and "osNameAndVersion" to "osVersion", which must then be texts.
    [[nodiscard]] static ProAuthorizedDevice fromJson(const Json &object);
    // "ProAuthorizedDevice(deviceName: …, deviceId: …, …)".
    QString toString() const;
};

// The master password sealed for one device's password-backup public key.
struct ProPasswordBackup {
    QString encryptedPassword;
    QString deviceId;
    bool operator==(const ProPasswordBackup &) const = default;
    [[nodiscard]] Json toJson() const; // {"encryptedPassword", "deviceId"}
};

enum class PasswordResetRequestStatus { mailSent, pendingAdminCheck };
// "PasswordResetRequestStatus.mailSent", …
QString toString(PasswordResetRequestStatus value);

} // namespace trelvane
