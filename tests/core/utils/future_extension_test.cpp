#include "utils/future_extension.h"

#include "testing/await.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <stdexcept>
#include <string>

using trelvane::FutureExtension::runWindowed;

namespace {

// An operation's completion, released by the test.
struct Gate {
    bool open = false;
    std::coroutine_handle<> waiter;
    void release() {
        if (open) {
            return;
        }
        open = true;
        if (auto h = std::exchange(waiter, nullptr)) {
            h.resume();
        }
    }
};

// QCoro copies what it awaits, so the gate is awaited through a pointer.
struct GateAwaiter {
    Gate *gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) noexcept { gate->waiter = h; }
    void await_resume() const noexcept {}
};

QCoro::Task<int> operation(Gate &gate, bool fails, int id) {
    co_await GateAwaiter{&gate};
    if (fails) {
        throw std::runtime_error(std::to_string(id));
    }
    co_return id;
}

struct WindowedTest : ::testing::Test {
    std::deque<Gate> gates;
    std::vector<bool> failing;

    std::vector<QCoro::Task<int>> start(int count, std::initializer_list<int> failures = {}) {
        gates.resize(static_cast<std::size_t>(count));
        failing.assign(static_cast<std::size_t>(count), false);
        for (int f : failures) {
            failing[static_cast<std::size_t>(f)] = true;
        }
        std::vector<QCoro::Task<int>> ops;
        for (int i = 0; i < count; ++i) {
            ops.push_back(operation(gates[static_cast<std::size_t>(i)],
                                    failing[static_cast<std::size_t>(i)], i));
        }
        return ops;
    }
    void release(int from, int to) { // [from, to)
        for (int i = from; i < to; ++i) {
            gates[static_cast<std::size_t>(i)].release();
        }
    }
    std::string failureOf(QCoro::Task<void> wait) {
        try {
            trelvane::testing::await(std::move(wait));
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return "no failure";
    }
    // Lets every operation finish, so no coroutine is left suspended.
    ~WindowedTest() override {
        for (Gate &g : gates) {
            g.release();
        }
    }
};

} // namespace

TEST_F(WindowedTest, CompletesWhenEveryOperationHasCompleted) {
    auto wait = runWindowed(start(120));
    release(0, 119);
    EXPECT_FALSE(wait.isReady());
    release(119, 120);
    EXPECT_TRUE(wait.isReady());
    EXPECT_NO_THROW(trelvane::testing::await(std::move(wait)));
}

TEST_F(WindowedTest, FailureInTheSecondSliceIsRaisedOnceThatSliceHasCompleted) {
    auto wait = runWindowed(start(120, {60}));
    release(60, 61); // fails first, alone
    release(50, 99);
    EXPECT_FALSE(wait.isReady()); // the first slice is still running
    release(0, 50);
    EXPECT_FALSE(wait.isReady()); // operation 99 still runs
    release(99, 100);
    // The third slice (100-119) is still running and is not waited for.
    EXPECT_TRUE(wait.isReady());
    EXPECT_EQ(failureOf(std::move(wait)), "60");
}

TEST_F(WindowedTest, FirstFailureInTimeWinsWithinASliceAndEarlierSlicesComeFirst) {
    auto wait = runWindowed(start(120, {55, 90, 110}));
    release(110, 111); // a later slice fails first in time
    release(90, 91);
    release(55, 56);
    release(0, 120);
    EXPECT_EQ(failureOf(std::move(wait)), "90");
}

TEST_F(WindowedTest, FailureInTheLastSliceAfterEverythingCompleted) {
    auto wait = runWindowed(start(120, {119}));
    release(100, 120);
    EXPECT_FALSE(wait.isReady());
    release(0, 100);
    EXPECT_EQ(failureOf(std::move(wait)), "119");
}

TEST_F(WindowedTest, OperationsAlreadyCompletedAndEmptyLists) {
    auto ops = start(3, {1});
    release(0, 3);
    EXPECT_EQ(failureOf(runWindowed(std::move(ops))), "1");
    EXPECT_NO_THROW(trelvane::testing::await(runWindowed(std::vector<QCoro::Task<int>>{})));
    std::vector<QCoro::Task<void>> voids;
    voids.push_back([]() -> QCoro::Task<void> { co_return; }());
    EXPECT_NO_THROW(trelvane::testing::await(runWindowed(std::move(voids))));
}
