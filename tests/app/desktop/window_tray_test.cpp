// The window at the desktop: closing hides it to the tray (or minimises it where there is no
// tray), the tray icon brings it back, the tray menu's one entry quits, and the visibility
// follows.
#include "app/desktop/app_visibility.h"
#include "app/desktop/desktop_behavior_wrapper.h"
#include "testing/app/app_harness.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/desktop/fake_tray.h"
#include "tests/app/texts/interface_language.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using test_support::FakeTray;
using test_support::waitUntil;
using testing::AppHarness;

struct TrayApp : AppHarness {
    explicit TrayApp(bool trayAvailable = true) {
        auto tray = std::make_unique<FakeTray>();
        tray->available = trayAvailable;
        fake = tray.get();
        window->desktop().setTray(std::move(tray));
    }
    AppVisibility &visibility() const { return window->app().visibility(); }
    QStringList menuEntries() const {
        QStringList entries;
        if (fake->menu) {
            for (QAction *action : fake->menu->actions()) {
                entries << action->text();
            }
        }
        return entries;
    }
    FakeTray *fake = nullptr;
};

// Runs the event loop until `ends` returns, or a time-out: the loop's exit code.
int runEventLoop(const std::function<void()> &step, int timeoutCode = 99) {
    QTimer::singleShot(0, step);
    QTimer::singleShot(5000, [timeoutCode] { QCoreApplication::exit(timeoutCode); });
    return QApplication::exec();
}

TEST(DesktopWindow, CloseHidesToTheTrayAndTheProcessKeepsRunning) {
    TrayApp app;
    ASSERT_TRUE(app.visibility().isVisible());
    const int code = runEventLoop([&app] {
        EXPECT_FALSE(app.window->close());
        // Still running a while later: closing did not end the event loop.
        QTimer::singleShot(100, [] { QCoreApplication::exit(7); });
    });
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(app.window->isHidden());
    EXPECT_FALSE(app.window->isMinimized());
    EXPECT_FALSE(app.visibility().isVisible());

    // A left click on the tray icon brings it back.
    app.fake->click();
    EXPECT_TRUE(app.window->isVisible());
    EXPECT_TRUE(app.visibility().isVisible());
}

TEST(DesktopWindow, WithoutATrayCloseMinimisesSoTheWindowStaysReachable) {
    TrayApp app(false);
    EXPECT_FALSE(app.window->close());
    EXPECT_FALSE(app.window->isHidden());
    EXPECT_TRUE(app.window->isMinimized());
    EXPECT_FALSE(app.visibility().isVisible());

    // Showing it (a second start asks the same) restores it.
    app.window->desktop().showWindow();
    EXPECT_FALSE(app.window->isMinimized());
    EXPECT_TRUE(app.visibility().isVisible());
}

TEST(DesktopWindow, VisibilityFollowsMinimiseRestoreAndClose) {
    TrayApp app;
    std::vector<bool> seen;
    // Gone before `seen`: what the window does while it goes is not recorded.
    QObject recording;
    QObject::connect(&app.visibility(), &AppVisibility::changed, &recording,
                     [&seen](bool visible) { seen.push_back(visible); });
    app.window->showMinimized();
    EXPECT_FALSE(app.visibility().isVisible());
    app.window->showNormal();
    EXPECT_TRUE(app.visibility().isVisible());
    app.window->close();
    EXPECT_FALSE(app.visibility().isVisible());
    // Minimised while hidden, then brought back from the tray: restored and visible.
    app.window->setWindowState(Qt::WindowMinimized);
    app.fake->click();
    EXPECT_FALSE(app.window->isMinimized());
    EXPECT_TRUE(app.window->isVisible());
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
}

TEST(DesktopWindow, TheTrayShowsTheIconAndOneQuitEntryInTheInterfaceLanguage) {
    test_support::useEnglish();
    TrayApp app;
    EXPECT_EQ(app.fake->setUps, 1);
    EXPECT_EQ(app.fake->lastToolTip, QStringLiteral("Trelvane"));
    EXPECT_FALSE(app.fake->lastIcon.isNull());
    EXPECT_EQ(app.menuEntries(), QStringList{QStringLiteral("Quit")});

    // Set up again in the new language.
    test_support::useFrench();
    EXPECT_TRUE(waitUntil([&] {
        return app.menuEntries() == QStringList{QStringLiteral("Quitter")};
    })) << app.menuEntries().join(",").toStdString();
    test_support::useEnglish();
    EXPECT_TRUE(waitUntil([&] { return app.menuEntries() == QStringList{QStringLiteral("Quit")}; }))
        << app.menuEntries().join(",").toStdString();
    EXPECT_TRUE(app.fake->menu->actions().value(0)->isEnabled());
}

TEST(DesktopWindow, QuitFromTheTrayMenuEndsTheEventLoop) {
    TrayApp app;
    ASSERT_NE(app.fake->menu, nullptr);
    QAction *quit = app.fake->menu->actions().value(0);
    ASSERT_NE(quit, nullptr);
    const int code = runEventLoop([quit] { quit->trigger(); });
    EXPECT_EQ(code, 0);
    // The window was closed for good on the way out.
    EXPECT_FALSE(app.window->isVisible());
}

TEST(DesktopWindow, TheQuitShortcutQuitsAsTheTrayDoes) {
    TrayApp app;
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window.get()));
    // From a page's control as from an open dialog's: the shortcut belongs to the window.
    app.home->button->setFocus();
    const int code = runEventLoop(
        [&app] { QTest::keyClick(app.window->windowHandle(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(app.window->isVisible());
}

TEST(DesktopWindow, ATraySetUpFailureIsReportedAndTheWindowKeepsWorking) {
    AppHarness app;
    auto tray = std::make_unique<FakeTray>();
    tray->failSetUp = true;
    auto *fake = tray.get();
    app.window->desktop().setTray(std::move(tray));
    EXPECT_TRUE(waitUntil([&] { return app.reporter->count() == 1; }));
    EXPECT_TRUE(app.reporter->reports.value(0).contains(QStringLiteral("refused")));
    EXPECT_EQ(fake->menu, nullptr);
    app.window->close();
    EXPECT_TRUE(app.window->isHidden());
    fake->click();
    EXPECT_TRUE(app.window->isVisible());
}

TEST(DesktopWindow, TheWindowsHelloFixNeverFlipsTheVisibility) {
    TrayApp app;
    std::vector<bool> seen;
    // Gone before `seen`: what the window does while it goes is not recorded.
    QObject recording;
    QObject::connect(&app.visibility(), &AppVisibility::changed, &recording,
                     [&seen](bool visible) { seen.push_back(visible); });
    hackFixWindowsTextInputWritabilityAfterWindowsHello();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(app.window->isVisible());
}

} // namespace
} // namespace trelvane::app
