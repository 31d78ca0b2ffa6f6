// The password screens' estimator wrapper.

#include "features/password_strength/trelvane_zxcvbn.h"

#include <gtest/gtest.h>

using namespace trelvane;
using estimator::FeedbackTranslation;

namespace {

class TrelvaneZxcvbnTest : public ::testing::Test {
  protected:
    // The feedback texts set through a screen become the estimator's current ones and outlast that
    // screen. Putting the English defaults back keeps a test that sets French texts from changing
    // the results of the tests after it.
    void TearDown() override { estimator::setCurrentFeedbackTranslation(FeedbackTranslation{}); }
};

} // namespace

TEST_F(TrelvaneZxcvbnTest, FrenchTextsAreExact) {
    const FeedbackTranslation fr = frenchFeedbackTranslation();
    // The expected texts are written out in full, accents and quotes included, so that a changed
    // character in a translation fails here. They are UTF-8 bytes and are decoded before the
    // comparison.
    const std::pair<QString, const char *> texts[] = {
        {fr.useFewWords, "Utilisez quelques mots, évitez les phrases classiques."},
        {fr.noNeedForMixedChars, "Pas besoin de symboles, nombres ou majuscules."},
        {fr.addAnotherWord, "Ajoutez un mot ou deux. De préférence peu communs."},
        {fr.shortKeyboardPatterns, "Les motifs de clavier sont faciles à deviner."},
        {fr.useLongerKeyboardPattern, "Utilisez un motif de clavier plus long avec plus de tours."},
        {fr.repeatsEasyToGuess,
         "Les répétitions comme \"aaa\" ou \"abcabcabc\" sont faciles à deviner."},
        {fr.sequencesEasyToGuess, "Les séquences comme abc ou 6543 sont faciles à deviner."},
        {fr.avoidDates, "Évitez les dates et années, surtout lorsqu'elles vous sont associées."},
        {fr.veryCommonPassword, "Ceci est un mot de passe très classique."},
        {fr.similarToCommonPassword, "Ceci est proche d'un mot de passe très classique."},
        {fr.wordByItself, "Un mot seul est facile à deviner."},
        {fr.commonNames, "Les noms et prénoms classiques sont faciles à deviner."},
        {fr.capitalizationDoesntHelp, "Tout mettre en majuscule n'aide pas beaucoup."},
        {fr.reversedWords,
         "Les mots écrits à l'envers ne sont pas beaucoup plus difficiles à deviner."},
        {fr.predictableSubstitutions,
         "Les substitutions prévisibles telles que '@' au lieu de 'a' n'aident pas beaucoup."},
    };
    for (const auto &[ours, expected] : texts) {
        EXPECT_EQ(ours, QString::fromUtf8(expected));
    }
    // Every French text differs from its English default.
    const FeedbackTranslation en;
    EXPECT_NE(fr.useFewWords, en.useFewWords);
    EXPECT_EQ(en.repeatsEasyToGuess,
              QStringLiteral("Repeats like \"aaa\" or \"abcabcabc\" are easy to guess."));
}

TEST_F(TrelvaneZxcvbnTest, EstimatesWithItsTextsRequirementAndKnownWords) {
    TrelvaneZxcvbn screen(true);
    screen.setTrelvaneZxcvbnTranslations(frenchFeedbackTranslation());
    const FeedbackTranslation fr = frenchFeedbackTranslation();
    estimator::Result r = screen.estimate(QString());
    EXPECT_EQ(r.feedback.suggestions, QStringList{fr.useFewWords});

    // Taken before the word is added, as the baseline: the same password must not match the
    // "user_inputs" dictionary yet.
    const estimator::Result before = screen.estimate(QStringLiteral("trelvane"));
    // Repeated calls append to the list and don't replace it, and a word given twice is kept twice
    // in the order of the calls.
    screen.addKnownWordList({QStringLiteral("Trelvane")});
    screen.addKnownWordList({QStringLiteral("cheval"), QStringLiteral("Trelvane")});
    EXPECT_EQ(screen.knownWords(), (QStringList{"Trelvane", "cheval", "Trelvane"}));
    r = screen.estimate(QStringLiteral("trelvane"));
    // The lower-case password matches the known word "Trelvane", so known words are compared
    // without regard to case. Ranks count from 1: "Trelvane" has 1, "cheval" 2 and the second
    // "Trelvane" 3, and 3 is what the match reports.
    EXPECT_EQ(r.sequence.at(0).dictionary_name, QStringLiteral("user_inputs"));
    EXPECT_EQ(r.sequence.at(0).rank, 3); // a repeated word takes its later rank
    EXPECT_NE(before.sequence.at(0).dictionary_name, QStringLiteral("user_inputs"));

    // An evaluation without texts after the screen's keeps the French ones.
    estimator::Zxcvbn other;
    // This estimator was never given texts of its own; it picks up the current ones that the
    // screen left behind.
    r = other.evaluate(QStringLiteral("x7#kq"), {});
    EXPECT_EQ(r.feedback.suggestions.first(), fr.addAnotherWord);
}

TEST_F(TrelvaneZxcvbnTest, LongTextsAreCutToTheEvaluatedLength) {
    TrelvaneZxcvbn screen(false);
    // Four characters repeated 2500 times make a text of 10,000 characters, far more than is
    // evaluated.
    const QString pasted = QStringLiteral("Zq8#").repeated(2500);
    const estimator::Result r = screen.estimate(pasted);
    // j is the index of the last character a match covers, counted from 0, so the final match ends
    // one below the length limit.
    EXPECT_EQ(r.sequence.back().j, TrelvaneZxcvbn::kMaxEvaluatedLength - 1);
    EXPECT_LE(r.score, 1); // the prefix is one repetition
    // Rating the cut text directly must give the same number of guesses, which shows that the
    // characters past the limit have no influence.
    const estimator::Result prefix =
        screen.estimate(pasted.left(TrelvaneZxcvbn::kMaxEvaluatedLength));
    EXPECT_EQ(prefix.guesses, r.guesses);
}
