// Defining the master password of the current vault over the real engine: the personal and
// professional roads, leaving with the back arrow, a failure, and the biometry offer after it.
#include <gtest/gtest.h>

#include "api/local_persistors/biometry_persistor.h"
#include "app/features/master_password/create_password_screen.h"
#include "app/shell/layer_host.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/fake_host_channel.h"
#include "tests/app/vault/vault_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace trelvane::app::vault_test {
namespace {

using test_support::waitUntil;
using testing::RecordingToastSink;

// Runs the whole flow behind the "define password" action against an engine with real vaults. A
// test adds a vault; start() makes it current, launches the flow and returns the password screen;
// choose() fills it in and confirms. The flow then goes on by itself, and flowEnded() tells when
// it is done. The outcome is read from the recorded toasts, from the vault's own password check
// and from the layers left on the window.
struct DefinePasswordTest : ::testing::Test {
    EngineApp engine;
    RecordingToastSink toasts;
    std::optional<QCoro::Task<void>> flow;

    DefinePasswordTest() { engine.app().setToastSink(&toasts); }
    ~DefinePasswordTest() override {
        // A flow still waiting ends with the window's layers and pages.
        engine.navigator().popToRoot();
        // The pages have to go first: a flow still waiting for its password screen would keep this
        // await from returning. A flow that has already finished passes straight through.
        if (flow) {
            testing::await(std::move(*flow));
        }
    }

    // Starts the flow from the home page and waits for the password screen.
    CreatePasswordScreen *start(CurrentVault vault) {
        engine.app().setCurrentVault(vault);
        // The flow is kept unfinished in the member, since it waits for the user on the screen
        // that the test has yet to fill in.
        flow.emplace(onDefinePasswordPressed(engine.app(), QPointer<QWidget>(engine.home)));
        EXPECT_TRUE(waitUntil([&] {
            return qobject_cast<CreatePasswordScreen *>(engine.navigator().current()) != nullptr;
        }));
        // Null when the wait above ran out, so callers assert on it before using the screen.
        return qobject_cast<CreatePasswordScreen *>(engine.navigator().current());
    }
    // Writes the same text in both fields, as the confirm button needs them to match.
    void choose(CreatePasswordScreen *screen, const QString &password) {
        screen->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
        screen->findChild<QLineEdit *>(QStringLiteral("repeatField"))->setText(password);
        engine.clickAt(screen->findChild<QPushButton *>(QStringLiteral("createPasswordConfirm")));
    }
    // False as well when no flow was started.
    bool flowEnded() const { return flow && flow->isReady(); }
};

TEST_F(DefinePasswordTest, APersonalVaultTakesThePasswordAndNoSheetShowsOnLinux) {
    auto vault = engine.addPersonalVault(QStringLiteral("Family"));
    // The vault is made current before start() does so, because the provider is asked about the
    // current vault on the next line.
    engine.app().setCurrentVault({false, vault->vaultIndex()});
    EXPECT_FALSE(passwordEnabledProvider(engine.app()));
    CreatePasswordScreen *screen = start({false, vault->vaultIndex()});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("createPasswordTitle"))->text(),
              QStringLiteral("Choose a master password"));
    // A personal vault gets the screen without the strong rule, so a phrase of lowercase words is
    // accepted.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("strongPasswordRule")), nullptr);
    choose(screen, QStringLiteral("plume-de-ma-tante"));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(toasts.all.size(), 1);
    // value(0) gives a default toast when the list is empty, so a missing toast fails the
    // comparison without an out-of-range access.
    EXPECT_EQ(toasts.all.value(0), (RecordingToastSink::Toast{QStringLiteral("Password saved"),
                                                              NotificationType::success}));
    // Asks the vault itself, so the toast alone cannot make the test pass.
    EXPECT_TRUE(vault->checkPassword(QStringLiteral("plume-de-ma-tante")));
    EXPECT_TRUE(passwordEnabledProvider(engine.app()));
    EXPECT_EQ(engine.layers().count(), 0);
    EXPECT_EQ(engine.navigator().current(), engine.home);
}

TEST_F(DefinePasswordTest, TheBackArrowChangesNothing) {
    auto vault = engine.addPersonalVault(QStringLiteral("Family"));
    CreatePasswordScreen *screen = start({false, vault->vaultIndex()});
    ASSERT_NE(screen, nullptr);
    engine.clickAt(screen->findChild<QToolButton *>(QStringLiteral("createPasswordBack")));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    // Leaving is not a failure: it gives neither a success nor an error toast.
    EXPECT_TRUE(toasts.all.isEmpty());
    EXPECT_FALSE(vault->hasPassword());
}

