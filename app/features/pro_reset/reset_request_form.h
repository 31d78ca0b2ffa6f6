#pragma once
// The first two steps of a password reset through the organisation, shared by the reset of a
// professional vault and the one of a legacy professional vault: ask for a reset, then type the
// code an administrator's approval sends by e-mail. The form only collects; the screen around it
// talks to the server.

#include "api/pro_records.h"

#include <QString>
#include <QWidget>

#include <exception>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace trelvane::app {

class ResetRequestForm : public QWidget {
    Q_OBJECT
  public:
    explicit ResetRequestForm(QWidget *parent = nullptr);

    QPushButton *requestButton() const { return m_request; }
    QLineEdit *codeField() const { return m_code; }
    QPushButton *verifyButton() const { return m_verify; }
    QLabel *codeError() const { return m_error; }
    // Where a screen adds what follows the two steps.
    QVBoxLayout *column() const { return m_column; }

    // The code as typed.
    QString code() const;
    // Empties the field and hides its error.
    void clearCode();
    // Shows "This field is required" under an empty field; whether the code may be sent.
    bool validate();

  signals:
    // "Request reset" was pressed; the field is already empty.
    void requestPressed();
    // "Verify code" was pressed, or Enter in the field, with a code typed.
    void verifyPressed(const QString &code);

  private:
    void onVerify();

    QVBoxLayout *m_column;
    QPushButton *m_request;
    QLineEdit *m_code;
    QLabel *m_error;
    QPushButton *m_verify;
};

// The success toast for the server's answer to a reset request.
QString resetRequestStatusText(PasswordResetRequestStatus status);
// The error toast for a code the server or the device refused: the refusal's own text (its
// class, never the code), after the fixed beginning.
QString resetVerifyFailureText(const std::exception_ptr &failure);

// A bold heading of one step of the form.
QLabel *resetStepHeading(const QString &text, const QString &objectName, QWidget *parent);

} // namespace trelvane::app
