#pragma once
// The client of the endpoints an organisation server keeps for version-5 professional vaults.
// It serves the migration only: the legacy login, the legacy data, the first current-generation
// upload of a migrated vault, the replacement of the legacy keys, legacy shared items turned into
// shared vaults, and the legacy password reset. One client per migration flow; never stored.
//
// Legacy requests go to the server address, "/" and the path, with the operation's members
// followed by "appVersion", "userEmail", "deviceId" and "deviceSession". The four
// current-generation requests go under "/api2/" with "userEmail", "deviceId" and "deviceSession"
// first and no "appVersion". Unlike TrelvaneProApi, this client never logs in again by itself and
// never repeats a request after a 401; the only repetition is the signed device challenge of the
// two reset operations.

#include "api/pro_records.h"
#include "api/trelvane_pro_api.h"
#include "model/vault_stats.h"
#include "utils/strict_json.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace trelvane {

class CoreContext;
namespace pro {
struct Operation;
}

enum class ProSharedItemTypeV5 { ACCOUNT, SINGLE_CODE };

// One legacy shared item as the server sends it.
struct EncryptedProSharedItemV5 {
    std::int64_t id = 0;
    ProSharedItemTypeV5 type = ProSharedItemTypeV5::ACCOUNT;
    std::optional<QString> url;
    std::optional<QString> name;
    std::optional<QString> login;
    bool isManager = false;
    std::optional<QString> aesEncryptedData; // the payload, under the item's own key
    std::optional<QString> encryptedAesKey;  // the item's key, for the legacy sharing key
    std::optional<std::int64_t> sharedFolderId;
    std::optional<QString> sharedFolderName;
    bool isMigrated = false;
    bool operator==(const EncryptedProSharedItemV5 &) const = default;

    // "type" is SINGLE_CODE only for that exact text; any other member of the wrong type fails.
    [[nodiscard]] static EncryptedProSharedItemV5 fromJson(const Json &object);
};

// The answer of "get-data".
struct ProDataResponseV5 {
    QString encryptedData; // under the master password, by the legacy password cipher
    QString lastUpdateDate;
    QList<EncryptedProSharedItemV5> sharedItems;
    bool operator==(const ProDataResponseV5 &) const = default;

    // "sharedItems" absent or null is an empty list.
    [[nodiscard]] static ProDataResponseV5 fromJson(const Json &object);
};

// A shared-vault key of the user still sealed for the legacy sharing key.
struct SharedVaultKeysToMigrate {
    std::int64_t id = 0;
    QString encryptedAesKey;
    bool operator==(const SharedVaultKeysToMigrate &) const = default;

    [[nodiscard]] static SharedVaultKeysToMigrate fromJson(const Json &object);
    [[nodiscard]] Json toJson() const; // {"id", "encryptedAesKey"}
};

// A recipient of a legacy shared folder.
struct SharedItemRecipient {
    std::int64_t id = 0;
    bool isFolderManager = false;
    QString sharingPublicKey;
    QString email;
    bool operator==(const SharedItemRecipient &) const = default;

    // {"id", "is_folder_manager" (false when absent), "sharing_public_key", "email"}.
    [[nodiscard]] static SharedItemRecipient fromJson(const Json &object);
};

// A recipient of a legacy single shared item.
struct RecipientForSharedItemSimple {
    std::int64_t id = 0;
    bool isManager = false;
    QString sharingPublicKey;
    QString email;
    bool operator==(const RecipientForSharedItemSimple &) const = default;

    // {"id", "is_manager" (false when absent), "sharing_public_key", "email"}.
    [[nodiscard]] static RecipientForSharedItemSimple fromJson(const Json &object);
};

class RedEvoraApiV5 {
  public:
    // A signed device challenge may be asked again this many times by one reset operation before
    // it fails: the device key must not become a signing service for whoever answers.
    static constexpr int kMaxChallengeRepetitions = 1;

    // `deviceSession`: none for a legacy vault until `authenticate`; a remigration gives the
    // session of the vault's current client. Without a transport requests go through
    // ProxiedRequest::postForJSON. The application version is the registry value "APP_VERSION".
    RedEvoraApiV5(CoreContext &context, QString serverUrl, QString userEmail, QString deviceId,
                  std::optional<QString> deviceSession = std::nullopt,
                  TrelvaneProApi::Transport transport = {});
    RedEvoraApiV5(const RedEvoraApiV5 &) = delete;
    RedEvoraApiV5 &operator=(const RedEvoraApiV5 &) = delete;

