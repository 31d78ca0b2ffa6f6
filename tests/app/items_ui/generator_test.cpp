// The password generator sheet in the real window: its first proposals, the length rules of the
// buttons and the slider, what is redrawn, and what choosing or closing gives and copies.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/features/internet_account/password_generator_sheet.h"
#include "app/shell/app_context.h"
#include "testing/app/app_harness.h"
#include "testing/app/awaited_answer.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "testing/await.h"
#include "tests/app/clipboard/clipboard_fakes.h"

#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace trelvane::app::extras_generator_test {
namespace {

using testing::AppHarness;
using testing::RecordingToastSink;
using Toast = RecordingToastSink::Toast;

// Each test opens the sheet through SheetFixture, which keeps the pending answer and the
// PasswordGenerator found in the window. The tests drive that widget by clicks, keys and slider
// calls, and compare snapshots of its proposals taken before and after. The outcome of a choice or
// a close is read in three places: the answer, the copies recorded by the fake clipboard host, and
// the recorded toasts. This vault id ties the preference to the copy, as the fixture makes the
// vault current and storePreference writes under the same id.
constexpr std::int64_t kVault = 5;

// A copy by value of the four texts, so that a later redraw cannot change what a test compares
// against.
struct Proposals {
    QString with;
    QString without;
    QString pin;
    QString passphrase;
};

struct SheetFixture {
    // The clipboard fakes are built from app.core, so app has to stay declared before fakes:
    // members are built in the order of their declaration.
    SheetFixture() : fakes(app.core) {
        app.window->app().setToastSink(&toasts);
        app.window->app().setCurrentVault({false, kVault});
        // The answer is kept and not awaited here, because it comes only after a click or key that
        // the test sends later.
        answer = testing::start(showPasswordGeneratorBottomSheet(app.home));
        QCoreApplication::processEvents();
        // Stays null if the window holds no such widget, hence the assertion at the start of each
        // test.
        generator = app.window->findChild<PasswordGenerator *>();
    }
    // Waits until the setting is written, so that a click made right after the call already finds
    // it.
    void storePreference(bool on) {
        testing::await(SecureClipboardPrefPersistor::toggleSecureClipboard(
            *LocalStorage::of(app.core).settings, static_cast<int>(kVault), on));
    }
    Proposals proposals() const {
        return {generator->withSpecialCharacters()->proposal(),
                generator->withoutSpecialCharacters()->proposal(),
                generator->numericPin()->proposal(), generator->easyToRemember()->proposal()};
    }

    AppHarness app;
    testing::ClipboardFakes fakes;
    RecordingToastSink toasts;
    std::shared_ptr<testing::Answer<std::optional<QString>>> answer;
    PasswordGenerator *generator = nullptr;
};

// One row that kept its text is enough to make this false.
bool allDiffer(const Proposals &a, const Proposals &b) {
    return a.with != b.with && a.without != b.without && a.pin != b.pin &&
           a.passphrase != b.passphrase;
}

TEST(PasswordGenerator, OpensAtSixteenWithFourProposals) {
    SheetFixture f;
    ASSERT_TRUE(f.generator);
    ASSERT_TRUE(f.generator->isVisible());
    EXPECT_EQ(f.generator->length(), 16);
    EXPECT_EQ(f.generator->lengthLabel()->text(), "16");
    EXPECT_EQ(f.generator->lengthLabel()->accessibleName(), "16");
    EXPECT_EQ(f.generator->slider()->value(), 16);
    const Proposals first = f.proposals();
    EXPECT_EQ(first.with.size(), 16);
    EXPECT_EQ(first.without.size(), 16);
    // The PIN does not follow the length: it has 6 characters here at 16, and still 6 at 10 in the
    // next test.
    EXPECT_EQ(first.pin.size(), 6);
    EXPECT_FALSE(first.passphrase.isEmpty());
    // What assistive technologies read: the rows by their titles, the proposals as shown.
    EXPECT_EQ(f.generator->withSpecialCharacters()->accessibleName(), "With special characters");
    EXPECT_EQ(f.generator->withSpecialCharacters()->proposalLabel()->accessibleName(), first.with);
    EXPECT_EQ(f.generator->easyToRemember()->accessibleName(), "Easy to remember");
    EXPECT_EQ(f.generator->minusButton()->accessibleName(), "Shorter");
    EXPECT_EQ(f.generator->plusButton()->accessibleName(), "Longer");
    EXPECT_EQ(f.generator->regenerateButton()->accessibleName(), "Regenerate");
    EXPECT_EQ(f.generator->slider()->accessibleName(), "Customize length");

    f.app.clickAt(f.generator->regenerateButton());
    EXPECT_EQ(f.generator->length(), 16);
    EXPECT_TRUE(allDiffer(first, f.proposals())) << "the regenerate button draws all four again";
}

// The buttons move by 1 and the slider by 2, so the slider can be made to show 17 by a button,
// although a drag would not stop there.
TEST(PasswordGenerator, LengthRulesOfTheButtonsAndTheSlider) {
    SheetFixture f;
    ASSERT_TRUE(f.generator);
    QSlider *slider = f.generator->slider();

    f.app.clickAt(f.generator->plusButton());
    EXPECT_EQ(f.generator->length(), 17);
    EXPECT_EQ(f.generator->withSpecialCharacters()->proposal().size(), 17);
    EXPECT_EQ(slider->value(), 17) << "between two stops";
    f.app.clickAt(f.generator->minusButton());
    EXPECT_EQ(f.generator->length(), 16);

    // One stop to the right of 16 is 18; dragging gives stops only.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.generator->length(), 18);
    // 21 lies between two stops and becomes 20. The slider's own value is checked as well as the
    // length, since the handle must not stay at 21.
    slider->setValue(21);
    EXPECT_EQ(f.generator->length(), 20);
    EXPECT_EQ(slider->value(), 20);

    // Down to 10: all four drawn again, the PIN too.
    Proposals before = f.proposals();
    slider->setValue(10);
    EXPECT_EQ(f.generator->length(), 10);
    const Proposals at10 = f.proposals();
    EXPECT_TRUE(allDiffer(before, at10));
    EXPECT_EQ(at10.with.size(), 10);
    EXPECT_EQ(at10.without.size(), 10);
    EXPECT_EQ(at10.pin.size(), 6);

    // The bounds: minus at 8 and plus at 30 change nothing.
    slider->setValue(8);
    // Taken after the move to 8, as a change of length draws new proposals; the comparison must
    // see only the effect of the click.
    before = f.proposals();
    f.app.clickAt(f.generator->minusButton());
    EXPECT_EQ(f.generator->length(), 8);
    // The same text shows that a click at the bound does not even draw again, which the length
    // alone would not reveal.
    EXPECT_EQ(f.proposals().with, before.with);
    slider->setValue(30);
    before = f.proposals();
    f.app.clickAt(f.generator->plusButton());
    EXPECT_EQ(f.generator->length(), 30);
    EXPECT_EQ(f.proposals().with, before.with);
    EXPECT_EQ(f.generator->lengthLabel()->text(), "30");
}

TEST(PasswordGenerator, ClosingGivesNothingAndCopiesNothing) {
    // A sheet can be closed once, so each way of closing gets a fixture of its own.
    for (const bool byEscape : {false, true}) {
        SheetFixture f;
        ASSERT_TRUE(f.generator);
        if (byEscape) {
            f.app.pressKey(Qt::Key_Escape);
        } else {
            f.app.clickAt(f.generator->closeButton());
        }
        TRELVANE_TRY_VERIFY(f.answer->resumed);
        EXPECT_EQ(f.answer->value, std::nullopt);
        EXPECT_EQ(f.app.layers().count(), 0);
        // Lets work that was queued by the closing run first; otherwise the two lists could be
        // empty only because it was too early to look.
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.fakes.host->copies.isEmpty());
        EXPECT_TRUE(f.toasts.all.isEmpty());
    }
}

