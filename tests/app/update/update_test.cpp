// The update check: version numbers, the decision, the re-check period, the dialog and the frame
// that opens it.
#include "app/features/app_update/app_update.h"
#include "app/features/app_update/polling_period.h"
#include "app/features/app_update/update_dialog.h"
#include "app/features/app_update/version_comparison.h"
#include "app/shell/container_screen.h"
#include "app/utils/web_addresses.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/app_harness.h"
#include "testing/app/try_wait.h"
#include "tests/app/update/browser_recorder.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::ManualTimerSource;

// Builds a server answer from a minimum version, an optional windows version and an interval in
// minutes. The linux entry at 99.0.0 is there to be passed over: picking it would offer an update
// where the tests expect none.
AppVersionInformationsDto informations(const QString &minimum,
                                       std::optional<QString> windows = std::nullopt,
                                       double interval = 60) {
    AppVersionInformationsDto::VersionMap versions{
        {QStringLiteral("linux"), QStringLiteral("99.0.0")}};
    // Without a value the entry is left out altogether, which differs from an entry that is
    // present but null.
    if (windows) {
        versions.append({QStringLiteral("windows"), *windows});
    }
    return AppVersionInformationsDto(minimum, versions, interval);
}

// The first part weighs 100000, the second 1000 and the third 1, so 1.2.3 gives 100000 + 2000 + 3
// = 102003. Missing parts count as zero and a fourth part is ignored. Parts are not capped:
// 1.100.0 carries over to 200000, the number of 2.0.0.
TEST(VersionNumber, PartsWeighAndCarry) {
    const std::vector<std::pair<QString, std::int64_t>> table{
        {QStringLiteral("1.2.3"), 102003},   {QStringLiteral("1.2"), 102000},
        {QStringLiteral("1.2.3.9"), 102003}, {QStringLiteral("6"), 600000},
        {QStringLiteral("1.100.0"), 200000}, {QStringLiteral("1.0.1000"), 101000}};
    for (const auto &[version, number] : table) {
        EXPECT_EQ(versionNumber(version), number) << version.toStdString();
    }
    // Both versions give 200000 and count as equal, so the strict comparison fails and the
    // inclusive ones hold.
    EXPECT_FALSE(isVersionLowerThan(QStringLiteral("1.100.0"), QStringLiteral("2.0.0")));
    EXPECT_TRUE(isVersionGreaterOrEqual(QStringLiteral("1.100.0"), QStringLiteral("2.0.0")));
    EXPECT_TRUE(isVersionLowerOrEqual(QStringLiteral("2.0.0"), QStringLiteral("1.100.0")));
    // The bounds belong to the range, so three equal versions pass.
    EXPECT_TRUE(isVersionBetweenVersions(QStringLiteral("2.0.0"), QStringLiteral("2.0.0"),
                                         QStringLiteral("2.0.0")));
    EXPECT_FALSE(isVersionBetweenVersions(QStringLiteral("2.0.1"), QStringLiteral("3.0.0"),
                                          QStringLiteral("2.0.0")));
    // A suffix, an empty part, an empty text and a number too large for 64 bits all throw instead
    // of giving a partial result.
    for (const QString &bad : {QStringLiteral("2.4.1-beta"), QStringLiteral("2..1"),
                               QStringLiteral(""), QStringLiteral("99999999999999999999.0")}) {
        EXPECT_THROW((void)versionNumber(bad), VersionFormatError) << bad.toStdString();
        // The comparison passes the error on even when the other version is well formed.
        EXPECT_THROW((void)isVersionLowerThan(QStringLiteral("1.0.0"), bad), VersionFormatError);
    }
}

