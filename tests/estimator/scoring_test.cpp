// Guess counts of single matches and the optimal-sequence search.

#include "estimator/scoring.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace trelvane::estimator;

namespace {

// j is the index of the last character, not one past it: "abc" gets i = 0 and j = 2. Tests that
// place a token elsewhere set both afterwards.
PasswordMatch make(MatchPattern pattern, const QString &token) {
    PasswordMatch m;
    m.pattern = pattern;
    m.token = token;
    m.i = 0;
    m.j = token.size() - 1;
    return m;
}

// A match counts as l33t exactly when substitutions are given. The flag is set before sub is moved
// from, since its contents cannot be relied on afterwards.
PasswordMatch dictionary(const QString &token, int rank, L33tSub sub = {}) {
    PasswordMatch m = make(MatchPattern::dictionary, token);
    m.rank = rank;
    m.l33t = !sub.empty();
    m.sub = std::move(sub);
    return m;
}

// The token is always three characters long, so the expected counts vary with the graph, the turns
// and the shifted keys alone.
PasswordMatch spatial(const QString &graph, int turns, int shifted) {
    PasswordMatch m = make(MatchPattern::spatial, QStringLiteral("abc"));
    m.graph = graph;
    m.turns = turns;
    m.shifted_count = shifted;
    return m;
}

} // namespace

TEST(ScoringTest, EmptyAndUnmatchedPasswords) {
    std::vector<PasswordMatch> none;
    const Result empty = mostGuessableMatchSequence(QString(), none);
    EXPECT_EQ(empty.guesses, 1);
    EXPECT_EQ(empty.guesses_log10, 0);
    EXPECT_TRUE(empty.sequence.empty());

    const Result three = mostGuessableMatchSequence(QStringLiteral("x#9"), none);
    // Three unmatched characters cost 10^3 as one brute-force match, and the search adds 1 for a
    // sequence of one match.
    EXPECT_EQ(three.guesses, 1001);
    ASSERT_EQ(three.sequence.size(), 1u);
    EXPECT_EQ(three.sequence[0].pattern, MatchPattern::bruteforce);
    EXPECT_EQ(three.sequence[0].token, QStringLiteral("x#9"));
    // The power alone would give 10 for one character; 12 is a brute-force minimum of 11 plus the
    // search's 1.
    EXPECT_EQ(mostGuessableMatchSequence(QStringLiteral("#"), none).guesses, 12);
}

// 10^400 does not fit a double. The logarithm must come from DBL_MAX, about 308.25, instead of
// infinity, and the integer count stops at the largest 64-bit value.
TEST(ScoringTest, HugeBruteForceCountsAreClampedNotInfinite) {
    std::vector<PasswordMatch> none;
    const QString text = QString(400, u'#');
    const Result r = mostGuessableMatchSequence(text, none);
    EXPECT_EQ(r.guesses, std::numeric_limits<std::int64_t>::max());
    EXPECT_NEAR(r.guesses_log10, std::log10(DBL_MAX), 1e-9);
    ASSERT_EQ(r.sequence.size(), 1u);
    EXPECT_EQ(r.sequence[0].token, text);
    EXPECT_EQ(roundGuesses(1e30), std::numeric_limits<std::int64_t>::max());
    // Halves go up; rounding to even would give 2.
    EXPECT_EQ(roundGuesses(2.5), 3);
}

// A token shorter than the password is raised to at least 10 guesses for one character and 50 for
// more. "a" would count 4 × 1 and "ab" 4 × 2, so both land on the floor, while the token that
// covers the whole password keeps its rank of 3.
TEST(ScoringTest, FloorsDependOnTokenLength) {
    const QString password = QStringLiteral("abcdef");
    PasswordMatch one = make(MatchPattern::sequence, QStringLiteral("a"));
    one.ascending = true;
    EXPECT_EQ(estimateGuesses(one, password), 10);
    PasswordMatch two = make(MatchPattern::sequence, QStringLiteral("ab"));
    two.ascending = true;
    EXPECT_EQ(estimateGuesses(two, password), 50);
    PasswordMatch whole = dictionary(QStringLiteral("abcdef"), 3);
    whole.token = password;
    EXPECT_EQ(estimateGuesses(whole, password), 3);
    // Cached: a second call returns the stored count even if the match changes.
    whole.rank = 1000;
    EXPECT_EQ(estimateGuesses(whole, password), 3);
}

// A capital at one end, or capitals throughout, doubles the count. "PassWord" has two capitals
// among eight letters, so the ways to place one or two are added: 8 + 28 = 36.
TEST(ScoringTest, DictionaryFactors) {
    const struct {
        const char *token;
        double expected;
    } cases[] = {
        {"password", 1}, {"Password", 2}, {"passworD", 2}, {"PASSWORD", 2}, {"PassWord", 36}};
    for (const auto &c : cases) {
        EXPECT_EQ(uppercaseVariations(dictionary(QString::fromLatin1(c.token), 1)), c.expected)
            << c.token;
    }
    // One "4" beside two plain "a"s gives the 3 ways to choose which of the three was replaced.
    // With no plain "a" left, as in "p4ss", the factor is 2.
    EXPECT_EQ(l33tVariations(dictionary(QStringLiteral("a4a"), 1, {{u'4', u'a'}})), 3);
    EXPECT_EQ(l33tVariations(dictionary(QStringLiteral("p4ss"), 1, {{u'4', u'a'}})), 2);
    PasswordMatch reversed = dictionary(QStringLiteral("Drowssap"), 7);
    reversed.reversed = true;
    // Rank 7, doubled for the leading capital and again for the reversal. The call also stores the
    // bare rank in base_guesses, so the check below has to come after it.
    EXPECT_EQ(dictionaryGuesses(reversed), 7 * 2 * 2);
    EXPECT_EQ(reversed.base_guesses, 7);
}

