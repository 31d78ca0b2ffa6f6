// The matchers, one behaviour at a time.

#include "estimator/matching.h"
#include "estimator/scoring.h"

#include <gtest/gtest.h>

using namespace trelvane::estimator;

namespace {

// The position of a word in its list becomes its rank, counted from 1, so reordering the words in
// a test changes the expected ranks.
RankedDictionaries dictionaries(std::vector<FrequencyList> lists) {
    return RankedDictionaries::fromLists(lists);
}

// Both ends are inclusive, as in PasswordMatch: the first three characters are {0, 2}. The
// defaulted comparison is what lets EXPECT_EQ compare whole vectors of spans.
struct Span {
    qsizetype i;
    qsizetype j;
    bool operator==(const Span &) const = default;
};

// Keeps the order of the matches, so a comparison with expected spans checks the sorting as well
// as the positions.
std::vector<Span> spans(const std::vector<PasswordMatch> &matches) {
    std::vector<Span> result;
    for (const auto &m : matches) {
        result.push_back({m.i, m.j});
    }
    return result;
}

// GoogleTest finds this through argument-dependent lookup because Span is in the same namespace. A
// failed comparison then prints spans as [0,2] instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Span &s) {
    return os << "[" << s.i << "," << s.j << "]";
}

} // namespace

TEST(MatchingTest, EmptyAndOneCharacterTexts) {
    EXPECT_TRUE(omnimatch(QString()).empty());
    const QString one = QStringLiteral("a");
    EXPECT_TRUE(sequenceMatch(one).empty());
    EXPECT_TRUE(spatialMatch(one).empty());
    EXPECT_TRUE(repeatMatch(one).empty());
    EXPECT_TRUE(dateMatch(one).empty());
    EXPECT_TRUE(l33tMatch(QStringLiteral("4")).empty());
    // A list that holds a one-character word matches it ("i" of us_tv_and_film).
    const auto single = dictionaryMatch(QStringLiteral("I"));
    // ASSERT rather than EXPECT: the test must stop here on a wrong count, because the next line
    // reads the first element.
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].dictionary_name, QStringLiteral("us_tv_and_film"));
}

TEST(MatchingTest, DictionaryMatchesKeepCaseAndListOrder) {
    const auto dicts =
        dictionaries({{"first", {"mot", "motdepasse"}}, {"second", {"passe", "mot"}}});
    const auto matches = dictionaryMatch(QStringLiteral("MotDePasse"), dicts);
    ASSERT_EQ(matches.size(), 4u);
    // Matches come by start, then by end. "Mot" at 0 to 2 is in both lists and is reported once
    // for each, in list order; "MotDePasse" covers 0 to 9 and "Passe" 5 to 9.
    EXPECT_EQ(spans(matches), (std::vector<Span>{{0, 2}, {0, 2}, {0, 9}, {5, 9}}));
    EXPECT_EQ(matches[0].dictionary_name, QStringLiteral("first"));
    EXPECT_EQ(matches[0].rank, 1);
    EXPECT_EQ(matches[1].dictionary_name, QStringLiteral("second"));
    // "mot" is the second word of the second list, hence rank 2, although the first list ranks the
    // same word 1.
    EXPECT_EQ(matches[1].rank, 2);
    // The token keeps the spelling of the password, while matched_word has the lower-case spelling
    // of the list.
    EXPECT_EQ(matches[0].token, QStringLiteral("Mot"));
    EXPECT_EQ(matches[0].matched_word, QStringLiteral("mot"));
    EXPECT_EQ(matches[2].matched_word, QStringLiteral("motdepasse"));
}

