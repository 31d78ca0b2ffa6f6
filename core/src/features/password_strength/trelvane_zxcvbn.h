#pragma once
// The estimator as the password screens own it: known words, the special-character requirement
// and the advice texts of the interface language, passed to every estimate.

#include "estimator/zxcvbn.h"

#include <QString>
#include <QStringList>

namespace trelvane {

// Builds the estimator's word lists and tables on a worker thread (about a fifth of a second),
// so that the first rating after a start need not: called once the application starts.
void prepareEstimatorInBackground();

// The advice texts the screens pass when the interface language is French.
estimator::FeedbackTranslation frenchFeedbackTranslation();

class TrelvaneZxcvbn {
  public:
    // Longest password prefix an estimate reads. Matching grows with the square of the length
    // (and l33t matching up to 736 times that), so a pasted page of text would freeze the screen;
    // 100 characters hold any passphrase a person types, and every text that long that is not one
    // long repetition scores 4 well before its end.
    static constexpr qsizetype kMaxEvaluatedLength = 100;

    explicit TrelvaneZxcvbn(bool requireSpecialCharacters);

    // `Zxcvbn.evaluate` of the password's first kMaxEvaluatedLength characters, with the known
    // words, the texts and the requirement of this wrapper.
    estimator::Result estimate(const QString &password);
    // The fifteen texts, all given (designated initialisers name them).
    void setTrelvaneZxcvbnTranslations(const estimator::FeedbackTranslation &translations);
    // Appends to the known words; earlier estimates are not affected.
    void addKnownWordList(const QStringList &words);

    const estimator::FeedbackTranslation &translations() const { return m_translations; }
    const QStringList &knownWords() const { return m_knownWords; }
    bool requireSpecialCharacters() const { return m_requireSpecialCharacters; }

  private:
    estimator::FeedbackTranslation m_translations;
    estimator::Zxcvbn m_zxcvbn;
    bool m_requireSpecialCharacters;
    QStringList m_knownWords;
};

} // namespace trelvane
