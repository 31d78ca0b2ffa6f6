#pragma once
// Matching: every part of a password that fits a known pattern, one match record per find.

#include "estimator/adjacency_graphs.h"
#include "estimator/password_match.h"
#include "estimator/ranked_dictionaries.h"

#include <QString>

#include <optional>
#include <vector>

namespace trelvane::estimator {

// Letter → the characters that stand for it, in table order.
using L33tTable = std::vector<std::pair<QChar, QString>>;
const L33tTable &defaultL33tTable();

// Where this estimator departs on purpose from the original zxcvbn 4.4.2, the original's
// behaviour can be asked for. Only the comparison tests against that original do.
struct CompatibilityRules {
    // Iterate the search's sequence lengths in ascending order and keep the shortest of equally
    // cheap sequences, instead of insertion order and the first stored.
    bool ascendingLengthOrder = false;
    // Keep a repeat's base guesses unrounded instead of the base analysis's rounded count.
    bool unroundedRepeatBaseGuesses = false;
};

// The tables the matchers read. Copies are cheap (shared data).
struct MatchingConfig {
    RankedDictionaries dictionaries = RankedDictionaries::builtIn();
    GraphTable graphs = defaultGraphs();
    L33tTable l33tTable = defaultL33tTable();
    CompatibilityRules rules;
};

// Locale-independent lower-casing of a whole text. When full case mapping would change the
// text's length (U+0130, for instance, lowers to two code units), each code unit is lowered on
// its own instead, so that positions in the lowered text stay positions in the password.
QString lowerCase(const QString &text);

// `sorted`: by start, then end; equal spans keep their order.
std::vector<PasswordMatch> &sorted(std::vector<PasswordMatch> &matches);

std::vector<PasswordMatch> omnimatch(const QString &password, const MatchingConfig &config = {});

std::vector<PasswordMatch>
dictionaryMatch(const QString &password,
                const RankedDictionaries &rankedDictionaries = RankedDictionaries::builtIn());
std::vector<PasswordMatch> reverseDictionaryMatch(
    const QString &password,
    const RankedDictionaries &rankedDictionaries = RankedDictionaries::builtIn());
std::vector<PasswordMatch>
l33tMatch(const QString &password,
          const RankedDictionaries &rankedDictionaries = RankedDictionaries::builtIn(),
          const L33tTable &l33tTable = defaultL33tTable());
std::vector<PasswordMatch> spatialMatch(const QString &password,
                                        const GraphTable &graphs = defaultGraphs());
std::vector<PasswordMatch> spatialMatchHelper(const QString &password, const AdjacencyGraph &graph,
                                              const QString &graphName);
// Nested analyses of the repeated units use `config` (its user inputs included).
std::vector<PasswordMatch> repeatMatch(const QString &password, const MatchingConfig &config = {});
std::vector<PasswordMatch> sequenceMatch(const QString &password);
// `REGEXEN` holds one entry, recent_year; it is matched by hand.
std::vector<PasswordMatch> regexMatch(const QString &password);
std::vector<PasswordMatch> dateMatch(const QString &password);

L33tTable relevantL33tSubtable(const QString &password, const L33tTable &table);
std::vector<L33tSub> enumerateL33tSubs(const L33tTable &table);
QString translate(const QString &text, const L33tSub &sub);

struct DayMonthYear {
    int year;
    int month;
    int day;
    bool operator==(const DayMonthYear &) const = default;
};
struct DayMonth {
    int day;
    int month;
    bool operator==(const DayMonth &) const = default;
};
std::optional<DayMonthYear> mapIntsToDmy(long long a, long long b, long long c);
std::optional<DayMonth> mapIntsToDm(long long x, long long y);
int twoToFourDigitYear(int year);

// Characters typed with shift on a US keyboard (`SHIFTED_RX`).
bool isShiftedCharacter(QChar c);

} // namespace trelvane::estimator
