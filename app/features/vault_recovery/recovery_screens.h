#pragma once
// Getting back into a personal vault through a trusted contact: restoring the whole vault from
// the data backup the contact keeps, or replacing a forgotten master password with the backup of
// it the contact keeps. Both take a one-time code the contact made.

#include "app/shell/navigator.h"
#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelvane {
class TrelvaneCoreException;
}

namespace trelvane::app {

class AppContext;
class CreateVaultScaffold;

// The field a recovery code is typed into: its label, the masked field beside the disabled scan
// button, and the check's error under it.
class RecoveryCodeField : public QWidget {
    Q_OBJECT
  public:
    explicit RecoveryCodeField(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString code() const;
    // Shows the check's error (or hides it); whether the code is acceptable.
    bool validate();
    QLabel *errorLabel() const { return m_error; }

  private:
    QLineEdit *m_field;
    QLabel *m_error;
};

// The message for a failed check of a recovery code: a code an earlier attempt already used says
// so plainly, any other failure is the engine error's own message.
QString recoveryCodeFailureText(const TrelvaneCoreException &failure);

class RecoverVaultScreen : public Screen {
    Q_OBJECT
  public:
    explicit RecoverVaultScreen(AppContext &app, QWidget *parent = nullptr);

    CreateVaultScaffold *scaffold() const { return m_scaffold; }
    bool isRunning() const { return m_running; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    bool validate();
    void onFinishPressed();
    QCoro::Task<void> recover();
    bool stillShown() const;

    AppContext &m_app;
    QLineEdit *m_name;
    QLabel *m_nameError;
    RecoveryCodeField *m_code;
    CreateVaultScaffold *m_scaffold = nullptr;
    bool m_running = false;
    bool m_focused = false;
};

class ForgottenPasswordScreen : public AppBarScreen {
    Q_OBJECT
  public:
    ForgottenPasswordScreen(AppContext &app, std::int64_t vaultIndex, QWidget *parent = nullptr);

    std::int64_t vaultIndex() const { return m_vaultIndex; }
    bool isRunning() const { return m_running; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void onValidatePressed();
    QCoro::Task<void> recover();
    bool stillShown() const;

    AppContext &m_app;
    std::int64_t m_vaultIndex;
    RecoveryCodeField *m_code;
    QPushButton *m_validate;
    bool m_running = false;
    bool m_focused = false;
};

} // namespace trelvane::app