// In the first row 2.3.0 lies between the minimum and 2.4.0, so the update is offered without
// blocking. In the second, 1.9.9 is below the minimum: the record then blocks and names the
// minimum 2.0.0, not the newer 2.4.0.
TEST(AppUpdateRecord, NewerRecommendedOlderThanMinimumBlockingOtherwiseNothing) {
    struct Case {
        const char *current;
        std::optional<QString> windows;
        std::optional<AppUpdateRecord> expected;
    };
    const QString minimum = QStringLiteral("2.0.0");
    const std::vector<Case> cases{
        {"2.3.0", QStringLiteral("2.4.0"),
         AppUpdateRecord{QStringLiteral("2.3.0"), QStringLiteral("2.4.0"), false}},
        {"1.9.9", QStringLiteral("2.4.0"),
         AppUpdateRecord{QStringLiteral("1.9.9"), QStringLiteral("2.0.0"), true}},
        {"2.4.0", QStringLiteral("2.4.0"), std::nullopt},
        {"2.5.0", QStringLiteral("2.4.0"), std::nullopt},
        // No entry for the platform: whatever the minimum says.
        {"1.0.0", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(appUpdateRecord(QString::fromLatin1(c.current), informations(minimum, c.windows)),
                  c.expected)
            << c.current;
    }
    // A null entry is no entry.
    const AppVersionInformationsDto nullEntry(minimum, {{QStringLiteral("windows"), std::nullopt}},
                                              60);
    EXPECT_EQ(appUpdateRecord(QStringLiteral("1.0.0"), nullEntry), std::nullopt);
    // The minimum is only read once a newer version is known.
    EXPECT_EQ(appUpdateRecord(QStringLiteral("3.0.0"),
                              informations(QStringLiteral("x"), QStringLiteral("2.0.0"))),
              std::nullopt);
    // Here 1.0.0 is older than 2.0.0, so the minimum is read and its malformed text throws,
    // whereas 3.0.0 above returned before reaching it.
    EXPECT_THROW(
        (void)appUpdateRecord(QStringLiteral("1.0.0"),
                              informations(QStringLiteral("2.4.1-beta"), QStringLiteral("2.0.0"))),
        VersionFormatError);
}

// 2.0105 minutes are 120.63 seconds, cut to 120. 1.0105 minutes are 60.63 seconds, cut to 60,
// which just meets the floor.
TEST(PollingPeriod, MinutesTruncatedToSecondsWithAFloorOfOneMinute) {
    EXPECT_EQ(pollingPeriod(0.5), 60s) << "half a minute is below the floor";
    EXPECT_EQ(pollingPeriod(5), 300s);
    EXPECT_EQ(pollingPeriod(1.0105), 60s);
    EXPECT_EQ(pollingPeriod(2.0105), 120s);
    // None of these may turn into a zero or negative delay, which would make the check ask again
    // without pause. NaN is in the list because ordinary comparisons with it are false, so it can
    // slip past a simple range test.
    for (const double tiny : {0.0, -3.0, 0.001, -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(pollingPeriod(tiny), 60s) << tiny;
    }
    // Infinity has no value in whole seconds, so the period has to be bounded; what matters here
    // is that it stays long and does not drop to the floor.
    EXPECT_GT(pollingPeriod(std::numeric_limits<double>::infinity()), std::chrono::hours(24));
    // With a lower floor (test programs only), the period itself shows.
    setMinimumPollingPeriod(1s);
    EXPECT_EQ(pollingPeriod(0.5), 30s);
    EXPECT_EQ(pollingPeriod(0), 1s);
    // The floor outlives this test, and the check test below relies on 60 seconds for an interval
    // of zero, so it must be put back.
    setMinimumPollingPeriod(1min);
}

// A version source that answers at once, counting its calls.
struct CountingSource {
    // Raised before the throw, so failed fetches count too.
    int calls = 0;
    // Read at each fetch, so a test can change it between two ticks; no value makes the fetch
    // fail.
    std::optional<AppVersionInformationsDto> answer;

    // The returned function keeps a pointer to this object, which must stay in place and alive for
    // as long as a check may call it.
    AppVersionSource source() {
        return [this] { return fetch(); };
    }
    // The co_return makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it. Nothing here suspends, which lets the tests look at the outcome right
    // after check() or a timer advance.
    QCoro::Task<AppVersionInformationsDto> fetch() {
        ++calls;
        if (!answer) {
            throw UnhandledException(QStringLiteral("offline"));
        }
        co_return *answer;
    }
};

// Time moves only when the manual timers are advanced, so each deadline is tested from both sides:
// stopping one step short leaves the call count alone, and the last step raises it by one.
TEST(AppUpdateCheck, FetchesOnceThenAgainAtEachIntervalAndFallsBackToTheDefault) {
    auto timers = std::make_shared<ManualTimerSource>();
    CountingSource versions;
    versions.answer = informations(QStringLiteral("2.0.0"), QStringLiteral("2.4.0"), 2);
    // The build suffix is dropped before the comparison: 2.3.0+17 appears as 2.3.0 in the offered
    // record.
    AppUpdateCheck check(versions.source(), timers, [] { return QStringLiteral("2.3.0+17"); });
    QList<AppUpdateRecord> offered;
    QObject::connect(&check, &AppUpdateCheck::updateAvailable,
                     [&](const AppUpdateRecord &record) { offered.append(record); });
    check.check();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0],
              (AppUpdateRecord{QStringLiteral("2.3.0"), QStringLiteral("2.4.0"), false}));
    // A computation again without a tick reads the cache.
    check.check();
    EXPECT_EQ(versions.calls, 1);
    EXPECT_EQ(offered.size(), 2) << "every computation offers the record again";

    timers->advance(119s);
    EXPECT_EQ(versions.calls, 1);
    timers->advance(1s);
    EXPECT_EQ(versions.calls, 2);
    EXPECT_EQ(timers->pendingCount(), 1) << "one timer per computation";

    // An interval of zero would ask again at once: the floor keeps it to one minute.
    versions.answer = informations(QStringLiteral("2.0.0"), QStringLiteral("2.4.0"), 0);
    // The running timer was set from the earlier interval of 2 minutes; the zero only takes effect
    // once this third fetch has brought it in.
    timers->advance(120s);
    EXPECT_EQ(versions.calls, 3);
    timers->advance(59s);
    EXPECT_EQ(versions.calls, 3);
    timers->advance(1s);
    EXPECT_EQ(versions.calls, 4);

    // A failed fetch is the default: no record, next check an hour later.
    versions.answer.reset();
    // The fourth answer also carried an interval of zero, so the fifth fetch comes after 60
    // seconds, and it is the first to fail.
    timers->advance(60s);
    EXPECT_EQ(versions.calls, 5);
    // The record for 2.4.0 from the earlier answers does not survive the failed fetch.
    EXPECT_EQ(check.record(), std::nullopt);
    timers->advance(59min);
    EXPECT_EQ(versions.calls, 5);
    timers->advance(1min);
    EXPECT_EQ(versions.calls, 6);
}

