// The biometry offer over the real engine, with a host that has biometry (the fake channel over
// the Linux host): its three outcomes, its reminder note, and the Linux host, which has none.
#include <gtest/gtest.h>

#include "api/local_persistors/biometry_persistor.h"
#include "app/features/biometry/biometry.h"
#include "app/features/biometry/on_board_biometry_view.h"
#include "app/shell/layer_host.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/fake_host_channel.h"
#include "tests/app/vault/vault_test_support.h"

#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace trelvane::app::vault_test {
namespace {

using test_support::waitUntil;
using testing::RecordingToastSink;

// The plain engine is used here, with no fake channel over the Linux host, so both questions must
// come back as a settled false. An empty optional would fail the comparison, and adding a real
// vault shows that the second answer does not depend on the vault being missing.
TEST(Biometry, TheLinuxHostHasNone) {
    EngineApp engine;
    EXPECT_EQ(testing::await(biometryAvailable(engine.app())), std::optional<bool>(false));
    auto vault = engine.addPersonalVault(QStringLiteral("Family"));
    EXPECT_EQ(testing::await(biometryEnabled(engine.app(), {false, vault->vaultIndex()})),
              std::optional<bool>(false));
}

// One vault with a registered password, made the current vault, on a host that answers that
// biometry is available and enrolled. Each test opens the offer through open(), acts on its
// widgets and waits for closed(). Whatever a test leaves open is wound up by the destructor.
struct OnBoardBiometryTest : ::testing::Test {
    EngineApp engine;
    // Needs the core of `engine`, so it has to stay declared after it.
    testing::FakeHostChannel::Registered host =
        testing::FakeHostChannel::registerOverLinuxHost(engine.core);
    RecordingToastSink toasts;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    // The running offer. It is an optional so that a test can start it, await its end and drop it
    // again, as the loop over the three ways of closing does.
    std::optional<QCoro::Task<void>> sheet;

    OnBoardBiometryTest() {
        engine.app().setToastSink(&toasts);
        host.fake->answer(QStringLiteral("getBiometryAvailability"),
                          ChannelValue("available_and_enrolled"));
        vault = engine.addPersonalVault(QStringLiteral("Family"));
        testing::await(vault->registerPassword(QStringLiteral("plume-de-ma-tante")));
        engine.app().setCurrentVault({false, vault->vaultIndex()});
        // Forgets the host calls made while the vault was prepared, so that callsOf() in a test
        // reports only what the offer itself caused.
        host.fake->clearCalls();
    }
    // Closing the layers first lets the offer's coroutine run to its end; awaiting it before that
    // would wait on a sheet nobody closes. Both steps happen while the engine still exists. A test
    // that already awaited and reset the sheet skips the second step.
    ~OnBoardBiometryTest() override {
        engine.layers().closeAll();
        if (sheet) {
            testing::await(std::move(*sheet));
        }
    }

