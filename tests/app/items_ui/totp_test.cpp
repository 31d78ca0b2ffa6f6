// The TOTP key screen (what it gives back, what it refuses) and the TOTP card on a manual clock:
// its codes are those of the moment, its countdown ends when the code changes, and it returns to
// no code after the second window.
#include "app/features/internet_account/new_totp_scan_screen.h"
#include "app/features/internet_account/totp_card.h"
#include "app/shell/app_context.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "testing/app/app_harness.h"
#include "testing/app/awaited_answer.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "tests/app/clipboard/clipboard_fakes.h"
#include "utils/totp_extension.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace trelvane::app::extras_totp_test {
namespace {

using testing::AppHarness;
using testing::RecordingToastSink;
using Toast = RecordingToastSink::Toast;
using namespace std::chrono_literals;

// The RFC 6238 SHA-1 key, "12345678901234567890" in Base32.
const QString kRfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Error texts are compared whole, and std::nullopt means the key is accepted. Spaces are dropped
// before the emptiness check, so four spaces read as a missing key and not as a bad format. One
// letter or digit is then enough: "$$" is refused, while "$$a" passes with its dollar signs.
TEST(TotpKeyValidation, SpacesDoNotCountAndOneLetterOrDigitIsEnough) {
    const struct {
        const char *typed;
        std::optional<QString> error;
    } cases[] = {
        {"", QStringLiteral("This field is required")},
        {"    ", QStringLiteral("This field is required")},
        {"$$", QStringLiteral("Invalid format")},
        {"$$a", std::nullopt},
        {"ABCD efgh 2345", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(validateTotpKey(QString::fromUtf8(c.typed)), c.error) << c.typed;
    }
}

// Opens the key screen the way a caller does and keeps the pending answer beside it. The screen
// pointer stays null when another page is current, so tests assert on it before they use it.
struct KeyScreenFixture {
    KeyScreenFixture() {
        answer = testing::start(showNewTotpScanScreen(app.window->app()));
        // Lets the started task push its page before the navigator is asked for the current one.
        QCoreApplication::processEvents();
        screen = qobject_cast<NewTotpScanScreen *>(app.navigator().current());
    }
    AppHarness app;
    std::shared_ptr<testing::Answer<std::optional<TotpUrlDescriptor>>> answer;
    NewTotpScanScreen *screen = nullptr;
};

// Follows one key from typing to the caller: the field groups it for reading, and the answer
// carries it without the spaces and with its letters in the case they were typed.
TEST(NewTotpScanScreen, GivesTheTypedKeyWithoutSpacesInItsCase) {
    KeyScreenFixture f;
    ASSERT_TRUE(f.screen);
    QLineEdit *key = f.screen->keyField();
    EXPECT_EQ(key->accessibleName(), "TOTP code");
    EXPECT_EQ(f.screen->validateButton()->accessibleName(), "Validate");
    EXPECT_TRUE(f.screen->titleLabel()->text().isEmpty());
    EXPECT_FALSE(f.screen->scanButton()->isEnabled());
    // A secret: hidden until asked, then shown, then hidden again.
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    auto *obscure = f.screen->findChild<ObscureTextButton *>();
    ASSERT_TRUE(obscure);
    f.app.clickAt(obscure);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    f.app.clickAt(obscure);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);

    key->setFocus();
    // Sends one key event per character, so the grouping runs while the text grows, as it does for
    // a person typing.
    QTest::keyClicks(key, QStringLiteral("abCD2345efGH"));
    EXPECT_EQ(key->text(), "abCD 2345 efGH") << "grouped by four as typed";
    f.app.clickAt(f.screen->validateButton());
    // The click does not hand over the result at once; the waiting task resumes through the event
    // loop, so the value is read after that.
    TRELVANE_TRY_VERIFY(f.answer->resumed);
    ASSERT_TRUE(f.answer->value.has_value());
    EXPECT_EQ(f.answer->value->secret(), "abCD2345efGH");
    // A typed key says nothing of algorithm, digits or period. They stay unset here and are not
    // filled in with defaults.
    EXPECT_EQ(f.answer->value->algorithm(), std::nullopt);
    EXPECT_EQ(f.answer->value->digits(), std::nullopt);
    EXPECT_EQ(f.answer->value->period(), std::nullopt);
    EXPECT_EQ(f.app.navigator().current(), f.app.home);
}

TEST(NewTotpScanScreen, AnEmptyKeyStaysAndBackGivesNothing) {
    KeyScreenFixture f;
    ASSERT_TRUE(f.screen);
    // Enter in the field validates as the button does.
    f.screen->keyField()->setFocus();
    QTest::keyClick(f.screen->keyField(), Qt::Key_Return);
    EXPECT_TRUE(f.screen->errorLabel()->isVisible());
    EXPECT_EQ(f.screen->errorLabel()->text(), "This field is required");
    // A refused key must leave the screen open and the caller still waiting, so that the user can
    // correct it.
    EXPECT_EQ(f.app.navigator().current(), f.screen);
    EXPECT_FALSE(f.answer->resumed);

    f.app.clickAt(f.screen->backButton());
    // Waiting for the resumption first tells "came back with nothing" from "has not come back
    // yet".
    TRELVANE_TRY_VERIFY(f.answer->resumed);
    EXPECT_EQ(f.answer->value, std::nullopt);
    EXPECT_EQ(f.app.navigator().current(), f.app.home);
}

// Groups are cut from the left and the last one may be short: seven digits give "123 456 7". An
// empty code stays empty, with no stray space.
TEST(TotpCode, GroupedByThree) {
    const struct {
        const char *code;
        const char *shown;
    } cases[] = {
        {"123456", "123 456"}, {"12345678", "123 456 78"}, {"1234567", "123 456 7"}, {"", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(groupTotpCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.shown));
    }
}

// Puts a card on the home page with a clock the test moves by hand. The clock's function captures
// this fixture, so the fixture must stay where it was built.
struct CardFixture {
    // The card's clock reads `startMs` when the test starts, then moves with the manual timers.
    explicit CardFixture(qint64 startMs, TotpUrlDescriptor totp) : fakes(app.core), start(startMs) {
        app.window->app().setToastSink(&toasts);
        app.window->app().setCurrentVault({false, 2});
        // The time read and the timers come from the same manual source, so a countdown and the
        // moment its code is made for cannot drift apart.
        TotpClock clock{[this] { return now(); }, timers};
        card = new TotpCard(std::move(totp), clock);
        // The card joins a page that is shown, because isVisible() is false for a widget whose
        // parents are not visible.
        app.home->layout()->addWidget(card);
        QCoreApplication::processEvents();
    }
    // Wall time for the card: a start 25 s into a window plus 4,500 ms advanced reads 29.5 s into
    // it.
    qint64 now() const { return start + timers->nowMs(); }
    void advance(std::chrono::milliseconds by) {
        timers->advance(by);
        QCoreApplication::processEvents();
    }
    // The expected code is worked out apart from the card, so a comparison checks which moment the
    // card chose. The digits themselves are pinned by the fixed RFC value further down.
    QString codeAt(const TotpUrlDescriptor &totp, qint64 atMs) const {
        return groupTotpCode(TotpExtension::generateTotp(totp.toParameters(), atMs));
    }
    // The state before a tap and after the last window: no text, the generate button offered, the
    // copy button and the ring hidden.
    bool showsNoCode() const {
        return card->shownCode().isEmpty() && card->generateButton()->isVisible() &&
               !card->copyButton()->isVisible() && !card->ring()->isVisible();
    }

