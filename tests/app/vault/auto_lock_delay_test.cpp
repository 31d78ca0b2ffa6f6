// The auto-lock delay holder: the default until the stored value is read, a read that comes back
// for a vault that is no longer current, and a new value stored for the current vault.
#include "app/features/vault/auto_lock_delay.h"
#include "testing/app/pending_operation.h"

#include <QMap>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

struct ScriptedSettings {
    QMap<std::int64_t, std::shared_ptr<testing::PendingOperation<qint64>>> reads;
    QList<QPair<std::int64_t, qint64>> writes;
    int readCount = 0;

    AutoLockDelay::Reader reader() {
        return [this](std::int64_t index) {
            ++readCount;
            auto &read = reads[index];
            if (!read) {
                read = std::make_shared<testing::PendingOperation<qint64>>();
            }
            return read->run();
        };
    }
    AutoLockDelay::Writer writer() {
        return [this](std::int64_t index, qint64 seconds) -> QCoro::Task<void> {
            writes.append({index, seconds});
            co_return;
        };
    }
};

TEST(AutoLockDelay, ALateReadForThePreviousVaultIsIgnored) {
    ScriptedSettings settings;
    AutoLockDelay delay(settings.reader(), settings.writer());
    QSignalSpy changes(&delay, &AutoLockDelay::changed);

    delay.follow({false, 1});
    EXPECT_EQ(delay.value(), 1800);
    delay.follow({false, 1});
    EXPECT_EQ(settings.readCount, 1);
    delay.follow({true, 2});
    EXPECT_EQ(settings.readCount, 2);

    settings.reads[1]->succeed(60);
    EXPECT_EQ(delay.value(), 1800);
    EXPECT_EQ(changes.count(), 0);
    settings.reads[2]->succeed(300);
    EXPECT_EQ(delay.value(), 300);
    EXPECT_EQ(changes.count(), 1);

    // Back to the first vault: the default again until its value is read.
    delay.follow({false, 1});
    EXPECT_EQ(delay.value(), 1800);
}

TEST(AutoLockDelay, ANewValueIsStoredForTheCurrentVaultAndWinsOverAPendingRead) {
    ScriptedSettings settings;
    AutoLockDelay delay(settings.reader(), settings.writer());
    delay.follow({false, 3});
    delay.setState(0);
    EXPECT_EQ(delay.value(), 0);
    EXPECT_EQ(settings.writes, (QList<QPair<std::int64_t, qint64>>{{3, 0}}));
    settings.reads[3]->succeed(1800);
    EXPECT_EQ(delay.value(), 0);
}

TEST(AutoLockDelay, AnUnreadableSettingKeepsTheDefault) {
    ScriptedSettings settings;
    AutoLockDelay delay(settings.reader(), settings.writer());
    delay.follow({false, 1});
    settings.reads[1]->fail(std::make_exception_ptr(std::runtime_error("unreadable")));
    EXPECT_EQ(delay.value(), 1800);
}

} // namespace
} // namespace trelvane::app
