/*
 * Wraps the strength estimator in an object that keeps known words, feedback texts and the
 * special-character setting between estimates. Words and texts set on it affect only the estimates
 * that follow. Beside it stand a background warm-up of the estimator's tables and the French
 * feedback texts, which take effect once handed to the translation setter.
 */
#include "features/password_strength/trelvane_zxcvbn.h"

#include "estimator/matching.h"

#include <QThreadPool>

namespace trelvane {

// Returns without waiting for the build. The configuration object is thrown away at once, since
// constructing it is what triggers the tables.
void prepareEstimatorInBackground() {
    // The tables are built once per process, whoever asks first; a rating asked meanwhile waits
    // for this build instead of starting its own.
    QThreadPool::globalInstance()->start([] { (void)estimator::MatchingConfig(); });
}

// Starts from a default translation, so a text not assigned here keeps its default value.
estimator::FeedbackTranslation frenchFeedbackTranslation() {
    estimator::FeedbackTranslation t;
    t.useFewWords = QStringLiteral("Utilisez quelques mots, évitez les phrases classiques.");
    t.noNeedForMixedChars = QStringLiteral("Pas besoin de symboles, nombres ou majuscules.");
    t.addAnotherWord = QStringLiteral("Ajoutez un mot ou deux. De préférence peu communs.");
    t.shortKeyboardPatterns = QStringLiteral("Les motifs de clavier sont faciles à deviner.");
    t.useLongerKeyboardPattern =
        QStringLiteral("Utilisez un motif de clavier plus long avec plus de tours.");
    t.repeatsEasyToGuess =
        QStringLiteral("Les répétitions comme \"aaa\" ou \"abcabcabc\" sont faciles à deviner.");
    t.sequencesEasyToGuess =
        QStringLiteral("Les séquences comme abc ou 6543 sont faciles à deviner.");
    t.avoidDates =
        QStringLiteral("Évitez les dates et années, surtout lorsqu'elles vous sont associées.");
    t.veryCommonPassword = QStringLiteral("Ceci est un mot de passe très classique.");
    t.similarToCommonPassword = QStringLiteral("Ceci est proche d'un mot de passe très classique.");
    t.wordByItself = QStringLiteral("Un mot seul est facile à deviner.");
    t.commonNames = QStringLiteral("Les noms et prénoms classiques sont faciles à deviner.");
    t.capitalizationDoesntHelp = QStringLiteral("Tout mettre en majuscule n'aide pas beaucoup.");
    t.reversedWords = QStringLiteral(
        "Les mots écrits à l'envers ne sont pas beaucoup plus difficiles à deviner.");
    t.predictableSubstitutions = QStringLiteral(
        "Les substitutions prévisibles telles que '@' au lieu de 'a' n'aident pas beaucoup.");
    return t;
}

TrelvaneZxcvbn::TrelvaneZxcvbn(bool requireSpecialCharacters)
    : m_requireSpecialCharacters(requireSpecialCharacters) {}

// Only the first kMaxEvaluatedLength characters are evaluated, which bounds the work on long
// input; passwords that differ only after that point get the same estimate.
estimator::Result TrelvaneZxcvbn::estimate(const QString &password) {
    return m_zxcvbn.evaluate(password.left(kMaxEvaluatedLength), m_knownWords, m_translations,
                             m_requireSpecialCharacters);
}

// Replaces the whole set of texts; nothing is merged with the previous one.
void TrelvaneZxcvbn::setTrelvaneZxcvbnTranslations(
    const estimator::FeedbackTranslation &translations) {
    m_translations = translations;
}

// Calls accumulate and repeated words are kept: adding "a", "b" and then "b" leaves "a", "b", "b".
void TrelvaneZxcvbn::addKnownWordList(const QStringList &words) {
    m_knownWords = m_knownWords + words;
}

} // namespace trelvane
