/*
 * Checks what users enter in forms and says what is wrong with it. The patterns are compiled on
 * first use and then shared; some are anchored to the whole text and others only find a match
 * inside it, which callers must keep in mind. The validators return no value when the input is
 * fine and a translated message otherwise. The list of special characters feeds both the
 * strong-password pattern and the search for unauthorized characters, so the two agree on what is
 * allowed.
 */
#include "app/utils/validators.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>
#include <utility>

namespace trelvane::app {

namespace {

// The special characters a master password may hold, besides a-z, A-Z and 0-9 (accented letters
// count as special).
constexpr char16_t kPasswordSpecials[] = u" @&(§!)-#°_\\$*€%£=+:/;.,?<>\"~•{¡}—≠÷…∞"
                                         u"[]|µ^¨≤≥¿¥‰±àâªæáäãåāéèêëęėēÿûùüúūîïìíįī"
                                         u"ôœºöòóõøōçćčñńÀÂÆÁÄÃÅĀÉÈÊËĘĖĒŸÛÙÜÚŪÎÏÌÍĮ"
                                         u"ĪÔŒÖÒÓÕØŌÑŃÇĆČ";

// The characters above as the body of a character class.
QString specialsClass() {
    QString body;
    for (const char16_t c : std::u16string_view(kPasswordSpecials)) {
        // These characters have a meaning inside a class. Unescaped, the "-" between ")" and "#"
        // would read as a range running backwards, which makes the whole pattern invalid, and "]"
        // would close the class early.
        if (c == u'\\' || c == u']' || c == u'[' || c == u'^' || c == u'-') {
            body += QLatin1Char('\\');
        }
        body += QChar(c);
    }
    return body;
}

QRegularExpression compiled(const QString &pattern) {
    QRegularExpression expression(pattern);
    // Checked in builds with assertions on; the patterns are fixed in the code, so a failure is a
    // programming error and not bad input.
    Q_ASSERT(expression.isValid());
    return expression;
}

bool containsAny(const QString &text, char16_t from, char16_t to) {
    for (const QChar c : text) {
        if (c.unicode() >= from && c.unicode() <= to) {
            return true;
        }
    }
    return false;
}

bool containsOtherThanLettersAndDigits(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool asciiAlnum =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!asciiAlnum) {
            return true;
        }
    }
    return false;
}

// Every distinct unauthorized character, in the order of first appearance. A character outside
// the 16-bit range stays whole, so the list never shows half of one.
QStringList unauthorizedCharacters(const QString &text) {
    QStringList found;
    auto match = unallowedCharactersRegExp().globalMatch(text);
    while (match.hasNext()) {
        const QString character = match.next().captured(0);
        if (!found.contains(character)) {
            found.append(character);
        }
    }
    return found;
}

// ISO 13616 control key (ISO 7064 MOD 97-10): the first four characters moved to the end, each
// letter read as 10 to 35, the whole number taken modulo 97 must be 1. A character that is
// neither a letter nor a digit fails the check.
bool hasValidControlKey(const QString &iban) {
    if (iban.size() < 4) {
        return false;
    }
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    // Taking the remainder after each digit avoids a number of thirty or more digits: it is at
    // most 96, so the next step never exceeds 96 * 10 + 9 = 969.
    const auto addDigit = [&remainder](int digit) { remainder = (remainder * 10 + digit) % 97; };
    for (const QChar c : rearranged) {
        const char16_t u = c.unicode();
        int value = 0;
        if (u >= u'0' && u <= u'9') {
            value = u - u'0';
        } else if (u >= u'A' && u <= u'Z') {
            value = u - u'A' + 10;
        } else if (u >= u'a' && u <= u'z') {
            value = u - u'a' + 10;
        } else {
            return false;
        }
        // A letter stands for two digits, which go in one after the other: "G" is 16, so 1 and
        // then 6.
        if (value >= 10) {
            addDigit(value / 10);
        }
        addDigit(value % 10);
    }
    return remainder == 1;
}

