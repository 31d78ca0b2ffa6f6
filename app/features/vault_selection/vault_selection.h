#pragma once
// Opening a vault chosen on the vault list: unlocking it (password, professional login, offline
// copy, first data) and then showing its vault screen.

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane::app {

class AppContext;
class Screen;

// `from`: the page the choice was made on (the vault list); the flow ends silently when it goes.
QCoro::Task<void> onVaultSelected(AppContext &app, QPointer<Screen> from, std::int64_t vaultIndex,
                                  bool isPro);

} // namespace trelvane::app