TEST(ScoringTest, SpatialCounts) {
    // Compared bit for bit, so reordering the floating-point steps can break this even when the
    // result is mathematically equal. The keypad check below allows a few units in the last place.
    EXPECT_EQ(spatialGuesses(spatial(QStringLiteral("qwerty"), 1, 0)), 864.0000000000001);
    EXPECT_EQ(spatialGuesses(spatial(QStringLiteral("dvorak"), 1, 0)), 864.0000000000001);
    for (const char *graph : {"keypad", "mac_keypad", "azertyMac", "azertyPC"}) {
        EXPECT_DOUBLE_EQ(spatialGuesses(spatial(QString::fromLatin1(graph), 1, 0)), 152) << graph;
    }
    // One shifted key of three can sit in 3 places; with all three shifted the factor is 2.
    EXPECT_EQ(spatialGuesses(spatial(QStringLiteral("qwerty"), 1, 1)), 3 * 864.0000000000001);
    EXPECT_EQ(spatialGuesses(spatial(QStringLiteral("qwerty"), 1, 3)), 2 * 864.0000000000001);
}

TEST(ScoringTest, SequenceRepeatRegexAndDateCounts) {
    PasswordMatch abc = make(MatchPattern::sequence, QStringLiteral("abc"));
    abc.ascending = true;
    // An obvious start such as "a" counts 4, times 3 characters. "cba" starts from 26 letters and
    // doubles for running down: 26 × 2 × 3 = 156. Digits start from 10: 10 × 3 = 30.
    EXPECT_EQ(sequenceGuesses(abc), 12);
    PasswordMatch cba = make(MatchPattern::sequence, QStringLiteral("cba"));
    EXPECT_EQ(sequenceGuesses(cba), 156);
    PasswordMatch digits = make(MatchPattern::sequence, QStringLiteral("246"));
    digits.ascending = true;
    EXPECT_EQ(sequenceGuesses(digits), 30);

    PasswordMatch repeat = make(MatchPattern::repeat, QStringLiteral("abcabcabc"));
    repeat.base_guesses = 12;
    repeat.repeat_count = 3;
    EXPECT_EQ(repeatGuesses(repeat), 36);

    // Years are taken relative to referenceYear() so the expected counts do not age. A distance of
    // 3 is raised to the minimum of 20; a distance of 30 stands.
    PasswordMatch year = make(MatchPattern::regex, QString::number(referenceYear() - 3));
    year.regex_match.text = year.token;
    EXPECT_EQ(regexGuesses(year), 20);
    year.regex_match.text = QString::number(referenceYear() - 30);
    EXPECT_EQ(regexGuesses(year), 30);

    PasswordMatch date = make(MatchPattern::date, QStringLiteral("x"));
    date.year = referenceYear();
    // The distance of 0 years is raised to 20 here too: 20 × 365 = 7300. A separator multiplies
    // that by 4.
    EXPECT_EQ(dateGuesses(date), 7300);
    date.separator = QStringLiteral("/");
    EXPECT_EQ(dateGuesses(date), 29200);
}

TEST(ScoringTest, HelperFunctions) {
    EXPECT_EQ(nCk(3, 5), 0);
    EXPECT_EQ(nCk(5, 0), 1);
    EXPECT_EQ(nCk(8, 2), 28);
    EXPECT_EQ(factorial(0), 1);
    EXPECT_EQ(factorial(5), 120);
    // The quotient of logarithms falls just short of 3 in doubles, so an implementation calling
    // std::log10 would fail this exact comparison. The qualified name keeps it apart from the C
    // library's global log10.
    EXPECT_EQ(trelvane::estimator::log10(1000.0), std::log(1000.0) / std::log(10.0));
}

TEST(ScoringTest, SearchPrefersCheapCoverAndKeepsFirstOfEqualCandidates) {
    // "ab" and "cd" as two dictionary words against one word covering all four characters.
    const QString password = QStringLiteral("abcd");
    // i and j are both inclusive, hence the + 1 in the length.
    auto word = [&](qsizetype i, qsizetype j, int rank) {
        PasswordMatch m = dictionary(password.mid(i, j - i + 1), rank);
        m.i = i;
        m.j = j;
        return m;
    };
    // Ranks 5 and 7 belong to tokens shorter than the password, so each counts as 50.
    std::vector<PasswordMatch> matches = {word(0, 1, 5), word(2, 3, 7), word(0, 3, 200)};
    Result r = mostGuessableMatchSequence(password, matches);
    // Two words: 2! × 50 × 50 + 10000 = 15000 > one word of 200 (floor 1): 1 × 200 + 1 = 201.
    EXPECT_EQ(r.guesses, 201);
    ASSERT_EQ(r.sequence.size(), 1u);

    // Two identical candidates: the first one stays.
    PasswordMatch a = word(0, 3, 9);
    // The name has no part in the cost and merely shows which candidate survived. Both cost the
    // same, so a later one may replace an earlier one only when it is strictly cheaper.
    a.dictionary_name = QStringLiteral("first");
    PasswordMatch b = word(0, 3, 9);
    b.dictionary_name = QStringLiteral("second");
    std::vector<PasswordMatch> same = {a, b};
    r = mostGuessableMatchSequence(password, same);
    EXPECT_EQ(r.sequence.at(0).dictionary_name, QStringLiteral("first"));
}
