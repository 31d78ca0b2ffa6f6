#pragma once
// What the screens ask of the current vault's controller besides its items: whether
// it is shown read-only and whether the user owns the shared vault holding an element. Both are
// read again at every call: a screen never keeps a controller.

#include "app/shell/app_context.h"

#include <QString>

#include <memory>

namespace trelvane {
class PersoVaultOrchestrator;
}

namespace trelvane::app {

// The read-only mode of a professional vault opened for display only; false for a personal
// vault and for a vault that no longer exists.
[[nodiscard]] bool isVaultReadOnly(CoreContext &core, CurrentVault vault);
// True for an element outside shared vaults; else whether the user owns its shared vault. False
// when the vault no longer exists.
[[nodiscard]] bool amIOwner(CoreContext &core, CurrentVault vault, const QString &elementId);
// The current personal vault's controller; none for a professional vault or one that is gone.
[[nodiscard]] std::shared_ptr<PersoVaultOrchestrator> currentPersonalVault(AppContext &app);

} // namespace trelvane::app
