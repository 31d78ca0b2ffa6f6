#pragma once
// One version-5 professional vault while it is migrated: its legacy device keys read from the
// legacy keychain, the legacy login to the organisation server (the password challenge answered by
// the host's legacy cipher, the device challenge signed with the legacy RSA device key), the
// master password kept behind the legacy biometric protection, and the legacy password reset.
// Lives as long as the screen or the operation that made it; never stored.

#include "api/pro_records.h"
#include "cryptography/base64_key_pair.h"
#include "migrations/from_v5_to_v6/legacy_org_api.h"
#include "migrations/from_v5_to_v6/vault_description_v5.h"
#include "model/vault_description.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trelvane {

class CoreContext;
class VaultListV5;

// What the legacy password-reset screen needs of a legacy professional vault.
class RedEvoraV5ForgottenPasswordInterface {
  public:
    virtual ~RedEvoraV5ForgottenPasswordInterface() = default;
    virtual QCoro::Task<PasswordResetRequestStatus> requestPasswordReset() = 0;
    // The former master password.
    virtual QCoro::Task<QString> verifyResetTokenV5(QString resetToken) = 0;
};

class RedEvoraV5 : public RedEvoraV5ForgottenPasswordInterface {
  public:
    // The French-only texts of a legacy key that could not be read.
    static const QString kDeviceKeyMissing;
    static const QString kBackupKeyMissing;
    // A server may tell a changed e-mail address; it is followed this many times per request, so
    // that a server that keeps changing it cannot hold the login in a loop.
    static constexpr int kMaxEmailChanges = 1;

    RedEvoraV5(CoreContext &context, VaultListV5 &vaultListV5,
               RedEvoraPublicDescriptionV5 description);
    // The legacy keys are wiped from memory with the object.
    ~RedEvoraV5() override;
    RedEvoraV5(const RedEvoraV5 &) = delete;
    RedEvoraV5 &operator=(const RedEvoraV5 &) = delete;

    // A vault already enrolled in the current version whose server data is still legacy: the
    // legacy id is the vault's current index. It names no legacy entry: the server's answers
    // (a revoked device, a new address) never change the legacy list through it, and it has no
    // device to migrate.
    [[nodiscard]] static std::unique_ptr<RedEvoraV5>
    fromDTOV6(CoreContext &context, VaultListV5 &vaultListV5,
              const RedEvoraPublicDescription &description);

    const RedEvoraPublicDescriptionV5 &description() const { return m_description; }
    // std::logic_error while unset: every request needs the client made first.
    RedEvoraApiV5 &apiV5Instance() const;
    bool hasApiV5Instance() const { return m_api != nullptr; }
    void setApiV5Instance(std::unique_ptr<RedEvoraApiV5> api) { m_api = std::move(api); }
    const QString &v5DeviceAuthenticationPrivateKey() const {
        return m_v5DeviceAuthenticationPrivateKey;
    }
    const std::optional<QString> &v5DevicePasswordBackupPrivateKey() const {
        return m_v5DevicePasswordBackupPrivateKey;
    }
    bool usedBiometry() const { return m_usedBiometry; }
    // False for a vault made by fromDTOV6.
    bool hasLegacyEntry() const { return m_hasLegacyEntry; }
    bool migrating() const { return m_migrating; }
    void setMigrating(bool migrating) { m_migrating = migrating; }

    // Makes the client and reads both legacy keys; UnhandledException with the French texts
    // above when a key cannot be read (the device key is also required to have a value).
    QCoro::Task<void> initVaultForDeviceAndDataMigration();
    // None when the server holds no data for this device and address. A revoked device loses
    // its legacy vault before ProDeviceRevokedException reaches the caller; a changed address is
    // written to the legacy list and the request made again.
    QCoro::Task<std::optional<AuthenticationChallenges>> getRedEvoraChallengesV5();
    // The legacy login; afterwards the client holds the session. Nothing is sent when the
    // challenges ask for no password or carry the "NONE" proof of data older than version 5.
    QCoro::Task<void> tryAuthenticationWithMasterPassword(AuthenticationChallenges challenges,
                                                          QString password);
    QCoro::Task<std::optional<QString>>
    _getPasswordChallengeResponse(AuthenticationChallenges challenges, QString password);
    // The master password behind the legacy biometric protection.
    QCoro::Task<QString> authenticateWithBiometryV5(QString biometricPrompt,
                                                    QString biometricPromptCancel);

    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset() override;
    QCoro::Task<QString> verifyResetTokenV5(QString resetToken) override;

    // --- migration to this version (legacy_red_evora_migrate.cpp) -----------------------------
    CoreContext &context() const { return m_context; }
    // After the legacy login with `challenges`: moves the device to this version and, when the
    // server data is still legacy, converts it; then registers the new vault and marks the legacy
    // entry migrated. False at once, without any request, while a migration runs on this object.
    QCoro::Task<bool> migrateDeviceAndDataFromV5ToV6(QString password,
                                                     AuthenticationChallenges challenges);
    // For a vault already enrolled in this version (the legacy id is its index) whose server data
    // is still legacy: logs in with the current device key and converts the data. Returns at
    // once while a migration runs; failures are reported, then raised.
    QCoro::Task<void> migrateDataOnlyFromV5ToV6ForV6Device(QString password,
                                                           DeviceAndPasswordChallengeV5 challenges);
    // Converts the decrypted legacy content and uploads it, encrypted with `password`, under
    // `lastUpdateDate`; the legacy shared items the user manages become shared vaults.
    QCoro::Task<void> _migrateVaultDataFromV5ToV6(QString password, Json legacyContent,
                                                  QList<EncryptedProSharedItemV5> sharedItems,
                                                  QString lastUpdateDate,
                                                  Base64KeyPair backupKeyPair);

  private:
    QString itemName(const char *suffix) const;
    // The backup key, or UnhandledException with kBackupKeyMissing.
    const QString &backupKeyOrThrow() const;

    CoreContext &m_context;
    VaultListV5 &m_vaultListV5;
    RedEvoraPublicDescriptionV5 m_description;
    std::unique_ptr<RedEvoraApiV5> m_api;
    QString m_v5DeviceAuthenticationPrivateKey;
    std::optional<QString> m_v5DevicePasswordBackupPrivateKey;
    bool m_usedBiometry = false;
    bool m_migrating = false;
    bool m_hasLegacyEntry = true;
};

} // namespace trelvane
