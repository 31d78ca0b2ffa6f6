// The registry's read-only view of a legacy professional vault.
#include "features/vault_list/vault_list_orchestrator.h"
#include "migrations/from_v5_to_v6/legacy_red_evora_read_only.h"

namespace trelvane {

QCoro::Task<void>
VaultListOrchestrator::unlockRedEvoraV5ForReadOnly(RedEvoraV5ReadOnly &legacyVault) {
    co_await addLog(QStringLiteral("unlockRedEvoraV5ForReadOnly"));
    RawRedEvoraContent content = co_await legacyVault.applyTemporaryMigrationOnData();

    const RedEvoraPublicDescriptionV5 &legacy = legacyVault.description();
    // A negative index names no vault of the list: the view lives beside them, never in the file.
    const std::int64_t index = -legacy.id();
    RedEvoraPublicDescription description({.index = index,
                                           .deviceId = legacy.deviceId(),
                                           .email = legacy.email(),
                                           .config = RedEvoraConfig({.bankName = legacy.email()}),
                                           .serverUrl = legacy.serverUrl(),
                                           .deviceMetadata = legacy.deviceMetadata()});
    auto controller = std::make_shared<RedEvoraOrchestrator>(m_context, std::move(description));
    // The password the user proved, so that the export can ask for it again; the vault's lock
    // forgets it.
    controller->proApi().setMasterPassword(legacyVault.masterPassword());
    controller->loadReadOnlyContent(std::move(content));
    controller->rebuildFullState();
    // A new view of the same legacy vault replaces the former one.
    m_redEvoras.insertOrAssign(index, std::move(controller));
}

} // namespace trelvane