TEST(MatchingTest, ReversedWordsAndPalindromes) {
    const auto dicts = dictionaries({{"d", {"word", "level"}}});
    // Positions refer to the password as typed, not to its reversal. In the reversed text "WORDxx"
    // the word lies at 0 to 3, which maps back to 5 - 3 = 2 and 5 - 0 = 5.
    auto reversed = reverseDictionaryMatch(QStringLiteral("xxDROW"), dicts);
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(reversed[0].i, 2);
    EXPECT_EQ(reversed[0].j, 5);
    EXPECT_EQ(reversed[0].token, QStringLiteral("DROW"));
    EXPECT_EQ(reversed[0].matched_word, QStringLiteral("word"));
    EXPECT_TRUE(reversed[0].reversed);
    // A palindrome reads the same both ways, so each of the two matchers reports it; neither
    // leaves it to the other.
    EXPECT_EQ(dictionaryMatch(QStringLiteral("level"), dicts).size(), 1u);
    EXPECT_EQ(reverseDictionaryMatch(QStringLiteral("level"), dicts).size(), 1u);
}

TEST(MatchingTest, L33tSubstitutions) {
    EXPECT_EQ(enumerateL33tSubs(defaultL33tTable()).size(), 736u);
    // An empty table still yields one entry, not none.
    EXPECT_EQ(enumerateL33tSubs({}).size(), 1u);
    // The subtable keeps only letters that have a substitute in the password, and for each letter
    // only the substitutes present. Their order is that of the table: the password has | before 1,
    // yet the result is "1|".
    const L33tTable relevant = relevantL33tSubtable(QStringLiteral("4|1"), defaultL33tTable());
    ASSERT_EQ(relevant.size(), 3u);
    EXPECT_EQ(relevant[0], (std::pair<QChar, QString>{u'a', QStringLiteral("4")}));
    EXPECT_EQ(relevant[1], (std::pair<QChar, QString>{u'i', QStringLiteral("1|")}));
    EXPECT_EQ(relevant[2], (std::pair<QChar, QString>{u'l', QStringLiteral("1|")}));
    // Every occurrence is replaced, here both dollar signs, and characters without a mapping, such
    // as p, pass through unchanged.
    EXPECT_EQ(translate(QStringLiteral("p4$$"), {{u'4', u'a'}, {u'$', u's'}}),
              QStringLiteral("pass"));

    const auto dicts = dictionaries({{"d", {"pass", "lil", "ili", "aa"}}});
    // A plain word is never reported as l33t.
    EXPECT_TRUE(l33tMatch(QStringLiteral("pass"), dicts).empty());
    // Mixes a capital, two substitutes and a plain s. The token keeps all of them as typed, and
    // sub_display lists only the substitutions really used.
    auto matches = l33tMatch(QStringLiteral("P4$s"), dicts);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].token, QStringLiteral("P4$s"));
    EXPECT_EQ(matches[0].matched_word, QStringLiteral("pass"));
    EXPECT_EQ(matches[0].sub_display, QStringLiteral("4 -> a, $ -> s"));
    // 1 stands for i and for l: both readings are tried.
    matches = l33tMatch(QStringLiteral("111"), dicts);
    std::set<QString> words;
    for (const auto &m : matches) {
        words.insert(m.matched_word);
    }
    // Within one reading a character stands for the same letter throughout, so "111" becomes "iii"
    // or "lll" but never "lil" or "ili". Neither result is in the dictionary, so nothing matches.
    EXPECT_EQ(words, (std::set<QString>{}));
    // Reading 1 as l gives "lil", which is listed; reading it as i gives "iii", which is not. In
    // "i1i" below the l reading likewise gives "ili".
    matches = l33tMatch(QStringLiteral("1i1"), dicts);
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches[0].matched_word, QStringLiteral("lil"));
    matches = l33tMatch(QStringLiteral("i1i"), dicts);
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches[0].matched_word, QStringLiteral("ili"));
}

