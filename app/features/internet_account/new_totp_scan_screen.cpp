#include "app/features/internet_account/new_totp_scan_screen.h"
#include "app/shell/app_context.h"

namespace trelvane::app {

NewTotpScanScreen::NewTotpScanScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, QString(), parent) {
    setObjectName(QStringLiteral("newTotpScanScreen"));
}

QCoro::Task<std::optional<TotpUrlDescriptor>> showNewTotpScanScreen(AppContext &app) {
    Q_UNUSED(app);
    co_return std::nullopt;
}

} // namespace trelvane::app
