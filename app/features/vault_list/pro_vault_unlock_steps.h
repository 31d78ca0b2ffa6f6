#pragma once
// The steps shared by the flows that unlock a vault for someone else than the vault list (the
// vault chooser of links and the browser extensions' unlock requests): the professional vault's
// unlock through its login challenges, where only a challenge asking for the master password can
// go on.

#include "app/features/vault_selection/vault_selection.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

namespace trelvane::app {

class AppContext;

// Asks the organisation for the vault's login challenges behind the loading overlay, then:
// a failure, an unfinished set-up or data still to migrate is shown as an error toast; no
// challenge does nothing; a master-password challenge unlocks the vault with `options` (no
// offline copy is tried). True only when the vault was unlocked (or the password proved).
// `goOn` is asked after the challenges came: false ends the flow silently.
QCoro::Task<bool> unlockRedEvoraThroughChallenges(AppContext &app, QPointer<QWidget> context,
                                                  std::int64_t vaultIndex, UnlockOptions options,
                                                  std::function<bool()> goOn);

} // namespace trelvane::app
