#include "app/features/biometry/biometry.h"

namespace trelvane::app {

QCoro::Task<std::optional<bool>> biometryAvailable(AppContext &app) {
    Q_UNUSED(app);
    co_return false;
}

QCoro::Task<std::optional<bool>> biometryEnabled(AppContext &app, CurrentVault vault) {
    Q_UNUSED(app);
    Q_UNUSED(vault);
    co_return false;
}

QCoro::Task<void> showOnBoardBiometry(AppContext &app, QPointer<QWidget> owner) {
    Q_UNUSED(app);
    Q_UNUSED(owner);
    co_return;
}

} // namespace trelvane::app
