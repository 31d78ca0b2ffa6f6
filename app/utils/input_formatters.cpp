/*
 * Reshapes the text of line edits while it is being edited. `setInputFormatters` installs a
 * validator that passes each new text through a chain of formatters and writes the result back
 * into the field, cursor included. The validator never rejects anything: a formatter refuses an
 * edit by returning the previous value. Formatters hold no state of their own between edits; the
 * last result, kept in the validator, is what they receive as the previous value. The `use...`
 * functions choose the chain for each kind of field.
 */
#include "app/utils/input_formatters.h"

#include "app/utils/validators.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace trelvane::app {

namespace {

bool acceptsCharacter(const QRegularExpression &accepted, QChar c) {
    const QRegularExpressionMatch match = accepted.match(QString(c));
    // The length test turns down patterns that can match nothing: "[0-9]*" finds an empty match in
    // "a", which must not count as accepting it.
    return match.hasMatch() && match.capturedLength() == 1;
}

// The characters of `text` that `accepted` takes, and how many of them stand before `cursor`.
QString acceptedCharacters(const QRegularExpression &accepted, const QString &text, int cursor,
                           int *beforeCursor) {
    QString kept;
    int before = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (acceptsCharacter(accepted, text[i])) {
            kept += text[i];
            if (i < cursor) {
                ++before;
            }
        }
    }
    if (beforeCursor) {
        *beforeCursor = before;
    }
    return kept;
}

// Runs the formatters on every text the line edit is about to keep. The line edit validates a
// text again after taking the formatted one (and when asked whether its input is acceptable):
// a text equal to the last result is no edit and passes as it is, so that a formatter is never
// run on its own output as if the user had typed it.
class FormattingValidator : public QValidator {
  public:
    FormattingValidator(std::vector<InputFormatter> formatters, TextEditValue initial,
                        QObject *parent)
        : QValidator(parent), m_formatters(std::move(formatters)), m_last(std::move(initial)) {}

    State validate(QString &input, int &pos) const override {
        if (input == m_last.text) {
            return Acceptable;
        }
        TextEditValue value{input, pos};
        for (const InputFormatter &formatter : m_formatters) {
            // Each formatter works on the output of the one before it, but they all get the same
            // previous value: the text the field held before this edit.
            value = formatter(m_last, value);
        }
        // Formatters may return any cursor position; the line edit needs one inside the new text.
        value.cursor = std::clamp(value.cursor, 0, int(value.text.size()));
        input = value.text;
        pos = value.cursor;
        m_last = std::move(value);
        return Acceptable;
    }

  private:
    std::vector<InputFormatter> m_formatters;
    mutable TextEditValue m_last;
};

} // namespace

InputFormatter allowOnly(const QRegularExpression &allowed) {
    // The pattern is captured by value, so the formatter outlives the caller's expression.
    return [allowed](const TextEditValue &, const TextEditValue &current) {
        int before = 0;
        QString kept = acceptedCharacters(allowed, current.text, current.cursor, &before);
        return TextEditValue{std::move(kept), before};
    };
}

InputFormatter digitsOnly() {
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return allowOnly(digit);
}

TextEditValue blankSpaceEveryFourDigits(const TextEditValue &, const TextEditValue &current) {
    if (current.cursor == 0) {
        return current;
    }
    QString spaced;
    spaced.reserve(current.text.size() + current.text.size() / 4);
    for (int i = 0; i < current.text.size(); ++i) {
        spaced += current.text[i];
        // "12345678" becomes "1234 5678": a blank follows the fourth digit, but none follows the
        // eighth, as it is the last. Blanks already in the text would be counted as digits, hence
        // the need for `digitsOnly` first.
        if ((i + 1) % 4 == 0 && i != current.text.size() - 1) {
            spaced += QLatin1Char(' ');
        }
    }
    const int end = int(spaced.size());
    return TextEditValue{std::move(spaced), end};
}

TextEditValue upperCaseText(const TextEditValue &, const TextEditValue &current) {
    QString upper = current.text.toUpper();
    // Upper-casing can change the length ("ß" becomes "SS"); the position is only bounded by the
    // new text, not moved along with it.
    const int cursor = std::min(current.cursor, int(upper.size()));
    return TextEditValue{std::move(upper), cursor};
}

TextEditValue expiryDateText(const TextEditValue &previous, const TextEditValue &current) {
    const QString &text = current.text;
    const bool grew = text.size() > previous.text.size();
    QString result;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('/')) {
            result += text[i];
        }
        const bool last = i == text.size() - 1;
        // Typing "2" after "1" gives "12/" at once. Erasing that "/" leaves "12", which did not
        // grow and ends here, so the slash is not forced back; typing "3" next gives "123" and
        // then "12/3".
        if (i % 2 == 1 && !result.contains(QLatin1Char('/')) && (grew || !last)) {
            result += QLatin1Char('/');
        }
    }
    const int end = int(result.size());
    return TextEditValue{std::move(result), end};
}

