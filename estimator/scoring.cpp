/*
 * Estimates how many guesses each match needs, then finds the cheapest chain of matches that
 * covers the password end to end. estimateGuesses picks a formula by pattern and stores its result
 * in the match. Search walks the end positions from left to right, extending chains that end just
 * before a match starts, and fills gaps with brute-force spans. It then follows the best chain
 * backwards from the last character. mostGuessableMatchSequence rounds the outcome for callers,
 * while the caller's matches keep the figures written into them.
 */
#include "estimator/scoring.h"
#include "estimator/ascii.h"

#include <QDate>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace trelvane::estimator {

namespace {

// Base of the cost added for longer chains: one match adds 1, two add 10000, three add 100000000.
// This keeps a chain of many tiny matches from looking cheap.
constexpr double kMinGuessesBeforeGrowingSequence = 10000;
// These two floors apply to a match shorter than the password. Brute force gets one more, 11 and
// 51, so a real match at the floor beats it.
constexpr double kMinSubmatchGuessesSingleChar = 10;
constexpr double kMinSubmatchGuessesMultiChar = 50;
constexpr double kBruteforceCardinality = 10;
// Years close to the reference year would otherwise cost almost nothing; the reference year itself
// counts as 20.
constexpr int kMinYearSpace = 20;

} // namespace

// The year is read at the first call and kept, so scores stay comparable within one process even
// when it runs past New Year.
int referenceYear() {
    static const int year = QDate::currentDate().year();
    return year;
}

int keyboardStartingPositions() {
    static const int value = graphNamed(QStringLiteral("qwerty")).characterCount();
    return value;
}
double keyboardAverageDegree() {
    static const double value = graphNamed(QStringLiteral("qwerty")).averageDegree();
    return value;
}
int keypadStartingPositions() {
    static const int value = graphNamed(QStringLiteral("keypad")).characterCount();
    return value;
}
double keypadAverageDegree() {
    static const double value = graphNamed(QStringLiteral("keypad")).averageDegree();
    return value;
}

double nCk(long long n, long long k) {
    if (k > n) {
        return 0;
    }
    if (k == 0) {
        return 1;
    }
    // Multiplying before dividing makes each intermediate value a binomial coefficient itself, so
    // no fractions build up: nCk(5, 2) goes 5, then 5 * 4 / 2 = 10.
    double r = 1;
    double m = static_cast<double>(n);
    for (long long d = 1; d <= k; ++d) {
        r *= m;
        r /= static_cast<double>(d);
        m -= 1;
    }
    return r;
}

double factorial(long long n) {
    if (n < 2) {
        return 1;
    }
    // The product exceeds the double range from 171! on and becomes infinity.
    double f = 1;
    for (long long i = 2; i <= n; ++i) {
        f *= static_cast<double>(i);
    }
    return f;
}

double log10(double x) {
    // The quotient can differ from std::log10 in the last digit, so swapping the two can change
    // stored figures slightly.
    return std::log(x) / std::log(10.0);
}