    AppHarness app;
    testing::ClipboardFakes fakes;
    RecordingToastSink toasts;
    qint64 start;
    // The card's own clock: nothing else of the window waits on it.
    std::shared_ptr<testing::ManualTimerSource> timers =
        std::make_shared<testing::ManualTimerSource>();
    TotpCard *card = nullptr;
};

// This start lies in the middle of a 60-second window, which is why the 60-second key has its own
// constant.
constexpr qint64 kWindowStart = 1'700'000'010'000; // a multiple of 30 s
constexpr qint64 kMinuteStart = 1'700'000'040'000; // a multiple of 60 s

// Starts 25 s into a 30 s window, so the first code has 5 s left. The second code gets a full 30
// s, and the card is blank again 35 s after the tap.
TEST(TotpCard, AFirstWindowThenASecondThenNoCode) {
    const auto totp = TotpUrlDescriptor::fromSecret(kRfcSecret);
    CardFixture f(kWindowStart + 25'000, totp);
    EXPECT_TRUE(f.showsNoCode());
    EXPECT_EQ(f.card->generateButton()->accessibleName(), "Generate a TOTP code");
    EXPECT_EQ(f.card->copyButton()->toolTip(), "Copy TOTP code");

    f.app.clickAt(f.card->generateButton());
    EXPECT_EQ(f.card->shownCode(), f.codeAt(totp, f.now()));
    EXPECT_EQ(f.card->findChild<QLabel *>("totpCard.code")->accessibleName(), f.card->shownCode());
    EXPECT_EQ(f.card->ring()->shownSeconds(), 5);
    EXPECT_NEAR(f.card->ring()->filled(), 5.0 / 30.0, 1e-9);
    EXPECT_TRUE(f.card->copyButton()->isVisible());
    EXPECT_FALSE(f.card->generateButton()->isVisible());
    const QString first = f.card->shownCode();

    f.advance(4'500ms);
    // Half a second is left here and the ring rounds up, so it does not read 0 while the code is
    // still valid.
    EXPECT_EQ(f.card->ring()->shownSeconds(), 1) << "the last second reads 1";
    EXPECT_EQ(f.card->shownCode(), first);
    f.advance(500ms);
    // The next window: its code, and a whole window to go.
    EXPECT_EQ(f.card->shownCode(), f.codeAt(totp, kWindowStart + 30'000));
    EXPECT_NE(f.card->shownCode(), first);
    EXPECT_EQ(f.card->ring()->shownSeconds(), 30);
    EXPECT_EQ(f.card->generatedCount(), 2);

    // Checks both sides of the edge: at 29,999 ms the second code still shows, and one millisecond
    // later it is gone.
    f.advance(29'999ms);
    EXPECT_FALSE(f.card->shownCode().isEmpty());
    f.advance(1ms);
    EXPECT_TRUE(f.showsNoCode());
    // The count returns to zero, so a later tap gets its two windows again.
    EXPECT_EQ(f.card->generatedCount(), 0);
    EXPECT_EQ(f.timers->pendingCount(), 0) << "no timer runs without a code";
}

// On the boundary itself the first countdown has nothing left and counts as done, so the card is
// already in its second window. The user sees one code for 30 s and then none.
TEST(TotpCard, TappedExactlyAtTheEndOfAWindowShowsTheNextCodeForAWholeWindow) {
    const auto totp = TotpUrlDescriptor::fromSecret(kRfcSecret);
    CardFixture f(kWindowStart, totp);
    f.app.clickAt(f.card->area());
    EXPECT_EQ(f.card->shownCode(), f.codeAt(totp, kWindowStart));
    EXPECT_EQ(f.card->ring()->shownSeconds(), 30);
    EXPECT_EQ(f.card->generatedCount(), 2) << "the first countdown completed at once";
    f.advance(30'000ms);
    EXPECT_TRUE(f.showsNoCode());
}

TEST(TotpCard, CodesFollowTheKeysDigitsAndPeriod) {
    // RFC 6238: at 59 s the eight-digit SHA-1 code is 94287082; one second is left of its window.
    {
        TotpUrlDescriptor totp(TotpUrlDescriptor::Fields{
            .secret = kRfcSecret, .algorithm = {}, .digits = 8, .period = {}});
        // With no period given the window is 30 s, so 59 s lies one second before the end of the
        // window from 30 to 60.
        CardFixture f(59'000, totp);
        f.card->generate();
        EXPECT_EQ(f.card->shownCode(), "942 870 82");
        EXPECT_EQ(f.card->ring()->shownSeconds(), 1);
    }
    // A 60-second key counts down to the end of its own window, and changes code there.
    {
        TotpUrlDescriptor totp(TotpUrlDescriptor::Fields{
            .secret = kRfcSecret, .algorithm = {}, .digits = {}, .period = 60});
        const qint64 minute = kMinuteStart;
        // 25 s into a 60 s window leaves 35 s, and the ring's share is taken of 60 and not of 30.
        CardFixture f(minute + 25'000, totp);
        f.card->generate();
        EXPECT_EQ(f.card->ring()->shownSeconds(), 35);
        EXPECT_NEAR(f.card->ring()->filled(), 35.0 / 60.0, 1e-9);
        EXPECT_EQ(f.card->shownCode(), f.codeAt(totp, f.now()));
        f.advance(35'000ms);
        EXPECT_EQ(f.card->shownCode(), f.codeAt(totp, minute + 60'000));
        EXPECT_EQ(f.card->ring()->shownSeconds(), 60);
        f.advance(60'000ms);
        EXPECT_TRUE(f.showsNoCode());
    }
}

// The first tap makes a code and the second copies it. The manual clock stands still between them,
// so the code cannot change under the comparison.
TEST(TotpCard, ATapWhileACodeShowsCopiesItWithoutItsSpaces) {
    const auto totp = TotpUrlDescriptor::fromSecret(kRfcSecret);
    CardFixture f(kWindowStart + 10'000, totp);
    f.app.clickAt(f.card->area());
    const QString shown = f.card->shownCode();
    ASSERT_FALSE(shown.isEmpty());
    f.app.clickAt(f.card->area());
    // The copy reaches the host some time after the click, so the test waits for it before reading
    // the entry.
    TRELVANE_TRY_COMPARE(f.fakes.host->copies.size(), 1);
    EXPECT_EQ(f.fakes.host->copies[0].text, QString(shown).remove(QLatin1Char(' ')));
    EXPECT_EQ(f.fakes.host->copies[0].secondsToLive, 45);
    TRELVANE_TRY_COMPARE(f.toasts.all, (QList<Toast>{{QStringLiteral("TOTP code copied to "
                                                                     "clipboard"),
                                                      NotificationType::info}}));
    EXPECT_EQ(f.card->shownCode(), shown) << "no new code";
    EXPECT_EQ(f.card->generatedCount(), 1);

    // The copy button copies the same.
    f.app.clickAt(f.card->copyButton());
    TRELVANE_TRY_COMPARE(f.fakes.host->copies.size(), 2);
    EXPECT_EQ(f.fakes.host->copies[1].text, f.fakes.host->copies[0].text);
}

TEST(TotpCard, AnotherKeyDropsTheCodeTheSameKeyKeepsIt) {
    const auto totp = TotpUrlDescriptor::fromSecret(kRfcSecret);
    CardFixture f(kWindowStart + 10'000, totp);
    f.card->generate();
    const QString shown = f.card->shownCode();
    // A separate descriptor with an equal secret: the card compares by value, so setting the same
    // key again does not take the code away.
    f.card->setTotp(TotpUrlDescriptor::fromSecret(kRfcSecret));
    EXPECT_EQ(f.card->shownCode(), shown);
    f.card->setTotp(TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV")));
    EXPECT_TRUE(f.showsNoCode());
    // The old key's countdown must go with its code, or it would fire later for a key the card no
    // longer holds.
    EXPECT_EQ(f.timers->pendingCount(), 0);
}

// Four digits is a length no code is made for. The card stays blank and reports an error, whose
// text must not contain the key.
TEST(TotpCard, AKeyNoCodeCanBeMadeFromSaysSoWithoutTheSecret) {
    TotpUrlDescriptor totp(TotpUrlDescriptor::Fields{
        .secret = kRfcSecret, .algorithm = {}, .digits = 4, .period = {}});
    CardFixture f(kWindowStart, totp);
    f.card->generate();
    EXPECT_TRUE(f.showsNoCode());
    ASSERT_EQ(f.toasts.all.size(), 1);
    EXPECT_EQ(f.toasts.all[0].type, NotificationType::error);
    EXPECT_FALSE(f.toasts.all[0].text.contains(kRfcSecret));
}

} // namespace
} // namespace trelvane::app::extras_totp_test
