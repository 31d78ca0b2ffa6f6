#pragma once
// Choosing a new master password: a passphrase to take inspiration from, the password typed twice
// and rated live. The screen pops with the chosen password (a QString), or with nothing when the
// person leaves by the back arrow.

#include "app/shell/navigator.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace trelvane::app {

class AppContext;

class CreatePasswordScreen : public Screen {
    Q_OBJECT
  public:
    // `requireStrongPassword`: the professional rule (length and character classes) must hold.
    CreatePasswordScreen(AppContext &app, QString title, bool requireStrongPassword,
                         QWidget *parent = nullptr);

  private:
    AppContext &m_app;
};

// Asks for a new master password and applies it to the current vault, then offers biometric
// unlock where this device has it. `context`: the screen that asked; nothing follows once it goes.
QCoro::Task<void> onDefinePasswordPressed(AppContext &app, QPointer<QWidget> context);

// Whether the current vault is protected by a master password (a professional vault always is).
bool passwordEnabledProvider(AppContext &app);

} // namespace trelvane::app
