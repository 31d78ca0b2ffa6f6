/*
 * Turns a password into a score from 0 to 4 with advice. An evaluation collects matches, has the
 * cheapest sequence of them chosen, maps its rounded guess count to the score, and takes its
 * advice from the longest match of that sequence. The advice texts are process-wide state behind
 * one mutex, while the index of user inputs is kept per object without a lock, so calls on one
 * object must not overlap.
 */
#include "estimator/zxcvbn.h"

#include <mutex>

namespace trelvane::estimator {

namespace {

std::mutex &translationMutex() {
    static std::mutex mutex;
    return mutex;
}

// The reference may be used only while translationMutex() is held; the two accessors below do so.
FeedbackTranslation &translationInForce() {
    static FeedbackTranslation translation;
    return translation;
}

} // namespace

FeedbackTranslation currentFeedbackTranslation() {
    // The returned copy is made before the lock is released, so callers read their texts unlocked.
    // The mutex is not recursive: calling this with it held would deadlock.
    const std::lock_guard lock(translationMutex());
    return translationInForce();
}

void setCurrentFeedbackTranslation(const FeedbackTranslation &translation) {
    const std::lock_guard lock(translationMutex());
    translationInForce() = translation;
}

int scoreForGuesses(std::int64_t guesses) {
    // Shifts each threshold up, so a count just past a round number stays in the lower class: 1004
    // guesses score 0, 1005 score 1.
    constexpr std::int64_t delta = 5;
    if (guesses < 1000 + delta) {
        return 0;
    }
    if (guesses < 1000000 + delta) {
        return 1;
    }
    if (guesses < 100000000 + delta) {
        return 2;
    }
    if (guesses < 10000000000LL + delta) {
        return 3;
    }
    return 4;
}

Feedback defaultFeedback(bool requireSpecialCharacters) {
    const FeedbackTranslation t = currentFeedbackTranslation();
    Feedback feedback;
    feedback.suggestions.append(t.useFewWords);
    if (!requireSpecialCharacters) {
        feedback.suggestions.append(t.noNeedForMixedChars);
    }
    return feedback;
}

Feedback getDictionaryMatchFeedback(const PasswordMatch &match, bool isSoleMatch) {
    const FeedbackTranslation t = currentFeedbackTranslation();
    Feedback feedback;
    const QString &dictionary = match.dictionary_name;
    if (dictionary == u"passwords") {
        if (isSoleMatch && !match.l33t && !match.reversed) {
            feedback.warning = t.veryCommonPassword;
        } else if (match.guesses_log10.value_or(0) <= 4) {
            // Also reached by a sole match that is reversed or l33t. The limit is 10,000 guesses,
            // and a match without a count is taken as 0 and gets the warning.
            feedback.warning = t.similarToCommonPassword;
        }
    } else if (dictionary == u"english_wikipedia") {
        if (isSoleMatch) {
            feedback.warning = t.wordByItself;
        }
    } else if (dictionary == u"surnames" || dictionary == u"male_names" ||
               dictionary == u"female_names") {
        feedback.warning = t.commonNames;
    }
    const QString &word = match.token;
    // matchesAllUpper only rules out a to z, so "1234" passes it; the comparison with the lowered
    // word drops such tokens, while "ABC" still gets the hint.
    if (matchesStartUpper(word) || (matchesAllUpper(word) && word.toLower() != word)) {
        feedback.suggestions.append(t.capitalizationDoesntHelp);
    }
    if (match.reversed && match.token.size() >= 4) {
        feedback.suggestions.append(t.reversedWords);
    }
    if (match.l33t) {
        feedback.suggestions.append(t.predictableSubstitutions);
    }
    return feedback;
}

Feedback getMatchFeedback(const PasswordMatch &match, bool isSoleMatch,
                          bool requireSpecialCharacters) {
    const FeedbackTranslation t = currentFeedbackTranslation();
    switch (match.pattern) {
    case MatchPattern::dictionary:
        return getDictionaryMatchFeedback(match, isSoleMatch);
    case MatchPattern::spatial:
        return Feedback{t.shortKeyboardPatterns, {t.useLongerKeyboardPattern}};
    case MatchPattern::repeat:
        return Feedback{t.repeatsEasyToGuess, {}};
    case MatchPattern::sequence:
        return Feedback{t.sequencesEasyToGuess, {}};
    case MatchPattern::regex:
        if (match.regex_name == u"recent_year") {
            return Feedback{QString(), {t.avoidDates}};
        }
        // Regex matches of another name get the general advice, as brute-force gaps do below.
        return defaultFeedback(requireSpecialCharacters);
    case MatchPattern::date:
        return Feedback{QString(), {t.avoidDates}};
    case MatchPattern::bruteforce:
        break;
    }
    return defaultFeedback(requireSpecialCharacters);
}

Feedback getFeedback(int score, const std::vector<PasswordMatch> &sequence,
                     const std::optional<FeedbackTranslation> &translation,
                     bool requireSpecialCharacters) {
    // Must come before the early returns and the helpers: the helpers read the texts in force, and
    // later evaluations that pass none rely on them.
    if (translation) {
        setCurrentFeedbackTranslation(*translation);
    }
    // Tested before the score, so an empty sequence gets the general advice whatever its score.
    if (sequence.empty()) {
        return defaultFeedback(requireSpecialCharacters);
    }
    if (score > 2) {
        return Feedback{};
    }
    const PasswordMatch *longest = &sequence.front();
    for (const PasswordMatch &match : sequence) {
        // Strictly longer, so the earliest wins a tie: of token lengths 4, 6, 6 the second is
        // taken.
        if (match.token.size() > longest->token.size()) {
            longest = &match;
        }
    }
    Feedback feedback = getMatchFeedback(*longest, sequence.size() == 1, requireSpecialCharacters);
    feedback.suggestions.prepend(currentFeedbackTranslation().addAnotherWord);
    return feedback;
}

Zxcvbn::Zxcvbn(MatchingConfig config) : m_config(std::move(config)) {}

Result Zxcvbn::evaluate(const QString &password, const QStringList &userInputs,
                        const std::optional<FeedbackTranslation> &feedbackTranslations,
                        bool requireSpecialCharacters) {
    // A list that shares its data with the last one is the same list: the wrappers pass their
    // known words unchanged with every keystroke.
    const bool unchanged =
        m_lastUserInputTrie && ((userInputs.constData() == m_lastUserInputs.constData() &&
                                 userInputs.size() == m_lastUserInputs.size()) ||
                                userInputs == m_lastUserInputs);
    if (!unchanged) {
        QStringList lowered;
        lowered.reserve(userInputs.size());
        for (const QString &input : userInputs) {
            lowered.append(lowerCase(input));
        }
        m_lastUserInputTrie = RankedDictionaries::buildUserInputTrie(lowered);
        // Holding the list keeps its shared data alive, so a caller that edits its own copy
        // detaches to another buffer and the pointer comparison above cannot mistake it for this
        // one.
        m_lastUserInputs = userInputs;
    }
    // A copy for this call, which keeps the user inputs out of m_config.
    MatchingConfig config = m_config;
    config.dictionaries.setUserInputDictionary(m_lastUserInputTrie);
    std::vector<PasswordMatch> matches = omnimatch(password, config);
    Result result = mostGuessableMatchSequence(password, matches, config.rules);
    result.score = scoreForGuesses(result.guesses);
    result.feedback =
        getFeedback(*result.score, result.sequence, feedbackTranslations, requireSpecialCharacters);
    return result;
}

} // namespace trelvane::estimator