// Number of characters of an IBAN without blanks, by country code.
constexpr std::array<std::pair<std::u16string_view, int>, 64> kIbanLengths = {{
    {u"NO", 15}, {u"BE", 16}, {u"DK", 18}, {u"FI", 18}, {u"FO", 18}, {u"GL", 18}, {u"NL", 18},
    {u"MK", 19}, {u"SI", 19}, {u"AT", 20}, {u"BA", 20}, {u"EE", 20}, {u"KZ", 20}, {u"LT", 20},
    {u"LU", 20}, {u"CR", 21}, {u"CH", 21}, {u"HR", 21}, {u"LI", 21}, {u"LV", 21}, {u"BG", 22},
    {u"BH", 22}, {u"DE", 22}, {u"GB", 22}, {u"GE", 22}, {u"IE", 22}, {u"ME", 22}, {u"RS", 22},
    {u"AE", 23}, {u"GI", 23}, {u"IL", 23}, {u"AD", 24}, {u"CZ", 24}, {u"ES", 24}, {u"MD", 24},
    {u"PK", 24}, {u"RO", 24}, {u"SA", 24}, {u"SE", 24}, {u"SK", 24}, {u"VG", 24}, {u"TN", 24},
    {u"PT", 25}, {u"IS", 26}, {u"TR", 26}, {u"FR", 27}, {u"GR", 27}, {u"IT", 27}, {u"MC", 27},
    {u"MR", 27}, {u"SM", 27}, {u"AL", 28}, {u"AZ", 28}, {u"CY", 28}, {u"DO", 28}, {u"GT", 28},
    {u"HU", 28}, {u"LB", 28}, {u"PL", 28}, {u"BR", 29}, {u"PS", 29}, {u"KW", 30}, {u"MU", 30},
    {u"MT", 31},
}};

// Codes are compared exactly, so a country code in small letters is not found.
std::optional<int> ibanLength(const QString &countryCode) {
    for (const auto &[code, length] : kIbanLengths) {
        if (QStringView(code) == countryCode) {
            return length;
        }
    }
    return std::nullopt;
}

} // namespace

const QRegularExpression &emailRegExp() {
    static const QRegularExpression expression = compiled(
        QStringLiteral("[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@"
                       "(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?"));
    return expression;
}

// Three to five digits, not anchored: in "123456" it matches the first five.
const QRegularExpression &cvvRegExp() {
    static const QRegularExpression expression = compiled(QStringLiteral("[0-9]{3}[0-9]?[0-9]?"));
    return expression;
}

const QRegularExpression &expiryDateRegExp() {
    // `\z` is the very end of the text, whereas `$` would also accept a line feed after the year.
    static const QRegularExpression expression =
        compiled(QStringLiteral("^(0[1-9]|1[0-2])/([0-9]{2})\\z"));
    return expression;
}

const QRegularExpression &expiryDatePattern() {
    static const QRegularExpression expression = compiled(QStringLiteral("[0-9/]"));
    return expression;
}

// Takes digits alone, so the blanks that the card number field inserts have to be removed before
// the test.
const QRegularExpression &cardNumberRegExp() {
    static const QRegularExpression expression = compiled(QStringLiteral("^[0-9]{12,19}\\z"));
    return expression;
}

// Eight characters, or eleven with the last group, with an optional blank after the fourth and the
// eighth; not anchored.
const QRegularExpression &bicRegExp() {
    static const QRegularExpression expression =
        compiled(QStringLiteral("([a-zA-Z]{4} ?[a-zA-Z]{2}[a-zA-Z0-9]{2} ?([a-zA-Z0-9]{3})?)"));
    return expression;
}

// Not anchored at the end: "GB12ABCD" passes through its "GB12". The letters that many countries
// use further on are therefore left for the control key to judge.
const QRegularExpression &ibanCharacterSetRegExp() {
    static const QRegularExpression expression = compiled(QStringLiteral("[A-Z]{2}[0-9 ]+"));
    return expression;
}

const QRegularExpression &unallowedCharactersRegExp() {
    static const QRegularExpression expression =
        compiled(QStringLiteral("[^a-zA-Z0-9") + specialsClass() + QStringLiteral("]"));
    return expression;
}

const QRegularExpression &strongPasswordRegExp() {
    // Like the lookaheads, a line ends at a line feed, a carriage return or a Unicode line or
    // paragraph separator.
    static const QString notLineBreak = QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
    // Each lookahead starts again at the beginning, so the four kinds of character may come in any
    // order, followed by a count of at least twelve. Both parts go into a single `arg` call: it
    // replaces them in one pass, so the "%" among the special characters is never taken for a
    // place marker.
    static const QRegularExpression expression =
        compiled(QStringLiteral("^(?=%1*[a-z])(?=%1*[A-Z])(?=%1*[0-9])(?=%1*[%2])%1{12,}")
                     .arg(notLineBreak, specialsClass()));
    return expression;
}

