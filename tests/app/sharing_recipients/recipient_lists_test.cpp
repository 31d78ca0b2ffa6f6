// The professional recipient lists: waiting for a list while several changes are announced.

#include <gtest/gtest.h>

#include "app/features/sharing/shared_vault_recipients.h"
#include "app/shell/completion.h"

#include <QTest>

#include <memory>

namespace trelvane::app::recipient_lists_test {
namespace {

TEST(RecipientListsTest, AWaitSurvivesChangesQueuedBeforeItRuns) {
    std::shared_ptr<Completion<ProRecipients>> pending;
    int asked = 0;
    ProSharedVaultRecipientLists lists(
        [&](std::int64_t, std::int64_t) -> QCoro::Task<ProRecipients> {
            ++asked;
            auto answer = Completion<ProRecipients>::make();
            pending = answer;
            co_return co_await answer->wait();
        });
    std::optional<ProRecipients> got;
    bool done = false;
    auto wait = [&]() -> QCoro::Task<void> {
        got = co_await lists.awaitValue(3, 7);
        done = true;
    };
    auto task = wait();
    ASSERT_EQ(asked, 1);
    // Retry while loading, then both answers arrive before the wait runs again: three changes
    // queued for one wait.
    auto first = pending;
    lists.invalidate(3, 7);
    ASSERT_EQ(asked, 2);
    first->complete({});
    pending->complete(
        {ProSharedVaultRecipientWithEmail{1, QStringLiteral("ann@acme.example"), true}});
    QTRY_VERIFY(done);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->first().email, QStringLiteral("ann@acme.example"));
    // The late calls find a finished wait.
    QTest::qWait(20);
}

} // namespace
} // namespace trelvane::app::recipient_lists_test
