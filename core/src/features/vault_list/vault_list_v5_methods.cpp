// The registry's side of the migration from the previous generation: a migrated professional
// device added as a vault of this version.
#include "api/local_persistors/local_storage.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "migrations/from_v5_to_v6/vault_description_v5.h"

namespace trelvane {

// Turns a migrated legacy device into a vault of the current list. It takes the next index under
// the additions lock, builds a current description from the legacy one, stores both key pairs
// under that index and passes a new controller to _addRedEvora, which persists the entry. No
// server request is made here: the device keeps its identity and its keys.
QCoro::Task<std::int64_t>
VaultListOrchestrator::addRedEvoraFromV5(RedEvoraPublicDescriptionV5 legacyDescription,
                                         Base64KeyPair authenticationKeyPair,
                                         Base64KeyPair passwordBackupKeyPair) {
    // One addition at a time, so that a concurrent creation never takes the same index.
    auto oneAtATime = co_await m_additions.lock();
    const std::int64_t index = co_await getNextVaultIndex();
    // The device id is carried over, not created anew, because the key pairs passed in belong to
    // that device. Only the index is new, and the configuration is converted.
    RedEvoraPublicDescription description({.index = index,
                                           .deviceId = legacyDescription.deviceId(),
                                           .email = legacyDescription.email(),
                                           .config = legacyDescription.config().toConfigV6(),
                                           .serverUrl = legacyDescription.serverUrl(),
                                           .deviceMetadata = legacyDescription.deviceMetadata()});

    StoredKeyPair authentication{authenticationKeyPair.publicKey(),
                                 authenticationKeyPair.privateKey()};
    StoredKeyPair passwordBackup{passwordBackupKeyPair.publicKey(),
                                 passwordBackupKeyPair.privateKey()};
    auto &storage = LocalStorage::of(m_context);
    // Stored before the vault is listed, since a listed vault without its authentication keys is
    // treated as revoked.
    co_await storage.deviceAuthenticationKeyPairs->set(static_cast<int>(index),
                                                       std::move(authentication));
    co_await storage.devicePasswordBackupKeyPairs->set(static_cast<int>(index),
                                                       std::move(passwordBackup));
    co_await _addRedEvora(
        std::make_shared<RedEvoraOrchestrator>(m_context, std::move(description)));
    co_await addLog(
        QStringLiteral("addRedEvoraFromV5 for pro vault which will have index: %1").arg(index));
    co_return index;
}

} // namespace trelvane