TEST_F(DefinePasswordTest, AFailureIsToldAndOffersNoBiometry) {
    // Biometry is reported as ready for use, so the missing sheet at the end has to come from the
    // failed password and not from the device.
    auto registered = testing::FakeHostChannel::registerOverLinuxHost(engine.core);
    registered.fake->answer(QStringLiteral("getBiometryAvailability"),
                            ChannelValue("available_and_enrolled"));
    // A professional vault never unlocked refuses a new password.
    engine.addProfessionalVault(7, false);
    engine.app().setCurrentVault({true, 7});
    // True although no password was defined in this test: the professional vault counts as having
    // one even while locked.
    EXPECT_TRUE(passwordEnabledProvider(engine.app()));
    CreatePasswordScreen *screen = start({true, 7});
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->findChild<QLabel *>(QStringLiteral("strongPasswordRule")), nullptr);
    // Meets the strong rule with upper and lower case, digits and hyphens, so the screen lets it
    // through and the refusal comes from the vault.
    choose(screen, QStringLiteral("Correct-Horse-42"));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all[0].type, NotificationType::error);
    EXPECT_TRUE(toasts.all[0].text.startsWith(QStringLiteral("The password could not be set: ")))
        << toasts.all[0].text.toStdString();
    // Something must follow the fixed prefix, so that the user is told a reason.
    EXPECT_GT(toasts.all[0].text.size(), QStringLiteral("The password could not be set: ").size());
    EXPECT_EQ(engine.layers().count(), 0);
}

TEST_F(DefinePasswordTest, TheBiometrySheetFollowsOnlyWhereBiometryIsAvailableAndNotSetUp) {
    auto registered = testing::FakeHostChannel::registerOverLinuxHost(engine.core);
    auto vault = engine.addPersonalVault(QStringLiteral("Family"));
    // No answer about biometry: nothing is offered.
    registered.fake->fail(QStringLiteral("getBiometryAvailability"),
                          PlatformException(QStringLiteral("unavailable")));
    CreatePasswordScreen *screen = start({false, vault->vaultIndex()});
    ASSERT_NE(screen, nullptr);
    choose(screen, QStringLiteral("first-one"));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(engine.layers().count(), 0);
    EXPECT_EQ(toasts.all.size(), 1);

    // From here on the device answers that biometry is ready, so the rounds below differ only in
    // the state of the vault.
    registered.fake->answer(QStringLiteral("getBiometryAvailability"),
                            ChannelValue("available_and_enrolled"));
    flow.reset();
    screen = start({false, vault->vaultIndex()});
    ASSERT_NE(screen, nullptr);
    choose(screen, QStringLiteral("plume-de-ma-tante"));
    // Waits for the sheet and not for the end of the flow, which stays pending for as long as the
    // sheet is open.
    ASSERT_TRUE(waitUntil([&] { return engine.layers().count() == 1; }));
    EXPECT_EQ(engine.layers().top()->objectName(), QStringLiteral("onBoardBiometrySheet"));
    EXPECT_EQ(engine.layers().top()->kind(), Layer::Kind::sheet);
    EXPECT_FALSE(flowEnded());
    // Closing the sheet ends the flow without turning biometric unlock on, so the vault is still
    // eligible until the setup below.
    engine.layers().closeAll();
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));

    // Once biometric unlock is on for the vault, it is not offered again.
    testing::await(BiometryPersistor::setupBiometry(
        engine.core, static_cast<int>(vault->vaultIndex()), QStringLiteral("plume-de-ma-tante")));
    flow.reset();
    screen = start({false, vault->vaultIndex()});
    ASSERT_NE(screen, nullptr);
    // The password changes again while biometry stays available, so the absent sheet can only be
    // due to the setup just made.
    choose(screen, QStringLiteral("another-one"));
    ASSERT_TRUE(waitUntil([&] { return flowEnded(); }));
    EXPECT_EQ(engine.layers().count(), 0);
    EXPECT_TRUE(vault->checkPassword(QStringLiteral("another-one")));
}

} // namespace
} // namespace trelvane::app::vault_test
