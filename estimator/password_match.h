#pragma once
// One matched part of an analysed password, as the matchers produce it and the scoring completes
// it. Field names follow the estimator's published record (snake_case on purpose).

#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace trelvane::estimator {

enum class MatchPattern { dictionary, spatial, repeat, sequence, regex, date, bruteforce };

QString patternName(MatchPattern pattern);

// Substitutions of a l33t match: substitute → letter, in the order they were chosen.
using L33tSub = std::vector<std::pair<QChar, QChar>>;

// What a regular-expression matcher found: group 0 is the matched text.
struct RegexMatch {
    QString text;
    qsizetype index = 0;
};

// Zeroes the text's characters when it is their only holder, then empties it: the pieces of a
// rated password are secrets too.
void wipeText(QString &text);

struct PasswordMatch {
    PasswordMatch() = default;
    PasswordMatch(const PasswordMatch &) = default;
    PasswordMatch(PasswordMatch &&) noexcept = default;
    PasswordMatch &operator=(const PasswordMatch &) = default;
    PasswordMatch &operator=(PasswordMatch &&) noexcept = default;
    // Wipes the pieces of the password it holds alone.
    ~PasswordMatch();

    MatchPattern pattern = MatchPattern::bruteforce;
    qsizetype i = 0;
    qsizetype j = 0;
    QString token;
    // dictionary
    QString matched_word;
    int rank = 0;
    QString dictionary_name;
    bool reversed = false;
    bool l33t = false;
    // scoring
    std::optional<double> guesses;
    std::optional<double> guesses_log10;
    // dictionary: a copy of `rank`; repeat: the guess count of the base token (a whole number).
    std::optional<double> base_guesses;
    // repeat
    int repeat_count = 0;
    // sequence
    bool ascending = false;
    // regex
    QString regex_name;
    RegexMatch regex_match;
    // date
    int year = 0;
    int month = 0;
    int day = 0;
    QString separator;
    // spatial
    QString graph;
    int turns = 0;
    int shifted_count = 0;
    // dictionary, set by the scoring
    std::optional<double> uppercase_variations;
    std::optional<double> l33t_variations;
    // l33t
    L33tSub sub;
    // repeat
    QString base_token;
    std::vector<PasswordMatch> base_matches;
    // l33t
    QString sub_display;
    // sequence
    QString sequence_name;
    int sequence_space = 0;

    // Reads a field by its name; an unknown name, or a field that this match's pattern does not
    // set, gives an invalid QVariant. `sub` comes back as a QVariantList of [substitute, letter]
    // pairs, `base_matches` as a QVariantList of the matches' tokens, `regex_match` as its text.
    QVariant get(const QString &name) const;
};

} // namespace trelvane::estimator