TEST(PasswordGenerator, AChoiceIsTheAnswerAndIsCopiedAsTheVaultPreferenceSays) {
    // With the preference on, the copy carries a lifetime of 45 seconds, with it off 0. Both go
    // through the host, and the plain clipboard stays unused.
    const struct {
        bool preference;
        qint64 secondsToLive;
    } cases[] = {{true, 45}, {false, 0}};
    for (const auto &c : cases) {
        SheetFixture f;
        ASSERT_TRUE(f.generator);
        // Stored when the sheet is already open, so a preference read once at opening would give
        // the wrong lifetime.
        f.storePreference(c.preference);
        // Read before the click, because the choice ends the sheet and its rows should not be used
        // afterwards.
        const QString proposal = f.generator->withSpecialCharacters()->proposal();
        f.app.clickAt(f.generator->withSpecialCharacters());
        TRELVANE_TRY_VERIFY(f.answer->resumed);
        EXPECT_EQ(f.answer->value, std::optional<QString>(proposal));
        TRELVANE_TRY_COMPARE(f.fakes.host->copies.size(), 1);
        EXPECT_EQ(f.fakes.host->copies[0].text, proposal);
        EXPECT_EQ(f.fakes.host->copies[0].secondsToLive, c.secondsToLive);
        EXPECT_TRUE(f.fakes.plain->texts.isEmpty());
        TRELVANE_TRY_COMPARE(f.toasts.all, (QList<Toast>{{QStringLiteral("Password copied to "
                                                                         "clipboard"),
                                                          NotificationType::info}}));
        EXPECT_FALSE(f.app.window->loading().isLoading());
    }

    // A copy that fails still gives the answer, and says why it was not copied.
    SheetFixture f;
    ASSERT_TRUE(f.generator);
    // Makes the fake host refuse the copy; the answer must not depend on the clipboard.
    f.fakes.host->failure = QStringLiteral("no clipboard");
    const QString pin = f.generator->numericPin()->proposal();
    f.app.clickAt(f.generator->numericPin());
    TRELVANE_TRY_VERIFY(f.answer->resumed);
    EXPECT_EQ(f.answer->value, std::optional<QString>(pin));
    TRELVANE_TRY_COMPARE(f.toasts.all.size(), 1);
    EXPECT_EQ(f.toasts.all[0].type, NotificationType::error);
    EXPECT_TRUE(f.toasts.all[0].text.startsWith("Could not copy content to clipboard.: "));
    // The toast is visible on screen, so the error text must not carry the secret that could not
    // be copied.
    EXPECT_FALSE(f.toasts.all[0].text.contains(pin));
}

} // namespace
} // namespace trelvane::app::extras_generator_test
