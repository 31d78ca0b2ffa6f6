// PasswordResetMethods: the administrator-approved reset and the change of the master password.
// The server, the offline copy and proApi switch to a new password only after the server
// accepted the content under it, so a failure at any step leaves the old password working.
#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/pro_vault_offline_cache/pro_vault_offline_cache.h"
#include "utils/core_context.h"

#include <QPointer>

#include <stdexcept>
#include <string>

namespace trelvane {

QCoro::Task<PasswordResetRequestStatus> RedEvoraOrchestrator::requestPasswordReset() {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    co_return co_await m_proApi->requestPasswordReset();
}

QCoro::Task<void> RedEvoraOrchestrator::verifyResetToken(QString resetToken) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    QPointer<RedEvoraOrchestrator> self(this);
    const QString sealed = co_await m_proApi->getPasswordBackup(std::move(resetToken));
    if (!self) {
        co_return;
    }
    const std::optional<StoredKeyPair> keys =
        co_await LocalStorage::of(m_context).devicePasswordBackupKeyPairs->get(
            static_cast<int>(vaultIndex()));
    if (!self) {
        co_return;
    }
    if (!keys) {
        throw ProClientError(QStringLiteral("No password backup key pair for this vault"));
    }
    // Raises when the copy does not open; proApi is then left as it was.
    QString recovered = TrelvaneCryptographyV2::decryptWithPrivateKey(
        sealed, Base64KeyPair(keys->publicKey, keys->privateKey));
    m_proApi->setMasterPassword(recovered);
    recovered.fill(u'\0');
}

QCoro::Task<void> RedEvoraOrchestrator::changeMasterPasswordOnServer(QString newPassword) {
    {
        const OperationGuard guard = co_await acquireOperationLock();
        const Session &session = guard.session();
        if (!m_lastUpdatedAt) {
            throw std::logic_error("a password is changed only after a load from the server");
        }
        const std::int64_t index = vaultIndex();
        const std::string text = m_rawContent->toJson().dump();
        const QString encrypted = co_await TrelvaneCryptographyV2::encryptWithPassword(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), newPassword, true,
            derivationLimitsOf(m_context));
        session.check();
        const VaultStats stats = co_await statsOf(*m_rawContent);
        session.check();
        const QString token =
            co_await m_proApi->updateVaultData(*m_lastUpdatedAt, encrypted, stats);
        // The server now holds the content under the new password: from here on it is the one.
        session.check();
        m_lastUpdatedAt = token;
        m_proApi->setMasterPassword(newPassword);
        co_await RedEvoraOfflineCache::updateRedEvoraOfflineCache(
            m_context, m_allowedOffline.value_or(false), token, encrypted, index);
        session.check();
    }
    co_await _updateMasterPasswordInKeychain();
}

QCoro::Task<QList<std::exception_ptr>>
RedEvoraOrchestrator::changeMasterPasswordWithRetries(QString newPassword,
                                                      QList<std::exception_ptr> loadErrors) {
    QPointer<RedEvoraOrchestrator> self(this);
    for (int round = 1;; ++round) {
        bool outdated = false;
        try {
            co_await changeMasterPasswordOnServer(newPassword);
        } catch (const OutdatedDataException &) {
            if (round >= kMaxPasswordUpdateRounds) {
                throw;
            }
            outdated = true;
        }
        if (!outdated) {
            co_return loadErrors;
        }
        // Another device wrote meanwhile: take its data (still under the old password) and
        // encrypt that instead.
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        loadErrors = co_await initVaultData(false);
        if (!self) {
            throw VaultLockedException(traceHere());
        }
    }
}

QCoro::Task<QList<std::exception_ptr>>
RedEvoraOrchestrator::updateMasterPasswordFromLockedVault(QString newPassword) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    QPointer<RedEvoraOrchestrator> self(this);
    co_await m_proApi->fullReauth();
    if (!self) {
        throw VaultLockedException(traceHere());
    }
    QList<std::exception_ptr> loaded = co_await initVaultData(true);
    if (!self) {
        throw VaultLockedException(traceHere());
    }
    QList<std::exception_ptr> errors =
        co_await changeMasterPasswordWithRetries(std::move(newPassword), std::move(loaded));
    if (!self) {
        throw VaultLockedException(traceHere());
    }
    // The vault is open under the new password by now: a failure of the backups is reported,
    // not raised.
    try {
        co_await registerPasswordBackups();
    } catch (const TrelvaneCoreException &) {
        errors.append(std::current_exception());
    } catch (const std::exception &) {
        errors.append(std::make_exception_ptr(PasswordBackupFailedException(traceHere())));
    }
    co_return errors;
}

QCoro::Task<void> RedEvoraOrchestrator::updateMasterPassword(QString newPassword) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> change = [self, newPassword]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        const QList<std::exception_ptr> loadErrors;
        co_await self->changeMasterPasswordWithRetries(newPassword, loadErrors);
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        co_await self->registerPasswordBackups();
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(change));
}

} // namespace trelvane
