/*
 * Tests the sync indicator that belongs to a CoreContext and runWithSyncLoader, which sets it to
 * syncing, runs a task and then stores success or failure. The changed signal is counted to show
 * which updates are passed on: a value equal to the current one is dropped, while a repeated
 * failure is not.
 */
#include "features/sync_notifier/sync_state.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace trelvane;
using trelvane::testing::await;

TEST(SyncStateTest, StartsSyncingAndEndsWithTheLastOutcome) {
    CoreContext context;
    auto &indicator = synchronizationState(context);
    EXPECT_EQ(indicator.value().toString(), "SyncState.syncing()");

    int notifications = 0;
    QObject::connect(&indicator, &SynchronizationState::changed, [&] { ++notifications; });

    await(runWithSyncLoader(
        context,
        []() -> QCoro::Task<void> {
            // The co_return after the throw makes the lambda a coroutine, so the error comes out
            // of the task. The loader turns it into the failure state and does not pass it on, so
            // await returns normally.
            throw std::runtime_error("offline");
            co_return;
        },
        QStringLiteral("at test")));
    EXPECT_EQ(indicator.value().kind(), SyncState::Kind::failure);
    EXPECT_EQ(indicator.value().toString(),
              "SyncState.failure(error: offline, stackTrace: at test)");

    await(runWithSyncLoader(context, []() -> QCoro::Task<void> { co_return; }));
    EXPECT_EQ(indicator.value(), SyncState::success());
    // failure, syncing, success: the first "syncing" equalled the initial value
    EXPECT_EQ(notifications, 3);
    indicator.setValue(SyncState::success());
    EXPECT_EQ(notifications, 3);
}

TEST(SyncStateTest, PartialDispatchGivesNothingForMissingCallbacks) {
    const auto state = SyncState::success();
    // The first callback belongs to success, as the next line shows. Here it is empty, and the
    // second one is not used in its place.
    EXPECT_EQ(state.maybeWhen<int>({}, [] { return 2; }), std::nullopt);
    EXPECT_EQ(state.maybeWhen<int>([] { return 1; }), 1);
}

TEST(SyncStateTest, EveryFailureIsNewAndKeepsTheVaultItNames) {
    CoreContext context;
    auto &indicator = synchronizationState(context);
    const auto error = std::make_exception_ptr(std::runtime_error("same"));
    const auto first = SyncState::failure(error, {});
    const auto second = SyncState::failure(error, {});
    // Both hold the same exception, so the serial number is what sets them apart. Without it the
    // second setValue below would count as no change and would not notify.
    EXPECT_NE(first, second);
    EXPECT_NE(first.serial(), second.serial());

    int notifications = 0;
    QObject::connect(&indicator, &SynchronizationState::changed, [&] { ++notifications; });
    indicator.setValue(first);
    indicator.setValue(second);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(indicator.value().vault(), std::nullopt);

    await(runWithSyncLoader(
        context,
        []() -> QCoro::Task<void> {
            throw std::runtime_error("revoked");
            co_return;
        },
        {}, SyncVault{.isPro = true, .index = 7}));
    // The vault handed to the loader travels with the failure, so a listener can tell which one
    // failed.
    EXPECT_EQ(indicator.value().vault(), (SyncVault{.isPro = true, .index = 7}));
}