std::int64_t roundGuesses(double guesses) {
    // 2^63, the first double above the int64 range.
    constexpr double limit = 9223372036854775808.0;
    // NaN would pass the limit test below as false, and converting it to an integer is undefined.
    if (std::isnan(guesses)) {
        throw std::domain_error("guess count is not a number");
    }
    // Converting 2^63 or more, infinity included, is undefined as well, so such counts become the
    // largest int64.
    if (guesses >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(std::floor(guesses + 0.5));
}

// Tests for the absence of A to Z, not for the presence of lower-case letters: "123" matches here
// and in matchesAllUpper too. uppercaseVariations therefore has to ask this one first.
bool matchesAllLower(QStringView token) {
    return !token.isEmpty() && std::none_of(token.begin(), token.end(), isAsciiUpper);
}
bool matchesAllUpper(QStringView token) {
    return !token.isEmpty() && std::none_of(token.begin(), token.end(), isAsciiLower);
}
bool matchesStartUpper(QStringView token) {
    return token.size() >= 2 && isAsciiUpper(token.front()) &&
           std::none_of(token.begin() + 1, token.end(), isAsciiUpper);
}
bool matchesEndUpper(QStringView token) {
    return token.size() >= 2 && isAsciiUpper(token.back()) &&
           std::none_of(token.begin(), token.end() - 1, isAsciiUpper);
}

double estimateGuesses(PasswordMatch &match, const QString &password) {
    // A scored match keeps its figures. Since the floor below depends on the password's length, a
    // match must not be carried over to another password.
    if (match.guesses) {
        return *match.guesses;
    }
    double minGuesses = 1;
    if (match.token.size() < password.size()) {
        minGuesses =
            match.token.size() == 1 ? kMinSubmatchGuessesSingleChar : kMinSubmatchGuessesMultiChar;
    }
    double guesses = 0;
    switch (match.pattern) {
    case MatchPattern::bruteforce:
        guesses = bruteforceGuesses(match);
        break;
    case MatchPattern::dictionary:
        guesses = dictionaryGuesses(match);
        break;
    case MatchPattern::spatial:
        guesses = spatialGuesses(match);
        break;
    case MatchPattern::repeat:
        guesses = repeatGuesses(match);
        break;
    case MatchPattern::sequence:
        guesses = sequenceGuesses(match);
        break;
    case MatchPattern::regex:
        guesses = regexGuesses(match);
        break;
    case MatchPattern::date:
        guesses = dateGuesses(match);
        break;
    }
    match.guesses = std::max(guesses, minGuesses);
    match.guesses_log10 = log10(*match.guesses);
    return *match.guesses;
}

double bruteforceGuesses(const PasswordMatch &match) {
    double guesses = std::pow(kBruteforceCardinality, static_cast<double>(match.token.size()));
    // Past about 308 characters the power overflows; the largest double stands for it, so that
    // a sequence can still be chosen and rounded.
    if (std::isinf(guesses)) {
        guesses = DBL_MAX;
    }
    // For one character the power gives 10 and this raises it to 11; two characters already give
    // 100, above the floor of 51.
    const double minGuesses = match.token.size() == 1 ? kMinSubmatchGuessesSingleChar + 1
                                                      : kMinSubmatchGuessesMultiChar + 1;
    return std::max(guesses, minGuesses);
}

// The factors are stored in the match before they are multiplied, so they can be read afterwards.
// Rank 3 with a capital first letter gives 3 * 2 = 6, and 12 when the word is also reversed.
double dictionaryGuesses(PasswordMatch &match) {
    match.base_guesses = match.rank;
    match.uppercase_variations = uppercaseVariations(match);
    match.l33t_variations = l33tVariations(match);
    const double reversedVariations = match.reversed ? 2 : 1;
    return *match.base_guesses * *match.uppercase_variations * *match.l33t_variations *
           reversedVariations;
}

double uppercaseVariations(const PasswordMatch &match) {
    const QString &word = match.token;
    if (matchesAllLower(word) || word.toLower() == word) {
        return 1;
    }
    if (matchesStartUpper(word) || matchesEndUpper(word) || matchesAllUpper(word)) {
        return 2;
    }
    const long long upper = std::count_if(word.begin(), word.end(), isAsciiUpper);
    const long long lower = std::count_if(word.begin(), word.end(), isAsciiLower);
    double variations = 0;
    // Past the tests above, both counts are at least 1, so the sum is never empty. "PaSs" has two
    // of each: nCk(4, 1) + nCk(4, 2) = 4 + 6 = 10.
    for (long long i = 1; i <= std::min(upper, lower); ++i) {
        variations += nCk(upper + lower, i);
    }
    return std::round(variations);
}

double l33tVariations(const PasswordMatch &match) {
    if (!match.l33t) {
        return 1;
    }
    double variations = 1;
    // count() is case-sensitive, so the token is lowered to let capital letters count as the
    // letter that was substituted.
    const QString lowered = match.token.toLower();
    for (const auto &[subbed, unsubbed] : match.sub) {
        const long long s = lowered.count(subbed);
        const long long u = lowered.count(unsubbed);
        // With just one of the two characters present, the substitution was applied throughout or
        // not at all, which counts as two choices. A mix such as "a4a" with 4 for a has s = 1 and
        // u = 2, giving nCk(3, 1) = 3. Factors of different pairs multiply.
        if (s == 0 || u == 0) {
            variations *= 2;
        } else {
            double possibilities = 0;
            for (long long i = 1; i <= std::min(u, s); ++i) {
                possibilities += std::round(nCk(u + s, i));
            }
            variations *= possibilities;
        }
    }
    return variations;
}

double spatialGuesses(const PasswordMatch &match) {
    double s;
    double d;
    // Dvorak shares qwerty's figures, and any other graph name falls to the keypad's.
    if (match.graph == u"qwerty" || match.graph == u"dvorak") {
        s = keyboardStartingPositions();
        d = keyboardAverageDegree();
    } else {
        s = keypadStartingPositions();
        d = keypadAverageDegree();
    }
    double guesses = 0;
    const long long length = match.token.size();
    const long long turns = match.turns;
    // Sums over shorter lengths and fewer turns too. Length 3 with 2 turns gives s * d for i = 2,
    // then s * d + 2 * s * d^2 for i = 3. A token of one character adds nothing and is lifted by
    // the floor in estimateGuesses.
    for (long long i = 2; i <= length; ++i) {
        const long long possibleTurns = std::min(turns, i - 1);
        for (long long j = 1; j <= possibleTurns; ++j) {
            guesses += nCk(i - 1, j - 1) * s * std::pow(d, static_cast<double>(j));
        }
    }
    // Counts the ways to place the shifted keys: one among four multiplies by nCk(4, 1) = 4. With
    // every key shifted there is nothing to mix, and the factor is 2.
    if (match.shifted_count > 0) {
        const long long shifted = match.shifted_count;
        const long long unshifted = length - shifted;
        if (unshifted == 0) {
            guesses *= 2;
        } else {
            double variations = 0;
            for (long long i = 1; i <= std::min(shifted, unshifted); ++i) {
                variations += std::round(nCk(length, i));
            }
            guesses *= variations;
        }
    }
    return guesses;
}

double repeatGuesses(const PasswordMatch &match) {
    // An unset base count gives 0, which estimateGuesses raises to its floor. A base of 11
    // repeated 3 times costs 33.
    return match.base_guesses.value_or(0) * match.repeat_count;
}

double sequenceGuesses(const PasswordMatch &match) {
    const QChar first = match.token.isEmpty() ? QChar() : match.token.front();
    double base;
    // Obvious starting points are cheaper to try. "abcd" costs 4 * 4 = 16, whereas a descending
    // "6543" costs 10 * 2 * 4 = 80.
    if (QStringView(u"aAzZ019").contains(first)) {
        base = 4;
    } else if (first.unicode() >= u'0' && first.unicode() <= u'9') {
        base = 10;
    } else {
        base = 26;
    }
    if (!match.ascending) {
        base *= 2;
    }
    return base * static_cast<double>(match.token.size());
}

double regexGuesses(const PasswordMatch &match) {
    // Only recent_year exists.
    const int year = match.regex_match.text.toInt();
    // A text that does not parse reads as 0 and so counts as about as many years away as the
    // reference year's number.
    return std::max(std::abs(year - referenceYear()), kMinYearSpace);
}

double dateGuesses(const PasswordMatch &match) {
    const double yearSpace = std::max(std::abs(match.year - referenceYear()), kMinYearSpace);
    // A year 30 away gives 30 * 365 = 10950, or 43800 with a separator.
    double guesses = yearSpace * 365;
    if (!match.separator.isEmpty()) {
        guesses *= 4;
    }
    return guesses;
}

namespace {

// One stored sequence of some length ending at a position: its last match (an index into the
// matches, or a brute-force span) and its figures.
struct Entry {
    // Number of matches in the sequence, not of characters.
    int length;
    int match;            // >= 0: index into the matches; -1: brute force from `bruteStart`
    qsizetype bruteStart; // brute force only
    // Product of the guesses of the sequence's matches, kept apart so that a longer sequence can
    // be built from it.
    double pi;
    // The figure being minimised: length! * pi + 10000^(length - 1).
    double g;
};

// Dynamic programming over end positions: m_table[k] holds at most one entry per sequence length
// for the characters 0 to k inclusive. The password, matches and rules are held by reference and
// must outlive the object.
class Search {
  public:
    Search(const QString &password, std::vector<PasswordMatch> &matches,
           const CompatibilityRules &rules)
        : m_password(password), m_matches(matches), m_rules(rules), m_n(password.size()),
          m_table(static_cast<std::size_t>(m_n)), m_bruteGuesses(static_cast<std::size_t>(m_n)) {}

    OptimalSequence run() {
        OptimalSequence result;
        if (m_n == 0) {
            return result;
        }
        std::vector<std::vector<int>> byEnd(static_cast<std::size_t>(m_n));
        for (int k = 0; k < static_cast<int>(m_matches.size()); ++k) {
            // j is used directly as an index, so each match must end inside the password.
            byEnd[static_cast<std::size_t>(m_matches[k].j)].push_back(k);
        }
        for (auto &list : byEnd) {
            // A stable sort keeps the caller's order among equal starts. That matters because
            // update() lets the earlier of two equally cheap candidates stand.
            std::stable_sort(list.begin(), list.end(),
                             [&](int a, int b) { return m_matches[a].i < m_matches[b].i; });
        }
        // Ends must be visited in ascending order: extending a match reads the entries at the
        // position before its start, which have to be final by then.
        for (qsizetype k = 0; k < m_n; ++k) {
            // A match with the same start and guesses as one tried before it at this end yields
            // the same candidates, all of which the first one's entries already dominate.
            qsizetype groupStart = -1;
            std::vector<double> tried;
            for (int index : byEnd[static_cast<std::size_t>(k)]) {
                PasswordMatch &match = m_matches[static_cast<std::size_t>(index)];
                // Scored before the duplicate test, so skipped matches carry their figures too.
                const double guesses = estimateGuesses(match, m_password);
                if (match.i != groupStart) {
                    groupStart = match.i;
                    tried.clear();
                }
                if (std::find(tried.begin(), tried.end(), guesses) != tried.end()) {
                    continue;
                }
                tried.push_back(guesses);
                if (match.i == 0) {
                    update(k, index, 0, 1, guesses);
                } else {
                    for (int l : lengthsAt(match.i - 1)) {
                        update(k, index, 0, l + 1, guesses);
                    }
                }
            }
            // Brute force comes last so that a real match wins a tie.
            bruteforceUpdate(k);
        }
        const auto &last = m_table[static_cast<std::size_t>(m_n) - 1];
        const Entry *best = nullptr;
        for (int l : lengthsAt(m_n - 1)) {
            const Entry *e = find(m_n - 1, l);
            // Strictly less, so the first length visited wins among equal totals.
            if (!best || e->g < best->g) {
                best = e;
            }
        }
        // bruteforceUpdate leaves an entry at every end, so finding none means the table is
        // broken.
        if (!best || last.empty()) {
            throw std::logic_error("no sequence covers the password");
        }
        result.guesses = best->g;
        std::vector<PasswordMatch> sequence;
        qsizetype k = m_n - 1;
        int l = best->length;
        // An entry knows just its last match. The rest of the sequence ends right before that
        // match and is one shorter, so k reaches -1 as l reaches 0.
        while (k >= 0) {
            const Entry *e = find(k, l);
            if (!e) {
                throw std::logic_error("broken optimal sequence");
            }
            if (e->match >= 0) {
                sequence.push_back(m_matches[static_cast<std::size_t>(e->match)]);
            } else {
                sequence.push_back(bruteforceMatch(e->bruteStart, k));
            }
            k = sequence.back().i - 1;
            --l;
        }
        std::reverse(sequence.begin(), sequence.end());
        result.sequence = std::move(sequence);
        return result;
    }

  private:
    const Entry *find(qsizetype k, int length) const {
        for (const Entry &e : m_table[static_cast<std::size_t>(k)]) {
            if (e.length == length) {
                return &e;
            }
        }
        return nullptr;
    }

    // The lengths stored at k, in the order the search visits them.
    std::vector<int> lengthsAt(qsizetype k) const {
        std::vector<int> lengths;
        for (const Entry &e : m_table[static_cast<std::size_t>(k)]) {
            lengths.push_back(e.length);
        }
        if (m_rules.ascendingLengthOrder) {
            std::sort(lengths.begin(), lengths.end());
        }
        return lengths;
    }

    void update(qsizetype k, int matchIndex, qsizetype bruteStart, int l, double guesses) {
        const qsizetype start = matchIndex >= 0 ? m_matches[matchIndex].i : bruteStart;
        double pi = guesses;
        if (l > 1) {
            // The shorter sequence must exist, as the result of find() is not checked; callers
            // take l - 1 from lengthsAt(start - 1).
            pi *= find(start - 1, l - 1)->pi;
        }
        // Matches of 100 and 50 guesses give pi = 5000 and g = 2 * 5000 + 10000 = 20000.
        const double g = factorial(l) * pi +
                         std::pow(kMinGuessesBeforeGrowingSequence, static_cast<double>(l - 1));
        auto &entries = m_table[static_cast<std::size_t>(k)];
        Entry *same = nullptr;
        for (Entry &e : entries) {
            if (e.length > l) {
                continue;
            }
            // A sequence that is no longer and costs no more makes the candidate pointless. Longer
            // entries are passed over and stay stored even when the candidate is cheaper.
            if (e.g <= g) {
                return;
            }
            if (e.length == l) {
                same = &e;
            }
        }
        const Entry entry{l, matchIndex, bruteStart, pi, g};
        // Replacing in place keeps the entry's position, and with it the visiting order that
        // decides ties.
        if (same) {
            *same = entry;
        } else {
            entries.push_back(entry);
        }
    }

    // One estimate per span length is enough: a password of 20 characters needs 20 instead of one
    // for each of its 210 spans.
    double bruteGuesses(qsizetype i, qsizetype k) {
        // Only the length and whether it spans the whole password matter.
        auto &cache = m_bruteGuesses[static_cast<std::size_t>(k - i)];
        if (!cache) {
            PasswordMatch m = bruteforceMatch(i, k);
            cache = estimateGuesses(m, m_password);
            if (k - i + 1 == m_n) {
                const double whole = *cache;
                cache.reset();
                return whole;
            }
        }
        return *cache;
    }

    void bruteforceUpdate(qsizetype k) {
        update(k, -1, 0, 1, bruteGuesses(0, k));
        for (qsizetype i = 1; i <= k; ++i) {
            const double guesses = bruteGuesses(i, k);
            for (int l : lengthsAt(i - 1)) {
                // Two brute-force spans in a row are not tried. Spans of 2 and 3 characters give
                // the same product as one of 5, 100000, but the longer sequence doubles it and
                // adds 10000.
                if (find(i - 1, l)->match >= 0) {
                    update(k, -1, i, l + 1, guesses);
                }
            }
        }
    }

    PasswordMatch bruteforceMatch(qsizetype i, qsizetype k) const {
        PasswordMatch m;
        m.pattern = MatchPattern::bruteforce;
        m.i = i;
        m.j = k;
        // Both ends are inclusive, hence the + 1: positions 1 to 3 are three characters.
        m.token = m_password.mid(i, k - i + 1);
        return m;
    }

    const QString &m_password;
    std::vector<PasswordMatch> &m_matches;
    const CompatibilityRules &m_rules;
    qsizetype m_n;
    std::vector<std::vector<Entry>> m_table;
    // Brute-force counts by span length minus one (the whole-password span is never cached).
    std::vector<std::optional<double>> m_bruteGuesses;
};

} // namespace

OptimalSequence optimalSequence(const QString &password, std::vector<PasswordMatch> &matches,
                                const CompatibilityRules &rules) {
    return Search(password, matches, rules).run();
}

Result mostGuessableMatchSequence(const QString &password, std::vector<PasswordMatch> &matches,
                                  const CompatibilityRules &rules) {
    OptimalSequence optimal = optimalSequence(password, matches, rules);
    Result result;
    result.guesses = roundGuesses(optimal.guesses);
    // Taken from the unrounded count, so it still tells apart passwords whose integer count has
    // reached the int64 maximum.
    result.guesses_log10 = log10(optimal.guesses);
    result.sequence = std::move(optimal.sequence);
    return result;
}

} // namespace trelvane::estimator