    const QString &serverUrl() const { return m_serverUrl; }
    const QString &userEmail() const { return m_userEmail; }
    const QString &deviceId() const { return m_deviceId; }
    const std::optional<QString> &deviceSession() const { return m_deviceSession; }

    // The address of a legacy request: the cleaned server address, "/" and the path, read
    // leniently; raises ServerAddressError unless it is https or loopback http.
    [[nodiscard]] QUrl legacyAddress(const QString &path) const;

    // --- login ---------------------------------------------------------------------------------
    // Stores the new session.
    QCoro::Task<void> authenticate(QString passwordChallengeResponse,
                                   QString deviceChallengeResponse);
    // None when the server holds no data for the device (404 without "error").
    QCoro::Task<std::optional<AuthenticationChallenges>> getV5OrV6AuthenticationChallenges();
    QCoro::Task<std::optional<DeviceAndPasswordChallengeV5>> getAuthenticationChallenges();

    // --- data ----------------------------------------------------------------------------------
    QCoro::Task<ProDataResponseV5> getVaultData();
    QCoro::Task<ProDataResponse> getVaultDataV6();
    // The new last-update token.
    QCoro::Task<QString> updateVaultDataV6(QString lastUpdatedAt, QString newEncryptedData);
    QCoro::Task<QString> updateVaultData(QString newEncryptedData, QString lastUpdatedAt,
                                         VaultStats vaultStats);

    // --- keys ----------------------------------------------------------------------------------
    QCoro::Task<void> backupPassword(QList<ProPasswordBackup> backups);
    QCoro::Task<void> migrateDeviceAuthenticationKey(QString newDeviceAuthenticationKey);
    QCoro::Task<void> migrateSharingKey(QString newSharingPublicKey);
    QCoro::Task<QList<SharedVaultKeysToMigrate>> getSharedVaultKeysToMigrate();
    QCoro::Task<void> migrateSharedVaultKeys(QList<SharedVaultKeysToMigrate> keys);

    // --- shared items --------------------------------------------------------------------------
    QCoro::Task<void> markAllMigratedSharedItems(QList<std::int64_t> itemIds);
    QCoro::Task<QList<SharedItemRecipient>> getContactsForSharedFolder(std::int64_t folderId);
    QCoro::Task<QList<RecipientForSharedItemSimple>>
    getContactsPublicKeysForSharedItem(std::int64_t itemId);
    QCoro::Task<CreatedProSharedVault> createProSharedVault(QString encryptedData,
                                                            QString sharedVaultName,
                                                            QString encryptedSharedVaultKey);
    QCoro::Task<QString> updateSharedVaultData(std::int64_t sharedVaultId, QString newEncryptedData,
                                               QString lastUpdatedAt, VaultStats vaultStats,
                                               SharedVaultContentDetails contentDetails);
    QCoro::Task<void> addRecipientToSharedVault(std::int64_t sharedVaultId,
                                                std::int64_t recipientId,
                                                QString encryptedSharedVaultKey, bool isManager);

    // --- password reset ------------------------------------------------------------------------
    // `devicePrivateKey`: the legacy device's authentication private key (Base64); never sent,
    // only used to sign the server's device challenge.
    QCoro::Task<PasswordResetRequestStatus>
    requestPasswordReset(QString devicePrivateKey,
                         std::optional<QString> deviceChallengeResponse = std::nullopt);
    // The password backup, still sealed for the device's legacy backup key.
    QCoro::Task<QString>
    getPasswordBackupFromServer(QString resetToken, QString devicePrivateKey,
                                std::optional<QString> deviceChallengeResponse = std::nullopt);

  private:
    // The operation's members, then the four identity members; sent as a legacy request.
    QCoro::Task<TrelvaneApiResponse> _v5Request(QString path, Json members);
    // The identity members, then the operation's members; sent under "/api2/".
    QCoro::Task<TrelvaneApiResponse> currentRequest(QString path, Json members);
    // A reset request, repeated with the signed challenge while the server asks for one (at most
    // kMaxChallengeRepetitions times); the last answer and its decoded object.
    struct ResetAnswer {
        TrelvaneApiResponse response;
        Json object;
    };
    QCoro::Task<ResetAnswer> resetExchange(const pro::Operation &operation, Json members,
                                           QString devicePrivateKey,
                                           std::optional<QString> deviceChallengeResponse);

    CoreContext &m_context;
    QString m_serverUrl;
    QString m_userEmail;
    QString m_deviceId;
    std::optional<QString> m_deviceSession;
    TrelvaneProApi::Transport m_transport;
    QString m_appVersion;
};

} // namespace trelvane
