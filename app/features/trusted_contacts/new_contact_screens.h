#pragma once
// An invitation of a trusted contact: made on the inviting side (name, then the code as QR code,
// text and message), accepted on the invited side (the code, then the contact's name).

#include "app/features/trusted_contacts/contact.h"
#include "app/widgets/app_bar_screen.h"
#include "features/trusted_contacts/trusted_contact_data.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelvane {
class PersoVaultOrchestrator;
}

namespace trelvane::app {

// What the invitation's QR code holds: the link of this application's own scheme.
[[nodiscard]] QString contactInvitationQrContent(const QString &code);
// The ready-made message with the invitation's web link and its expiry, in the interface language.
[[nodiscard]] QString contactInvitationMessage(const QString &webLink, const QDateTime &expiry);
// The contact-name check: nothing when acceptable, else "This field is required" or, for the exact
// name of a contact in `contacts` other than `initialName`, "Name already taken".
[[nodiscard]] std::optional<QString>
contactNameValidator(const QString &name, const QList<Contact> &contacts,
                     const std::optional<QString> &initialName = std::nullopt);

// A labelled text field of these screens with its error line under it.
struct ContactFormField {
    QLabel *label;
    QLineEdit *field;
    QLabel *error;
};

// Step 1/2 of an invitation: the contact's name and the inviter's own.
class NewContactScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit NewContactScreen(AppContext &app, std::optional<QString> initialName = std::nullopt,
                              QWidget *parent = nullptr);

    QLineEdit *contactNameField() const { return m_contactName.field; }
    QLineEdit *myNameField() const { return m_myName; }
    QPushButton *nextButton() const { return m_next; }

  private:
    void next();
    QCoro::Task<void> invite(QString contactName, QString myName);

    AppContext &m_app;
    std::optional<QString> m_initialName;
    ContactFormField m_contactName{};
    QLineEdit *m_myName = nullptr;
    QPushButton *m_next = nullptr;
};

// Step 2/2: the code as QR code, as text and inside a message to send.
class NewContactQRScreen : public AppBarScreen {
    Q_OBJECT
  public:
    NewContactQRScreen(AppContext &app, QString contactName, QString myName, QString code,
                       QDateTime expiry, QWidget *parent = nullptr);

    const QString &qrContent() const { return m_qrContent; }
    const QString &message() const { return m_message; }

  private:
    AppContext &m_app;
    QString m_qrContent;
    QString m_message;
};

// The invited side, step 1/2: the code the inviter sent.
class NewContactScanScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit NewContactScanScreen(AppContext &app, QWidget *parent = nullptr);

    QLineEdit *codeField() const { return m_code.field; }
    QLabel *codeError() const { return m_code.error; }
    QPushButton *validateButton() const { return m_validate; }

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void validate();
    QCoro::Task<void> retrieve(QString code);

    AppContext &m_app;
    ContactFormField m_code{};
    QPushButton *m_validate = nullptr;
};

// The invited side, step 2/2: the name under which the inviter becomes a contact.
class NewContactSetNameScreen : public AppBarScreen {
    Q_OBJECT
  public:
    NewContactSetNameScreen(AppContext &app, TrustedContactData data, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name.field; }
    QLabel *nameError() const { return m_name.error; }
    QPushButton *validateButton() const { return m_validate; }

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void validate();
    QCoro::Task<void> accept(QString name);

    AppContext &m_app;
    TrustedContactData m_data;
    ContactFormField m_name{};
    QPushButton *m_validate = nullptr;
};

} // namespace trelvane::app
