#pragma once
// The client of one organisation server for one professional vault.
//
// It holds the vault's server login (`deviceSession`), the token of the recipient search and,
// while the vault is unlocked, the master password, which it uses only to answer the password
// challenge of a re-authentication. The password lives in guarded memory and never reaches a log
// or a report; `disconnect` forgets it.
//
// Two request frames: the plain frame sends exactly the members an operation lists; the
// logged-in frame starts the body with "userEmail", "deviceId", "deviceSession" and
// "appVersion", writes a breadcrumb, turns 404 into ProServerNotFoundException and answers 401
// with one full re-authentication and one repetition. Operations that run without a login
// prove the device by signing the server's "deviceChallenge" with the vault's device signing
// key and sending the request again.

#include "api/pro_records.h"
#include "api/proxied_request.h"
#include "cryptography/base64_key_pair.h"
#include "cryptography/secure_bytes.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/suggestion_uri_list/website_config.h"
#include "model/vault_description.h"
#include "model/vault_stats.h"
#include "utils/install_type.h"
#include "utils/strict_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace trelvane {

class CoreContext;
namespace pro {
struct Operation;
}

// A failure of the client's own rules that is not a cause the user is told about by type: no
// device signing key, no master password, a challenge of the wrong kind, a server that keeps
// asking for challenges.
class ProClientError : public std::runtime_error {
  public:
    explicit ProClientError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The server asked for a password derivation weaker than this client accepts: it could not then
// be trusted with a proof of the master password.
class WeakPasswordDerivationError : public ProClientError {
  public:
    using ProClientError::ProClientError;
};

// An organisation configuration together with the address that gave it.
struct ResolvedProConfig {
    QString serverUrl;
    ProConfigResponse config;
    bool operator==(const ResolvedProConfig &) const = default;
};

class TrelvaneProApi {
  public:
    // Sends one JSON POST; the product uses ProxiedRequest::postForJSON.
    using Transport = std::function<QCoro::Task<TrelvaneApiResponse>(QUrl address, Json body)>;
    // The vault's device signing key pair (Ed25519), or none.
    using DeviceSigningKeyReader =
        std::function<QCoro::Task<std::optional<Base64KeyPair>>(std::int64_t vaultIndex)>;

    // How many times in a row a server may answer with a new device challenge, an "expired"
    // first upload or a new address before the client gives up.
    static constexpr int kMaxChallengeRounds = 3;
    static constexpr int kMaxServerMoves = 3;

    // The application version is read from the registry value "APP_VERSION". Without a key
    // reader the device signing key pair comes from the context's local storage; without a
    // transport requests go through ProxiedRequest::postForJSON.
    TrelvaneProApi(CoreContext &context, RedEvoraPublicDescription description,
                   DeviceSigningKeyReader deviceSigningKeys = {}, Transport transport = {});
    TrelvaneProApi(const TrelvaneProApi &) = delete;
    TrelvaneProApi &operator=(const TrelvaneProApi &) = delete;

    const RedEvoraPublicDescription &vaultDescription() const { return m_description; }
    const std::optional<QString> &deviceSession() const { return m_deviceSession; }
    const std::optional<QString> &searchSession() const { return m_searchSession; }
    const QString &appVersion() const { return m_appVersion; }

    // The master password while the vault is unlocked (written and read by the vault engine).
    [[nodiscard]] std::optional<QString> masterPassword() const;
    void setMasterPassword(const std::optional<QString> &password);
    bool hasMasterPassword() const { return m_hasMasterPassword; }

    // Later requests go to `serverUrl`; the description keeps every other member.
    void setNewServerUrl(const QString &serverUrl);

    // --- frame -----------------------------------------------------------------------------
    // `serverUrl` cleaned, "/api2/" and `path`; raises what the transport raises, and
    // ServerAddressError for an address that does not parse or is neither https nor loopback
    // http (nothing is sent then).
    static QCoro::Task<TrelvaneApiResponse> postRequest(CoreContext &context, QString serverUrl,
                                                        QString path, Json body,
                                                        Transport transport = {});
    // Logs in again with the held master password and the device signing key.
    QCoro::Task<void> fullReauth();
    // Refuses derivation limits below libsodium's interactive limits (WeakPasswordDerivationError)
    // and fails without a master password (ProClientError).
    QCoro::Task<QString> getPasswordChallengeResponse(DeviceAndPasswordChallenge challenge);
    // The challenge signed with the vault's device signing key (combined mode, Base64).
    QCoro::Task<QString> signDeviceChallenge(QString deviceChallenge);

