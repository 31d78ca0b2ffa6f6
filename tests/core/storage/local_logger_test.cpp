/*
 * Checks the local log file, the error reporter that writes through it and the stored device id,
 * each against a temporary directory. Every class gets its path from a resolver coroutine, so a
 * test can point it anywhere or make the resolving fail. The logger also takes a clock, which
 * fixes the file's name and the age of older files. Writes are awaited, but the removal of old
 * files runs by itself and needs the event loop to turn.
 */
#include "api/local_persistors/device_uuid_persistor.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/await.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

LocalLogger::FolderResolver folderOf(const QString &path) {
    return [path]() -> QCoro::Task<QString> { co_return path; };
}

QString readText(const QString &path) {
    QFile file(path);
    // A non-fatal check, as GoogleTest's fatal ones need a function returning void. A file that
    // cannot be opened also yields an empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

void touch(const QDir &dir, const QString &name) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(LocalLoggerTest, AppendsLinesAndKeepsSevenDays) {
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    const auto day = [&](int back) {
        return "v6-local-" + now.date().addDays(-back).toString("yyyy-MM-dd") + ".log";
    };
    // With the clock on the 14th, day(6) is the 8th and must stay, and day(7) is the 7th and must
    // go. The two names with the log's prefix but no date go as well, while the settings file lies
    // outside the prefix.
    for (const QString &name :
         {day(6), day(7), QStringLiteral("v6-local.log"), QStringLiteral("v6-local-notes.txt"),
          QStringLiteral("v6-settings.json")}) {
        touch(dir, name);
    }

    LocalLogger logger(folderOf(tmp.path()), [now] { return now; });
    await(logger.write(QStringLiteral("first")));
    await(logger.write(QStringLiteral("second")));
    trelvane::testing::processEventsFor(std::chrono::milliseconds(20)); // the clean-up

    EXPECT_EQ(readText(dir.filePath(day(0))), "first\nsecond\n");
    EXPECT_TRUE(dir.exists(day(6)));
    EXPECT_FALSE(dir.exists(day(7)));
    EXPECT_FALSE(dir.exists("v6-local.log"));
    EXPECT_FALSE(dir.exists("v6-local-notes.txt"));
    EXPECT_TRUE(dir.exists("v6-settings.json"));
    // Masks the two read bits and expects neither to be set, so the log is readable by its owner
    // alone.
    EXPECT_EQ(QFile(dir.filePath(day(0))).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST(LocalLoggerTest, ReportsBeforeInitializeStayLocal) {
    QTemporaryDir tmp;
    auto logger = std::make_shared<LocalLogger>(folderOf(tmp.path()));
    SentryErrorReporter reporter(logger, QString());
    const auto id = await(reporter.reportException(
        QStringLiteral("at here"), std::make_exception_ptr(VaultLockedException())));
    EXPECT_EQ(id, "debug_log");
    await(reporter.addLog(QStringLiteral("x")));
    const QString file =
        QDir(tmp.path())
            .filePath("v6-local-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    // One line for each call, in order, both in the file named after the current day because this
    // logger was given no clock.
    EXPECT_EQ(readText(file), "Report exception VaultLockedException: null, at here\nAdd Log x\n");
}

TEST(LocalLoggerTest, UnavailableFolderReachesTheWriter) {
    LocalLogger logger([]() -> QCoro::Task<QString> {
        throw ReadFilesDirectoryException();
        // Never reached, but it makes the lambda a coroutine: the exception then travels in the
        // task and appears when it is awaited, not when the resolver is called.
        co_return QString();
    });
    EXPECT_THROW(await(logger.write(QStringLiteral("x"))), ReadFilesDirectoryException);
}

TEST(DeviceUUIDPersistorTest, CreatedOnceAndKept) {
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath("v6-uuid");
    DeviceUUIDPersistor persistor(folderOf(path));
    auto both = [&]() -> QCoro::Task<QStringList> {
        // Both requests are made before either is awaited, so they overlap while no id is stored
        // yet and must still agree on one.
        auto a = persistor.get();
        auto b = persistor.get();
        QStringList ids;
        ids << co_await std::move(a);
        ids << co_await std::move(b);
        co_return ids;
    };
    const QStringList ids = await(both());
    EXPECT_EQ(ids[0], ids[1]);
    // The fixed 4 and the digit from 8, 9, a or b are the version and variant marks of a random
    // UUID.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                   "[0-9a-f]{12}$")
                    .match(ids[0])
                    .hasMatch());
    // A second persistor on the same path has nothing in memory, so an equal id must come from the
    // file.
    DeviceUUIDPersistor afterRestart(folderOf(path));
    EXPECT_EQ(await(afterRestart.get()), ids[0]);
}