// The text is rebuilt from its accepted characters on each edit, so the fixed characters of the
// mask must not match `accepted`, or they would be read back as typed ones.
InputFormatter maskFormatter(const QString &mask, const QRegularExpression &accepted) {
    const int capacity = int(mask.count(QLatin1Char('X')));
    return [mask, accepted, capacity](const TextEditValue &previous, const TextEditValue &current) {
        int before = 0;
        QString characters = acceptedCharacters(accepted, current.text, current.cursor, &before);
        if (characters.size() > capacity) {
            // A full field keeps its old text and cursor, so typing in the middle does not push
            // the last character out. A field that still had room takes what fits.
            if (acceptedCharacters(accepted, previous.text, 0, nullptr).size() >= capacity) {
                return previous;
            }
            characters.truncate(capacity);
            before = std::min(before, capacity);
        }
        QString masked;
        int cursor = 0;
        int placed = 0;
        for (const QChar m : mask) {
            // Stopping here leaves no separator at the end: with the pairing code mask, eight
            // characters stay "ABCDEFGH" and the ninth gives "ABCDEFGH-I". If the cursor stood
            // after all nine, it moves to 10, past the added dash.
            if (placed == characters.size()) {
                break;
            }
            if (m == QLatin1Char('X')) {
                masked += characters[placed++];
                if (placed == before) {
                    cursor = int(masked.size());
                }
            } else {
                masked += m;
            }
        }
        return TextEditValue{std::move(masked), cursor};
    };
}

namespace TrelvaneFormatters {

InputFormatter pairingCodeFormatter() {
    static const QRegularExpression character(QStringLiteral("[a-zA-Z0-9]"));
    return maskFormatter(QStringLiteral("XXXXXXXX-XXXXXXXX-XXXXXXXX"), character);
}

InputFormatter totpKeyFormatter() {
    static const QRegularExpression character(QStringLiteral("[a-zA-Z0-9]"));
    return maskFormatter(QStringLiteral("XXXX XXXX XXXX XXXX XXXX XXXX XXXX XXXX"), character);
}

QString formatExpiryDate(const QDate &date) {
    return date.toString(QStringLiteral("MM/yy"));
}

std::optional<QDate> parseExpiryDate(const QString &text, const QDate &today) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{2})/([0-9]{2})\\z"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int month = match.captured(1).toInt();
    const int twoDigitYear = match.captured(2).toInt();
    if (month < 1 || month > 12) {
        return std::nullopt;
    }
    const int lastYear = today.year() + 20;
    // Counts back from the last allowed year to the nearest one with these two digits. If today is
    // in 2030, the last year is 2050: "50" gives 2050 and "51" goes back 99 years to 1951. Adding
    // 100 before the second remainder keeps it from being negative.
    const int year = lastYear - ((lastYear - twoDigitYear) % 100 + 100) % 100;
    return QDate(year, month, 1);
}

} // namespace TrelvaneFormatters

void setInputFormatters(QLineEdit *field, std::vector<InputFormatter> formatters) {
    if (auto *previous =
            dynamic_cast<FormattingValidator *>(const_cast<QValidator *>(field->validator()))) {
        // A line edit does not own its validator, so the old one is detached first and then
        // deleted; otherwise the field would point to a deleted object.
        field->setValidator(nullptr);
        delete previous;
    }
    // Starting from the field's current text means that this text counts as the last result and is
    // not reformatted until it is edited. As a child of the field, the validator is deleted along
    // with it.
    auto *validator = new FormattingValidator(
        std::move(formatters), TextEditValue{field->text(), field->cursorPosition()}, field);
    field->setValidator(validator);
}

void useCardNumberFormatting(QLineEdit *field) {
    setInputFormatters(field, {digitsOnly(), blankSpaceEveryFourDigits});
}

void useExpiryDateFormatting(QLineEdit *field) {
    // Setting the limit cuts a longer text, so it comes before the validator reads the field's
    // text as its starting value.
    field->setMaxLength(5);
    setInputFormatters(field, {allowOnly(expiryDatePattern()), expiryDateText});
}

void useUpperCaseFormatting(QLineEdit *field) {
    setInputFormatters(field, {upperCaseText});
}

void usePairingCodeFormatting(QLineEdit *field) {
    setInputFormatters(field, {TrelvaneFormatters::pairingCodeFormatter()});
}

void useTotpKeyFormatting(QLineEdit *field) {
    setInputFormatters(field, {TrelvaneFormatters::totpKeyFormatter()});
}

} // namespace trelvane::app
