/*
 * Builds the form for entering or editing a credit card, checks what was typed and works out what
 * changed against the card that was opened. Clicking the save button or pressing Enter in a field
 * leads to the same submit step, which validates the texts, shows the messages under their fields
 * and, if there are none, hands a submission to the callback given at construction. Validation and
 * comparison are free functions without state, so they work without a form. The form does not
 * compare anything itself: the comparison takes a submission and the opened card. The small
 * builders in payment_form give the fields, labels and messages their common look.
 */
#include "app/features/payments/credit_card_form.h"

#include "app/features/payments/payment_element.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/input_formatters.h"
#include "app/utils/text_utils.h"
#include "app/utils/validators.h"
#include "app/widgets/app_bar_screen.h"
#include "utils/text_conversions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace trelvane::app {

namespace payment_form {

// Ties label and field together twice: the buddy link lets a mnemonic in the label focus the
// field, and the accessible name makes assistive technologies announce the field with the same
// visible text.
QLabel *fieldLabel(const QString &text, QLineEdit *buddy, const QString &objectName,
                   QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    buddy->setAccessibleName(text);
    return label;
}

// Hidden explicitly, so it stays hidden when its parent is shown. A hidden widget takes no room in
// the layout, and the form grows only when a message appears.
QLabel *errorLabel(const QString &objectName, QWidget *parent) {
    auto *error = new QLabel(parent);
    error->setObjectName(objectName);
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::error.name()));
    error->hide();
    return error;
}

// No error clears the text and hides the label, which is how a message from an earlier attempt
// disappears.
void showError(QLabel *label, const std::optional<QString> &error) {
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

QLineEdit *textField(const QString &text, const QString &objectName, const QString &placeholder,
                     QWidget *parent) {
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    // A later setInputMethodHints call replaces these hints instead of adding to them, so callers
    // that need others repeat ImhNoPredictiveText.
    field->setInputMethodHints(Qt::ImhNoPredictiveText);
    return field;
}

} // namespace payment_form

// An unset entry in the result means the field is valid. The postal code is not among the
// parameters because it is optional and accepted in any form.
CreditCardFormErrors validateCreditCardForm(const QString &cardTitle, const QString &cardNumber,
                                            const QString &nameOnCard, const QString &expiryDate,
                                            const QString &cvv) {
    const QString required = CreditCardForm::tr("This field is required");
    const QString invalidFormat = CreditCardForm::tr("Invalid format");
    CreditCardFormErrors errors;
    if (cardTitle.isEmpty()) {
        errors.cardTitle = required;
    }
    // Emptiness is tested on the raw text, the length on the digits alone: "1234 5678 9123 4567"
    // is matched as its 16 digits, within the 12 to 19 the message names.
    if (cardNumber.isEmpty()) {
        errors.cardNumber = required;
    } else if (!cardNumberRegExp().match(removeNonNumericCharacters(cardNumber)).hasMatch()) {
        errors.cardNumber =
            CreditCardForm::tr("Card number should contain between 12 and 19 digits.");
    }
    if (nameOnCard.isEmpty()) {
        errors.nameOnCard = required;
    }
    // Matching the pattern is not enough: the text must also parse to a date, because submit
    // dereferences the parsed value without checking it again.
    if (expiryDate.isEmpty()) {
        errors.expiryDate = required;
    } else if (!expiryDateRegExp().match(expiryDate).hasMatch() ||
               !TrelvaneFormatters::parseExpiryDate(expiryDate)) {
        errors.expiryDate = invalidFormat;
    }
    // The CVV may be left empty; only one that was typed has to match.
    if (!cvv.isEmpty() && !cvvRegExp().match(cvv).hasMatch()) {
        errors.cvv = invalidFormat;
    }
    return errors;
}

