#pragma once
// Waiting for what the event loop brings, inside GoogleTest tests. Qt's QTRY_ macros report to
// Qt's own test runner, which these tests do not use: a timeout there never failed a test.

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace trelvane::testing {

// Runs the event loop until `holds`, for at most `timeoutMs`; whether it held.
inline bool waitFor(const std::function<bool()> &holds, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!holds()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

} // namespace trelvane::testing

// Waits up to five seconds for the condition, then checks it as EXPECT_TRUE would.
#define TRELVANE_TRY_VERIFY(condition)                                                             \
    do {                                                                                           \
        ::trelvane::testing::waitFor([&] { return static_cast<bool>(condition); });                \
        EXPECT_TRUE(condition) << "still false after waiting";                                     \
    } while (false)

// Waits up to five seconds for the two to be equal, then compares them as EXPECT_EQ would.
#define TRELVANE_TRY_COMPARE(actual, expected)                                                     \
    do {                                                                                           \
        ::trelvane::testing::waitFor([&] { return (actual) == (expected); });                      \
        EXPECT_EQ(actual, expected) << "still different after waiting";                            \
    } while (false)
