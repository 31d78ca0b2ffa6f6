// Evaluation: score thresholds, feedback rules and the translation in force.

#include "estimator/zxcvbn.h"

#include <gtest/gtest.h>

using namespace trelvane::estimator;

namespace {

// A translation handed to one evaluation stays in force for later calls, so without this fixture
// the expected texts would depend on the order in which the tests run.
class EvaluationTest : public ::testing::Test {
  protected:
    // The translation in force is process-wide: start every test from the English texts.
    void SetUp() override { setCurrentFeedbackTranslation(FeedbackTranslation{}); }
    // Resetting here as well keeps a translation set by the last test from reaching other tests
    // that run in the same process.
    void TearDown() override { setCurrentFeedbackTranslation(FeedbackTranslation{}); }

    // Default-constructed, so it holds the same texts that SetUp puts in force. Expected feedback
    // is written in terms of its fields, and a rewording of the English texts does not break the
    // tests.
    const FeedbackTranslation en;
};

// The end position j is inclusive: "abcd" gives j = 3. Fields that a single pattern needs, such as
// regex_name, are left for the caller to set.
PasswordMatch match(MatchPattern pattern, const QString &token) {
    PasswordMatch m;
    m.pattern = pattern;
    m.token = token;
    m.j = token.size() - 1;
    return m;
}

// The default of 2 stands for 100 guesses, well under the limit of 4 at which a common password
// inside a longer one still earns a warning.
PasswordMatch word(const QString &dictionary, const QString &token, double log10 = 2) {
    PasswordMatch m = match(MatchPattern::dictionary, token);
    m.dictionary_name = dictionary;
    m.guesses_log10 = log10;
    return m;
}

} // namespace

// Each pair of neighbouring values sits on both sides of a limit. The limits are powers of ten
// plus 5, and the limit itself already belongs to the higher score: 1004 gives 0, 1005 gives 1.
TEST_F(EvaluationTest, ScoreThresholds) {
    const std::pair<std::int64_t, int> cases[] = {
        {1, 0},           {1004, 0},
        {1005, 1},        {1000004, 1},
        {1000005, 2},     {100000004, 2},
        {100000005, 3},   {10000000004, 3},
        {10000000005, 4}, {std::numeric_limits<std::int64_t>::max(), 4}};
    for (const auto &[guesses, score] : cases) {
        EXPECT_EQ(scoreForGuesses(guesses), score) << guesses;
    }
}

TEST_F(EvaluationTest, EmptyPassword) {
    Zxcvbn zxcvbn;
    Result r = zxcvbn.evaluate(QString(), {});
    EXPECT_EQ(r.guesses, 1);
    EXPECT_EQ(r.score, 0);
    EXPECT_TRUE(r.sequence.empty());
    EXPECT_EQ(r.feedback, (Feedback{QString(), {en.useFewWords, en.noNeedForMixedChars}}));
    // With std::nullopt the translation in force is kept. The final true drops the hint about
    // mixed characters and leaves the other suggestion as it was.
    r = zxcvbn.evaluate(QString(), {}, std::nullopt, true);
    EXPECT_EQ(r.feedback, (Feedback{QString(), {en.useFewWords}}));
}

