// The screen-capture switch: the duration picker, the host calls and the one re-protection timer.
#include "app/desktop/screen_capture_preference.h"
#include "app/desktop/screen_capture_stories.h"
#include "app/desktop/screen_capture_widget.h"
#include "app/shell/app_context.h"
#include "app/widgets/toggle_switch.h"
#include "testing/app/app_harness.h"
#include "testing/app/try_wait.h"
#include "testing/await.h"
#include "tests/app/clipboard/clipboard_fakes.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <gtest/gtest.h>

#include <chrono>

namespace trelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::RecordingChannelHost;

// Method names as the channel host receives them. The fake appends accepted calls in order, so
// comparing lists checks both the number and the order of calls.
const QString kProtect = QStringLiteral("enableScreenshotProtection");
const QString kLift = QStringLiteral("disableScreenshotProtection");

// The host is in place before the row is built, so a call made while building the row would be
// recorded. The home page's layout takes over row as a child widget, so the fixture doesn't delete
// it.
struct CaptureFixture {
    CaptureFixture() : host(std::make_shared<RecordingChannelHost>()) {
        app.window->app().platformChannel().setHost(host);
        row = new ScreenCapturePreferenceWidget;
        app.home->layout()->addWidget(row);
        row->show();
    }
    bool forbidden() const { return app.window->app().screenCapturePreference().isForbidden(); }
    void pressSwitch() { app.clickAt(row->toggle()); }
    // Searches the topmost layer and gives null when no layer is open or the name isn't found.
    QPushButton *pickerButton(const char *name) {
        auto *top = app.layers().top();
        return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
    // Works from the forbidden state, where pressing the switch opens the picker. A failed ASSERT
    // here leaves this helper but not the calling test.
    void allowFor(const char *choice) {
        pressSwitch();
        auto *button = pickerButton(choice);
        ASSERT_NE(button, nullptr);
        app.clickAt(button);
        QCoreApplication::processEvents();
    }

    AppHarness app;
    std::shared_ptr<RecordingChannelHost> host;
    ScreenCapturePreferenceWidget *row;
};

TEST(ScreenCapture, StartsForbiddenWithoutTellingTheHostAndSaysLinuxCannotBlockCaptures) {
    CaptureFixture f;
    EXPECT_TRUE(f.forbidden());
    EXPECT_TRUE(f.row->toggle()->isOn());
    EXPECT_TRUE(f.host->methods.isEmpty());
    EXPECT_TRUE(f.row->platformNote()->isVisible());
    EXPECT_TRUE(f.row->platformNote()->text().contains(QStringLiteral("Linux")));
}

TEST(ScreenCapture, CancellingThePickerChangesNothing) {
    for (const bool byClickOutside : {false, true}) {
        CaptureFixture f;
        f.pressSwitch();
        ASSERT_EQ(f.app.layers().count(), 1);
        auto *picker = f.app.layers().top();
        EXPECT_EQ(f.pickerButton("duration5Minutes")->text(), QStringLiteral("5 minutes"));
        if (byClickOutside) {
            // A point in the window's corner, away from the picker.
            f.app.clickAt(f.app.window.get(), QPoint(3, 3));
        } else {
            EXPECT_EQ(f.pickerButton("durationCancel")->text(), QStringLiteral("CANCEL"));
            f.app.clickAt(f.pickerButton("durationCancel"));
        }
        EXPECT_EQ(f.app.layers().count(), 0) << picker;
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.host->methods.isEmpty());
        EXPECT_TRUE(f.forbidden());
        EXPECT_TRUE(f.row->toggle()->isOn());
        EXPECT_FALSE(ScreenCapturePreferenceStories::hasPendingTimer());
    }
}

TEST(ScreenCapture, AllowingForAWhileComesBackByItself) {
    const struct {
        const char *choice;
        std::chrono::seconds duration;
    } cases[] = {
        {"duration5Minutes", 300s}, {"duration30Minutes", 1800s}, {"duration60Minutes", 3600s}};
    for (const auto &c : cases) {
        CaptureFixture f;
        f.allowFor(c.choice);
        EXPECT_EQ(f.host->methods, QStringList{kLift}) << c.choice;
        EXPECT_FALSE(f.forbidden());
        EXPECT_FALSE(f.row->toggle()->isOn());
        EXPECT_TRUE(ScreenCapturePreferenceStories::hasPendingTimer());
        // Stopping one second short, at 299 of 300 seconds for the first case, proves that
        // protection doesn't return early; the next second brings it back.
        f.app.timers->advance(c.duration - 1s);
        EXPECT_EQ(f.host->methods, QStringList{kLift});
        f.app.timers->advance(1s);
        // Lets the re-protection started by the timer reach the host and then the preference.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.host->methods, (QStringList{kLift, kProtect}));
        EXPECT_TRUE(f.forbidden());
        EXPECT_TRUE(f.row->toggle()->isOn());
        EXPECT_FALSE(ScreenCapturePreferenceStories::hasPendingTimer());
    }
}

