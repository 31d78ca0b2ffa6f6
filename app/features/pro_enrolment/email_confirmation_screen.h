#pragma once
// The last step of enrolling this device: the code the organisation e-mailed. Also where the
// vault list sends a professional vault whose device still waits for that code.

#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelvane::app {

class AppContext;

class EmailConfirmationScreen : public AppBarScreen {
    Q_OBJECT
  public:
    EmailConfirmationScreen(AppContext &app, std::int64_t vaultIndex, QWidget *parent = nullptr);

    std::int64_t vaultIndex() const { return m_vaultIndex; }
    QLabel *bankNameLabel() const { return m_bank; }
    QLabel *emailLabel() const { return m_email; }
    QLabel *instructions() const { return m_instructions; }
    QLineEdit *codeField() const { return m_field; }
    // Why the code or the new e-mail was refused, hidden while there is nothing to say.
    QLabel *errorText() const { return m_error; }
    QPushButton *validateButton() const { return m_validate; }
    QPushButton *resendButton() const { return m_resend; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // Shows the vault's organisation and address as the registry holds them.
    void refresh();
    void onValidate();
    void onResend();
    QCoro::Task<void> validate(QString code);
    QCoro::Task<void> resend();
    void setError(const std::optional<QString> &text);

    AppContext &m_app;
    std::int64_t m_vaultIndex;
    QLabel *m_bank = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_instructions = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_validate = nullptr;
    QPushButton *m_resend = nullptr;
    bool m_busy = false;
    bool m_shown = false;
};

} // namespace trelvane::app