// Fields left unset in the result are unchanged, so an untouched form gives an empty set of edits.
CreditCardEdits creditCardEdits(const CreditCard &opened, const CreditCardSubmission &submitted) {
    CreditCardEdits edits;
    if (submitted.cardTitle != opened.cardTitle()) {
        edits.cardTitle = submitted.cardTitle;
    }
    // The field groups the digits as soon as it is edited: only the digits say what changed.
    if (removeNonNumericCharacters(submitted.cardNumber) != opened.cardNumber()) {
        // Spaces are ignored in the comparison only; the edit carries the text as submitted. With
        // "1234567891234567" opened, a submitted "1234 5678 9123 4567" is no edit.
        edits.cardNumber = submitted.cardNumber;
    }
    if (submitted.nameOnCard != opened.nameOnCard()) {
        edits.nameOnCard = submitted.nameOnCard;
    }
    // The field shows the month only: a stored date at another hour or in UTC is not a change.
    const QDate openedMonth = expiryMonth(opened.expiryDate());
    // Year and month are both needed: going from 03/27 to 03/28 keeps the month, going from 03/27
    // to 04/27 keeps the year. The day plays no part.
    if (submitted.expiryDate.year() != openedMonth.year() ||
        submitted.expiryDate.month() != openedMonth.month()) {
        edits.expiryDate = submitted.expiryDate;
    }
    // A card without a CVV gives an empty field, which must not count as an edit when it comes
    // back empty.
    if (!areEqualOrBothEmptyOrNull(submitted.cvv, opened.cvv())) {
        edits.cvv = submitted.cvv;
    }
    if (submitted.postalCode != opened.postalCode()) {
        edits.postalCode = submitted.postalCode;
    }
    return edits;
}

// A null card gives an empty form. The card is read only while the fields are filled and is not
// kept. onSubmit must be callable, since submit invokes it without a check.
CreditCardForm::CreditCardForm(std::shared_ptr<const CreditCard> card,
                               std::function<void(const CreditCardSubmission &)> onSubmit,
                               QWidget *parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)) {
    using namespace payment_form;
    setObjectName(QStringLiteral("creditCardForm"));
    // Has no parent yet; it is handed to FormWithPinnedSave once all the fields are in place.
    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("creditCardFields"));
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    // Stacks label, field and message, naming the label and message after the field. A null
    // `error` means the field has no message, as for the postal code.
    const auto addField = [&](QVBoxLayout *into, QLineEdit *field, const QString &label,
                              const QString &name, QLabel **error) {
        into->addWidget(fieldLabel(label, field, name + QStringLiteral("Label"), fields));
        into->addWidget(field);
        if (error) {
            *error = errorLabel(name + QStringLiteral("Error"), fields);
            into->addWidget(*error);
        }
    };

    // The fields are created in reading order, from the title to the postal code, and Qt's default
    // Tab order follows creation.
    m_title = textField(card ? card->cardTitle() : QString(), QStringLiteral("cardTitleField"),
                        tr("My Visa card"), fields);
    addField(column, m_title, tr("Card title"), QStringLiteral("cardTitle"), &m_titleError);
    column->addSpacing(12);

    // The number is a secret: kept out of predictive input and input-method histories.
    m_number = textField(card ? card->cardNumber() : QString(), QStringLiteral("cardNumberField"),
                         tr("1234 5678 9123 4567"), fields);
    m_number->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData |
                                  Qt::ImhNoPredictiveText);
    // Room for the longest number once grouped: 19 digits in fours, as in the placeholder, make
    // five groups with 4 spaces between them, so 19 + 4 = 23.
    m_number->setMaxLength(23);
    useCardNumberFormatting(m_number);
    addField(column, m_number, tr("Card number"), QStringLiteral("cardNumber"), &m_numberError);
    column->addSpacing(12);

    m_name = textField(card ? card->nameOnCard() : QString(), QStringLiteral("nameOnCardField"),
                       tr("MR SMITH JOHN"), fields);
    useUpperCaseFormatting(m_name);
    addField(column, m_name, tr("Name on card"), QStringLiteral("nameOnCard"), &m_nameError);
    column->addSpacing(12);

    // Expiry date and CVV share one line equally.
    auto *pair = new QHBoxLayout();
    pair->setSpacing(16);
    auto *expiryColumn = new QVBoxLayout();
    expiryColumn->setSpacing(4);
    m_expiry = textField(card ? card->formattedExpiryDate() : QString(),
                         QStringLiteral("expiryDateField"), tr("MM/YY"), fields);
    m_expiry->setInputMethodHints(Qt::ImhDate | Qt::ImhNoPredictiveText);
    useExpiryDateFormatting(m_expiry);
    addField(expiryColumn, m_expiry, tr("Expiry date (MM/YY)"), QStringLiteral("expiryDate"),
             &m_expiryError);
    // The two columns share one height. When only one shows a message, the stretch in the other
    // takes up the difference and both fields stay level.
    expiryColumn->addStretch(1);
    auto *cvvColumn = new QVBoxLayout();
    cvvColumn->setSpacing(4);
    m_cvv = textField(card ? card->cvv().value_or(QString()) : QString(),
                      QStringLiteral("cvvField"), tr("123"), fields);
    m_cvv->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_cvv->setMaxLength(5);
    setInputFormatters(m_cvv, {digitsOnly()});
    addField(cvvColumn, m_cvv, tr("CVV"), QStringLiteral("cvv"), &m_cvvError);
    cvvColumn->addStretch(1);
    pair->addLayout(expiryColumn, 1);
    pair->addLayout(cvvColumn, 1);
    column->addLayout(pair);
    column->addSpacing(12);

    m_postalCode = textField(card ? card->postalCode() : QString(),
                             QStringLiteral("postalCodeField"), QString(), fields);
    addField(column, m_postalCode, tr("Postal code (optional)"), QStringLiteral("postalCode"),
             nullptr);
    column->addStretch(1);

    m_pinned = new FormWithPinnedSave(fields, this);
    m_pinned->saveButton()->setAccessibleName(m_pinned->saveButton()->text());
    connect(m_pinned->saveButton(), &QPushButton::clicked, this, [this] { submit(); });
    // Enter calls submit directly and does not pass through the save button, so a disabled button
    // alone would not stop it.
    for (QLineEdit *field : {m_title, m_number, m_name, m_expiry, m_cvv, m_postalCode}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { submit(); });
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pinned);
}