// Every expected list starts with addAnotherWord, which getFeedback puts ahead of the advice that
// belongs to the pattern.
TEST_F(EvaluationTest, FeedbackByPattern) {
    const struct {
        PasswordMatch longest;
        Feedback expected;
    } cases[] = {
        {match(MatchPattern::spatial, QStringLiteral("qwerty")),
         {en.shortKeyboardPatterns, {en.addAnotherWord, en.useLongerKeyboardPattern}}},
        {match(MatchPattern::repeat, QStringLiteral("aaaa")),
         {en.repeatsEasyToGuess, {en.addAnotherWord}}},
        {match(MatchPattern::sequence, QStringLiteral("abcd")),
         {en.sequencesEasyToGuess, {en.addAnotherWord}}},
        {[] {
             // Built in a lambda because the date advice for a regex match is checked with
             // regex_name set, which match() does not fill in.
             PasswordMatch m = match(MatchPattern::regex, QStringLiteral("1999"));
             m.regex_name = QStringLiteral("recent_year");
             return m;
         }(),
         {QString(), {en.addAnotherWord, en.avoidDates}}},
        {match(MatchPattern::date, QStringLiteral("1/1/99")),
         {QString(), {en.addAnotherWord, en.avoidDates}}},
        {match(MatchPattern::bruteforce, QStringLiteral("x7#kq")),
         {QString(), {en.addAnotherWord, en.useFewWords, en.noNeedForMixedChars}}},
    };
    for (const auto &c : cases) {
        // A shorter match first: the longest one decides.
        const std::vector<PasswordMatch> sequence = {match(MatchPattern::bruteforce, "z"),
                                                     c.longest};
        EXPECT_EQ(getFeedback(1, sequence, std::nullopt, false), c.expected)
            << c.longest.token.toStdString();
    }
    // Score 2 is the highest that still gets advice. The true flag removes noNeedForMixedChars
    // here just as it does for the empty password.
    const std::vector<PasswordMatch> brute = {match(MatchPattern::bruteforce, "x7#kq")};
    EXPECT_EQ(getFeedback(2, brute, std::nullopt, true),
              (Feedback{QString(), {en.addAnotherWord, en.useFewWords}}));
    // Scores 3 and 4 give no advice at all.
    EXPECT_EQ(getFeedback(3, brute, std::nullopt, false), Feedback{});
    EXPECT_EQ(getFeedback(4, brute, std::nullopt, false), Feedback{});
    // Of equally long matches the first wins.
    const std::vector<PasswordMatch> tie = {match(MatchPattern::repeat, "aaa"),
                                            match(MatchPattern::sequence, "abc")};
    // Only the warning is compared, since repeats and sequences share the same suggestion and the
    // warning alone tells which match was chosen.
    EXPECT_EQ(getFeedback(0, tie, std::nullopt, false).warning, en.repeatsEasyToGuess);
}

TEST_F(EvaluationTest, DictionaryFeedback) {
    // The second argument says whether the match is the only one in the sequence. The same word
    // can earn a stronger warning alone than among others.
    auto sole = [](PasswordMatch m) { return getDictionaryMatchFeedback(m, true); };
    auto among = [](PasswordMatch m) { return getDictionaryMatchFeedback(m, false); };
    EXPECT_EQ(sole(word("passwords", "password")), (Feedback{en.veryCommonPassword, {}}));
    EXPECT_EQ(sole(word("passwords", "Password")),
              (Feedback{en.veryCommonPassword, {en.capitalizationDoesntHelp}}));
    // The limit is inclusive: 10^4 guesses still count as similar to a common password, while 4.01
    // is already past it and gives no warning.
    EXPECT_EQ(among(word("passwords", "password", 4)), (Feedback{en.similarToCommonPassword, {}}));
    EXPECT_EQ(among(word("passwords", "password", 4.01)), (Feedback{QString(), {}}));
    // A substitution weakens the warning from "very common" to "similar", even for a sole match,
    // and adds its own suggestion.
    PasswordMatch l33t = word("passwords", "p4ssword");
    l33t.l33t = true;
    EXPECT_EQ(sole(l33t), (Feedback{en.similarToCommonPassword, {en.predictableSubstitutions}}));
    EXPECT_EQ(sole(word("english_wikipedia", "house")), (Feedback{en.wordByItself, {}}));
    EXPECT_EQ(among(word("english_wikipedia", "house")), (Feedback{QString(), {}}));
    // Names warn even when they are only part of the password. The all-capitals spelling gets the
    // same suggestion as the single leading capital of "Password" above.
    for (const char *names : {"surnames", "male_names", "female_names"}) {
        EXPECT_EQ(among(word(names, "SMITH")),
                  (Feedback{en.commonNames, {en.capitalizationDoesntHelp}}));
    }
    // These lists give no warning even for a sole match, so a dictionary name without a rule of
    // its own must yield empty feedback.
    for (const char *other : {"french_passwords_top20000", "us_tv_and_film", "user_inputs"}) {
        EXPECT_EQ(sole(word(other, "azerty")), (Feedback{QString(), {}}));
    }
    // The reversal hint depends on length: three characters are too few, four are enough. Both
    // tokens are otherwise built alike.
    PasswordMatch three = word("us_tv_and_film", "eht");
    three.reversed = true;
    EXPECT_EQ(sole(three).suggestions, QStringList{});
    PasswordMatch four = word("us_tv_and_film", "taht");
    four.reversed = true;
    EXPECT_EQ(sole(four).suggestions, QStringList{en.reversedWords});
}

