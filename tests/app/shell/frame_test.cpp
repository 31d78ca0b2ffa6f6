// The frame around the pages, and what the start switches off.
#include "app/shell/container_screen.h"
#include "app/start/app_start.h"
#include "testing/app/app_harness.h"
#include "testing/app/try_wait.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace trelvane::app {
namespace {

using testing::AppHarness;

TEST(Frame, TheSocketWarningStripSitsAbovePagesThatStartBelowIt) {
    AppHarness app;
    auto &frame = app.window->frame();
    // Nothing around the pages while the server is fine.
    EXPECT_FALSE(frame.band()->isVisible());
    EXPECT_EQ(app.navigator().mapTo(app.window.get(), QPoint(0, 0)).y(), 0);

    frame.showSocketWarning(true);
    TRELVANE_TRY_VERIFY(frame.socketWarning()->isVisible());
    auto *text = frame.findChild<QLabel *>(QStringLiteral("socketWarningText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Failed to setup socket server. Browser extension "
                                           "communication will not work."));
    TRELVANE_TRY_VERIFY(app.navigator().mapTo(app.window.get(), QPoint(0, 0)).y() >=
                        frame.socketWarning()->mapTo(app.window.get(), QPoint(0, 0)).y() +
                            frame.socketWarning()->height());
    // Every page, pushed later too.
    app.navigator().push(new testing::CountingPage(QStringLiteral("later")));
    EXPECT_TRUE(frame.socketWarning()->isVisible());
}

// In a child process: the switch is for the whole process.
TEST(AppStartDeathTest, CoreDumpsAreSwitchedOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            disableCoreDumps();
            struct rlimit limit = {};
            ::getrlimit(RLIMIT_CORE, &limit);
            const bool off = limit.rlim_cur == 0 && limit.rlim_max == 0 &&
                             ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
            // Straight out: leak detection cannot attach to a process that is not dumpable.
            ::_exit(off ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace trelvane::app
