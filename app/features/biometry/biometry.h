#pragma once
// Biometric unlock: whether this device offers it (the desktop host answers; never on Linux),
// whether a vault has it set up, and the sheet that offers to set it up.

#include "app/shell/app_context.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane::app {

// Nothing when the answer could not be had.
QCoro::Task<std::optional<bool>> biometryAvailable(AppContext &app);
QCoro::Task<std::optional<bool>> biometryEnabled(AppContext &app, CurrentVault vault);

// Shows the biometry offer for the current vault in a bottom sheet and waits until it closes.
// `owner`: the page that offers it; the sheet closes with it.
QCoro::Task<void> showOnBoardBiometry(AppContext &app, QPointer<QWidget> owner);

} // namespace trelvane::app
