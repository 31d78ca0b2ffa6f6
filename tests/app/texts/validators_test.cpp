/*
 * Runs the form validators over tables of input and expected message, for master passwords, IBANs,
 * transfer codes and the patterns behind email, card and bank fields. The expected texts are
 * mostly the English sources, so the fixture installs English before each of its tests, as the
 * interface language is shared by the whole process. The two tests that switch to French put
 * English back at the end, because the transfer code test stands outside the fixture and compares
 * with English texts without choosing a language.
 */
#include "interface_language.h"

#include "app/utils/validators.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace trelvane::app;

namespace {

// The tables join these from the top down, as the validator reports several broken rules in a
// fixed order with the length last.
const char *kUppercase = "You must add at least one uppercase";
const char *kLowercase = "You must add at least one lowercase";
const char *kNumber = "You must add at least one number";
const char *kSpecial = "You must add at least one special character";
const char *kLength = "Your password must contain at least 12 characters";

// Builds the expected text for several broken rules at once: one message per line, with no line
// break after the last.
QString lines(std::initializer_list<const char *> parts) {
    QStringList joined;
    for (const char *part : parts) {
        joined.append(QString::fromUtf8(part));
    }
    return joined.join(QLatin1Char('\n'));
}

class ValidatorsTest : public ::testing::Test {
  protected:
    void SetUp() override { test_support::useEnglish(); }
};

// Abcdefghijk1 has 12 characters and lacks only a special one; with é in place of k it passes, so
// an accented letter counts as special. abcdefghijkl is also 12 long, which is why the length
// message appears for abc and not there.
TEST_F(ValidatorsTest, MasterPasswordRules) {
    struct Case {
        // No value and an empty one both give the missing field message alone, even when a strong
        // password is required.
        std::optional<QString> password;
        // When false, strength is not judged: abc passes, but the apostrophe in abc' is still
        // refused.
        bool requireStrong;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, false, "This field is required"},
        {QString(), true, "This field is required"},
        {"abc", false, std::nullopt},
        {"abc'", false, "Unauthorized character(s) in password: '"},
        {"Abcdefghijk1", true, kSpecial},
        {"ABCDEFGHIJK1!", true, kLowercase},
        {"abcdefghijkl", true, lines({kUppercase, kNumber, kSpecial})},
        {"abc", true, lines({kUppercase, kNumber, kSpecial, kLength})},
        {QString::fromUtf8("Abcdefghijé1"), true, std::nullopt},
        // The apostrophe counts as special for the detailed rules but not for the strong
        // pattern, so only the unauthorized character is reported.
        {"aA1'aA1'aA1'", true, "Unauthorized character(s) in password: '"},
        // Each unauthorized character once, in the order of first appearance; an emoji whole.
        {QString::fromUtf8("Ab1!Ab1!Ab1!`'\t`😀"), true,
         QString::fromUtf8("Unauthorized character(s) in password: ` ' \t 😀")},
        {QString::fromUtf8("Abcdefghij1€ ~—…µ"), true, std::nullopt},
    };
    for (const Case &c : cases) {
        // The optionals are compared whole, so an accepted password must give no value at all, not
        // an empty message.
        EXPECT_EQ(masterPasswordValidator(c.password, c.requireStrong), c.expected)
            << c.password.value_or("<none>").toStdString();
    }
}

TEST_F(ValidatorsTest, StrongPatternIsJudgedOnTheFirstLine) {
    // Strong on its first line: the detailed rules add nothing, the line break is unauthorized.
    EXPECT_EQ(masterPasswordValidator(QStringLiteral("Abcdefghij1!\nx"), true),
              "Unauthorized character(s) in password: \n");
    // Not strong on its first line though every class appears in the whole text.
    EXPECT_EQ(masterPasswordValidator(QStringLiteral("abcdefghijkl\nA1!"), true),
              "Unauthorized character(s) in password: \n");
    // The pattern itself fails here, so the absence of strength messages above comes from the
    // detailed rules, which look at the whole text and find A, 1 and ! after the line break.
    EXPECT_FALSE(strongPasswordRegExp().match(QStringLiteral("abcdefghijkl\nA1!")).hasMatch());
}

TEST_F(ValidatorsTest, MasterPasswordMessagesInFrench) {
    test_support::useFrench();
    // The apostrophe satisfies the special character rule and is still unauthorized, so no special
    // character message appears, and the unauthorized line comes after the strength messages.
    EXPECT_EQ(masterPasswordValidator(QStringLiteral("abc'"), true),
              QString::fromUtf8("Vous devez ajouter au moins une majuscule\n"
                                "Vous devez ajouter au moins un chiffre\n"
                                "Votre mot de passe doit contenir au moins 12 caractères\n"
                                "Caractère(s) non autorisé(s) dans le mot de passe\u00a0: '"));
    EXPECT_EQ(masterPasswordValidator(QString(), false), "Ce champ est requis");
    test_support::useEnglish();
}

