// The registry's migration of an enrolled vault whose server data is still legacy.
#include "features/vault_list/vault_list_orchestrator.h"

#include "exceptions/trelvane_core_exception.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <exception>
#include <stdexcept>

namespace trelvane {

// Migrates the server data of a vault already in the current list, then unlocks it. A legacy view
// of the vault is built from its current description and does the conversion with the given
// challenge, with one retry if that expired. New challenges then confirm the result before the
// usual password unlock loads the vault.
QCoro::Task<void> VaultListOrchestrator::migrateDataOnlyFromV5ToV6ForV6Device(
    std::int64_t index, QString masterPassword, DeviceAndPasswordChallengeV5 challenge) {
    co_await addLog(
        QStringLiteral("migrateDataOnlyFromV5ToV6ForV6Device for pro vault with index: %1")
            .arg(index));
    const auto core = m_context.registry().tryGet<TrelvaneCore>();
    if (!core) {
        throw std::logic_error("the legacy vault list lives in the engine's facade");
    }
    const auto controller = redEvoraController(index);
    const std::unique_ptr<RedEvoraV5> legacy =
        RedEvoraV5::fromDTOV6(m_context, core->vaultListV5(), controller->description());

    std::exception_ptr expired;
    try {
        co_await legacy->migrateDataOnlyFromV5ToV6ForV6Device(masterPassword, challenge);
    } catch (const ChallengeExpiredException &) {
        expired = std::current_exception();
    }
    if (expired) {
        // One more attempt with fresh challenges; a server that keeps expiring them fails.
        const std::optional<AuthenticationChallenges> fresh = co_await getRedEvoraChallenges(index);
        // Points into `fresh`, which must therefore outlive the second attempt. Challenges of
        // another kind, or none, bring back the original expiry error.
        const auto *legacyChallenge =
            fresh ? std::get_if<DeviceAndPasswordChallengeV5>(&*fresh) : nullptr;
        if (!legacyChallenge) {
            std::rethrow_exception(expired);
        }
        co_await legacy->migrateDataOnlyFromV5ToV6ForV6Device(masterPassword, *legacyChallenge);
    }

    // The kind of challenge is the proof: while the server still answers with the legacy one, the
    // migration counts as failed and no unlock is tried.
    const std::optional<AuthenticationChallenges> after = co_await getRedEvoraChallenges(index);
    if (!after || !std::holds_alternative<DeviceAndPasswordChallenge>(*after)) {
        throw MigrationFailedException();
    }
    (void)co_await unlockRedEvoraWithPassword(index, std::move(masterPassword));
}

} // namespace trelvane
