// ProSynchro: the version-5 data recovered again into the migrated vault.
#include "features/pro_vault/red_evora_orchestrator.h"
#include "migrations/from_v5_to_v6/red_evora_remigrate.h"

namespace trelvane {

QCoro::Task<void> RedEvoraOrchestrator::remigrate() {
    co_await redEvoraRemigrate(*this);
    // The view must follow even when the recovery stopped early; a locked vault has none to
    // rebuild, and its failure was already reported.
    if (hasContent()) {
        rebuildFullState();
    }
}

} // namespace trelvane
