// PasswordResetMethods: the master password sealed for each device of the user, so that an
// administrator-approved reset can give it back.
#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "utils/core_context.h"

namespace trelvane {

namespace {

// This device's entry of the content's list: the other devices' entries in their order, then
// this one's.
void publishOwnKey(RawRedEvoraContent &content, const QString &deviceId, const QString &publicKey) {
    QList<DevicePasswordBackupPublicKey> keys;
    for (const DevicePasswordBackupPublicKey &key : content.devicePasswordBackupPublicKeyList) {
        if (key.deviceId() != deviceId) {
            keys.append(key);
        }
    }
    keys.append(DevicePasswordBackupPublicKey(deviceId, publicKey));
    content.devicePasswordBackupPublicKeyList = std::move(keys);
}

bool holdsOwnKey(const RawRedEvoraContent &content, const QString &deviceId,
                 const QString &publicKey) {
    for (const DevicePasswordBackupPublicKey &key : content.devicePasswordBackupPublicKeyList) {
        if (key.deviceId() == deviceId) {
            return key.publicKey() == publicKey;
        }
    }
    return false;
}

} // namespace

QCoro::Task<void> RedEvoraOrchestrator::registerPasswordBackups() {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    QList<ProPasswordBackup> backups;
    {
        const QString password = requireMasterPassword();
        for (const DevicePasswordBackupPublicKey &key :
             m_rawContent->devicePasswordBackupPublicKeyList) {
            backups.append(ProPasswordBackup{
                TrelvaneCryptographyV2::encryptWithPublicKey(password, key.publicKey()),
                key.deviceId()});
        }
    }
    bool failed = false;
    try {
        co_await m_proApi->backupPassword(std::move(backups));
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        throw PasswordBackupFailedException(traceHere());
    }
}

QCoro::Task<void> RedEvoraOrchestrator::registerPasswordBackupForCurrentDevice() {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    const Session session = unlockedSession();
    const QString deviceId = m_description.deviceId();
    const Base64KeyPair keyPair = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    publishOwnKey(*m_rawContent, deviceId, keyPair.publicKey());
    co_await _launchRedEvoraSynchro(false);
    // A push that met newer server data takes the server's content, which does not hold the
    // change: publish it once more rather than store a key that no device seals for.
    if (!holdsOwnKey(session.check()._rawRedEvoraContent(), deviceId, keyPair.publicKey())) {
        publishOwnKey(*m_rawContent, deviceId, keyPair.publicKey());
        co_await _launchRedEvoraSynchro(false);
        if (!holdsOwnKey(session.check()._rawRedEvoraContent(), deviceId, keyPair.publicKey())) {
            throw PasswordBackupFailedException(traceHere());
        }
    }
    // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
    StoredKeyPair stored{keyPair.publicKey(), keyPair.privateKey()};
    co_await LocalStorage::of(m_context).devicePasswordBackupKeyPairs->set(
        static_cast<int>(vaultIndex()), std::move(stored));
    session.check();
    const QString sealed =
        TrelvaneCryptographyV2::encryptWithPublicKey(requireMasterPassword(), keyPair.publicKey());
    QList<ProPasswordBackup> ownBackup;
    ownBackup.append(ProPasswordBackup{sealed, deviceId});
    co_await m_proApi->backupPassword(std::move(ownBackup));
}

QCoro::Task<bool> RedEvoraOrchestrator::hasMismatchedPublicPasswordBackupKey() {
    const Session session = unlockedSession();
    const QString deviceId = m_description.deviceId();
    std::optional<QString> published;
    for (const DevicePasswordBackupPublicKey &key :
         m_rawContent->devicePasswordBackupPublicKeyList) {
        if (key.deviceId() == deviceId) {
            published = key.publicKey();
            break;
        }
    }
    if (!published) {
        co_return true;
    }
    const std::optional<StoredKeyPair> stored =
        co_await LocalStorage::of(m_context).devicePasswordBackupKeyPairs->get(
            static_cast<int>(vaultIndex()));
    session.check();
    co_return !stored || stored->publicKey != *published;
}

} // namespace trelvane
