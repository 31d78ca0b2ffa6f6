// The master-password screen on its own: the match and prefix flags, the strong rule, the
// suggestion, the live rating and its texts, and what the screen pops with.
#include "app/features/master_password/create_password_screen.h"
#include "app/features/master_password/password_estimator.h"
#include "app/features/master_password/password_strength_indicator.h"
#include "testing/app/app_harness.h"
#include "testing/await.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "utils/passphrase.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using test_support::waitUntil;

// Drives the password screen through its real widgets inside an app harness and checks both what
// it shows and what it pops with. A screen test calls open() first, which pushes the screen and
// keeps the unfinished push in result. The test then edits the two fields, clicks or presses
// Enter, and reads either stillOpen() or popped(). The tests after the fixture need no screen:
// they give scores to a bare strength indicator, or text and a locale to the estimator behind the
// rating.
struct PasswordScreenTest : ::testing::Test {
    testing::AppHarness harness;
    // Empty until open() runs, because the task exists from the push onwards. It is declared after
    // the harness, so it is destroyed before the navigator it came from.
    std::optional<QCoro::Task<QVariant>> result;
    CreatePasswordScreen *screen = nullptr;

    // The task is stored rather than awaited: it finishes when the screen pops, and the test still
    // has to act on the open screen before that.
    void open(bool requireStrong) {
        screen = new CreatePasswordScreen(harness.window->app(), QStringLiteral("Choose"),
                                          requireStrong);
        result.emplace(harness.navigator().pushForResult(screen));
    }
    // Searches the whole widget tree under the screen by object name. A miss is recorded with its
    // name but null is still returned, so a test that expects a widget to be absent must call
    // findChild itself.
    template <typename T> T *child(const char *name) const {
        T *found = screen->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit *password() const { return child<QLineEdit>("passwordField"); }
    QLineEdit *repeat() const { return child<QLineEdit>("repeatField"); }
    QPushButton *confirm() const { return child<QPushButton>("createPasswordConfirm"); }
    PasswordStrengthIndicator *indicator() const {
        return child<PasswordStrengthIndicator>("passwordStrengthIndicator");
    }
    // isVisibleTo asks whether the widget would show along with the screen, so the answer does not
    // depend on the window being exposed on a display.
    bool shown(const char *name) const { return child<QWidget>(name)->isVisibleTo(screen); }
    bool stillOpen() const { return harness.navigator().current() == screen; }
    // What the screen popped with; nothing while it is open.
    std::optional<QVariant> popped() {
        // Two levels of emptiness: nullopt means the push has not finished, while an invalid
        // QVariant inside a filled optional means that the screen closed without a password.
        if (!result || !result->isReady()) {
            return std::nullopt;
        }
        // The task is moved out but the optional is not reset, so a test takes the value once
        // after the screen closes and keeps it in a local.
        return testing::await(std::move(*result));
    }
};

TEST_F(PasswordScreenTest, MatchAndPrefixFlagsDriveTheButtonAndTheDifferenceMessage) {
    struct Case {
        const char *password;
        const char *repeat;
        bool enabled;
        bool different;
    };
    // The button needs equal, non-empty texts; the message needs a repeat that is not a prefix of
    // the password. So "sec" against "secret" gives neither, as the user may still be typing,
    // while "secx" breaks at its fourth character and "secrets" is already too long. Case counts:
    // "Secret" differs at once.
    const Case cases[] = {
        {"", "", false, false},          {"secret", "", false, false},
        {"secret", "sec", false, false}, {"secret", "secret", true, false},
        {"secret", "secx", false, true}, {"secret", "secrets", false, true},
        {"", "s", false, true},          {"secret", "Secret", false, true},
    };
    open(false);
    // One screen serves all the rows, so the flags must also recover from the previous row, for
    // example from enabled back to disabled after "secret" / "secret".
    for (const Case &c : cases) {
        password()->setText(QString::fromUtf8(c.password));
        repeat()->setText(QString::fromUtf8(c.repeat));
        EXPECT_EQ(confirm()->isEnabled(), c.enabled) << c.password << " / " << c.repeat;
        EXPECT_EQ(shown("passwordsDifferent"), c.different) << c.password << " / " << c.repeat;
    }
    // The same flags follow a change of the password alone.
    password()->setText(QStringLiteral("secret"));
    repeat()->setText(QStringLiteral("secret"));
    // The repeat field is untouched here, yet its last letter no longer fits the password, so both
    // flags must be worked out again from the other field's edit.
    password()->setText(QStringLiteral("secreT"));
    EXPECT_FALSE(confirm()->isEnabled());
    EXPECT_TRUE(shown("passwordsDifferent"));
    EXPECT_EQ(child<QLabel>("passwordsDifferent")->text(),
              QStringLiteral("The entered passwords are different"));
}

TEST_F(PasswordScreenTest, TypingKeyByKeyPopsWithThePasswordOnceBothMatch) {
    open(false);
    // An empty password already has a rating, but no error is shown for it before the first key.
    EXPECT_EQ(indicator()->labelText(), QStringLiteral("WEAK"));
    EXPECT_FALSE(shown("passwordFieldError"));
    password()->setFocus();
    QTest::keyClicks(password(), QStringLiteral("plume"));
    repeat()->setFocus();
    QTest::keyClicks(repeat(), QStringLiteral("plu"));
    // Enter does nothing before the two match.
    QTest::keyClick(repeat(), Qt::Key_Return);
    EXPECT_TRUE(stillOpen());
    // The earlier Enter must have left the field as it was: these two letters complete "plu" to
    // "plume".
    QTest::keyClicks(repeat(), QStringLiteral("me"));
    QTest::keyClick(repeat(), Qt::Key_Return);
    // popped() does not wait by itself, so the result must be ready as soon as the Enter key has
    // been handled.
    const std::optional<QVariant> value = popped();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), QStringLiteral("plume"));
}

