// The desktop lock: the current vault's preference decides whether every vault is locked and
// the vault list shown; failures go to the error reporter.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/desktop/platform_session_lock.h"
#include "app/shell/app_context.h"
#include "testing/app/app_harness.h"
#include "testing/await.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trelvane::app {
namespace {

using test_support::HostedApp;
using testing::await;

// Waits for the write to finish, so the value is in the store before a handler reads it.
void storePreference(CoreContext &core, int index, bool value) {
    await(LockWithSessionPersistor::setShouldAutolockWithSession(*LocalStorage::of(core).settings,
                                                                 index, value));
}

TEST(DesktopLock, OnlyTheCurrentVaultsPreferenceDecidesForEveryVault) {
    struct Case {
        const char *name;
        std::int64_t current;
        // Vault indexes whose preference is on.
        std::vector<int> on;
        bool locks;
    };
    // The second case fails if any vault's preference were enough; the last fails if the lack of a
    // current vault, index -1, were taken as permission or reported as an error.
    const std::vector<Case> cases = {
        {"on for the current vault only", 3, {3}, true},
        {"off for the current vault, on for another", 3, {5}, false},
        {"off everywhere", 3, {}, false},
        {"before any vault was opened", -1, {3, 5}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so that neither stored preferences nor open pages carry
        // over from the previous one.
        HostedApp app;
        for (int index : c.on) {
            storePreference(app.core, index, true);
        }
        app.window->app().setCurrentVault({false, c.current});
        // A page above home and an open dialog give the lock something to clear away; without them
        // the checks on the navigator and the layers would hold even if nothing had been done.
        app.navigator().push(new testing::CountingPage(QStringLiteral("vault")));
        app.layers().open(new DialogLayer(QStringLiteral("A dialog")));
        int locks = 0;
        PlatformSessionLock handler(app.core, nullptr, [&locks] { ++locks; });

        await(handler.onHostCall(QStringLiteral("platformSessionLock")));

        EXPECT_EQ(locks, c.locks ? 1 : 0);
        // Compared with c.locks, so this checks both directions: a lock must return to home and
        // close the dialog, and a case without a lock must leave both the page and the dialog in
        // place.
        EXPECT_EQ(app.navigator().current() == app.home, c.locks);
        EXPECT_EQ(app.layers().top() == nullptr, c.locks);
        EXPECT_EQ(app.reporter->count(), 0);
    }
}

TEST(DesktopLock, OtherHostCallsDoNothing) {
    HostedApp app;
    // With the preference on for the current vault, a lock would go through, so only the name of
    // the host call can be what holds it back.
    storePreference(app.core, 2, true);
    app.window->app().setCurrentVault({false, 2});
    int locks = 0;
    PlatformSessionLock handler(app.core, nullptr, [&locks] { ++locks; });
    await(handler.onHostCall(QStringLiteral("enableScreenshotProtection")));
    EXPECT_EQ(locks, 0);
}

TEST(DesktopLock, AFailureIsReportedOnceAndNeverRaised) {
    {
        HostedApp app;
        storePreference(app.core, 1, true);
        app.window->app().setCurrentVault({true, 1});
        app.navigator().push(new testing::CountingPage(QStringLiteral("vault")));
        // The preference is on, so the handler does reach this callback, and its exception has to
        // end up in the reporter instead of coming out of the await.
        PlatformSessionLock handler(app.core, nullptr,
                                    [] { throw std::runtime_error("the vaults would not lock"); });
        EXPECT_NO_THROW(await(handler.onSessionLocked()));
        ASSERT_EQ(app.reporter->count(), 1);
        EXPECT_TRUE(app.reporter->reports.value(0).contains(QStringLiteral("would not lock")));
    }
    {
        // A lock before the interface started.
        QTemporaryDir dir;
        // A bare engine context without a window. The harness is not there to supply a reporter,
        // so one is registered by hand to record the failure.
        CoreContext core(AppFlavor::dev, dir.path());
        const auto linuxHost = host::registerLinuxHost(core);
        auto reporter = std::make_shared<testing::RecordingReporter>();
        core.registry().registerSingleton<ErrorReporter>(reporter);
        int locks = 0;
        PlatformSessionLock handler(core, nullptr, [&locks] { ++locks; });
        EXPECT_NO_THROW(await(handler.onSessionLocked()));
        // Locking this early counts as a failure and is reported once, and the lock callback is
        // not reached.
        EXPECT_EQ(reporter->count(), 1);
        EXPECT_EQ(locks, 0);
    }
}

} // namespace
} // namespace trelvane::app
