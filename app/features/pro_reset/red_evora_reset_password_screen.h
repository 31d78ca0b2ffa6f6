#pragma once
// A new master password for a locked professional vault, with an administrator's approval.
//
// The page (object name "redEvoraResetPasswordScreen") under the app bar "Trelvane PRO password
// reset" scrolls one form:
//   1. "1. Ask for a password reset", the button "Request reset" (empties the code field, then
//      asks the organisation; toast "Email sent." or "Request sent to admin.");
//   2. "2. Type your reset code", the field "Reset code received by email" and the button
//      "Verify code" (an empty field shows "This field is required" and sends nothing).
// A good code opens the page "Choose a master password" (the professional strong rule); the new
// password is then applied, the toast "Password saved" shows, and the stack becomes the vault
// list and the vault's screen.
//
// Accessible names (journeys): the back arrow "Back"; push buttons "Request reset" and "Verify
// code"; the text field "Reset code received by email"; the error line's text is "This field is
// required".
// Keyboard: Tab from the back arrow reaches "Request reset", then the code field, then "Verify
// code"; Space presses a focused button; Enter in the code field verifies it; Escape (or "Back")
// leaves the page unless the loading overlay shows.

#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane::app {

class AppContext;
class ResetRequestForm;

class RedEvoraResetPasswordScreen : public AppBarScreen {
    Q_OBJECT
  public:
    RedEvoraResetPasswordScreen(AppContext &app, std::int64_t vaultIndex,
                                QWidget *parent = nullptr);
    ~RedEvoraResetPasswordScreen() override;

    std::int64_t vaultIndex() const { return m_vaultIndex; }
    ResetRequestForm *form() const { return m_form; }
    bool isRunning() const { return m_running; }

  private:
    void onRequestResetPressed();
    void onVerifyCodePressed(const QString &code);
    QCoro::Task<void> requestReset();
    QCoro::Task<void> verifyCode(QString code);
    QCoro::Task<void> defineNewPassword();
    bool stillShown() const;

    AppContext &m_app;
    std::int64_t m_vaultIndex;
    ResetRequestForm *m_form;
    bool m_running = false;
    // A good code made the vault's server client hold the old password.
    bool m_recovered = false;
    // The new password is being applied with the recovered one.
    bool m_updating = false;
};

} // namespace trelvane::app