TEST_F(PasswordScreenTest, TheStrongRuleKeepsTheScreenUntilThePasswordPassesIt) {
    open(true);
    EXPECT_TRUE(shown("strongPasswordRule"));
    // Twelve lowercase letters match each other but lack an uppercase letter, a digit and a
    // special character, so three complaints are due together.
    password()->setText(QStringLiteral("abcdefghijkl"));
    repeat()->setText(QStringLiteral("abcdefghijkl"));
    // The button follows the match alone and the strong rule is applied on confirming. Were the
    // button disabled here, the click below would prove nothing about the rule.
    ASSERT_TRUE(confirm()->isEnabled());
    harness.clickAt(confirm());
    EXPECT_TRUE(stillOpen());
    const QString lines = child<QLabel>("passwordFieldError")->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("You must add at least one uppercase")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("You must add at least one number")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("You must add at least one special character")))
        << lines.toStdString();
    // Enter is held back the same way.
    QTest::keyClick(repeat(), Qt::Key_Return);
    EXPECT_TRUE(stillOpen());

    // Has an uppercase letter, lowercase letters, a digit and a special character, so it passes
    // the rule that the previous text failed.
    password()->setText(QStringLiteral("Abcdefghijk1!"));
    repeat()->setText(QStringLiteral("Abcdefghijk1!"));
    // The complaint goes away with the edit, before confirm is pressed again.
    EXPECT_FALSE(shown("passwordFieldError"));
    harness.clickAt(confirm());
    const std::optional<QVariant> value = popped();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), QStringLiteral("Abcdefghijk1!"));
}

TEST_F(PasswordScreenTest, WithoutTheStrongRuleAnUnauthorizedCharacterIsOnlyShown) {
    open(false);
    // Uses findChild directly because null is the expected answer, and child() would record it as
    // a failure.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("strongPasswordRule")), nullptr);
    const QString withTab = QStringLiteral("one\ttwo");
    password()->setText(withTab);
    repeat()->setText(withTab);
    // The error appears from the edit alone; without the strong rule it informs and does not hold
    // the screen open.
    EXPECT_TRUE(shown("passwordFieldError"));
    EXPECT_TRUE(child<QLabel>("passwordFieldError")
                    ->text()
                    .startsWith(QStringLiteral("Unauthorized character(s) in password:")));
    harness.clickAt(confirm());
    const std::optional<QVariant> value = popped();
    ASSERT_TRUE(value.has_value());
    // The tab has to come back unchanged: a password altered on the way would not be the one the
    // user typed.
    EXPECT_EQ(value->toString(), withTab);
}