TEST(MatchingTest, SpatialWalks) {
    auto matches = spatialMatch(QStringLiteral("qwe"));
    // Adjacent on both AZERTY layouts? No: q, w and e are a row only on qwerty.
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].graph, QStringLiteral("qwerty"));
    // A straight walk has one turn, not zero, because its first step sets the direction and is
    // counted.
    EXPECT_EQ(matches[0].turns, 1);
    // Two adjacent keys are too short to be reported; the three of "qwe" are enough.
    EXPECT_TRUE(spatialMatch(QStringLiteral("qw")).empty());

    // "aze" is a row on both AZERTY layouts, in GRAPHS order.
    matches = spatialMatch(QStringLiteral("aze"));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].graph, QStringLiteral("azertyMac"));
    EXPECT_EQ(matches[1].graph, QStringLiteral("azertyPC"));

    // A shifted first character counts on qwerty only; later shifted characters count everywhere.
    matches = spatialMatchHelper(QStringLiteral("QWe"), graphNamed(QStringLiteral("qwerty")),
                                 QStringLiteral("qwerty"));
    ASSERT_EQ(matches.size(), 1u);
    // Q counts as the shifted first character and W as a shifted step, which makes 2.
    EXPECT_EQ(matches[0].shifted_count, 2);
    matches = spatialMatchHelper(QStringLiteral("AZe"), graphNamed(QStringLiteral("azertyPC")),
                                 QStringLiteral("azertyPC"));
    ASSERT_EQ(matches.size(), 1u);
    // Same shape as "QWe", but on this layout the shifted A at the start is not counted, so only Z
    // remains.
    EXPECT_EQ(matches[0].shifted_count, 1);
    // A step onto the one-character ² key is unshifted; "*" breaks a PC walk.
    matches =
        spatialMatchHelper(QString::fromUtf16(u"\u00b2&\u00e9"),
                           graphNamed(QStringLiteral("azertyPC")), QStringLiteral("azertyPC"));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].shifted_count, 0);
    EXPECT_TRUE(spatialMatchHelper(QStringLiteral("$*%"), graphNamed(QStringLiteral("azertyPC")),
                                   QStringLiteral("azertyPC"))
                    .empty());
    // Turns count the changes of direction, the first step included.
    matches = spatialMatch(QStringLiteral("qwsx"));
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches.back().graph, QStringLiteral("qwerty"));
    // The step from q to w goes sideways and counts as the first turn, w to s goes down and counts
    // as the second, and s to x keeps going down and adds none.
    EXPECT_EQ(matches.back().turns, 2);
    // Characters no graph holds never take part.
    EXPECT_TRUE(spatialMatch(QStringLiteral("q w e")).empty());
}

TEST(MatchingTest, Repeats) {
    auto matches = repeatMatch(QStringLiteral("aaaaa"));
    ASSERT_EQ(matches.size(), 1u);
    // The shortest unit is reported: "a" five times, not a longer unit made of several a's.
    EXPECT_EQ(matches[0].base_token, QStringLiteral("a"));
    EXPECT_EQ(matches[0].repeat_count, 5);

    // The text also starts with the shorter repeat "aa". The repeat that covers more wins, so
    // "aab" twice takes the whole text and the inner pairs are not reported.
    matches = repeatMatch(QStringLiteral("aabaab"));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].token, QStringLiteral("aabaab"));
    EXPECT_EQ(matches[0].base_token, QStringLiteral("aab"));
    EXPECT_EQ(matches[0].repeat_count, 2);

    matches = repeatMatch(QStringLiteral("xabcabcabcyzyz"));
    ASSERT_EQ(matches.size(), 2u);
    // The leading x belongs to no repeat. "abc" three times covers 1 to 9, and the search goes on
    // right after it to find "yz" twice at 10 to 13.
    EXPECT_EQ(spans(matches), (std::vector<Span>{{1, 9}, {10, 13}}));
    EXPECT_EQ(matches[0].base_token, QStringLiteral("abc"));
    // The unit is estimated like a password of its own: 12 for its single match "abc", plus one
    // for a sequence of length 1. The matches behind that estimate are kept in base_matches.
    EXPECT_EQ(matches[0].base_guesses, 12 + 1);
    EXPECT_EQ(matches[0].base_matches.size(), 1u);

    // A unit never spans a line break.
    EXPECT_TRUE(repeatMatch(QStringLiteral("a\nb\n")).empty());
    // Long texts are handled without deep recursion.
    EXPECT_EQ(repeatMatch(QStringLiteral("ab").repeated(1000)).size(), 1u);
}

