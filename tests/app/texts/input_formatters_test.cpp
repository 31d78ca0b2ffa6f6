/*
 * Checks the formatters that rewrite a field's text while it is edited, and the conversion of
 * expiry dates. A formatter takes the value before the edit and the proposed one, each a text with
 * its cursor, and returns the value to keep; in a chain, each one receives the result of the one
 * before. Most tests call the formatters directly, and the last one sends key events to real line
 * edits, which need a running QApplication.
 */
#include "app/utils/input_formatters.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace trelvane::app;

namespace {

// Types `keys` one character at a time at the end of a field run by `formatters`, the way the
// line edit calls them, and returns the value after each character.
std::vector<TextEditValue> typeAtEnd(const std::vector<InputFormatter> &formatters,
                                     const QString &keys) {
    std::vector<TextEditValue> values;
    TextEditValue current;
    for (const QChar key : keys) {
        // The key goes at the end and the cursor after it, wherever the previous round left the
        // cursor.
        TextEditValue next{current.text + key, int(current.text.size()) + 1};
        for (const InputFormatter &formatter : formatters) {
            // Every formatter of the chain sees the same value from before the key; only the
            // proposed value moves along.
            next = formatter(current, next);
        }
        values.push_back(next);
        // The formatted text, separators included, is what the next key is added to, so formatters
        // must cope with their own output.
        current = next;
    }
    return values;
}

// Applies the chain to a single edit, for what typing at the end cannot show: erasing, pasting,
// and a cursor in the middle.
TextEditValue run(const std::vector<InputFormatter> &formatters, const TextEditValue &previous,
                  TextEditValue current) {
    for (const InputFormatter &formatter : formatters) {
        current = formatter(previous, current);
    }
    return current;
}

TEST(InputFormattersTest, CardNumberGetsABlankEveryFourDigits) {
    // The filter comes first so that grouping counts digits alone. After "1234 5", typing 6
    // proposes "1234 56", which must not gain a second blank.
    const std::vector<InputFormatter> card = {digitsOnly(), blankSpaceEveryFourDigits};
    EXPECT_EQ(typeAtEnd(card, QStringLiteral("12345678")).back(),
              (TextEditValue{QStringLiteral("1234 5678"), 9}));
    // The cursor counts the blanks too: 9 digits and 2 blanks put it at 11.
    EXPECT_EQ(typeAtEnd(card, QStringLiteral("123456789")).back(),
              (TextEditValue{QStringLiteral("1234 5678 9"), 11}));
    EXPECT_EQ(typeAtEnd(card, QStringLiteral("12a3-4 5")).back(),
              (TextEditValue{QStringLiteral("1234 5"), 6}));
    // An edit that leaves the cursor at the start is not reformatted.
    EXPECT_EQ(blankSpaceEveryFourDigits({}, {QStringLiteral("12345678"), 0}),
              (TextEditValue{QStringLiteral("12345678"), 0}));
}

TEST(InputFormattersTest, ExpiryDateSlashFollowsTheMonth) {
    const std::vector<InputFormatter> expiry = {allowOnly(QRegularExpression("[0-9/]")),
                                                expiryDateText};
    // The previous value matters: a proposed "12" becomes "12/" when it follows "1", but stays
    // "12" when it follows "12/", otherwise the slash could never be erased.
    const auto typed = typeAtEnd(expiry, QStringLiteral("12"));
    EXPECT_EQ(typed[0].text, "1");
    EXPECT_EQ(typed[1], (TextEditValue{QStringLiteral("12/"), 3}));
    EXPECT_EQ(typeAtEnd(expiry, QStringLiteral("1225")).back().text, "12/25");
    // A one-digit month may stand while typing, though parseExpiryDate() refuses it.
    EXPECT_EQ(typeAtEnd(expiry, QStringLiteral("1/")).back().text, "1/");
    EXPECT_EQ(typeAtEnd(expiry, QStringLiteral("1a2")).back().text, "12/");
    // Erasing the slash of 12/ gives 12.
    EXPECT_EQ(run(expiry, {QStringLiteral("12/"), 3}, {QStringLiteral("12"), 2}).text, "12");
    // Typing after 12 puts the slash back.
    EXPECT_EQ(run(expiry, {QStringLiteral("12"), 2}, {QStringLiteral("123"), 3}).text, "12/3");
}

TEST(InputFormattersTest, UpperCaseKeepsTheCursor) {
    EXPECT_EQ(upperCaseText({}, {QStringLiteral("jean dupont"), 4}),
              (TextEditValue{QStringLiteral("JEAN DUPONT"), 4}));
    EXPECT_EQ(upperCaseText({}, {QString::fromUtf8("élodie"), 6}).text,
              QString::fromUtf8("ÉLODIE"));
}

TEST(InputFormattersTest, MasksInsertTheirSeparatorsAndStopWhenFull) {
    const std::vector<InputFormatter> pairing = {TrelvaneFormatters::pairingCodeFormatter()};
    const std::vector<InputFormatter> totp = {TrelvaneFormatters::totpKeyFormatter()};
    EXPECT_EQ(typeAtEnd(pairing, QStringLiteral("abcdefgh")).back().text, "abcdefgh");
    // The separator comes with the ninth character, not after the eighth, so a finished group has
    // no trailing hyphen.
    EXPECT_EQ(typeAtEnd(pairing, QStringLiteral("abcdefghI")).back(),
              (TextEditValue{QStringLiteral("abcdefgh-I"), 10}));
    // Characters outside the mask are dropped, a typed hyphen is not doubled, and y and z find no
    // room after three groups of eight.
    EXPECT_EQ(typeAtEnd(pairing, QStringLiteral("ab_cd%efgh-ijklmnop-qrstuvwxyz")).back().text,
              "abcdefgh-ijklmnop-qrstuvwx");
    EXPECT_EQ(typeAtEnd(totp, QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXPQ")).back().text,
              "JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP");
    // A paste is cut to fit, keeping the cursor after the characters before it.
    EXPECT_EQ(run(totp, {}, {QStringLiteral("jbsw y3dp-ehpk"), 14}),
              (TextEditValue{QStringLiteral("jbsw y3dp ehpk"), 14}));
    // The blank is inserted at position 4, behind the cursor, so the cursor stays at 2.
    EXPECT_EQ(run(totp, {}, {QStringLiteral("abcdefgh"), 2}),
              (TextEditValue{QStringLiteral("abcd efgh"), 2}));
    // A character typed into a full mask is refused.
    const TextEditValue full{QStringLiteral("abcdefgh-ijklmnop-qrstuvwx"), 4};
    // The whole previous value comes back, cursor included, instead of Z pushing the last x out.
    EXPECT_EQ(run(pairing, full, {QStringLiteral("abcdZefgh-ijklmnop-qrstuvwx"), 5}), full);
}

TEST(InputFormattersTest, ExpiryDateFormat) {
    // A fixed date keeps the century choice independent of the clock: two-digit years map to 1947
    // through 2046.
    const QDate today(2026, 6, 15);
    EXPECT_EQ(TrelvaneFormatters::formatExpiryDate(QDate(2027, 3, 31)), "03/27");
    // The day is not part of the text, so parsing gives the first of the month.
    EXPECT_EQ(TrelvaneFormatters::parseExpiryDate(QStringLiteral("03/27"), today),
              QDate(2027, 3, 1));
    // Two-digit years fall in the hundred years ending twenty years from now.
    EXPECT_EQ(TrelvaneFormatters::parseExpiryDate(QStringLiteral("12/46"), today),
              QDate(2046, 12, 1));
    EXPECT_EQ(TrelvaneFormatters::parseExpiryDate(QStringLiteral("12/47"), today),
              QDate(1947, 12, 1));
    EXPECT_EQ(TrelvaneFormatters::parseExpiryDate(QStringLiteral("13/27"), today), std::nullopt);
    EXPECT_EQ(TrelvaneFormatters::parseExpiryDate(QStringLiteral("3/27"), today), std::nullopt);
}

TEST(InputFormattersTest, TypingIntoTheFieldsShowsTheFormattedText) {
    QLineEdit card;
    useCardNumberFormatting(&card);
    QTest::keyClicks(&card, QStringLiteral("123456789"));
    EXPECT_EQ(card.text(), "1234 5678 9");
    EXPECT_EQ(card.cursorPosition(), 11);
    // The first Backspace removes the 9 and reformatting drops the blank left at the end, so the
    // second one already reaches the 8.
    QTest::keyClick(&card, Qt::Key_Backspace);
    QTest::keyClick(&card, Qt::Key_Backspace);
    EXPECT_EQ(card.text(), "1234 567");

    QLineEdit expiry;
    useExpiryDateFormatting(&expiry);
    QTest::keyClicks(&expiry, QStringLiteral("1"));
    QTest::keyClicks(&expiry, QStringLiteral("2"));
    EXPECT_EQ(expiry.text(), "12/");
    QTest::keyClick(&expiry, Qt::Key_Backspace);
    EXPECT_EQ(expiry.text(), "12");
    // The 2 brings the slash back, the a is filtered out, and the 9s are refused once 12/25 is
    // complete.
    QTest::keyClicks(&expiry, QStringLiteral("2a5999"));
    EXPECT_EQ(expiry.text(), "12/25");

    QLineEdit slash;
    useExpiryDateFormatting(&slash);
    QTest::keyClicks(&slash, QStringLiteral("1/"));
    EXPECT_EQ(slash.text(), "1/");

    QLineEdit holder;
    useUpperCaseFormatting(&holder);
    QTest::keyClicks(&holder, QStringLiteral("jean"));
    EXPECT_EQ(holder.text(), "JEAN");

    QLineEdit code;
    // QLineEdit emits textEdited only for edits by the user, so formatting tied to that signal
    // alone would miss the setText() below.
    usePairingCodeFormatting(&code);
    QTest::keyClicks(&code, QStringLiteral("abcdefgh12345678ABCDEFGHextra"));
    EXPECT_EQ(code.text(), "abcdefgh-12345678-ABCDEFGH");
    // Text set by the program goes through the same formatting.
    code.setText(QStringLiteral("abcdefgh12345678"));
    EXPECT_EQ(code.text(), "abcdefgh-12345678");
}

} // namespace
