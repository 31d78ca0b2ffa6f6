/*
 * Checks random passwords, digicodes and word phrases by their properties, since their exact text
 * cannot be predicted. Password tests sort the characters of each result into classes with
 * classesOf() and repeat the draw many times, so that a rare bad result has a chance to show.
 * Phrase tests split the result on hyphens, then check the number of words and look each one up in
 * the list that its locale selects. The lists themselves are checked for size, duplicates, known
 * first and last words, and Unicode form.
 */
#include "utils/passphrase.h"
#include "utils/trelvane_password_generator.h"

#include <gtest/gtest.h>

#include <QSet>

#include <stdexcept>

using trelvane::Passphrase;
using trelvane::TrelvanePasswordGenerator;

namespace {

const QString kSpecial = QString::fromUtf16(TrelvanePasswordGenerator::kWithSpecialCharacters);
const QString kPlain = QString::fromUtf16(TrelvanePasswordGenerator::kWithoutSpecialCharacters);
const QString kSpecialOnly = QStringLiteral("~!@#$%^&*,=?._+-(){}[]|:;<>/\\");

struct Classes {
    int lower = 0, upper = 0, digit = 0, special = 0, other = 0;
};

// Counts characters by ASCII range, not by the generator's alphabets, so it would count a Y as an
// ordinary capital; the tests therefore check for Y separately. A character outside the three
// ranges and kSpecialOnly lands in other, which is how a foreign character is noticed.
Classes classesOf(const QString &text) {
    Classes c;
    for (QChar ch : text) {
        if (ch >= u'a' && ch <= u'z') {
            ++c.lower;
        } else if (ch >= u'A' && ch <= u'Z') {
            ++c.upper;
        } else if (ch >= u'0' && ch <= u'9') {
            ++c.digit;
        } else if (kSpecialOnly.contains(ch)) {
            ++c.special;
        } else {
            ++c.other;
        }
    }
    return c;
}

} // namespace

TEST(PasswordGenerator, AlphabetsHoldExactlyTheirCharacters) {
    EXPECT_EQ(kSpecial.size(), 90);
    EXPECT_EQ(kPlain.size(), 61);
    EXPECT_EQ(kSpecialOnly.size(), 29);
    // Compares order as well as content: the full alphabet is the plain one followed by the
    // special characters, 61 + 29 = 90.
    EXPECT_EQ(kSpecial, kPlain + kSpecialOnly);
    EXPECT_FALSE(kSpecial.contains(u'Y'));
    EXPECT_EQ(QString::fromUtf16(TrelvanePasswordGenerator::kDigits), QStringLiteral("1234567890"));
}

TEST(PasswordGenerator, PasswordsHoldEveryClassAndOnlyTheirAlphabet) {
    // Runs 27 lengths of 40 rounds, so 1080 passwords of each kind. It starts at 4 because a
    // password with special characters needs one place for each of its four classes.
    for (int length = 4; length <= 30; ++length) {
        for (int round = 0; round < 40; ++round) {
            const QString withSpecial = TrelvanePasswordGenerator::generateRandomPassword(length);
            // Stops the test on a wrong size, as the class counts below would mean little for such
            // a password.
            ASSERT_EQ(withSpecial.size(), length);
            const Classes a = classesOf(withSpecial);
            EXPECT_EQ(a.other, 0) << withSpecial.toStdString();
            EXPECT_TRUE(a.lower && a.upper && a.digit && a.special) << withSpecial.toStdString();
            EXPECT_FALSE(withSpecial.contains(u'Y'));

            const QString plain =
                TrelvanePasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(length);
            ASSERT_EQ(plain.size(), length);
            const Classes b = classesOf(plain);
            EXPECT_EQ(b.other + b.special, 0) << plain.toStdString();
            EXPECT_TRUE(b.lower && b.upper && b.digit) << plain.toStdString();
            EXPECT_FALSE(plain.contains(u'Y'));
        }
    }
}

// At the minimum length there is no spare place, so a class drawn twice would push another one
// out. Equality with 1 is therefore exact here, while longer passwords can only be tested for at
// least one of each.
TEST(PasswordGenerator, ShortestPasswordsHoldExactlyOneCharacterOfEachClass) {
    for (int round = 0; round < 200; ++round) {
        const Classes a = classesOf(TrelvanePasswordGenerator::generateRandomPassword(4));
        EXPECT_TRUE(a.lower == 1 && a.upper == 1 && a.digit == 1 && a.special == 1);
        const Classes b =
            classesOf(TrelvanePasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(3));
        EXPECT_TRUE(b.lower == 1 && b.upper == 1 && b.digit == 1);
    }
}

// The minimum is the number of classes: 4 with special characters, 3 without. Plain random strings
// promise no class, so they accept 0 and refuse only a negative length.
TEST(PasswordGenerator, LengthsThatCannotHoldEveryClassAreRefused) {
    EXPECT_THROW((void)TrelvanePasswordGenerator::generateRandomPassword(3), std::invalid_argument);
    EXPECT_THROW((void)TrelvanePasswordGenerator::generateRandomPassword(0), std::invalid_argument);
    EXPECT_THROW((void)TrelvanePasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(2),
                 std::invalid_argument);
    EXPECT_THROW((void)TrelvanePasswordGenerator::generateSecureRandomString(-1),
                 std::invalid_argument);
    EXPECT_EQ(TrelvanePasswordGenerator::generateSecureRandomString(0), QString());
}

