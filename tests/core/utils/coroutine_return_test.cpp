#include "testing/await.h"

#include <QString>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Holder {
    QString m_value = QStringLiteral("kept");
    QCoro::Task<QString> same() { co_return m_value; }
    QCoro::Task<std::optional<QString>> converted() { co_return m_value; }
};

} // namespace

// Returning a member from a coroutine copies it: the member keeps its value.
TEST(CoroutineReturnTest, ReturningAMemberLeavesItIntact) {
    Holder holder;
    EXPECT_EQ(trelvane::testing::await(holder.same()), "kept");
    EXPECT_EQ(holder.m_value, "kept");
    EXPECT_EQ(trelvane::testing::await(holder.converted()), QStringLiteral("kept"));
    EXPECT_EQ(holder.m_value, "kept");
}
