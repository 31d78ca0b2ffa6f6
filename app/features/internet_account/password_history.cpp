#include "app/features/internet_account/password_history.h"

namespace trelvane::app {

PasswordHistory::PasswordHistory(AppContext &app, QList<PasswordHistoryEntry> entries,
                                 Restore restore, QWidget *parent)
    : AppBarScreen(app, tr("Password history"), parent) {
    setObjectName(QStringLiteral("passwordHistory"));
    Q_UNUSED(entries);
    Q_UNUSED(restore);
}

} // namespace trelvane::app