    // --- TrelvaneProApiAuthentication ----------------------------------------------------------
    QCoro::Task<AuthenticationChallenges> getAuthenticationChallenges(bool isMigration);
    // Stores the new `deviceSession`.
    QCoro::Task<void> authenticate(QString signedDeviceChallenge,
                                   QString passwordChallengeResponse);
    // Forgets the login, the search token and the master password, then tells the server about
    // the login it forgot, whatever happens there. Never fails.
    QCoro::Task<void> disconnect();

    // --- TrelvaneProApiDeviceAuthorization -------------------------------------------------------
    QCoro::Task<DeviceAccessRequestResult>
    requestDeviceAccess(QString deviceName, QString devicePublicKey, QString deviceType,
                        InstallType installType, QString osNameAndVersion);
    QCoro::Task<void> checkDevice(QString deviceValidationCode);
    QCoro::Task<void> revokeAnyDeviceWhithFullAuthentication(QString deviceToDelete);
    QCoro::Task<void> selfRevokeDeviceWhithoutFullAuthentication(
        QString deviceToDelete, std::optional<QString> signedDeviceChallenge = std::nullopt);

    // --- TrelvaneProApiAuthorizedDevices ----------------------------------------------------
    QCoro::Task<QList<ProAuthorizedDevice>> getAuthorizedDevices();
    QCoro::Task<void> renameDevice(QString deviceToRename, QString newName);
    // Never fails.
    QCoro::Task<void> updateDeviceMetadata(QString deviceName, QString deviceType,
                                           InstallType installType, QString osNameAndVersion);
    // One request; gives the server's new device challenge, if any.
    QCoro::Task<std::optional<QString>>
    _updateDeviceMetadata(std::optional<QString> signedDeviceChallenge, QString deviceName,
                          QString deviceType, InstallType installType, QString osNameAndVersion);

    // --- TrelvaneProApiVaultData ------------------------------------------------------------
    QCoro::Task<ProDataResponse> getVaultData();
    // The new last-update token.
    QCoro::Task<QString> updateVaultData(QString lastUpdatedAt, QString newEncryptedData,
                                         VaultStats vaultStats);
    // Stores the new `deviceSession`.
    QCoro::Task<AddRedEvoraDataResult> addRedEvoraData(QString signedDeviceChallenge,
                                                       QString newEncryptedData,
                                                       QString sharingPublicKey);
    // The decoded answer of "get-v5-vault-data" (a JSON object), checked by the frame's rules.
    // The migration reads it; a failure of `fromMap` becomes OtherAPIException carrying it.
    QCoro::Task<Json> getV5VaultDataObject();
    template <typename Reader>
    auto getV5VaultData(Reader fromMap) -> QCoro::Task<std::invoke_result_t<Reader, const Json &>>;

    // --- TrelvaneProApiSharedVaultData ------------------------------------------------------
    QCoro::Task<CreatedProSharedVault> createProSharedVault(QString encryptedData,
                                                            QString encryptedSharedVaultKey,
                                                            QString sharedVaultName);
    QCoro::Task<QString> updateSharedVaultData(SharedVaultContentDetails contentDetails,
                                               QString lastUpdatedAt, QString newEncryptedData,
                                               std::int64_t sharedVaultId, VaultStats vaultStats);
    QCoro::Task<ProSharedVaultRemoteData> getSharedVaultData(std::int64_t sharedVaultId);
    QCoro::Task<void> renameSharedVaultData(QString newName, std::int64_t sharedVaultId);
    QCoro::Task<void> deleteSharedVaultData(std::int64_t sharedVaultId);

