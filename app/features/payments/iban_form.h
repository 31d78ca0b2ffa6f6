#pragma once
// The form of a bank account (title, IBAN, BIC, holder's name) shared by the creation and edition
// screens, and the pure rules behind it: what a save refuses, what it sends, and which fields an
// edition sends.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelvane::app {

class FormWithPinnedSave;
class Iban;

// What a save gives: the IBAN and the BIC without their blanks, the title and the holder's name
// as typed.
struct IbanSubmission {
    QString bic;
    QString holderName;
    QString ibanNumber;
    QString ibanTitle;
};

struct IbanFormErrors {
    std::optional<QString> ibanTitle{};
    std::optional<QString> ibanNumber{};
    std::optional<QString> bic{};
    bool isValid() const { return !ibanTitle && !ibanNumber && !bic; }
};
[[nodiscard]] IbanFormErrors validateIbanForm(const QString &ibanTitle, const QString &ibanNumber,
                                              const QString &bic);
// The values a valid form sends: only the blank character is removed, from the IBAN and the BIC.
[[nodiscard]] IbanSubmission ibanSubmission(const QString &ibanTitle, const QString &ibanNumber,
                                            const QString &bic, const QString &holderName);

// The fields that differ from the account as it was when the form opened, by text.
struct IbanEdits {
    std::optional<QString> bic{};
    std::optional<QString> holderName{};
    std::optional<QString> ibanNumber{};
    std::optional<QString> ibanTitle{};
    bool isEmpty() const { return !bic && !holderName && !ibanNumber && !ibanTitle; }
};
[[nodiscard]] IbanEdits ibanEdits(const Iban &opened, const IbanSubmission &submitted);

class IbanForm : public QWidget {
    Q_OBJECT
  public:
    IbanForm(std::shared_ptr<const Iban> iban, std::function<void(const IbanSubmission &)> onSubmit,
             QWidget *parent = nullptr);

    void setFormEnabled(bool enabled);
    bool isFormEnabled() const { return m_enabled; }
    bool submit();

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *ibanField() const { return m_iban; }
    QLineEdit *bicField() const { return m_bic; }
    QLineEdit *holderField() const { return m_holder; }
    QLabel *titleError() const { return m_titleError; }
    QLabel *ibanError() const { return m_ibanError; }
    QLabel *bicError() const { return m_bicError; }
    QPushButton *saveButton() const;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    std::function<void(const IbanSubmission &)> m_onSubmit;
    FormWithPinnedSave *m_pinned = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_iban = nullptr;
    QLineEdit *m_bic = nullptr;
    QLineEdit *m_holder = nullptr;
    QLabel *m_titleError = nullptr;
    QLabel *m_ibanError = nullptr;
    QLabel *m_bicError = nullptr;
    bool m_enabled = true;
    bool m_focused = false;
};

} // namespace trelvane::app
