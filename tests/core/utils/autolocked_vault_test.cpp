#include "manual_timer_source.h"

#include "utils/autolocked_vault.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;
using trelvane::AutolockedVault;
using trelvane::testing::ManualTimerSource;

namespace {

class FakeVault : public AutolockedVault {
  public:
    explicit FakeVault(std::shared_ptr<trelvane::TimerSource> timers = nullptr)
        : AutolockedVault(std::move(timers)) {}
    std::vector<qint64> lockTimes;
    std::function<qint64()> now = [] { return qint64{-1}; };
    std::vector<std::string> events;

  protected:
    void lockOnAutolock() override {
        lockTimes.push_back(now());
        events.push_back("lock");
    }
};

struct AutolockTest : ::testing::Test {
    std::shared_ptr<ManualTimerSource> clock = std::make_shared<ManualTimerSource>();
    FakeVault vault{clock};
    int callbacks = 0;
    std::function<void()> callback = [this] {
        ++callbacks;
        vault.events.push_back("callback");
    };
    AutolockTest() {
        vault.now = [c = clock.get()] { return c->nowMs(); };
    }
};

} // namespace

TEST_F(AutolockTest, FiresOnceAfterTheDelayLockingBeforeTheCallback) {
    vault.setAutolockTimer(60, callback);
    EXPECT_TRUE(vault.isAutolockTimerPending());
    clock->advance(59999ms);
    EXPECT_TRUE(vault.lockTimes.empty());
    clock->advance(1ms);
    EXPECT_EQ(vault.lockTimes, std::vector<qint64>{60000});
    EXPECT_EQ(vault.events, (std::vector<std::string>{"lock", "callback"}));
    EXPECT_FALSE(vault.isAutolockTimerPending());
    EXPECT_EQ(vault.autolockDelay(), 60); // remembered after firing
    clock->advance(1h);
    EXPECT_EQ(vault.lockTimes.size(), 1u);
}

TEST_F(AutolockTest, ResetAtSecondFiftyFiresAtSecondHundredTen) {
    vault.setAutolockTimer(60, callback);
    clock->advance(50s);
    vault.resetAutolockDelay();
    clock->advance(59s);
    EXPECT_TRUE(vault.lockTimes.empty());
    clock->advance(1s);
    EXPECT_EQ(vault.lockTimes, std::vector<qint64>{110000});
    EXPECT_EQ(callbacks, 1);
    clock->advance(1h);
    EXPECT_EQ(vault.lockTimes.size(), 1u);
}

TEST_F(AutolockTest, ResetDoesNothingWithoutPendingTimerOrCallback) {
    vault.resetAutolockDelay();
    EXPECT_EQ(clock->pendingCount(), 0);

    vault.setAutolockTimer(10, callback);
    clock->advance(10s);
    vault.resetAutolockDelay(); // after firing
    clock->advance(1h);
    EXPECT_EQ(vault.lockTimes.size(), 1u);

    // Without a callback a reset leaves the timer as it was.
    FakeVault bare(clock);
    bare.now = [c = clock.get()] { return c->nowMs(); };
    const qint64 start = clock->nowMs();
    bare.setAutolockTimer(60);
    clock->advance(50s);
    bare.resetAutolockDelay();
    clock->advance(10s);
    EXPECT_EQ(bare.lockTimes, std::vector<qint64>{start + 60000});
}

TEST_F(AutolockTest, CancelForgetsEverything) {
    vault.setAutolockTimer(60, callback);
    clock->advance(30s);
    vault.cancelAutolockTimer();
    EXPECT_FALSE(vault.isAutolockTimerPending());
    EXPECT_FALSE(vault.autolockDelay());
    vault.resetAutolockDelay();
    clock->advance(1h);
    EXPECT_TRUE(vault.lockTimes.empty());
    EXPECT_EQ(callbacks, 0);
    vault.cancelAutolockTimer(); // harmless when nothing is pending
}

TEST_F(AutolockTest, ArmingAgainReplacesThePendingTimer) {
    vault.setAutolockTimer(60, callback);
    clock->advance(10s);
    vault.setAutolockTimer(120, callback);
    clock->advance(1h);
    EXPECT_EQ(vault.lockTimes, std::vector<qint64>{130000});
    EXPECT_EQ(callbacks, 1);
}

TEST_F(AutolockTest, CallbackMayArmANewTimer) {
    int fired = 0;
    std::function<void()> rearm = [&] {
        if (++fired < 3) {
            vault.setAutolockTimer(5, rearm);
        }
    };
    vault.setAutolockTimer(5, rearm);
    clock->advance(1h);
    EXPECT_EQ(vault.lockTimes, (std::vector<qint64>{5000, 10000, 15000}));
    EXPECT_EQ(fired, 3);
}

TEST_F(AutolockTest, ZeroOrNegativeDelayFiresOnTheNextTurn) {
    vault.setAutolockTimer(-5, callback);
    clock->advance(0ms);
    EXPECT_EQ(vault.lockTimes, std::vector<qint64>{0});
}

TEST(AutolockEventLoop, EventLoopTimerFiresAndMayBeCancelledFromItsCallback) {
    FakeVault vault;
    QEventLoop loop;
    bool called = false;
    vault.setAutolockTimer(0, [&] {
        called = true;
        vault.cancelAutolockTimer(); // the firing timer goes away under its own feet
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    if (!called) {
        loop.exec();
    }
    EXPECT_TRUE(called);
    EXPECT_EQ(vault.lockTimes.size(), 1u);

    // A vault that goes away with a pending timer is never locked afterwards.
    bool lateCall = false;
    {
        FakeVault shortLived;
        shortLived.setAutolockTimer(0, [&] { lateCall = true; });
    }
    QEventLoop drain;
    QTimer::singleShot(0, &drain, &QEventLoop::quit);
    drain.exec();
    EXPECT_FALSE(lateCall);
}
