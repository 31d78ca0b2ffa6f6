#pragma once
// The three ways a failure of the professional engine travels, one helper each, used by every
// operation:
// 1. raised to the caller: the up-front checks (read-only view, then locked vault) and the inner
//    steps (pushes, shared-vault synchronisations, loads);
// 2. recorded in the global synchronisation indicator: the operation returns normally;
// 3. the full synchronisation's catch-all: the failure goes to the error reporter, the state is
//    rebuilt, and the indicator that surrounds it ends at success.

#include <qcoro/qcorotask.h>

#include <functional>

namespace trelvane {

class CoreContext;
class RedEvoraOrchestrator;

struct ProErrorRegimes {
    struct Preconditions {
        // V5CompatModeUnimplementedException in the read-only compatibility view.
        bool refuseReadOnly = true;
        // VaultLockedException (carrying the trace) while the vault holds no content.
        bool requireUnlocked = true;
    };
    // Raises the first refusal that applies, in the order of the members.
    static void check(const RedEvoraOrchestrator &vault, Preconditions preconditions);
    // The refusals of most changes: read-only view first, then a locked vault.
    static Preconditions readOnlyThenLocked() {
        return {.refuseReadOnly = true, .requireUnlocked = true};
    }
    // Changes that need no content, such as the server's own: the read-only view only.
    static Preconditions readOnlyOnly() {
        return {.refuseReadOnly = true, .requireUnlocked = false};
    }

    // Runs `operation` inside the synchronisation indicator, which records its failure with the
    // vault's index.
    static QCoro::Task<void> recordInIndicator(const RedEvoraOrchestrator &vault,
                                               std::function<QCoro::Task<void>()> operation);

    // Runs `operation`; a failure runs `afterFailure` and goes to the error reporter, and is not
    // raised. A failure of `afterFailure` is reported too.
    static QCoro::Task<void> reportFailures(CoreContext &context,
                                            std::function<QCoro::Task<void>()> operation,
                                            std::function<void()> afterFailure);
};

} // namespace trelvane