    // --- TrelvaneProApiSharedVaultRecipient -------------------------------------------------
    QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>
    getRecipientsForSharedVaults(std::int64_t sharedVaultId);
    QCoro::Task<void> addRecipientToSharedVault(QString encryptedSharedVaultKey,
                                                std::int64_t recipientId,
                                                std::int64_t sharedVaultId);
    QCoro::Task<ProSharedVaultRecipientWithPublicKey> getRecipientPublicKey(QString emailAddress);
    // Keeps the search token of the answer for the next search.
    QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString emailAddressSearch);
    QCoro::Task<void> removeRecipientFromSharedVault(std::int64_t recipientId,
                                                     std::int64_t sharedVaultId);
    QCoro::Task<void> updateRecipientRightsOnSharedVault(std::int64_t recipientId,
                                                         std::int64_t sharedVaultId,
                                                         bool willBeManager);

    // --- TrelvaneProApiPasswordReset --------------------------------------------------------
    QCoro::Task<void> backupPassword(QList<ProPasswordBackup> backups);
    QCoro::Task<PasswordResetRequestStatus>
    requestPasswordReset(std::optional<QString> signedDeviceChallenge = std::nullopt);
    // This device's sealed master password.
    QCoro::Task<QString>
    getPasswordBackup(QString resetToken,
                      std::optional<QString> signedDeviceChallenge = std::nullopt);

    // --- TrelvaneProApiBank -----------------------------------------------------------------
    // Posts {} to `address` + "/api2/bank-config". A "newUrl" that is neither https nor a
    // loopback address is dropped (and logged): the client never moves to it.
    static QCoro::Task<ProConfigResponse> getProConfig(CoreContext &context, QString address,
                                                       Transport transport = {});
    // Asks `address` for the configuration and follows the new addresses it names, at most
    // kMaxServerMoves times in a row; gives the last address and its configuration. A further
    // move raises ServerAddressError.
    static QCoro::Task<ResolvedProConfig> resolveProConfig(CoreContext &context, QString address,
                                                           Transport transport = {});
    QCoro::Task<QList<WebsiteConfig>> getUrlList();

  private:
    QCoro::Task<TrelvaneApiResponse> _post(QString path, Json body);
    QCoro::Task<TrelvaneApiResponse> _postWithReauth(QString path, Json body);

    // The operation's request in its frame: `members` follow the login members in the logged-in
    // frame.
    QCoro::Task<TrelvaneApiResponse> send(const pro::Operation &operation, Json members);
    // The answer, and its object when the body was read.
    struct Answer {
        TrelvaneApiResponse response;
        std::optional<Json> object;
    };
    // `send`, then the answer examined by the operation's row (pro::examine). When the row
    // answers device challenges, each challenge is signed and the request sent again with
    // "deviceChallengeResponse" (`signedChallenge` goes with the first request), at most
    // kMaxChallengeRounds times.
    QCoro::Task<Answer> call(const pro::Operation &operation, Json members,
                             std::optional<QString> signedChallenge = std::nullopt);
    // The device's identity and metadata members, in the order both device requests send them.
    Json deviceMetadataBody(const QString &deviceName, const QString &deviceType,
                            InstallType installType, const QString &osNameAndVersion) const;
    // The four login members, ready for the operation's own members.
    Json loginBody() const;
    QCoro::Task<void> addLog(QString message);
    QCoro::Task<Base64KeyPair> deviceSigningKeyPair();
    QCoro::Task<QString> signWithFreshChallenges();
    void forgetMasterPassword();

    CoreContext &m_context;
    RedEvoraPublicDescription m_description;
    DeviceSigningKeyReader m_deviceSigningKeys;
    Transport m_transport;
    QString m_appVersion;
    std::optional<QString> m_deviceSession;
    std::optional<QString> m_searchSession;
    mutable SecureBytes m_masterPassword; // UTF-8; no access between uses, even for reading
    bool m_hasMasterPassword = false;
};

template <typename Reader>
auto TrelvaneProApi::getV5VaultData(Reader fromMap)
    -> QCoro::Task<std::invoke_result_t<Reader, const Json &>> {
    const Json object = co_await getV5VaultDataObject();
    std::optional<QString> failure;
    try {
        co_return fromMap(object);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    throw OtherAPIException(failure);
}

} // namespace trelvane
