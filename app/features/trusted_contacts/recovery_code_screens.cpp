#include "app/features/trusted_contacts/recovery_code_screens.h"

namespace trelvane::app {

ContactBackupToRestoreScreen::ContactBackupToRestoreScreen(AppContext &app, QString, QDateTime,
                                                           QString, QWidget *parent)
    : AppBarScreen(app, tr("Send backup to restore"), parent) {
    setObjectName(QStringLiteral("contactBackupToRestoreScreen"));
}

ContactMasterPasswordToRestoreScreen::ContactMasterPasswordToRestoreScreen(AppContext &app, QString,
                                                                           QDateTime, QString,
                                                                           QWidget *parent)
    : AppBarScreen(app, tr("Send master password backup to restore"), parent) {
    setObjectName(QStringLiteral("contactMasterPasswordToRestoreScreen"));
}

} // namespace trelvane::app