QPushButton *CreditCardForm::saveButton() const {
    return m_pinned->saveButton();
}

// The fields stay editable either way; the flag is what makes submit refuse, whether it is reached
// by the button or by Enter.
void CreditCardForm::setFormEnabled(bool enabled) {
    m_enabled = enabled;
    m_pinned->saveButton()->setEnabled(enabled);
}

// Returns true only when the callback was invoked; a disabled form or any invalid field gives
// false.
bool CreditCardForm::submit() {
    if (!m_enabled) {
        return false;
    }
    const CreditCardFormErrors errors = validateCreditCardForm(
        m_title->text(), m_number->text(), m_name->text(), m_expiry->text(), m_cvv->text());
    // All five labels are updated on each attempt, so corrected fields lose their message while
    // the others keep theirs.
    payment_form::showError(m_titleError, errors.cardTitle);
    payment_form::showError(m_numberError, errors.cardNumber);
    payment_form::showError(m_nameError, errors.nameOnCard);
    payment_form::showError(m_expiryError, errors.expiryDate);
    payment_form::showError(m_cvvError, errors.cvv);
    if (!errors.isValid()) {
        // Listed from top to bottom so that the first invalid field gets the focus: with the name
        // empty and the CVV malformed, both messages show and the cursor goes to the name.
        const std::pair<const std::optional<QString> *, QLineEdit *> order[] = {
            {&errors.cardTitle, m_title},
            {&errors.cardNumber, m_number},
            {&errors.nameOnCard, m_name},
            {&errors.expiryDate, m_expiry},
            {&errors.cvv, m_cvv}};
        for (const auto &[error, field] : order) {
            if (*error) {
                field->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return false;
    }
    // Reached only after validation, which guarantees that the expiry date parses. The number is
    // passed as displayed, with its grouping spaces.
    m_onSubmit({.cardNumber = m_number->text(),
                .cardTitle = m_title->text(),
                .cvv = m_cvv->text(),
                .expiryDate = *TrelvaneFormatters::parseExpiryDate(m_expiry->text()),
                .nameOnCard = m_name->text(),
                .postalCode = m_postalCode->text()});
    return true;
}

void CreditCardForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show moves the focus to the title; when the form is shown again, the person's
    // place is left alone.
    if (!m_focused) {
        m_focused = true;
        m_title->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace trelvane::app