TEST(AppUpdateCheck, AHalfMinuteIntervalChecksEveryThirtySecondsWhenTheFloorAllowsIt) {
    // With the usual floor the 30 seconds would be raised to 60, and the second fetch would not
    // happen within this test.
    setMinimumPollingPeriod(1s);
    auto timers = std::make_shared<ManualTimerSource>();
    CountingSource versions;
    // The offered version equals the running one, so there is no update, and the checks must go on
    // all the same.
    versions.answer = informations(QStringLiteral("0.0.0"), QStringLiteral("1.0.0"), 0.5);
    AppUpdateCheck check(versions.source(), timers, [] { return QStringLiteral("1.0.0"); });
    check.check();
    timers->advance(29s);
    EXPECT_EQ(versions.calls, 1);
    timers->advance(1s);
    EXPECT_EQ(versions.calls, 2);
    setMinimumPollingPeriod(1min);
}

// The malformed version fails in the comparison, not in the fetch. The check then holds no record
// but still emits checked and sets its timer, and it uses the 5 minutes of the answer instead of
// the default hour.
TEST(AppUpdateCheck, AVersionThatCannotBeComparedStillLeadsToTheNextCheck) {
    auto timers = std::make_shared<ManualTimerSource>();
    CountingSource versions;
    versions.answer = informations(QStringLiteral("1.0.0"), QStringLiteral("2.4.1-beta"), 5);
    AppUpdateCheck check(versions.source(), timers, [] { return QStringLiteral("2.3.0"); });
    int checked = 0;
    QObject::connect(&check, &AppUpdateCheck::checked, [&] { ++checked; });
    check.check();
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(check.record(), std::nullopt);
    timers->advance(5min);
    EXPECT_EQ(versions.calls, 2);
}

// findChild gives null when no label bears the name, and the callers use the result directly, so
// the names must match those the dialog sets.
QLabel *labelNamed(QWidget *root, const char *name) {
    return root->findChild<QLabel *>(QString::fromLatin1(name));
}