TEST_F(EvaluationTest, EvaluatedFeedbackAndUserInputs) {
    Zxcvbn zxcvbn;
    Result r = zxcvbn.evaluate(QStringLiteral("password"), {});
    EXPECT_EQ(r.score, 0);
    // getDictionaryMatchFeedback gives no suggestion for this word; addAnotherWord is added by the
    // full evaluation.
    EXPECT_EQ(r.feedback, (Feedback{en.veryCommonPassword, {en.addAnotherWord}}));

    // The input is capitalised and the password is not, so this also checks that user inputs match
    // regardless of case. The same Zxcvbn object serves the next call, which is what makes
    // leftover inputs visible.
    r = zxcvbn.evaluate(QStringLiteral("garden"), {QStringLiteral("Garden")});
    ASSERT_EQ(r.sequence.size(), 1u);
    EXPECT_EQ(r.sequence[0].dictionary_name, QStringLiteral("user_inputs"));
    EXPECT_EQ(r.guesses, 2); // rank 1, plus one for the sequence of length 1
    // The next evaluation's inputs replace the previous ones.
    r = zxcvbn.evaluate(QStringLiteral("garden"), {});
    EXPECT_NE(r.sequence[0].dictionary_name, QStringLiteral("user_inputs"));

    // French-list words and AZERTY walks are known.
    r = zxcvbn.evaluate(QStringLiteral("motdepasse"), {});
    EXPECT_EQ(r.sequence.at(0).dictionary_name, QStringLiteral("french_passwords_top20000"));
    // The unshifted keys 1 to 8 of an AZERTY number row, typed in order. Only an upper bound is
    // set for the score, so the exact guess count may change.
    r = zxcvbn.evaluate(QString::fromUtf16(u"&\u00e9\"'(-\u00e8_"), {});
    EXPECT_LE(r.score, 1);
}

TEST_F(EvaluationTest, TranslationStaysInForce) {
    FeedbackTranslation other;
    other.useFewWords = QStringLiteral("Quelques mots.");
    other.addAnotherWord = QStringLiteral("Un mot de plus.");
    Zxcvbn zxcvbn;
    // This password ends up as brute force, whose suggestions begin with addAnotherWord and
    // useFewWords, the two texts replaced here.
    Result r = zxcvbn.evaluate(QStringLiteral("x7#kq"), {}, other);
    EXPECT_EQ(r.feedback.suggestions.first(), other.addAnotherWord);
    // No translation is passed this time, so the replaced texts can only come from the state left
    // by the previous call.
    r = zxcvbn.evaluate(QStringLiteral("x7#kq"), {});
    EXPECT_EQ(r.feedback.suggestions.first(), other.addAnotherWord);
    EXPECT_EQ(r.feedback.suggestions.at(1), other.useFewWords);
    // Compares the whole translation, so the fields that kept their English defaults must have
    // been carried over too.
    EXPECT_EQ(currentFeedbackTranslation(), other);
}