    // Starts the offer and returns its view, or null when the top layer holds none, which is why
    // callers assert on the result. The count of one also requires that an earlier sheet is gone
    // before the next is opened.
    OnBoardBiometryView *open() {
        sheet.emplace(showOnBoardBiometry(engine.app(), QPointer<QWidget>(engine.home)));
        EXPECT_EQ(engine.layers().count(), 1);
        return engine.layers().top()->findChild<OnBoardBiometryView *>();
    }
    // Finds a widget by its object name. A missing one is recorded as a failure by name, but the
    // null pointer is still returned.
    template <typename T> T *child(OnBoardBiometryView *view, const char *name) {
        T *found = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void pressContinue(OnBoardBiometryView *view) {
        engine.clickAt(child<QPushButton>(view, "onBoardBiometryContinue"));
    }
    // True only when the coroutine has finished and its layer is gone as well. After sheet.reset()
    // it is false, as there is no offer left to be closed.
    bool closed() const { return sheet && sheet->isReady() && engine.layers().count() == 0; }
    bool biometrySetUp() {
        return testing::await(BiometryPersistor::hasBiometrySetup(
            engine.core, static_cast<int>(vault->vaultIndex())));
    }
};

TEST_F(OnBoardBiometryTest, ClosingWithoutChoosingBiometrySetsNothingUp) {
    enum class Way { continueUnset, continuePasswordOnly, closeButton };
    // The same vault goes through all three ways, so the checks after the loop cover every round
    // at once: a single toast, encryption call or stored set-up from any of them fails the test.
    for (Way way : {Way::continueUnset, Way::continuePasswordOnly, Way::closeButton}) {
        OnBoardBiometryView *view = open();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->choice().has_value());
        if (way == Way::continuePasswordOnly) {
            engine.clickAt(child<QRadioButton>(view, "biometryOptionPassword"));
            EXPECT_EQ(view->choice(), std::optional<bool>(false));
        }
        if (way == Way::closeButton) {
            engine.clickAt(child<QToolButton>(view, "onBoardBiometryClose"));
        } else {
            pressContinue(view);
        }
        ASSERT_TRUE(waitUntil([&] { return closed(); })) << static_cast<int>(way);
        // The finished task is consumed and dropped so that the next round begins with an empty
        // `sheet`.
        testing::await(std::move(*sheet));
        sheet.reset();
    }
    EXPECT_TRUE(toasts.all.isEmpty());
    EXPECT_TRUE(host.fake->callsOf(QStringLiteral("encryptToStringWithKey")).isEmpty());
    EXPECT_FALSE(biometrySetUp());
}

TEST_F(OnBoardBiometryTest, TheReminderShowsOnlyWhileBiometryIsChosen) {
    OnBoardBiometryView *view = open();
    ASSERT_NE(view, nullptr);
    auto *reminder = child<QWidget>(view, "biometryReminder");
    // isVisibleTo() asks whether the note is hidden relative to the view, so the answer does not
    // depend on the view itself being on screen.
    EXPECT_FALSE(reminder->isVisibleTo(view));
    engine.clickAt(child<QRadioButton>(view, "biometryOptionBiometry"));
    EXPECT_TRUE(reminder->isVisibleTo(view));
    EXPECT_TRUE(child<QRadioButton>(view, "biometryOptionBiometry")->isChecked());
    engine.clickAt(child<QRadioButton>(view, "biometryOptionPassword"));
    EXPECT_FALSE(reminder->isVisibleTo(view));
    EXPECT_FALSE(child<QRadioButton>(view, "biometryOptionBiometry")->isChecked());
    EXPECT_EQ(view->choice(), std::optional<bool>(false));
}

TEST_F(OnBoardBiometryTest, ChoosingBiometryStoresThePasswordThenClosesBeforeTheToast) {
    OnBoardBiometryView *view = open();
    ASSERT_NE(view, nullptr);
    engine.clickAt(child<QRadioButton>(view, "biometryOptionBiometry"));
    bool closedBeforeToast = false;
    // Samples the toasts at the moment the view asks to close: the flag becomes true only if none
    // was shown by then. It starts as false, so a signal that never comes fails the test too.
    QObject::connect(view, &OnBoardBiometryView::closeRequested, view,
                     [&] { closedBeforeToast = toasts.all.isEmpty(); });
    pressContinue(view);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_TRUE(closedBeforeToast);
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all[0], (RecordingToastSink::Toast{QStringLiteral("Biometry activated"),
                                                        NotificationType::success}));
    EXPECT_FALSE(host.fake->callsOf(QStringLiteral("encryptToStringWithKey")).isEmpty());
    EXPECT_TRUE(biometrySetUp());
    EXPECT_EQ(testing::await(biometryEnabled(engine.app(), {false, vault->vaultIndex()})),
              std::optional<bool>(true));
}

TEST_F(OnBoardBiometryTest, ARefusedSetUpIsTold) {
    // The protected store cannot encrypt the password.
    host.fake->fail(QStringLiteral("encryptToStringWithKey"),
                    PlatformException(QStringLiteral("refused")));
    // The failure is armed before the sheet opens. The sheet must close just as it does on
    // success, and the single toast is then the error.
    OnBoardBiometryView *view = open();
    ASSERT_NE(view, nullptr);
    engine.clickAt(child<QRadioButton>(view, "biometryOptionBiometry"));
    pressContinue(view);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all[0], (RecordingToastSink::Toast{QStringLiteral("Cannot activate biometry"),
                                                        NotificationType::error}));
}

// A vault just added by pairing offers biometric unlock once when its screen opens, where the
// device has biometry; any other opening offers nothing.
TEST_F(OnBoardBiometryTest, OnlyAVaultJustPairedOffersBiometryWhenItOpens) {
    engine.open(false, vault->vaultIndex());
    // Nothing can be awaited for an offer that must not come, so the loop is given a fixed time to
    // show one.
    QTest::qWait(100);
    EXPECT_EQ(engine.layers().count(), 0);
    // Takes the first screen away, so that the pairing opening below starts from the root again.
    engine.navigator().popToRoot();

    VaultScreen *screen = engine.open(false, vault->vaultIndex(), {.isPairing = true});
    ASSERT_TRUE(waitUntil([&] {
        return engine.layers().top() &&
               engine.layers().top()->findChild<OnBoardBiometryView *>() != nullptr;
    }));
    engine.layers().closeAll();
    // Shown again (the window restored), the same opening offers it no second time.
    screen->hide();
    // The hide and show pair repeats the show event on the same screen object. The count must stay
    // at zero although that screen was opened with isPairing set.
    screen->show();
    QTest::qWait(100);
    EXPECT_EQ(engine.layers().count(), 0);
}

} // namespace
} // namespace trelvane::app::vault_test
