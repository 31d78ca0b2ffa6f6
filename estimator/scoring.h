#pragma once
// Scoring: guesses per match and the cheapest sequence of matches and brute-force gaps.

#include "estimator/feedback.h"
#include "estimator/matching.h"
#include "estimator/password_match.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace trelvane::estimator {

struct Result {
    // The optimal guess count rounded to the nearest integer (clamped to the int64 range).
    std::int64_t guesses = 1;
    // Base-10 logarithm of the count before rounding.
    double guesses_log10 = 0;
    std::vector<PasswordMatch> sequence;
    std::optional<int> score;
    Feedback feedback;
};

// `REFERENCE_YEAR`: the current local year, taken at first use.
int referenceYear();
int keyboardStartingPositions();
double keyboardAverageDegree();
int keypadStartingPositions();
double keypadAverageDegree();

double nCk(long long n, long long k);
double factorial(long long n);
// Natural logarithm of x over that of 10, as the original computes it.
double log10(double x);
// A count rounded to the nearest integer; counts beyond the int64 range give its largest value.
std::int64_t roundGuesses(double guesses);

// Sets the match's `guesses` and `guesses_log10` (and the dictionary factors) on first call.
double estimateGuesses(PasswordMatch &match, const QString &password);
double bruteforceGuesses(const PasswordMatch &match);
double dictionaryGuesses(PasswordMatch &match);
double uppercaseVariations(const PasswordMatch &match);
double l33tVariations(const PasswordMatch &match);
double spatialGuesses(const PasswordMatch &match);
double repeatGuesses(const PasswordMatch &match);
double sequenceGuesses(const PasswordMatch &match);
double regexGuesses(const PasswordMatch &match);
double dateGuesses(const PasswordMatch &match);

// The optimal sequence with its unrounded count.
struct OptimalSequence {
    double guesses = 1;
    std::vector<PasswordMatch> sequence;
};
// `matches` receives its guess counts (each is computed once and cached in the match).
OptimalSequence optimalSequence(const QString &password, std::vector<PasswordMatch> &matches,
                                const CompatibilityRules &rules = {});
Result mostGuessableMatchSequence(const QString &password, std::vector<PasswordMatch> &matches,
                                  const CompatibilityRules &rules = {});

// The ASCII case patterns of the scoring and the feedback.
bool matchesAllLower(QStringView token);   // ^[^A-Z]+$
bool matchesAllUpper(QStringView token);   // ^[^a-z]+$
bool matchesStartUpper(QStringView token); // ^[A-Z][^A-Z]+$
bool matchesEndUpper(QStringView token);   // ^[^A-Z]+[A-Z]$

} // namespace trelvane::estimator
