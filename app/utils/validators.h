#pragma once
// The rules of the forms: what a master password must be, the check of a bank account number
// (IBAN), and the patterns the item forms test. Pure; failures are texts in the interface's
// language (the installed translation), never exceptions.

#include <QString>

#include <optional>

class QRegularExpression;

namespace trelvane::app {

// Patterns are searched anywhere in a text unless anchored; all are case-sensitive. An anchored
// end is "\z": a "$" would also accept a line break before the end.

// An e-mail address in lower case: local part, "@", dot-separated host labels.
const QRegularExpression &emailRegExp();
// Three digits in a row (a card security code of three to five digits).
const QRegularExpression &cvvRegExp();
// The whole text is a month 01 to 12, "/" and two digits.
const QRegularExpression &expiryDateRegExp();
// One character accepted while an expiry date is typed.
const QRegularExpression &expiryDatePattern();
// The whole text is 12 to 19 decimal digits.
const QRegularExpression &cardNumberRegExp();
// A BIC: four letters, two letters, two letters or digits, optionally three more, with an optional
// blank after the fourth and the eighth character.
const QRegularExpression &bicRegExp();
// Two capitals followed by digits or blanks: the first check of an IBAN.
const QRegularExpression &ibanCharacterSetRegExp();
// One character a master password may not hold.
const QRegularExpression &unallowedCharactersRegExp();
// A strong master password, judged on its first line: a lower-case letter, a capital, a digit,
// a special character (accented letters count) and at least 12 characters.
const QRegularExpression &strongPasswordRegExp();

// Nothing when the master password is acceptable, otherwise its faults, one a line ("\n"). Without
// `requireStrong` only the unauthorized characters are faults.
[[nodiscard]] std::optional<QString> masterPasswordValidator(const std::optional<QString> &value,
                                                             bool requireStrong);

// The result of an IBAN check: the IBAN without blanks, or why it was refused (English in both
// languages).
struct IbanCheck {
    QString iban;
    std::optional<QString> error;
    bool isValid() const { return !error.has_value(); }
};
[[nodiscard]] IbanCheck isIbanValid(const QString &iban);

// A one-time transfer code (device pairing, invitation, recovery): exactly three groups of eight
// user-perceived characters joined by "-".
[[nodiscard]] bool isTransferCodeFormat(const QString &code);
// The code fields' check: nothing when valid, else "This field is required" or "Wrong format".
[[nodiscard]] std::optional<QString> transferCodeValidator(const QString &code);

} // namespace trelvane::app
