#pragma once
// A version-5 professional vault opened only to be looked at: the legacy device logs in to the
// organisation server with the legacy protocol, and the legacy data is fetched, decrypted and
// converted in memory into a current professional content that the registry shows as a temporary
// read-only vault. Nothing of it is written to disk or sent to the server. The same object serves
// the legacy password reset of that vault.
//
// Each operation leaves "[START] RedEvoraV5ReadOnly.<name>" and "[END] …" breadcrumbs and
// reports its failure before raising it again. Breadcrumbs and reports never carry a secret.

#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "migrations/from_v5_to_v6/legacy_org_api.h"
#include "migrations/from_v5_to_v6/legacy_pro_content.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trelvane {

class CoreContext;
class VaultListV5;

class RedEvoraV5ReadOnly : public RedEvoraV5ForgottenPasswordInterface {
  public:
    // The folder id of the root.
    static const QString kRootId;

    RedEvoraV5ReadOnly(CoreContext &context, VaultListV5 &vaultListV5,
                       RedEvoraPublicDescriptionV5 description);
    ~RedEvoraV5ReadOnly() override;
    RedEvoraV5ReadOnly(const RedEvoraV5ReadOnly &) = delete;
    RedEvoraV5ReadOnly &operator=(const RedEvoraV5ReadOnly &) = delete;

    const RedEvoraPublicDescriptionV5 &description() const { return m_description; }
    // std::logic_error before initVaultForReadOnly.
    RedEvoraApiV5 &apiV5Instance() const;
    const QString &v5DeviceAuthenticationPrivateKey() const {
        return m_v5DeviceAuthenticationPrivateKey;
    }
    const std::optional<QString> &v5DevicePasswordBackupPrivateKey() const {
        return m_v5DevicePasswordBackupPrivateKey;
    }
    // Set by a successful login; the view sets it again with the password it used.
    std::optional<QString> masterPassword() const { return m_masterPassword; }
    void setMasterPassword(QString password);

    // Makes the client and reads the legacy keys: UnhandledException with
    // RedEvoraV5::kDeviceKeyMissing without the device key; the backup key may be absent.
    QCoro::Task<void> initVaultForReadOnly();
    // The legacy challenges, or none when the server holds no data for the device. A revoked
    // device loses its legacy vault; a changed address is recorded and followed once.
    QCoro::Task<std::optional<DeviceAndPasswordChallengeV5>> getRedEvoraChallengesV5();
    // The legacy login; on success the client holds the session and the password is kept.
    QCoro::Task<void> tryAuthenticationWithMasterPassword(DeviceAndPasswordChallengeV5 challenges,
                                                          QString password);
    QCoro::Task<QString> _getPasswordChallengeResponse(DeviceAndPasswordChallengeV5 challenges,
                                                       QString password);
    // The master password behind the legacy biometric item; none when the item holds none.
    // BiometryNotUsedException (not reported) unless the vault used biometry in version 5.
    QCoro::Task<std::optional<QString>> authenticateWithBiometryV5(QString biometricPrompt,
                                                                   QString biometricPromptCancel);
    // The legacy data converted in memory, shared items included. Needs a login first.
    QCoro::Task<RawRedEvoraContent> applyTemporaryMigrationOnData();

    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset() override;
    QCoro::Task<QString> verifyResetTokenV5(QString resetToken) override;

    // --- conversion of the legacy lists (empty slots and entries without value skipped) ----
    [[nodiscard]] static QList<FolderDTO> categoriesToFolder(const LegacyList<NCategorie> &list);
    [[nodiscard]] static QList<SecureCodeDTO>
    singleCodesToSecureCodes(const LegacyList<NSingleCode> &list, const QList<FolderDTO> &folders);
    // Every account that is not a partner account.
    [[nodiscard]] static QList<InternetAccountDTO>
    v5AccountsToInternetAccounts(const LegacyList<NAccount> &list, const QList<FolderDTO> &folders);
    // Every partner account that has an address; its details resolved against `identities`.
    [[nodiscard]] static QList<ConnectorAccountDTO>
    v5AccountsToConnectorAccounts(const LegacyList<NAccount> &list, const QList<FolderDTO> &folders,
                                  const ConnnectorAccountData &identities);
    // The folder of that id, else the root.
    [[nodiscard]] static QString
    getExistingParentIdFromCategoryId(const std::optional<QString> &categoryId,
                                      const QList<FolderDTO> &folders);

  private:
    // Runs `work` between the operation's breadcrumbs; a failure is reported (when `report`) and
    // raised again.
    template <class T>
    QCoro::Task<T> traced(const char *operation, std::function<QCoro::Task<T>()> work,
                          bool report = true);
    QCoro::Task<void> addLog(QString message);
    QCoro::Task<void> reportFailure(std::exception_ptr failure);
    // "RedEvoraV5ReadOnly.<operation>"
    static QString qualified(const char *operation);
    void wipeMasterPassword();

    CoreContext &m_context;
    VaultListV5 &m_vaultListV5;
    RedEvoraPublicDescriptionV5 m_description;
    std::unique_ptr<RedEvoraApiV5> m_api;
    QString m_v5DeviceAuthenticationPrivateKey;
    std::optional<QString> m_v5DevicePasswordBackupPrivateKey;
    std::optional<QString> m_masterPassword;
};

} // namespace trelvane
