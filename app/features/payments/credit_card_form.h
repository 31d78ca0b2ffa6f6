#pragma once
// The form of a credit card (title, number, name on card, expiry date, CVV, postal code) shared by
// the creation and edition screens, and the pure rules behind it: what a save refuses, and which
// fields an edition sends.

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelvane::app {

class CreditCard;
class FormWithPinnedSave;

// What a save gives. The number is the field's text as shown (blanks included); the expiry date
// is the first day of its month; an empty CVV is an empty text.
struct CreditCardSubmission {
    QString cardNumber;
    QString cardTitle;
    QString cvv;
    QDate expiryDate;
    QString nameOnCard;
    QString postalCode;
};

// The message under each field a save refuses; nothing for a field that passes.
struct CreditCardFormErrors {
    std::optional<QString> cardTitle{};
    std::optional<QString> cardNumber{};
    std::optional<QString> nameOnCard{};
    std::optional<QString> expiryDate{};
    std::optional<QString> cvv{};
    bool isValid() const { return !cardTitle && !cardNumber && !nameOnCard && !expiryDate && !cvv; }
};
[[nodiscard]] CreditCardFormErrors
validateCreditCardForm(const QString &cardTitle, const QString &cardNumber,
                       const QString &nameOnCard, const QString &expiryDate, const QString &cvv);

// The edits a save sends: each field the person changed, compared with the card as it was when
// the form opened. The number compares its digits, the expiry date its year and month, and an
// absent CVV equals an empty one, so that saving an untouched form sends nothing.
struct CreditCardEdits {
    std::optional<QString> cardTitle{};
    std::optional<QString> cardNumber{};
    std::optional<QString> nameOnCard{};
    std::optional<QDate> expiryDate{};
    std::optional<QString> cvv{};
    std::optional<QString> postalCode{};
    bool isEmpty() const {
        return !cardTitle && !cardNumber && !nameOnCard && !expiryDate && !cvv && !postalCode;
    }
};
[[nodiscard]] CreditCardEdits creditCardEdits(const CreditCard &opened,
                                              const CreditCardSubmission &submitted);

class CreditCardForm : public QWidget {
    Q_OBJECT
  public:
    // `card` fills the fields (none: an empty form); `onSubmit` receives every valid save.
    CreditCardForm(std::shared_ptr<const CreditCard> card,
                   std::function<void(const CreditCardSubmission &)> onSubmit,
                   QWidget *parent = nullptr);

    // While not enabled (the screen saves) neither the Save button nor the keyboard saves.
    void setFormEnabled(bool enabled);
    bool isFormEnabled() const { return m_enabled; }

    // What Save does: validate, show the errors or hand the values over. Whether it submitted.
    bool submit();

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *numberField() const { return m_number; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *expiryField() const { return m_expiry; }
    QLineEdit *cvvField() const { return m_cvv; }
    QLineEdit *postalCodeField() const { return m_postalCode; }
    QLabel *titleError() const { return m_titleError; }
    QLabel *numberError() const { return m_numberError; }
    QLabel *nameError() const { return m_nameError; }
    QLabel *expiryError() const { return m_expiryError; }
    QLabel *cvvError() const { return m_cvvError; }
    QPushButton *saveButton() const;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    std::function<void(const CreditCardSubmission &)> m_onSubmit;
    FormWithPinnedSave *m_pinned = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_expiry = nullptr;
    QLineEdit *m_cvv = nullptr;
    QLineEdit *m_postalCode = nullptr;
    QLabel *m_titleError = nullptr;
    QLabel *m_numberError = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_expiryError = nullptr;
    QLabel *m_cvvError = nullptr;
    bool m_enabled = true;
    bool m_focused = false;
};

// The pieces both payment forms are made of.
namespace payment_form {
// A field's label in the primary colour, naming `buddy` for assistive technologies.
QLabel *fieldLabel(const QString &text, QLineEdit *buddy, const QString &objectName,
                   QWidget *parent);
// A hidden error text in red under a field.
QLabel *errorLabel(const QString &objectName, QWidget *parent);
// Shows `error` under its field, or hides it.
void showError(QLabel *label, const std::optional<QString> &error);
// A one-line field without spell checking or completion.
QLineEdit *textField(const QString &text, const QString &objectName, const QString &placeholder,
                     QWidget *parent);
} // namespace payment_form

} // namespace trelvane::app
