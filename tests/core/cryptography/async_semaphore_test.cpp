/*
 * Checks that a semaphore limits how many coroutines hold a permit at once and serves the others
 * in order of arrival. Each helper coroutine stores its permit in a slot owned by the test and
 * notes its id, so emptying a slot gives the permit back and the id list shows who got through.
 * Waiters resume from the event loop, so the test has to await their tasks before it checks the
 * order.
 */
#include "cryptography/async_semaphore.h"
#include "testing/await.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace trelvane;
using trelvane::testing::await;

namespace {

QCoro::Task<void> holdUntilReleased(AsyncSemaphore &semaphore, std::vector<int> &order, int id,
                                    std::optional<AsyncSemaphore::Permit> &slot) {
    slot.emplace(co_await semaphore.acquire());
    order.push_back(id);
}

TEST(AsyncSemaphoreTest, LetsAtMostItsPermitsThroughAndQueuesTheRestInOrder) {
    AsyncSemaphore semaphore(2);
    std::vector<int> order;
    std::optional<AsyncSemaphore::Permit> held[4];
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.push_back(holdUntilReleased(semaphore, order, i, held[i]));
    }
    // A task runs as soon as it is created, up to its first suspension, so 0 and 1 already hold
    // permits here.
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(semaphore.available(), 0);
    EXPECT_EQ(semaphore.waiting(), 2);

    // A released permit goes to the first waiter, resumed from the event loop, not from here.
    held[1].reset();
    EXPECT_EQ(order.size(), 2u);
    await(std::move(tasks[2]));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(semaphore.waiting(), 1);

    // A permit released while someone waits is handed over, so a newcomer cannot overtake.
    held[0].reset();
    std::optional<AsyncSemaphore::Permit> late;
    auto lateTask = holdUntilReleased(semaphore, order, 4, late);
    await(std::move(tasks[3]));
    held[2].reset();
    await(std::move(lateTask));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    held[3].reset();
    late.reset();
    EXPECT_EQ(semaphore.available(), 2);
    EXPECT_EQ(semaphore.waiting(), 0);
}

TEST(AsyncSemaphoreTest, AlwaysHasAtLeastOnePermit) {
    // With no permits at all, every acquire would wait forever; zero is raised to one.
    AsyncSemaphore semaphore(0);
    EXPECT_EQ(semaphore.permits(), 1);
    auto permit = await(semaphore.acquire());
    EXPECT_EQ(semaphore.available(), 0);
    permit.release();
    EXPECT_EQ(semaphore.available(), 1);
}

} // namespace