TEST(ScreenCapture, SwitchingOnEarlyProtectsOnceAndTheTimerNeverFires) {
    CaptureFixture f;
    f.allowFor("duration5Minutes");
    f.app.timers->advance(120s);
    // Captures are allowed here, so the press protects at once without a picker. Of the 300
    // seconds 180 are left.
    f.pressSwitch();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.host->methods, (QStringList{kLift, kProtect}));
    EXPECT_TRUE(f.forbidden());
    EXPECT_EQ(f.app.layers().count(), 0);
    EXPECT_FALSE(ScreenCapturePreferenceStories::hasPendingTimer());
    // Well past the remaining 180 seconds: an uncancelled timer would add a second kProtect.
    f.app.timers->advance(3600s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.host->methods, (QStringList{kLift, kProtect}));
}

TEST(ScreenCapture, AFailedHostCallLeavesTheStateAsItWas) {
    CaptureFixture f;
    // The fake throws without recording the call. The preference may change and the timer may
    // start only once the host has accepted, or the switch would show a state the host is not in.
    f.host->failOn = kLift;
    f.allowFor("duration5Minutes");
    EXPECT_TRUE(f.forbidden());
    EXPECT_TRUE(f.row->toggle()->isOn());
    EXPECT_FALSE(ScreenCapturePreferenceStories::hasPendingTimer());
    // The failure is reported rather than lost, possibly after the click has returned, hence the
    // wait.
    TRELVANE_TRY_COMPARE(f.app.reporter->count(), 1);
}

// An assistive technology's action asks as a click does: the switch keeps showing the stored
// preference, and what it asks for next depends on that preference.
TEST(ScreenCapture, TheAccessibleActionAsksLikeAClick) {
    CaptureFixture f;
    // Qt keeps ownership of the interface, so the test doesn't delete it.
    auto *accessible = QAccessible::queryAccessibleInterface(f.row->toggle());
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    const auto operate = [&] {
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCoreApplication::processEvents();
    };
    operate();
    ASSERT_EQ(f.app.layers().count(), 1);
    // The action opened the picker but nothing is chosen yet, so both the widget and its
    // accessible state still say on.
    EXPECT_TRUE(f.row->toggle()->isOn());
    EXPECT_TRUE(accessible->state().checked);
    f.app.clickAt(f.pickerButton("durationCancel"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.forbidden());
    EXPECT_TRUE(f.row->toggle()->isOn());

    operate();
    ASSERT_EQ(f.app.layers().count(), 1);
    f.app.clickAt(f.pickerButton("duration5Minutes"));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.host->methods, QStringList{kLift});
    EXPECT_FALSE(f.forbidden());
    EXPECT_FALSE(f.row->toggle()->isOn());
    EXPECT_FALSE(accessible->state().checked);

    // With captures allowed the same action protects directly, so no layer opens.
    operate();
    EXPECT_EQ(f.app.layers().count(), 0);
    EXPECT_EQ(f.host->methods, (QStringList{kLift, kProtect}));
    EXPECT_TRUE(f.forbidden());
    EXPECT_TRUE(f.row->toggle()->isOn());
}

TEST(ScreenCapture, OpeningAVaultProtectsOnlyWhileCapturesAreForbidden) {
    CaptureFixture f;
    // Forbidden at the start, so the first call reaches the host. After allowFor the second adds
    // nothing, which leaves kLift last.
    testing::await(maybeActivateScreenProtection());
    EXPECT_EQ(f.host->methods, QStringList{kProtect});
    f.allowFor("duration30Minutes");
    testing::await(maybeActivateScreenProtection());
    EXPECT_EQ(f.host->methods, (QStringList{kProtect, kLift}));
}

} // namespace
} // namespace trelvane::app