TEST(UpdateDialog, RecommendedOffersLaterAndUpdate) {
    AppHarness app;
    bool closed = false;
    // The flag turns true only when the awaited dialog has ended, which is how the test sees that
    // it was closed. Both arguments are references kept by the suspended coroutine, so they must
    // outlive the dialog.
    auto flow = [](LayerHost &layers, bool &done) -> QCoro::Task<void> {
        co_await showAppUpdateDialog(layers, QStringLiteral("2.3.0"), QStringLiteral("2.4.0"),
                                     false);
        done = true;
    };
    // The call runs up to the co_await and comes back with the dialog open, so it can be read from
    // the top layer at once.
    flow(app.layers(), closed);
    auto *dialog = qobject_cast<ForceAppUpdateDialog *>(app.layers().top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("A new version of Trelvane is available"));
    EXPECT_EQ(labelNamed(dialog, "appUpdateReason")->text(),
              QStringLiteral("Updating is recommended for all users for security and app quality "
                             "reasons."));
    EXPECT_EQ(labelNamed(dialog, "appUpdateCurrentVersion")->text(),
              QStringLiteral("Current version: 2.3.0"));
    EXPECT_EQ(labelNamed(dialog, "appUpdateExpectedVersion")->text(),
              QStringLiteral("Expected minimum version: 2.4.0"));
    auto *later = dialog->findChild<QPushButton *>(QStringLiteral("appUpdateLater"));
    auto *update = dialog->findChild<QPushButton *>(QStringLiteral("appUpdateUpdate"));
    ASSERT_NE(later, nullptr);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(later->text(), QStringLiteral("LATER"));
    EXPECT_EQ(update->text(), QStringLiteral("UPDATE"));

    // "UPDATE" opens the download page in the browser; the dialog stays.
    test_support::UpdateBrowserRecorder opened;
    app.clickAt(update);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl(getDownloadPageUrl()));
    EXPECT_EQ(opened.urls[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(app.layers().top(), dialog);
    EXPECT_FALSE(closed);

    app.clickAt(later);
    EXPECT_TRUE(closed);
    EXPECT_EQ(app.layers().count(), 0);

    // Not blocking: Escape closes it too.
    closed = false;
    flow(app.layers(), closed);
    app.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(closed);
}

// Tries Escape, a click near the window corner and a navigator pop, then the update button; the
// same dialog must still be on top after all of them.
TEST(UpdateDialog, BlockingCannotBeLeft) {
    AppHarness app;
    bool closed = false;
    auto flow = [](LayerHost &layers, bool &done) -> QCoro::Task<void> {
        co_await showAppUpdateDialog(layers, QStringLiteral("1.9.9"), QStringLiteral("2.0.0"),
                                     true);
        done = true;
    };
    flow(app.layers(), closed);
    auto *dialog = qobject_cast<ForceAppUpdateDialog *>(app.layers().top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Please update Trelvane"));
    EXPECT_EQ(labelNamed(dialog, "appUpdateReason")->text(),
              QStringLiteral("This is mandatory for security and app quality reasons."));
    EXPECT_EQ(labelNamed(dialog, "appUpdateExpectedVersion")->text(),
              QStringLiteral("Expected minimum version: 2.0.0"));
    // The button is absent, not just disabled, so the dialog offers no way to put the update off.
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateLater")), nullptr);

    app.pressKey(Qt::Key_Escape);
    app.clickAt(app.window.get(), QPoint(5, 5));
    EXPECT_FALSE(app.navigator().maybePop());
    test_support::UpdateBrowserRecorder opened;
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateUpdate")));
    EXPECT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(app.layers().top(), dialog);
    EXPECT_FALSE(closed);
    // The corner click must not fall through to the screen beneath the dialog either.
    EXPECT_EQ(app.home->clicks, 0);
}

// Follows one frame through several checks, 5 minutes apart as the answers ask. An update found
// while the dialog is open adds nothing, one found after it was closed opens it again, and an
// answer without an update opens nothing.
TEST(FrameUpdateDialog, OpensOncePerNewRecordAndNeverTwoAtATime) {
    AppHarness app;
    auto &frame = app.window->frame();
    ASSERT_NE(frame.updateCheck(), nullptr);
    CountingSource versions;
    versions.answer = informations(QStringLiteral("2.0.0"), QStringLiteral("99.0.0"), 5);
    // The source is replaced before the invalidation, so that the fetch it sets off already gets
    // this answer.
    frame.updateCheck()->setSource(versions.source());
    frame.updateCheck()->invalidate();
    // After the current frame.
    EXPECT_EQ(app.layers().count(), 0);
    // Opening is deferred to the event loop, so the count is still zero just above and has to be
    // waited for here.
    TRELVANE_TRY_COMPARE(app.layers().count(), 1);
    auto *dialog = qobject_cast<ForceAppUpdateDialog *>(app.layers().top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isBlocking());
    EXPECT_TRUE(frame.isUpdateDialogShown());

    // The next check finds the update still there: the open dialog stays the only one.
    app.timers->advance(5min);
    EXPECT_EQ(versions.calls, 2);
    // Gives a second dialog the chance to open; without it the count below could be 1 merely
    // because the opening was still pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(app.layers().count(), 1);

    // Closed with "LATER", it comes back at the next check.
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateLater")));
    EXPECT_EQ(app.layers().count(), 0);
    // The frame has to notice the closing, since a flag left set would keep the next check from
    // opening the dialog again.
    EXPECT_FALSE(frame.isUpdateDialogShown());
    app.timers->advance(5min);
    TRELVANE_TRY_COMPARE(app.layers().count(), 1);

    // No update any more: nothing opens.
    app.layers().closeAll();
    // The previous dialog was closed first, so a layer counted at the end could only come from
    // this answer.
    versions.answer = informations(QStringLiteral("0.0.0"), QStringLiteral("1.0.0"), 5);
    app.timers->advance(5min);
    // As above, a deferred opening must have had its turn before the count of zero means anything.
    QCoreApplication::processEvents();
    EXPECT_EQ(app.layers().count(), 0);
}

} // namespace
} // namespace trelvane::app
