// Start of the application: the home page after a good start, the start-up error screen (after
// the log line and one report) after a failed one.
#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app/start/app_start.h"
#include "app/start/app_start_error.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"
#include "tests/core/vault_list/vault_list_test_support.h"
#include "utils/core_context.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

// Runs AppStart against a throwaway data folder and checks what it leaves in the window, the
// reporter, the log files and the global app reference. Each start test builds a StartedApp first,
// then an AppStart from optionsFor, and awaits bootstrap. The callbacks in those options write
// back into the StartedApp, so it has to outlive the AppStart. A flag picks between a thrown
// exception and the real engine start.
TEST(AppStart, RemoveSuffixFromVersionKeepsTheLeadingThreeNumbers) {
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("2.4.1+37"), QStringLiteral("2.4.1")},
        {QStringLiteral("10.0.12.5+1"), QStringLiteral("10.0.12")},
        {QStringLiteral("2.4+37"), QString()},
        {QStringLiteral("v2.4.1"), QString()},
        {QStringLiteral(""), QString()},
        {QStringLiteral("2.4.1"), QStringLiteral("2.4.1")},
        {QStringLiteral("2.4.1.beta"), QStringLiteral("2.4.1")},
        {QStringLiteral("2..1"), QString()},
        {QStringLiteral("2.4."), QString()},
        {QStringLiteral("2.4.x"), QString()},
        {QString::fromUtf8("\u0662.\u0664.\u0661"), QString()}, // digits other than ASCII's
    };
    for (const auto &[version, release] : cases) {
        EXPECT_EQ(removeSuffixFromVersion(version), release) << version.toStdString();
    }
}

// Joins the text of all matching log files under the folder, subfolders included. The order of the
// files is not fixed, so callers should only test for contained text. A file that cannot be opened
// is skipped, and no match gives an empty string.
QString readLogs(const QString &folder) {
    QString all;
    QDirIterator files(folder, {QStringLiteral("v6-local-*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            all += QString::fromUtf8(file.readAll());
        }
    }
    return all;
}

// Members are built in the order written and destroyed in reverse: the folder must exist before
// the core takes its path, and the core before the host is registered on it. The temporary folder
// is therefore removed last.
struct StartedApp {
    QTemporaryDir dir;
    CoreContext core{AppFlavor::dev, dir.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(core);
    std::shared_ptr<testing::RecordingReporter> reporter =
        std::make_shared<testing::RecordingReporter>();
    // Does not own the window; stays null until onShown runs.
    MainWindow *shown = nullptr;
    int shownCount = 0;
};

// The callbacks hold a reference to started, so the returned options must not be used after it is
// gone.
StartOptions optionsFor(StartedApp &started, bool failing) {
    StartOptions options;
    options.engine = vault_list_test::Device::options();
    // This lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. They are read only before the co_await; the engine options come by value
    // and so stay with the frame.
    options.initializeCore =
        [&started, failing](CoreContext &core, TrelvaneCore::Options engine) -> QCoro::Task<void> {
        // The engine's start registers the reporter the failure is reported to.
        core.registry().registerSingleton<ErrorReporter>(started.reporter);
        // Thrown after the reporter is registered, so that the failure has somewhere to be
        // reported. Inside a coroutine the exception reaches whoever awaits the task, and its text
        // is the marker the tests look for on the screen, in the report and in the log.
        if (failing) {
            throw CSVEmptyException(QStringLiteral("engine refused"));
        }
        co_await TrelvaneCore::initialize(core, std::move(engine));
    };
    options.onShown = [&started](MainWindow &window) {
        started.shown = &window;
        ++started.shownCount;
    };
    return options;
}

TEST(AppStart, AFailedEngineStartShowsTheErrorScreenAfterTheLogLineAndOneReport) {
    StartedApp started;
    AppStart start(started.core, optionsFor(started, true));
    testing::await(start.bootstrap());

    // ASSERT leaves the test at once, which matters here because the following lines dereference
    // these pointers.
    ASSERT_EQ(started.shownCount, 1);
    ASSERT_NE(started.shown, nullptr);
    auto *screen = started.shown->startError();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->message()->text(),
              QStringLiteral("The app could not initialize.\n\nDo not uninstall the app because "
                             "that would remove your data.\n\nWrite to support@trelvane.app."));
    EXPECT_TRUE(screen->error()->text().contains(QStringLiteral("engine refused")))
        << screen->error()->text().toStdString() << screen->trace()->text().toStdString();
    EXPECT_FALSE(screen->trace()->text().isEmpty());
    // A label left on Qt's automatic format would render exception text that looks like markup;
    // plain text shows it literally.
    EXPECT_EQ(screen->error()->textFormat(), Qt::PlainText);
    // Nothing on it can be pressed.
    EXPECT_TRUE(screen->findChildren<QAbstractButton *>().isEmpty());

    EXPECT_EQ(started.reporter->count(), 1);
    // value(0) gives an empty string when the list is empty, so a missing report fails the check
    // instead of reading out of range.
    EXPECT_TRUE(started.reporter->reports.value(0).contains(QStringLiteral("engine refused")));
    const QString logs = readLogs(started.dir.path());
    EXPECT_TRUE(logs.contains(QStringLiteral("Error initializing app ")));
    EXPECT_TRUE(logs.contains(QStringLiteral("engine refused")));
    // The interface never started.
    EXPECT_EQ(tryGlobalAppRef(), nullptr);
}

// The error screen has no tray to hide to: closing it ends the program, so that the next start
// runs again instead of handing its link to a process that can only show the old error.
TEST(AppStart, ClosingTheErrorScreenEndsTheProgram) {
    StartedApp started;
    AppStart start(started.core, optionsFor(started, true));
    testing::await(start.bootstrap());
    ASSERT_NE(started.shown, nullptr);
    ASSERT_NE(started.shown->startError(), nullptr);
    MainWindow *window = started.shown;

    bool closed = false;
    // A zero timer fires once exec() is running. Closing the window before that would leave no
    // loop to quit.
    QTimer::singleShot(0, [&] { closed = window->close(); });
    // The event loop ends only if closing quit the application.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    // The exit code tells the two endings apart: 0 when closing the window quit the loop, 99 when
    // the five-second timer had to end it.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(window->isMinimized());
}

TEST(AppStart, AGoodStartShowsTheHomePage) {
    StartedApp started;
    // Set before bootstrap because this test goes on to the real TrelvaneCore::initialize; the
    // failing starts throw before they reach it.
    started.core.useMinimumDerivationLimitsForTests();
    {
        // The inner block destroys the AppStart before the last two checks, which expect the
        // global reference to be gone by then.
        AppStart start(started.core, optionsFor(started, false));
        testing::await(start.bootstrap());
        ASSERT_NE(started.shown, nullptr);
        EXPECT_EQ(started.shown->startError(), nullptr);
        EXPECT_EQ(tryGlobalAppRef(), &started.shown->app());
        EXPECT_EQ(started.shown->navigator().current()->objectName(),
                  QStringLiteral("vaultListScreen"));
        EXPECT_FALSE(started.shown->app().deviceUuid().isEmpty());
        EXPECT_EQ(started.reporter->count(), 0);
    }
    EXPECT_EQ(tryGlobalAppRef(), nullptr);
    // With no app running, the two accessors differ: tryGlobalAppRef returns null, globalAppRef
    // throws.
    EXPECT_THROW(globalAppRef(), AppNotStarted);
}

} // namespace
} // namespace trelvane::app