TEST_F(PasswordScreenTest, RegenerateChangesOnlyTheSuggestion) {
    open(false);
    const QString first = screen->suggestedPassphrase();
    // The words are joined by hyphens, so six parts mean six words.
    EXPECT_EQ(first.split(QLatin1Char('-')).size(), 6) << first.toStdString();
    // The two fields hold different texts on purpose, so a regenerate that wrote into either of
    // them would be noticed.
    password()->setText(QStringLiteral("kept"));
    repeat()->setText(QStringLiteral("ke"));
    auto *regenerate = child<QToolButton>("passphraseRegenerate");
    EXPECT_EQ(regenerate->accessibleName(), QStringLiteral("Regenerate"));
    harness.clickAt(regenerate);
    EXPECT_NE(screen->suggestedPassphrase(), first);
    // The label and the getter must change together, or the user would copy down a phrase the
    // screen no longer holds.
    EXPECT_EQ(child<QLabel>("passphraseSuggestion")->text(), screen->suggestedPassphrase());
    EXPECT_EQ(password()->text(), QStringLiteral("kept"));
    EXPECT_EQ(repeat()->text(), QStringLiteral("ke"));
}

TEST_F(PasswordScreenTest, TheSuggestionIsReadButNeverSelected) {
    open(false);
    auto *suggestion = child<QLabel>("passphraseSuggestion");
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(suggestion);
    ASSERT_TRUE(read);
    // The phrase is exposed as the accessible name, so a screen reader can speak it although it
    // cannot be selected.
    EXPECT_EQ(read->text(QAccessible::Name), screen->suggestedPassphrase());
    // Dragging across it and pressing Ctrl+C copies nothing.
    QGuiApplication::clipboard()->clear();
    const QPointF from(1, suggestion->height() / 2.0);
    const QPointF to(suggestion->width() - 1, suggestion->height() / 2.0);
    // The drag is built from hand-made events sent straight to the label. In a press the left
    // button is both the one that changed and held down; in the move none changed but left is
    // still held, which is what makes it a drag; in the release left changed and nothing is held
    // any more.
    QMouseEvent press(QEvent::MouseButtonPress, from, suggestion->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(suggestion, &press);
    QMouseEvent move(QEvent::MouseMove, to, suggestion->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(suggestion, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, suggestion->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(suggestion, &release);
    QTest::keyClick(suggestion, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(suggestion->hasSelectedText());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(PasswordScreenTest, TheBackArrowPopsWithNothing) {
    open(false);
    // The fields match, so the password could have been confirmed; the back arrow must still drop
    // it.
    password()->setText(QStringLiteral("secret"));
    repeat()->setText(QStringLiteral("secret"));
    harness.clickAt(child<QToolButton>("createPasswordBack"));
    const std::optional<QVariant> value = popped();
    ASSERT_TRUE(value.has_value());
    EXPECT_FALSE(value->isValid());
}

TEST_F(PasswordScreenTest, TheIndicatorRatesEveryKeystrokeAndAnimatesToItsLevel) {
    open(false);
    password()->setText(QStringLiteral("password"));
    EXPECT_EQ(indicator()->labelText(), QStringLiteral("WEAK"));
    EXPECT_EQ(indicator()->warningText(), QStringLiteral("This is a very common password."))
        << indicator()->warningText().toStdString();
    password()->setText(QStringLiteral("vF7#qLz!9rTw@2mXk"));
    EXPECT_EQ(indicator()->labelText(), QStringLiteral("VERY STRONG"));
    // The target is set at once with the rating, while level() travels towards it, hence the wait
    // on the next line. The comparison there is exact, so the animation has to end on 1.0 itself.
    EXPECT_DOUBLE_EQ(indicator()->targetLevel(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return indicator()->level() == 1.0; }, 2000));
    // The warning given for "password" must be cleared, not left beside the better rating.
    EXPECT_TRUE(indicator()->warningText().isEmpty());
    EXPECT_TRUE(indicator()->suggestions().isEmpty());
    EXPECT_FALSE(shown("passwordStrengthSuggestionsTitle"));
    EXPECT_EQ(child<QLabel>("passwordStrengthLabel")->accessibleName(),
              QStringLiteral("VERY STRONG"));
}

TEST_F(PasswordScreenTest, AChangeOfLanguageRemakesTheEstimatorAndRatesAgain) {
    open(false);
    password()->setText(QStringLiteral("abcabcabc"));
    EXPECT_EQ(indicator()->warningText(),
              QStringLiteral("Repeats like \"aaa\" or \"abcabcabc\" are easy to guess."));
    const QLocale before;
    // The default locale belongs to the whole process. It is changed just for the event: sendEvent
    // returns after the screen has handled it, so the old locale can be put back before the
    // checks.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(screen, &change);
    QLocale::setDefault(before);
    // Nobody edited the field, so the French text shows that the screen rated the existing
    // password again.
    EXPECT_EQ(
        indicator()->warningText(),
        QStringLiteral("Les répétitions comme \"aaa\" ou \"abcabcabc\" sont faciles à deviner."));
    EXPECT_EQ(password()->text(), QStringLiteral("abcabcabc"));
}

TEST(PasswordStrengthIndicator, LevelAndLabelFollowTheScore) {
    struct Case {
        double score;
        double level;
        const char *label;
    };
    // The level starts at 0.1 and gains 0.225 for each point: score 2 gives 0.1 + 0.45 = 0.55 and
    // score 4 reaches 1.0. The label stays at WEAK up to 2.
    const Case cases[] = {{0, 0.1, "WEAK"},
                          {1, 0.325, "WEAK"},
                          {2, 0.55, "WEAK"},
                          {3, 0.775, "STRONG"},
                          {4, 1.0, "VERY STRONG"}};
    PasswordStrengthIndicator indicator;
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(PasswordStrengthIndicator::levelForScore(c.score), c.level) << c.score;
        // The same list, with "a" twice, is given on every round. The check after the loop shows
        // that duplicates are dropped, first order is kept and rounds do not add up.
        indicator.setEstimate(c.score, QString(),
                              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
        EXPECT_EQ(indicator.labelText(), QString::fromLatin1(c.label)) << c.score;
        EXPECT_DOUBLE_EQ(indicator.targetLevel(), c.level) << c.score;
    }
    EXPECT_EQ(indicator.suggestions(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

// The estimator of a French interface gives its advice in French, and rates the suggestion's
// words and the product's name as known words.
TEST(PasswordEstimator, FrenchAdviceAndKnownWords) {
    const QLocale french(QLocale::French, QLocale::France);
    auto estimator = makePasswordEstimator(false, french);
    const estimator::Result common = estimator->estimate(QStringLiteral("password"));
    EXPECT_EQ(common.feedback.warning, QStringLiteral("Ceci est un mot de passe très classique."));
    const estimator::Result word = estimator->estimate(QStringLiteral("abcabcabc"));
    EXPECT_EQ(word.feedback.warning,
              QStringLiteral("Les répétitions comme \"aaa\" ou \"abcabcabc\" sont faciles à "
                             "deviner."));
    const estimator::Result single = estimator->estimate(QStringLiteral("Trelvane"));
    // A missing score becomes -1 and fails the check, so it cannot pass for a 0.
    EXPECT_EQ(single.score.value_or(-1), 0);

    auto english = makePasswordEstimator(false, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(english->estimate(QStringLiteral("abcabcabc")).feedback.warning,
              QStringLiteral("Repeats like \"aaa\" or \"abcabcabc\" are easy to guess."));
    // Built without a locale or extra words, as the yardstick for the comparison below.
    TrelvaneZxcvbn bare(false);
    const QStringList frenchWords = Passphrase::wordList(QStringLiteral("fr_FR"));
    // Two list words are joined without a separator, so the estimator has to find both inside one
    // string. The list must hold more than 1500 words for these indexes.
    const QString twoWords = frenchWords[100] + frenchWords[1500];
    // Compares the guess counts because two different counts can still fall into the same score.
    EXPECT_LT(estimator->estimate(twoWords).guesses, bare.estimate(twoWords).guesses);
}

TEST(PasswordEstimator, LocaleTextHasARegionOnlyWhenTheLocaleNamesOne) {
    EXPECT_EQ(localeText(QLocale(QStringLiteral("fr_FR"))), QStringLiteral("fr_FR"));
    EXPECT_EQ(localeText(QLocale(QStringLiteral("de_CH"))), QStringLiteral("de_CH"));
    // The script part is dropped: language and region remain, so "sr_Latn_RS" becomes "sr_RS".
    EXPECT_EQ(localeText(QLocale(QStringLiteral("sr_Latn_RS"))), QStringLiteral("sr_RS"));
}

} // namespace
} // namespace trelvane::app
