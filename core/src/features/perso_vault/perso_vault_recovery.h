#pragma once
// Recovering a forgotten master password of a personal vault with the password backup keys a
// trusted contact kept for it. Works on a locked vault, by vault index: the first step opens the
// vault file with the keys, the second rewrites it under a new master password and unlocks it.
// Keys and passwords never reach a log line or an error; logs name a key by its position.

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace trelvane {

class CoreContext;
class PersoVaultOrchestrator;

class TrelvaneCorePasswordRecoveryMethods {
  public:
    // The controller of a vault index, as the registry holds it (std::out_of_range for none).
    using VaultLookup = std::function<std::shared_ptr<PersoVaultOrchestrator>(std::int64_t)>;

    TrelvaneCorePasswordRecoveryMethods(CoreContext &context, VaultLookup personalVault);

    struct RecoveredVaultData {
        QString content;           // the vault content's JSON
        QString passwordBackupKey; // the key that opened it
    };

    // `payload`: one key, or a JSON array of keys tried in order. EmptyVaultDataException
    // without file; StateError "Pattern matching error" for a file not of two lines;
    // DecryptionException when the file holds no backup line, no key opens it, or the password
    // a key opens does not open the content (the remaining keys are then not tried);
    // BadCryptoFormatException for a backup line of another format. The file is never written.
    QCoro::Task<RecoveredVaultData> retrieveVaultDataFromPasswordBackupKey(std::int64_t vaultIndex,
                                                                           QString payload);

    // Writes `content` under `newPassword` with a backup line under `passwordBackupKey`, unlocks
    // the vault from the new file, then registers the password as a master-password change
    // (inside the synchronisation indicator). Failures before the registration are raised; an
    // empty password is refused (std::invalid_argument) before anything is written, and so is
    // an unlocked vault (StateError), whose controller owns the file.
    QCoro::Task<void> encryptDataWithNewPassword(std::int64_t vaultIndex, QString content,
                                                 QString passwordBackupKey, QString newPassword);

  private:
    QCoro::Task<void> log(QString line);

    CoreContext &m_context;
    VaultLookup m_personalVault;
};

} // namespace trelvane