std::optional<QString> masterPasswordValidator(const std::optional<QString> &value,
                                               bool requireStrong) {
    if (!value || value->isEmpty()) {
        return QCoreApplication::translate("Validators", "This field is required");
    }
    const QString &password = *value;
    QStringList lines;
    // The pattern decides and the tests below only explain the refusal, one line for each missing
    // thing. If none of them applies, the cause is a character outside the list, such as a line
    // break, which the unauthorized check reports.
    if (requireStrong && !strongPasswordRegExp().match(password).hasMatch()) {
        if (!containsAny(password, u'A', u'Z')) {
            lines.append(
                QCoreApplication::translate("Validators", "You must add at least one uppercase"));
        }
        if (!containsAny(password, u'a', u'z')) {
            lines.append(
                QCoreApplication::translate("Validators", "You must add at least one lowercase"));
        }
        if (!containsAny(password, u'0', u'9')) {
            lines.append(
                QCoreApplication::translate("Validators", "You must add at least one number"));
        }
        if (!containsOtherThanLettersAndDigits(password)) {
            lines.append(QCoreApplication::translate(
                "Validators", "You must add at least one special character"));
        }
        if (password.size() < 12) {
            lines.append(QCoreApplication::translate(
                "Validators", "Your password must contain at least 12 characters"));
        }
    }
    // Runs even when no strong password is required, and adds to the lines above, so that the user
    // sees all the problems at once.
    const QStringList unauthorized = unauthorizedCharacters(password);
    if (!unauthorized.isEmpty()) {
        lines.append(
            QCoreApplication::translate("Validators", "Unauthorized character(s) in password:") +
            QLatin1Char(' ') + unauthorized.join(QLatin1Char(' ')));
    }
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    return lines.join(QLatin1Char('\n'));
}

// The checks go from coarse to fine, since each needs the one before: the country gives the
// expected length, and the control key is computed last. The first failure ends the check. The
// text without blanks is returned in both cases.
IbanCheck isIbanValid(const QString &iban) {
    QString compact = iban;
    compact.remove(QLatin1Char(' '));
    const auto refused = [&compact](QString error) { return IbanCheck{compact, std::move(error)}; };
    // The IBAN messages are English in both languages.
    if (!ibanCharacterSetRegExp().match(compact).hasMatch()) {
        return refused(QCoreApplication::translate("Validators", "Invalid character(s) in iban"));
    }
    if (compact.size() < 2) {
        return refused(QCoreApplication::translate("Validators", "IBAN too short"));
    }
    const QString countryCode = compact.left(2);
    const std::optional<int> length = ibanLength(countryCode);
    if (!length) {
        return refused(QCoreApplication::translate("Validators", "Unsupported country code %1")
                           .arg(countryCode));
    }
    if (compact.size() != *length) {
        return refused(
            QCoreApplication::translate("Validators", "Invalid length for country code %1")
                .arg(countryCode));
    }
    if (!hasValidControlKey(compact)) {
        return refused(QCoreApplication::translate("Validators", "Invalid IBAN (control key)"));
    }
    return IbanCheck{compact, std::nullopt};
}

bool isTransferCodeFormat(const QString &code) {
    // Empty parts are kept by the split, so a doubled dash yields an empty group, which fails the
    // count of 8 below.
    const QStringList groups = code.split(QLatin1Char('-'));
    if (groups.size() != 3) {
        return false;
    }
    for (const QString &group : groups) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, group);
        int count = 0;
        // Counts characters as the user sees them: an "e" with a separate combining accent is one,
        // though it takes two units of the string. Apart from the dash, any character is accepted.
        while (graphemes.toNextBoundary() >= 0) {
            ++count;
        }
        if (count != 8) {
            return false;
        }
    }
    return true;
}

std::optional<QString> transferCodeValidator(const QString &code) {
    // Tested on its own so that an empty field gets its own message; the format test would refuse
    // it as well.
    if (code.isEmpty()) {
        return QCoreApplication::translate("Validators", "This field is required");
    }
    if (!isTransferCodeFormat(code)) {
        return QCoreApplication::translate("Validators", "Wrong format");
    }
    return std::nullopt;
}

} // namespace trelvane::app
