#pragma once
// The estimator's entry point: matching, the optimal-sequence search, a score and advice.

#include "estimator/feedback.h"
#include "estimator/matching.h"
#include "estimator/scoring.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace trelvane::estimator {

// The feedback texts in force: the English defaults until an evaluation passes others, which then
// stay in force for later evaluations that pass none.
FeedbackTranslation currentFeedbackTranslation();
void setCurrentFeedbackTranslation(const FeedbackTranslation &translation);

// Score 0 to 4 from a rounded guess count.
int scoreForGuesses(std::int64_t guesses);

Feedback defaultFeedback(bool requireSpecialCharacters);
Feedback getDictionaryMatchFeedback(const PasswordMatch &match, bool isSoleMatch);
Feedback getMatchFeedback(const PasswordMatch &match, bool isSoleMatch,
                          bool requireSpecialCharacters);
Feedback getFeedback(int score, const std::vector<PasswordMatch> &sequence,
                     const std::optional<FeedbackTranslation> &translation,
                     bool requireSpecialCharacters);

class Zxcvbn {
  public:
    // `config` holds the tables the matchers read; the default is the estimator's own.
    explicit Zxcvbn(MatchingConfig config = {});

    Result evaluate(const QString &password, const QStringList &userInputs,
                    const std::optional<FeedbackTranslation> &feedbackTranslations = std::nullopt,
                    bool requireSpecialCharacters = false);

  private:
    MatchingConfig m_config;
    // The last user inputs (as given) and their dictionary: the password screens pass the same
    // (long) list with every keystroke, and indexing it again each time would dominate the
    // estimate.
    QStringList m_lastUserInputs;
    std::shared_ptr<const WordTrie> m_lastUserInputTrie;
};

} // namespace trelvane::estimator