TEST(MatchingTest, Sequences) {
    auto matches = sequenceMatch(QStringLiteral("abcfedZ"));
    // The step changes at c, f and d. The pairs "cf" with a step of 3 and "dZ" with a step of -10
    // are only two characters long, and such runs count only with a step of 1 or -1, so two runs
    // remain.
    ASSERT_EQ(matches.size(), 2u);
    // Consecutive runs share their boundary character.
    EXPECT_EQ(spans(matches), (std::vector<Span>{{0, 2}, {3, 5}}));
    EXPECT_EQ(matches[0].sequence_name, QStringLiteral("lower"));
    EXPECT_TRUE(matches[0].ascending);
    EXPECT_FALSE(matches[1].ascending);

    const struct {
        const char *text;
        const char *name;
        int space;
    } named[] = {
        {"ABC", "upper", 26}, {"13579", "digits", 10}, {"!#%", "unicode", 26}, {"ab", "lower", 26}};
    for (const auto &c : named) {
        matches = sequenceMatch(QString::fromLatin1(c.text));
        ASSERT_EQ(matches.size(), 1u) << c.text;
        EXPECT_EQ(matches[0].sequence_name, QLatin1String(c.name));
        EXPECT_EQ(matches[0].sequence_space, c.space);
    }
    EXPECT_TRUE(sequenceMatch(QStringLiteral("ac")).empty());   // two characters need a step of 1
    EXPECT_TRUE(sequenceMatch(QStringLiteral("agm")).empty());  // a step of 6 is too long
    EXPECT_TRUE(sequenceMatch(QStringLiteral("aaaa")).empty()); // equal neighbours
}

TEST(MatchingTest, RecentYears) {
    auto matches = regexMatch(QStringLiteral("x1899190020192020"));
    // The text is x followed by 1899, 1900, 2019 and 2020. The first and last years lie outside
    // the recognised range, so only 1900 at 5 to 8 and 2019 at 9 to 12 are found.
    EXPECT_EQ(spans(matches), (std::vector<Span>{{5, 8}, {9, 12}}));
    EXPECT_EQ(matches[0].regex_name, QStringLiteral("recent_year"));
    EXPECT_EQ(matches[0].regex_match.text, QStringLiteral("1900"));
}

TEST(MatchingTest, DateReadings) {
    // The expected values list year, month, day, whatever the order of the arguments. The year may
    // be the first or the last argument but not the middle one.
    EXPECT_EQ(mapIntsToDmy(1, 1, 1991), (DayMonthYear{1991, 1, 1}));
    EXPECT_EQ(mapIntsToDmy(1991, 12, 31), (DayMonthYear{1991, 12, 31}));
    EXPECT_EQ(mapIntsToDmy(31, 12, 91), (DayMonthYear{1991, 12, 31}));
    // Taking 31 as the year would leave 91 and 12, which form no day and month. With 91 as the
    // year, 12 and 31 fit, giving 31 December 1991.
    EXPECT_EQ(mapIntsToDmy(91, 12, 31), (DayMonthYear{1991, 12, 31}));
    EXPECT_EQ(mapIntsToDmy(12, 31, 20), (DayMonthYear{2020, 12, 31}));
    EXPECT_EQ(mapIntsToDmy(1, 1, 999), std::nullopt);   // 100 to 999
    EXPECT_EQ(mapIntsToDmy(1, 1, 2051), std::nullopt);  // above 2050
    EXPECT_EQ(mapIntsToDmy(1, 32, 1991), std::nullopt); // middle above 31
    // The year 2000 is acceptable, but of the remaining 13 and 13 neither can be a month.
    EXPECT_EQ(mapIntsToDmy(2000, 13, 13), std::nullopt);
    // The result is day, then month. Both orders are tried, so 13 5 and 5 13 both become the 13th
    // of May.
    EXPECT_EQ(mapIntsToDm(13, 5), (DayMonth{13, 5}));
    EXPECT_EQ(mapIntsToDm(5, 13), (DayMonth{13, 5}));
    // The century changes between 50 and 51: numbers up to 50 belong to the 2000s, larger
    // two-digit ones to the 1900s.
    EXPECT_EQ(twoToFourDigitYear(51), 1951);
    EXPECT_EQ(twoToFourDigitYear(50), 2050);
}

