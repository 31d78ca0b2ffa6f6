#include "../../linux/process_memory_scan.h"
#include "testing/await.h"
#include "utils/async_mutex.h"
#include "utils/worker.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace trelvane;
using trelvane::testing::await;

namespace {

QCoro::Task<void> delay(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<void> critical(AsyncMutex &mutex, std::vector<int> &trace, int id, int ms) {
    auto guard = co_await mutex.lock();
    trace.push_back(id);
    co_await delay(ms);
    trace.push_back(-id);
}

QCoro::Task<void> runAll(AsyncMutex &mutex, std::vector<int> &trace) {
    // Started together; the first holds the lock longest, so any overlap would show.
    auto a = critical(mutex, trace, 1, 30);
    auto b = critical(mutex, trace, 2, 1);
    auto c = critical(mutex, trace, 3, 1);
    co_await std::move(a);
    co_await std::move(b);
    co_await std::move(c);
}

} // namespace

TEST(AsyncMutexTest, SerialisesCriticalSectionsInArrivalOrder) {
    AsyncMutex mutex;
    std::vector<int> trace;
    await(runAll(mutex, trace));
    EXPECT_EQ(trace, (std::vector<int>{1, -1, 2, -2, 3, -3}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutexTest, ReleasedWhenTheHolderThrows) {
    AsyncMutex mutex;
    auto failing = [&]() -> QCoro::Task<void> {
        auto guard = co_await mutex.lock();
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(await(failing()), std::runtime_error);
    EXPECT_FALSE(mutex.isLocked());
    auto again = [&]() -> QCoro::Task<int> {
        co_return co_await mutex.withLock([]() -> QCoro::Task<int> { co_return 7; });
    };
    EXPECT_EQ(await(again()), 7);
}

TEST(WorkerTest, RunsOffTheLoopThreadAndRethrows) {
    const auto loopThread = std::this_thread::get_id();
    auto onWorker =
        await(runOnWorker([loopThread] { return std::this_thread::get_id() != loopThread; }));
    EXPECT_TRUE(onWorker);
    EXPECT_THROW(await(runOnWorker([]() -> int { throw std::invalid_argument("bad"); })),
                 std::invalid_argument);
    await(runOnWorker([] {}));
}

namespace {

// Holds the secret (unmasked) in a frame a few calls deep and lets it go without wiping it, as a
// library's call does with its buffers.
__attribute__((noinline)) int holdOnTheStack(const std::vector<std::uint8_t> &masked, int depth) {
    volatile char held[512] = {};
    if (depth > 0) {
        return holdOnTheStack(masked, depth - 1) + held[0];
    }
    for (std::size_t at = 0; at < masked.size(); ++at) {
        held[at] = static_cast<char>(masked[at] ^ trelvane::testing::ProcessMemoryScan::kMask);
    }
    int sum = 0;
    for (const char letter : held) {
        sum += letter;
    }
    return sum;
}

} // namespace

// What a job held on the worker's stack is gone once it is done: the thread stays parked in the
// pool with that stack, and its stack outlives it in the C library's cache when it ends.
TEST(WorkerTest, AJobLeavesNothingOfWhatItHeldOnTheWorkersStack) {
    std::array<unsigned char, 32> letters{};
    randombytes_buf(letters.data(), letters.size());
    std::vector<std::uint8_t> masked;
    for (const unsigned char letter : letters) {
        masked.push_back(static_cast<std::uint8_t>('a' + letter % 26) ^
                         trelvane::testing::ProcessMemoryScan::kMask);
    }
    trelvane::testing::ProcessMemoryScan scan;
    scan.addMaskedNeedle(masked);
    auto job = [masked] { return holdOnTheStack(masked, 4); };
    EXPECT_NE(await(runOnWorker(std::move(job))), 0);
    EXPECT_EQ(scan.hits(), 0);
}
