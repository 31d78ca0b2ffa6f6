// Reading the versions that devices report, and the check that every device runs at least a
// minimum: an unreadable version never blocks.

#include "app/features/devices/all_devices_up_to_version.h"

#include <gtest/gtest.h>

namespace trelvane::app::version_test {
namespace {

TEST(DeviceVersionTest, TheMinimumHoldsForNewerVersionsAndUnreadableOnes) {
    const struct {
        const char *version;
        bool atLeast;
    } cases[] = {
        {"7.1.0", true},
        {"7.1.0+5", true},
        {"7.2", true},
        {"8", true},
        {"7.10.0", true}, // numbers, not texts
        {"10.0.0", true},
        {"7.1.0.", true},  // reads as 7.1.0
        {"7.1.0.5", true}, // pieces after the third are ignored
        {"7.1.0..", true}, // even empty ones
        {"7.0.9", false},
        {"7.0", false},
        {"7.1.0-beta", false},
        {"7.1.0-beta+5", false},
        {"7.0.9.", false},
        {"7.0.9..", false},
        // Unreadable: never blocks.
        {"", true},
        {"   ", true},
        {"abc", true},
        {"v7.1.0", true},
        {"7..1", true},
        {".7.1", true},
        {"7.1.", true},
        {" 7.1.0", true},
        {"6.0.0 ", true},
        {"6.0.0_1", true},
        {"7.0.9\n", true}, // a line feed after it is no version either
        // A pre-release part with an empty segment is not a version either.
        {"6.0.0-", true},
        {"6.0.0-a..b", true},
        {"6.0.0-rc.", true},
        {"6.0.0-.rc", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(checkMinimalVersion(QString::fromLatin1(c.version), QStringLiteral("7.1.0")),
                  c.atLeast);
    }
}

TEST(DeviceVersionTest, ReadingKeepsTheNumbersAndThePreReleaseSegments) {
    const std::optional<AppVersion> short_ = readAppVersion(QStringLiteral("7.1"));
    ASSERT_TRUE(short_);
    EXPECT_EQ(short_->major, 7);
    EXPECT_EQ(short_->minor, 1);
    EXPECT_EQ(short_->patch, 0);
    EXPECT_TRUE(short_->preRelease.isEmpty());

    const std::optional<AppVersion> pre = readAppVersion(QStringLiteral("12.03.4-rc-1.2+b.7"));
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->major, 12);
    EXPECT_EQ(pre->minor, 3);
    EXPECT_EQ(pre->patch, 4);
    EXPECT_EQ(pre->preRelease, QStringList({QStringLiteral("rc-1"), QStringLiteral("2")}));

    // Too large a number cannot be compared: unreadable.
    EXPECT_FALSE(readAppVersion(QStringLiteral("99999999999999999999.0.0")));
}

TEST(DeviceVersionTest, PreReleasesAreOrderedAgainstAPreReleaseMinimum) {
    const struct {
        const char *version;
        bool atLeast;
    } cases[] = {
        {"7.1.0-beta", true},   {"7.1.0-rc", true}, {"7.1.0-beta.1", true}, {"7.1.0", true},
        {"7.1.0-alpha", false}, {"7.1.0-1", false}, {"7.1.0-BETA", false},  {"7.0.9", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(checkMinimalVersion(QString::fromLatin1(c.version), QStringLiteral("7.1.0-beta")),
                  c.atLeast);
    }
    EXPECT_TRUE(
        checkMinimalVersion(QStringLiteral("7.1.0-beta.10"), QStringLiteral("7.1.0-beta.9")));
}

TEST(DeviceVersionTest, OneOldDeviceMakesTheWholeListFail) {
    const QString minimum = QStringLiteral("7.1.0");
    EXPECT_TRUE(allVersionsUpTo({}, minimum));
    EXPECT_TRUE(allVersionsUpTo({QStringLiteral("7.1.0"), QStringLiteral("8"), QStringLiteral("")},
                                minimum));
    EXPECT_FALSE(allVersionsUpTo(
        {QStringLiteral("7.1.0"), QStringLiteral("7.0.9"), QStringLiteral("8")}, minimum));
    // A minimum that is not a version is the caller's fault, not a device's.
    EXPECT_THROW((void)checkMinimalVersion(QStringLiteral("7.1.0"), QStringLiteral("seven")),
                 InvalidMinimumVersion);
}

} // namespace
} // namespace trelvane::app::version_test