TEST(MatchingTest, DatesWithAndWithoutSeparators) {
    for (const char *separator : {" ", "/", "\\", "_", ".", "-"}) {
        const QString text = QStringLiteral("1%12%1991").replace(u'%', QLatin1String(separator));
        const auto matches = dateMatch(text);
        // "1/12/19" is a valid date too, but it lies inside the full span, so only the longest
        // reading is reported.
        ASSERT_EQ(matches.size(), 1u) << separator;
        EXPECT_EQ(matches[0].separator, QLatin1String(separator));
        EXPECT_EQ(matches[0].year, 1991);
    }
    // Two different separators make no date (only the digits 1991 are read, as 1 9 91).
    for (const auto &m : dateMatch(QStringLiteral("1/12-1991"))) {
        EXPECT_EQ(m.separator, QString());
    }

    // The contained shorter dates of 19911231 are dropped.
    auto matches = dateMatch(QStringLiteral("19911231"));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ((DayMonthYear{matches[0].year, matches[0].month, matches[0].day}),
              (DayMonthYear{1991, 12, 31}));
    EXPECT_EQ(matches[0].separator, QString());
    // 201111 reads 20/11/2011 (split [2, 4]) and 2011-1-1 (split [4, 5]), equally close to the
    // reference year: the earlier split wins.
    matches = dateMatch(QStringLiteral("201111"));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ((DayMonthYear{matches[0].year, matches[0].month, matches[0].day}),
              (DayMonthYear{2011, 11, 20}));
}

TEST(MatchingTest, LowerCasingKeepsPositions) {
    // U+0130 lowers to two code units; the positions must still be those of the password.
    const QString password = QString::fromUtf16(u"\u0130password\U0001F600qwerty");
    // If lowering made the text one unit longer, every match after the first character would be
    // shifted by one against the password.
    EXPECT_EQ(lowerCase(password).size(), password.size());
    const auto matches = omnimatch(password);
    ASSERT_FALSE(matches.empty());
    for (const auto &m : matches) {
        // Checks every matcher's positions at once: cutting the password at i and j must give back
        // the token. The + 1 is needed because j is inclusive.
        EXPECT_EQ(m.token, password.mid(m.i, m.j - m.i + 1));
    }
    bool foundPassword = false;
    for (const auto &m : dictionaryMatch(password)) {
        // Starting at 1 shows that the character in front was counted as exactly one unit.
        foundPassword |= m.matched_word == u"password" && m.i == 1;
    }
    EXPECT_TRUE(foundPassword);
}

TEST(MatchingTest, FieldsReadByName) {
    const auto matches = dictionaryMatch(QStringLiteral("Password"));
    // Several words can end at 7, such as "word" at 4 to 7. Matches are ordered by start, so the
    // first hit is the one that covers the whole password. The reference points into matches,
    // which has to stay alive and unchanged.
    const PasswordMatch &m = *std::find_if(matches.begin(), matches.end(),
                                           [](const PasswordMatch &x) { return x.j == 7; });
    EXPECT_EQ(m.get(QStringLiteral("pattern")).toString(), QStringLiteral("dictionary"));
    EXPECT_EQ(m.get(QStringLiteral("token")).toString(), QStringLiteral("Password"));
    EXPECT_EQ(m.get(QStringLiteral("matched_word")).toString(), QStringLiteral("password"));
    EXPECT_EQ(m.get(QStringLiteral("rank")).toInt(), m.rank);
    // A field that does not apply to the pattern reads as invalid, just like an unknown name, so a
    // caller cannot tell the two apart.
    EXPECT_FALSE(m.get(QStringLiteral("turns")).isValid());
    EXPECT_FALSE(m.get(QStringLiteral("no_such_field")).isValid());
    // Matching alone sets no guess count, so the field stays invalid at this stage.
    EXPECT_FALSE(m.get(QStringLiteral("guesses")).isValid());
}
