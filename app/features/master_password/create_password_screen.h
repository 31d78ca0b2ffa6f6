#pragma once
// Choosing a new master password: a passphrase to take inspiration from, the password typed twice
// and rated live. The screen pops with the chosen password (a QString), or with nothing when the
// person leaves by the back arrow.

#include "app/shell/navigator.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace trelvane {
class TrelvaneZxcvbn;
}

namespace trelvane::app {

class AppContext;
class ErrorPasswordMessage;
class PasswordStrengthIndicator;

class CreatePasswordScreen : public Screen {
    Q_OBJECT
  public:
    // `requireStrongPassword`: the professional rule (length and character classes) must hold.
    CreatePasswordScreen(AppContext &app, QString title, bool requireStrongPassword,
                         QWidget *parent = nullptr);
    ~CreatePasswordScreen() override;

    // The password is not empty and the repeat equals it.
    bool passwordsMatch() const { return m_match; }
    // The repeat is a beginning of the password (an empty repeat is).
    bool repeatIsPrefix() const { return m_prefix; }
    QString suggestedPassphrase() const { return m_passphrase; }
    // The locale text the suggestion and the known words were made for ("fr_FR", "en").
    QString localeText() const { return m_localeText; }

  protected:
    void changeEvent(QEvent *event) override;

  private:
    void retranslate();
    void prepareEstimator();
    void regenerate();
    void onPasswordChanged();
    void updateFlags();
    void updateValidation();
    void confirm();

    AppContext &m_app;
    QString m_title;
    bool m_requireStrongPassword;
    QString m_localeText;
    QString m_passphrase;
    std::unique_ptr<TrelvaneZxcvbn> m_estimator;
    bool m_match = false;
    bool m_prefix = true;
    bool m_validating = false;

    QLabel *m_titleLabel;
    QToolButton *m_back;
    QLabel *m_inspiration;
    QToolButton *m_regenerate;
    QLabel *m_passphraseLabel;
    QLabel *m_strongRule = nullptr;
    QLabel *m_passwordLabel;
    QLineEdit *m_password;
    QLabel *m_passwordError;
    QLabel *m_repeatLabel;
    QLineEdit *m_repeat;
    ErrorPasswordMessage *m_difference;
    PasswordStrengthIndicator *m_indicator;
    QPushButton *m_confirm;
};

// Asks for a new master password and applies it to the current vault, then offers biometric
// unlock where this device has it. `context`: the screen that asked; nothing follows once it goes.
QCoro::Task<void> onDefinePasswordPressed(AppContext &app, QPointer<QWidget> context);

// Whether the current vault is protected by a master password (a professional vault always is).
bool passwordEnabledProvider(AppContext &app);

} // namespace trelvane::app
