// The switch "lock with the session": it shows the current vault's stored value, reloaded each
// time it is built, and stores a toggle for the current vault only.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/desktop/autolock_with_session_preference.h"
#include "app/shell/app_context.h"
#include "app/widgets/toggle_switch.h"
#include "testing/app/app_harness.h"
#include "testing/await.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/texts/interface_language.h"

#include <QAccessible>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>

namespace trelvane::app {
namespace {

using test_support::HostedApp;
using test_support::waitUntil;
using testing::await;

bool stored(CoreContext &core, int index) {
    return await(LockWithSessionPersistor::getShouldAutolockWithSession(
        *LocalStorage::of(core).settings, index));
}

TEST(AutolockWithSession, TheSwitchShowsAndStoresTheCurrentVaultsValue) {
    test_support::useEnglish();
    HostedApp app;
    auto &context = app.window->app();
    context.setCurrentVault({false, 4});
    auto *row = new AutolockWithSessionPreferenceWidget(context);
    auto *page = new testing::CountingPage(QStringLiteral("settings"));
    page->layout()->addWidget(row);
    app.navigator().push(page);
    page->layout()->activate();
    EXPECT_EQ(row->title()->text(),
              QStringLiteral("Automatically lock vault when session gets locked"));
    EXPECT_EQ(row->title()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(row->toggle()->isOn());

    // A click stores the value for vault 4; the switch follows the stored state.
    app.clickAt(row->toggle());
    EXPECT_TRUE(waitUntil([&] { return row->toggle()->isOn(); }));
    EXPECT_TRUE(context.autolockWithSessionPreference().value());
    EXPECT_TRUE(stored(app.core, 4));
    EXPECT_FALSE(stored(app.core, 7));

    // Another vault's settings: its own stored value once loaded.
    context.setCurrentVault({true, 7});
    auto *other = new AutolockWithSessionPreferenceWidget(context);
    EXPECT_TRUE(waitUntil([&] { return !other->toggle()->isOn(); }));
    EXPECT_FALSE(context.autolockWithSessionPreference().value());
    delete other;

    // Back in vault 4: on again, and a click turns it off there only.
    context.setCurrentVault({false, 4});
    auto *again = new AutolockWithSessionPreferenceWidget(context);
    page->layout()->addWidget(again);
    ASSERT_TRUE(waitUntil([&] { return again->isVisible(); }));
    page->layout()->activate();
    EXPECT_TRUE(waitUntil([&] { return again->toggle()->isOn(); }));
    app.clickAt(again->toggle());
    EXPECT_TRUE(waitUntil([&] { return !again->toggle()->isOn(); }));
    EXPECT_FALSE(stored(app.core, 4));
}

// Whichever way the switch is operated, the change is stored, and the switch (drawn and as told to
// assistive technologies) shows the stored value only.
TEST(AutolockWithSession, EveryWayOfOperatingTheSwitchStoresTheChange) {
    test_support::useEnglish();
    HostedApp app;
    auto &context = app.window->app();
    context.setCurrentVault({false, 2});
    auto *row = new AutolockWithSessionPreferenceWidget(context);
    app.home->layout()->addWidget(row);
    app.home->layout()->activate();
    ToggleSwitch *toggle = row->toggle();
    ASSERT_TRUE(waitUntil([&] { return toggle->isVisible(); }));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              QStringLiteral("Automatically lock vault when session gets locked"));

    const struct {
        const char *way;
        std::function<void()> operate;
    } ways[] = {
        {"mouse", [&] { app.clickAt(toggle); }},
        {"Space key",
         [&] {
             toggle->setFocus();
             app.pressKey(Qt::Key_Space);
         }},
        {"accessible action",
         [&] {
             accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
    };
    bool expected = false;
    for (const auto &way : ways) {
        for (int turn = 0; turn < 2; ++turn) {
            SCOPED_TRACE(std::string(way.way) + (expected ? " off" : " on"));
            expected = !expected;
            way.operate();
            EXPECT_TRUE(waitUntil(
                [&] { return stored(app.core, 2) == expected && toggle->isOn() == expected; }));
            EXPECT_EQ(context.autolockWithSessionPreference().value(), expected);
            EXPECT_EQ(accessible->state().checked, expected);
        }
    }
}

} // namespace
} // namespace trelvane::app
