#pragma once
// Input formatters: they shape what the user types into a field (card numbers, expiry dates,
// codes typed by hand). Each receives the field's previous and new value and returns the value
// the field keeps; a line edit runs them, in order, on every change of its text.

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QRegularExpression;

namespace trelvane::app {

// A field's text and the position of its (collapsed) cursor.
struct TextEditValue {
    QString text;
    int cursor = 0;
    bool operator==(const TextEditValue &) const = default;
};

using InputFormatter =
    std::function<TextEditValue(const TextEditValue &previous, const TextEditValue &current)>;

// Keeps only the characters that `allowed` matches (one character each); the cursor stays after
// the same kept characters.
[[nodiscard]] InputFormatter allowOnly(const QRegularExpression &allowed);
// Digits 0 to 9 only.
[[nodiscard]] InputFormatter digitsOnly();

// Card number (placed after `digitsOnly`): a blank after every fourth character except the last,
// the cursor at the end; an edit that leaves the cursor at the start passes unchanged.
[[nodiscard]] TextEditValue blankSpaceEveryFourDigits(const TextEditValue &previous,
                                                      const TextEditValue &current);
// The whole text in upper case; the cursor stays.
[[nodiscard]] TextEditValue upperCaseText(const TextEditValue &previous,
                                          const TextEditValue &current);
// Card expiry date (placed after the `expiryDatePattern` filter): the "/" is added after the
// month while typing and may be erased; the cursor at the end.
[[nodiscard]] TextEditValue expiryDateText(const TextEditValue &previous,
                                           const TextEditValue &current);

// A mask: each "X" takes one character that `accepted` matches, every other character of the
// mask is written by the formatter before the next accepted character. Other characters are
// dropped; once the mask is full, more characters are refused (a paste is cut to fit).
[[nodiscard]] InputFormatter maskFormatter(const QString &mask, const QRegularExpression &accepted);

namespace TrelvaneFormatters {
// "XXXXXXXX-XXXXXXXX-XXXXXXXX", X one of a-z, A-Z, 0-9.
[[nodiscard]] InputFormatter pairingCodeFormatter();
// "XXXX XXXX XXXX XXXX XXXX XXXX XXXX XXXX", X one of a-z, A-Z, 0-9.
[[nodiscard]] InputFormatter totpKeyFormatter();

// Card expiry dates, "MM/yy". A two-digit year falls in the hundred years that end twenty years
// after `today`; the day is the first of the month.
[[nodiscard]] QString formatExpiryDate(const QDate &date);
[[nodiscard]] std::optional<QDate> parseExpiryDate(const QString &text,
                                                   const QDate &today = QDate::currentDate());
} // namespace TrelvaneFormatters

// Makes `field` run `formatters` in order on every change of its text, typed, pasted or set.
void setInputFormatters(QLineEdit *field, std::vector<InputFormatter> formatters);

// The fields of the item forms.
void useCardNumberFormatting(QLineEdit *field);
void useExpiryDateFormatting(QLineEdit *field); // also at most 5 characters
void useUpperCaseFormatting(QLineEdit *field);
void usePairingCodeFormatting(QLineEdit *field);
void useTotpKeyFormatting(QLineEdit *field);

} // namespace trelvane::app
