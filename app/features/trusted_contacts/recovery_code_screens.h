#pragma once
// The recovery codes this vault hands back to a trusted contact who lost every device or forgot
// the master password: the code as text and QR code, and when it expires.

#include "app/widgets/app_bar_screen.h"

#include <QDateTime>
#include <QString>

namespace trelvane::app {

class ContactBackupToRestoreScreen : public AppBarScreen {
    Q_OBJECT
  public:
    ContactBackupToRestoreScreen(AppContext &app, QString contactName, QDateTime expiry,
                                 QString code, QWidget *parent = nullptr);
};

class ContactMasterPasswordToRestoreScreen : public AppBarScreen {
    Q_OBJECT
  public:
    ContactMasterPasswordToRestoreScreen(AppContext &app, QString contactName, QDateTime expiry,
                                         QString code, QWidget *parent = nullptr);
};

} // namespace trelvane::app
