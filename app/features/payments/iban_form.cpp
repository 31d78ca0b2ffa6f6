/*
 * Implements the bank account form and the rules that a save goes through. submit() reads the
 * fields, validates them, shows or hides each message, and only when nothing is refused passes a
 * normalized submission to the callback. Validation, normalization and comparison are free
 * functions without widgets, so they work on plain texts; ibanEdits() expects a submission that is
 * already normalized. The Save button and the Return key both lead to submit(), which is also
 * where a disabled form is stopped.
 */
#include "app/features/payments/iban_form.h"

#include "app/features/payments/credit_card_form.h"
#include "app/features/payments/payment_element.h"
#include "app/utils/input_formatters.h"
#include "app/utils/validators.h"
#include "app/widgets/app_bar_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace trelvane::app {

namespace iban_form_parts {

// Removes the space character only, wherever it stands: "AB12 3456" becomes "AB123456". Other
// white space, such as a tab, stays.
QString withoutBlanks(QString text) {
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace iban_form_parts

IbanFormErrors validateIbanForm(const QString &ibanTitle, const QString &ibanNumber,
                                const QString &bic) {
    // A free function has no tr() of its own; borrowing the form's keeps these messages in its
    // translation context.
    const QString required = IbanForm::tr("This field is required");
    IbanFormErrors errors;
    // Tests the raw text, so a title made of one space counts as filled.
    if (ibanTitle.isEmpty()) {
        errors.ibanTitle = required;
    }
    if (ibanNumber.isEmpty()) {
        // The check runs only on a number that is not empty, so a field gets either the required
        // message or the check's own error.
        errors.ibanNumber = required;
    } else if (const IbanCheck check = isIbanValid(ibanNumber); !check.isValid()) {
        errors.ibanNumber = check.error;
    }
    // The BIC is optional: an empty one passes without being matched.
    if (!bic.isEmpty() && !bicRegExp().match(bic.trimmed()).hasMatch()) {
        errors.bic = IbanForm::tr("Invalid BIC");
    }
    return errors;
}

IbanSubmission ibanSubmission(const QString &ibanTitle, const QString &ibanNumber,
                              const QString &bic, const QString &holderName) {
    // Designated initializers must follow the order in which IbanSubmission declares its members.
    return {.bic = iban_form_parts::withoutBlanks(bic),
            .holderName = holderName,
            .ibanNumber = iban_form_parts::withoutBlanks(ibanNumber),
            .ibanTitle = ibanTitle};
}

// Sets an optional only where the texts differ. Clearing a holder name gives an engaged, empty
// text, which still counts as an edit; an unset optional means unchanged.
IbanEdits ibanEdits(const Iban &opened, const IbanSubmission &submitted) {
    IbanEdits edits;
    if (submitted.bic != opened.bic()) {
        edits.bic = submitted.bic;
    }
    if (submitted.holderName != opened.holderName()) {
        edits.holderName = submitted.holderName;
    }
    if (submitted.ibanNumber != opened.ibanNumber()) {
        edits.ibanNumber = submitted.ibanNumber;
    }
    if (submitted.ibanTitle != opened.ibanTitle()) {
        edits.ibanTitle = submitted.ibanTitle;
    }
    return edits;
}

IbanForm::IbanForm(std::shared_ptr<const Iban> iban,
                   std::function<void(const IbanSubmission &)> onSubmit, QWidget *parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)) {
    using namespace payment_form;
    setObjectName(QStringLiteral("ibanForm"));
    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("ibanFields"));
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    // Adds a label, its field and, when error is given, a message label whose pointer is written
    // back to the member. The name "bic" yields "bicLabel" and "bicError".
    const auto addField = [&](QLineEdit *field, const QString &label, const QString &name,
                              QLabel **error) {
        column->addWidget(fieldLabel(label, field, name + QStringLiteral("Label"), fields));
        column->addWidget(field);
        if (error) {
            *error = errorLabel(name + QStringLiteral("Error"), fields);
            column->addWidget(*error);
        }
        column->addSpacing(12);
    };
    const QString optional = QStringLiteral(" (") + tr("optional") + QStringLiteral(")");

    m_title = textField(iban ? iban->ibanTitle() : QString(), QStringLiteral("ibanTitleField"),
                        tr("My bank account"), fields);
    addField(m_title, tr("IBAN title"), QStringLiteral("ibanTitle"), &m_titleError);

    // Capital letters asked of the input method; the text itself is never changed.
    m_iban = textField(iban ? iban->ibanNumber() : QString(), QStringLiteral("ibanNumberField"),
                       tr("FR00 1234 5678 9012 3456 789 012"), fields);
    // Sensitive data asks the input method not to store what is typed, for instance in its
    // dictionary.
    m_iban->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhSensitiveData |
                                Qt::ImhNoPredictiveText);
    addField(m_iban, tr("IBAN"), QStringLiteral("ibanNumber"), &m_ibanError);

    m_bic =
        textField(iban ? iban->bic() : QString(), QStringLiteral("bicField"), QString(), fields);
    m_bic->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    addField(m_bic, tr("BIC") + optional, QStringLiteral("bic"), &m_bicError);

    m_holder = textField(iban ? iban->holderName() : QString(), QStringLiteral("holderNameField"),
                         QString(), fields);
    useUpperCaseFormatting(m_holder);
    // No error label, because validation has no rule that refuses a holder name.
    addField(m_holder, tr("Account holder name") + optional, QStringLiteral("holderName"), nullptr);
    // Takes up the spare height, so the fields stay together at the top.
    column->addStretch(1);

    m_pinned = new FormWithPinnedSave(fields, this);
    m_pinned->saveButton()->setAccessibleName(m_pinned->saveButton()->text());
    connect(m_pinned->saveButton(), &QPushButton::clicked, this, [this] { submit(); });
    // Return in a field saves like the button. Disabling the button does not stop this signal,
    // which is why submit() checks m_enabled itself.
    for (QLineEdit *field : {m_title, m_iban, m_bic, m_holder}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { submit(); });
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pinned);
}

QPushButton *IbanForm::saveButton() const {
    return m_pinned->saveButton();
}

void IbanForm::setFormEnabled(bool enabled) {
    m_enabled = enabled;
    m_pinned->saveButton()->setEnabled(enabled);
}

// Returns true once the values are handed over, which says nothing about whether the save then
// succeeds.
bool IbanForm::submit() {
    if (!m_enabled) {
        return false;
    }
    const IbanFormErrors errors = validateIbanForm(m_title->text(), m_iban->text(), m_bic->text());
    // Called for passing fields too, so that a message from an earlier attempt disappears once its
    // field is corrected.
    payment_form::showError(m_titleError, errors.ibanTitle);
    payment_form::showError(m_ibanError, errors.ibanNumber);
    payment_form::showError(m_bicError, errors.bic);
    // Focus goes to the first refused field in screen order. With a bad IBAN and a bad BIC it is
    // the IBAN; the last branch is reached only when the BIC alone is refused.
    if (!errors.isValid()) {
        (errors.ibanTitle    ? m_title
         : errors.ibanNumber ? m_iban
                             : m_bic)
            ->setFocus(Qt::OtherFocusReason);
        return false;
    }
    m_onSubmit(ibanSubmission(m_title->text(), m_iban->text(), m_bic->text(), m_holder->text()));
    return true;
}

void IbanForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget can be shown several times; only the first time moves the focus to the title, so
    // showing it again does not pull the person out of another field.
    if (!m_focused) {
        m_focused = true;
        m_title->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace trelvane::app
