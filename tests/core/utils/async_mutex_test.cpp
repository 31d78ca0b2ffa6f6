#include "../../linux/process_memory_scan.h"
#include "testing/await.h"
#include "utils/async_mutex.h"
#include "utils/worker.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <sodium.h>

#include <array>
#include <atomic>
#include <csignal>
#include <pthread.h>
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

// Random lower-case letters, masked as the scan wants its needles.
std::vector<std::uint8_t> maskedRandomLetters(std::size_t count) {
    std::vector<std::uint8_t> masked;
    for (std::size_t at = 0; at < count; ++at) {
        masked.push_back(static_cast<std::uint8_t>('a' + randombytes_uniform(26)) ^
                         trelvane::testing::ProcessMemoryScan::kMask);
    }
    return masked;
}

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
    const std::vector<std::uint8_t> masked = maskedRandomLetters(32);
    trelvane::testing::ProcessMemoryScan scan;
    scan.addMaskedNeedle(masked);
    auto job = [masked] { return holdOnTheStack(masked, 4); };
    EXPECT_NE(await(runOnWorker(std::move(job))), 0);
    EXPECT_EQ(scan.hits(), 0);
}

#if defined(__x86_64__)
namespace {

std::atomic<bool> g_signalled{false};

void noteSignal(int) {
    g_signalled = true;
}

} // namespace

// Vector registers are not wiped by zeroing the stack: a job's last values stay in them while the
// thread is parked, and the next register save (a signal delivered to that thread, the dynamic
// linker binding a function on its first call) writes them all beneath its frame, where nothing
// zeroes them any more.
TEST(WorkerTest, AJobLeavesNothingOfWhatItHeldInTheVectorRegisters) {
    const std::vector<std::uint8_t> masked = maskedRandomLetters(16);
    trelvane::testing::ProcessMemoryScan scan;
    scan.addMaskedNeedle(masked);
    auto job = [masked] {
        // As a library's vector code leaves what it last read in registers it does not use again.
        std::array<std::uint8_t, 16> secret{};
        for (std::size_t at = 0; at < secret.size(); ++at) {
            secret[at] = masked[at] ^ trelvane::testing::ProcessMemoryScan::kMask;
        }
        asm volatile("movdqu (%0), %%xmm13\n\tmovdqu (%0), %%xmm14\n\tmovdqu (%0), %%xmm15"
                     :
                     : "r"(secret.data())
                     : "xmm13", "xmm14", "xmm15", "memory");
        sodium_memzero(secret.data(), secret.size());
        return pthread_self();
    };
    const pthread_t worker = await(runOnWorker(std::move(job)));

    struct sigaction noting {};
    noting.sa_handler = &noteSignal;
    sigemptyset(&noting.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR2, &noting, &previous), 0);
    g_signalled = false;
    ASSERT_EQ(pthread_kill(worker, SIGUSR2), 0);
    for (int round = 0; round < 500 && !g_signalled; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sigaction(SIGUSR2, &previous, nullptr);
    ASSERT_TRUE(g_signalled);
    EXPECT_EQ(scan.hits(), 0);
}
#endif