TEST(PasswordGenerator, RandomStringsReachEveryCharacterOfTheirAlphabetAndNoOther) {
    QSet<QChar> seen;
    for (int round = 0; round < 400; ++round) {
        const QString s = TrelvanePasswordGenerator::generateSecureRandomString(50);
        ASSERT_EQ(s.size(), 50);
        for (QChar c : s) {
            ASSERT_TRUE(kPlain.contains(c)) << s.toStdString();
            seen.insert(c);
        }
    }
    // With 400 rounds of 50 there are 20,000 draws, about 328 for each character if they are
    // evenly spread, so a miss by chance is negligible. Since the set holds distinct characters,
    // reaching 61 also shows that the plain alphabet has no duplicate.
    EXPECT_EQ(seen.size(), 61);
}

TEST(PasswordGenerator, DigicodeIsSixDigitsAndMayStartWithZero) {
    bool sawLeadingZero = false;
    for (int round = 0; round < 1000; ++round) {
        const QString code = TrelvanePasswordGenerator::generateRandomDigicode();
        ASSERT_EQ(code.size(), 6);
        EXPECT_EQ(classesOf(code).digit, 6);
        // With evenly drawn digits about 100 of the 1000 codes start with 0. A code made from a
        // number without padding would lose that zero and fail the size check above.
        sawLeadingZero |= code.startsWith(u'0');
    }
    EXPECT_TRUE(sawLeadingZero);
}

TEST(Passphrase, WordCountFollowsTheEquivalentPasswordLength) {
    // Indexed by length - 1: length 1 gives one word, length 16 gives ten and length 30 gives
    // eighteen. Counting by splitting relies on no English word containing a hyphen.
    const int expected[30] = {1,  1,  2,  2,  3,  4,  4,  5,  6,  6,  7,  7,  8,  9,  9,
                              10, 10, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 17, 17, 18};
    for (int length = 1; length <= 30; ++length) {
        EXPECT_EQ(Passphrase::generate(QStringLiteral("en_US"), length).split(u'-').size(),
                  expected[length - 1])
            << "length " << length;
    }
    // Lengths outside 1 to 30 are not refused but give twelve words, the same count as lengths 19
    // and 20.
    for (int length : {0, 31, -5, 1000}) {
        EXPECT_EQ(Passphrase::generate(QStringLiteral("en_US"), length).split(u'-').size(), 12);
    }
}

TEST(Passphrase, LocaleChoosesTheWordList) {
    struct Case {
        const char *locale;
        const char *listKey;
    };
    // The region can matter as well as the language: fr_CA uses the French list but fr_SN the
    // English one, and zh_HK and zh_SG go to different Chinese lists. Languages without a list,
    // such as de, fall back to English.
    const Case cases[] = {
        {"fr_CA", "fr"}, {"de_DE", "en"}, {"fr_SN", "en"},    {"ja", "ja"},       {"ko_KR", "ko"},
        {"es_MX", "es"}, {"it_CH", "it"}, {"zh_SG", "zh_CN"}, {"zh_HK", "zh_TW"}, {"zh", "zh_CN"},
        {"", "en"},      {"xx_YY", "en"}, {"cs_CZ", "cs"},    {"pt_BR", "pt"},    {"pt_PT", "pt"},
    };
    for (const Case &c : cases) {
        const QStringList list = Passphrase::wordList(QString::fromLatin1(c.listKey));
        ASSERT_EQ(list.size(), 2048);
        const QSet<QString> words(list.begin(), list.end());
        // The set drops duplicates, so an equal size proves that all 2048 words differ.
        ASSERT_EQ(words.size(), 2048);
        EXPECT_FALSE(words.contains(QString())) << c.listKey;
        const QStringList phrase =
            Passphrase::generate(QString::fromLatin1(c.locale), 16).split(u'-');
        EXPECT_EQ(phrase.size(), 10) << c.locale;
        for (const QString &word : phrase) {
            EXPECT_TRUE(words.contains(word)) << c.locale << ": " << word.toStdString();
        }
        // wordList() accepts a full locale as well as a list key, and both must lead to the same
        // list.
        EXPECT_EQ(Passphrase::wordList(QString::fromLatin1(c.locale)), list) << c.locale;
    }
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("en")).first(), QStringLiteral("abandon"));
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("en")).at(1), QStringLiteral("ability"));
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("en")).last(), QStringLiteral("zoo"));
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("fr")).last(), QStringLiteral("zoologie"));
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("fr")).first(), QStringLiteral("abaisser"));
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("cs")).first(), QStringLiteral("abdikace"));
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("pt")).first(), QStringLiteral("abacate"));
    // The loop above compares wordList() with itself, so it would still pass if cs fell back to
    // English; this comparison would not.
    EXPECT_NE(Passphrase::wordList(QStringLiteral("cs")),
              Passphrase::wordList(QStringLiteral("en")));
}

TEST(Passphrase, WordsAreStoredDecomposed) {
    for (const char *key : {"fr", "es", "ja", "ko", "it"}) {
        const QStringList list = Passphrase::wordList(QString::fromLatin1(key));
        for (const QString &word : list) {
            // A word equal to its own canonical decomposition is already decomposed. Plain ASCII
            // words pass this as well, hence the checks below that accents and conjoining letters
            // are present.
            ASSERT_EQ(word, word.normalized(QString::NormalizationForm_D)) << key;
        }
    }
    // Decomposed French accents and Korean conjoining letters really occur.
    EXPECT_TRUE(Passphrase::wordList(QStringLiteral("fr")).join(QString()).contains(QChar(0x0301)));
    const QString korean = Passphrase::wordList(QStringLiteral("ko")).join(QString());
    EXPECT_TRUE(std::any_of(korean.begin(), korean.end(), [](QChar c) {
        return c.unicode() >= 0x1100 && c.unicode() <= 0x11FF;
    }));
    EXPECT_FALSE(std::any_of(korean.begin(), korean.end(), [](QChar c) {
        return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
    }));
}