// DE89370400440532013001 has the 22 characters of a German IBAN and a wrong last digit, so it is
// the control key that catches it, while the row with 21 characters is stopped by its length. The
// hyphen row also has 22 characters, which is why it gets as far as the control key.
TEST_F(ValidatorsTest, IbanChecks) {
    struct Case {
        const char *iban;
        std::optional<QString> error;
        // The IBAN without its spaces, given for accepted rows; null skips the checks on the
        // result.
        const char *compact;
    } cases[] = {
        {"DE89 3704 0044 0532 0130 00", std::nullopt, "DE89370400440532013000"},
        {"GB82WEST12345698765432", std::nullopt, "GB82WEST12345698765432"},
        {"FR14 2004 1010 0505 0001 3M02 606", std::nullopt, "FR1420041010050500013M02606"},
        {"DE89370400440532013001", "Invalid IBAN (control key)", nullptr},
        {"DE8937040044053201300", "Invalid length for country code DE", nullptr},
        {"XK051212012345678906", "Unsupported country code XK", nullptr},
        {"de89370400440532013000", "Invalid character(s) in iban", nullptr},
        {"", "Invalid character(s) in iban", nullptr},
        // A character that is neither a letter nor a digit fails the control key quietly.
        {"DE89-37040044053201300", "Invalid IBAN (control key)", nullptr},
    };
    for (const Case &c : cases) {
        const IbanCheck check = isIbanValid(QString::fromUtf8(c.iban));
        EXPECT_EQ(check.error, c.error) << c.iban;
        if (c.compact) {
            EXPECT_TRUE(check.isValid());
            EXPECT_EQ(check.iban, c.compact);
        }
    }
}

TEST_F(ValidatorsTest, IbanMessagesAreEnglishInFrenchToo) {
    test_support::useFrench();
    // The French file repeats the English text for this message, so the only change to the source
    // is XK in place of %1.
    EXPECT_EQ(isIbanValid(QStringLiteral("XK051212012345678906")).error,
              "Unsupported country code XK");
    test_support::useEnglish();
}

// x12345 passes as a cvv and a login line passes as an email because those patterns search inside
// the text. A card number must fill the whole text with 12 to 19 digits. A final line break is
// refused there and after an expiry date, although a plain $ would let it through.
TEST_F(ValidatorsTest, FormPatterns) {
    struct Case {
        const QRegularExpression &pattern;
        const char *text;
        bool matches;
    } cases[] = {
        {emailRegExp(), "john.doe+tag@mail.example.org", true},
        {emailRegExp(), "Login: john@example.org", true},
        {emailRegExp(), "John@Example.org", false},
        {emailRegExp(), "john@-example.org", false},
        {emailRegExp(), "john@example", false},
        {cvvRegExp(), "123", true},
        {cvvRegExp(), "x12345", true},
        {cvvRegExp(), "12", false},
        {expiryDateRegExp(), "01/25", true},
        {expiryDateRegExp(), "12/99", true},
        {expiryDateRegExp(), "13/25", false},
        {expiryDateRegExp(), "00/25", false},
        {expiryDateRegExp(), "01/25\n", false},
        {expiryDatePattern(), "/", true},
        {expiryDatePattern(), "a", false},
        {cardNumberRegExp(), "123456789012", true},
        {cardNumberRegExp(), "1234567890123456789", true},
        {cardNumberRegExp(), "12345678901", false},
        {cardNumberRegExp(), "12345678901234567890", false},
        {cardNumberRegExp(), "1234567890123\n", false},
        {bicRegExp(), "DEUTDEFF", true},
        {bicRegExp(), "DEUT DEFF 500", true},
        {bicRegExp(), "deutdeff500", true},
        {bicRegExp(), "DEU1DEFF", false},
        {ibanCharacterSetRegExp(), "xxGB82WEST", true},
        {ibanCharacterSetRegExp(), "gb82", false},
    };
    for (const Case &c : cases) {
        // hasMatch accepts a match anywhere in the text, so any anchoring has to come from the
        // pattern itself.
        EXPECT_EQ(c.pattern.match(QString::fromUtf8(c.text)).hasMatch(), c.matches)
            << c.pattern.pattern().toStdString() << " on " << c.text;
    }
}

// A code is three groups of eight joined by hyphens. The combining accent makes its group nine
// code units long but eight characters to the reader, so a plain QString size would refuse it. A
// trailing hyphen starts a fourth, empty group and gives a wrong format.
TEST(Validators, TransferCodeFields) {
    const struct {
        const char *code;
        std::optional<QString> error;
    } cases[] = {
        {"ABCDEFGH-12345678-abcdefgh", std::nullopt},
        // Eight user-perceived characters, one of them a letter with a combining accent.
        {"ABCDEFGe\u0301-12345678-abcdefgh", std::nullopt},
        {"", QStringLiteral("This field is required")},
        {"ABCDEFGH-12345678", QStringLiteral("Wrong format")},
        {"ABCDEFG-12345678-abcdefgh", QStringLiteral("Wrong format")},
        {"ABCDEFGH-12345678-abcdefgh-", QStringLiteral("Wrong format")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(transferCodeValidator(QString::fromUtf8(c.code)), c.error) << c.code;
    }
}

} // namespace
