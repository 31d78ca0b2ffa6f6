// The footer of the vault tabs and the "PRO" chip, in the real window on a manual clock.
#include "app/features/vault_controls/footer.h"
#include "app/features/vault_controls/red_evora_label.h"
#include "app/shell/app_context.h"
#include "app/shell/loading_overlay.h"
#include "testing/app/app_harness.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace trelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;

// Tests the footer and the "PRO" label inside the window of AppHarness. FooterFixture puts real
// footers on the home page and records what their callbacks report, while LabelFixture does the
// same for the vaults whose recovery is run. Typing moves the manual clock, so the delay before a
// search is checked to the millisecond without real waiting. Footers made by one fixture share its
// lists and its clear counter.
struct FooterFixture {
    // Replaces any onSearch and onClear in the given options with the recorders. The footer
    // belongs to the home page, and events are handled before it is returned, so that its focus
    // and positions can be read at once.
    Footer *make(FooterOptions options) {
        options.onSearch = [this](const QString &text) { searches.append(text); };
        options.onClear = [this] { ++clears; };
        auto *footer = new Footer(globalAppRef(), std::move(options), harness.home);
        harness.home->layout()->addWidget(footer);
        footer->show();
        QCoreApplication::processEvents();
        return footer;
    }
    // Each key is followed by 50 ms, so when this returns the last keystroke is already 50 ms old;
    // the tests count that in. Only Latin-1 characters can be typed this way.
    void type(Footer *footer, const QString &text) {
        for (const QChar c : text) {
            QTest::keyClick(footer->searchField(), c.toLatin1());
            harness.timers->advance(50ms);
        }
    }

    AppHarness harness;
    QStringList searches;
    int clears = 0;
};

TEST(Footer, SearchesOnce200MillisecondsAfterTheLastKeystroke) {
    FooterFixture f;
    auto *footer = f.make({.initialSearch = QStringLiteral("x")});
    EXPECT_EQ(footer->searchField()->text(), QStringLiteral("x"));
    EXPECT_TRUE(footer->searchField()->hasFocus());
    EXPECT_EQ(footer->searchField()->placeholderText(), QStringLiteral("Search in my list"));
    footer->searchField()->clear();

    f.type(footer, QStringLiteral("abc"));
    EXPECT_TRUE(f.searches.isEmpty());
    // The last key is 50 ms old, so this brings it to 199 ms and the next step to exactly 200.
    // Each key restarts the delay: counted from the "a", the time would have run out earlier.
    f.harness.timers->advance(149ms);
    EXPECT_TRUE(f.searches.isEmpty());
    f.harness.timers->advance(1ms);
    EXPECT_EQ(f.searches, QStringList{QStringLiteral("abc")});
    // A further second shows that the search does not repeat.
    f.harness.timers->advance(1s);
    EXPECT_EQ(f.searches.size(), 1);

    // A new initial search from the tab: focus again, the typed text stays.
    footer->searchField()->clearFocus();
    footer->setInitialSearch(QStringLiteral("other"));
    EXPECT_TRUE(footer->searchField()->hasFocus());
    EXPECT_EQ(footer->searchField()->text(), QStringLiteral("abc"));
}

// A screen reader sets the text without any keystroke: the list is searched all the same.
TEST(Footer, TextSetByAnAssistiveTechnologySearchesAsTypingDoes) {
    // The two ways go through different parts of the accessibility interface: one replaces the
    // value of the field, the other inserts at position 0 through the editable text interface.
    const struct {
        const char *way;
        std::function<void(QAccessibleInterface *)> set;
    } ways[] = {
        {"value",
         [](QAccessibleInterface *field) {
             field->setText(QAccessible::Value, QStringLiteral("visa"));
         }},
        {"inserted text",
         [](QAccessibleInterface *field) {
             field->editableTextInterface()->insertText(0, QStringLiteral("visa"));
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        FooterFixture f;
        auto *footer = f.make({});
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(footer->searchField());
        ASSERT_TRUE(field && field->editableTextInterface());
        way.set(field);
        EXPECT_EQ(footer->searchField()->text(), QStringLiteral("visa"));
        // No time has passed since the text was set, unlike after typing, so the full 200 ms are
        // needed.
        f.harness.timers->advance(200ms);
        EXPECT_EQ(f.searches, QStringList{QStringLiteral("visa")});
    }
}

TEST(Footer, ClearFiltersEmptiesTheFieldWithoutSearchingThenClears) {
    FooterFixture f;
    auto *footer = f.make({});
    auto *clear = footer->clearFiltersButton();
    EXPECT_EQ(clear->text(), QStringLiteral("Clear filters"));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_FALSE(clear->isEnabled());

    f.type(footer, QStringLiteral("ab"));
    footer->setFiltersActive(true);
    // More than enough for the pending search: "b" was already 50 ms old. One search for "ab" is
    // now on record, and the list must stay like that to the end of the test.
    f.harness.timers->advance(200ms);
    ASSERT_EQ(f.searches, QStringList{QStringLiteral("ab")});
    EXPECT_TRUE(clear->isVisible());
    EXPECT_TRUE(clear->isEnabled());
    // Over the field's right end.
    EXPECT_EQ(clear->parentWidget(), footer->searchField());
    EXPECT_LE(clear->geometry().right(), footer->searchField()->width());

    // Pressed while a search is still pending: neither that search nor another runs.
    f.type(footer, QStringLiteral("c"));
    f.harness.clickAt(clear);
    f.harness.timers->advance(1s);
    EXPECT_TRUE(footer->searchField()->text().isEmpty());
    EXPECT_EQ(f.clears, 1);
    EXPECT_EQ(f.searches, QStringList{QStringLiteral("ab")});

    // Inactive: it ignores presses.
    footer->setFiltersActive(false);
    EXPECT_FALSE(clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(f.clears, 1);
}

TEST(Footer, TheMenuOpensUpwardsAndEachModeKeepsItsControls) {
    FooterFixture f;
    int added = 0;
    // The footer gets a pointer to this flag, so both sides work on one value: the test reads it
    // to see whether the menu is open and sets it to open or close the menu.
    SpeedDialOpenFlag open;
    auto *extra = new QPushButton(QStringLiteral("Filter"));
    extra->setObjectName(QStringLiteral("extraFilter"));
    auto *footer = f.make({.speedDialChildren = {TrelvaneSpeedDialChild(
                               QStringLiteral("Add a login"), QIcon(), [&] { ++added; })},
                           .menuOpen = &open,
                           .extraControls = {extra}});
    ASSERT_NE(footer->speedDialButton(), nullptr);
    EXPECT_TRUE(extra->isVisible());
    // Checks the order from left to right: search field, extra control, menu button.
    EXPECT_GT(extra->x(), footer->searchField()->geometry().right());
    EXPECT_GT(footer->speedDialButton()->x(), extra->geometry().right());
    EXPECT_EQ(footer->speedDialPanel(), nullptr);

    f.harness.clickAt(footer->speedDialButton());
    EXPECT_TRUE(open.value());
    QWidget *panel = footer->speedDialPanel();
    ASSERT_NE(panel, nullptr);
    // The vertical axis points down, so a bottom edge smaller than the button's top means that the
    // panel lies above it. The button's corner is mapped to the window to get a comparable
    // position.
    EXPECT_LT(panel->geometry().bottom(),
              footer->speedDialButton()->mapTo(f.harness.window.get(), QPoint()).y());
    auto *entry = panel->findChild<QToolButton *>(QStringLiteral("speedDialEntry0"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->accessibleName(), QStringLiteral("Add a login"));
    f.harness.clickAt(entry);
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(open.value());
    QCoreApplication::processEvents();
    EXPECT_EQ(footer->speedDialPanel(), nullptr);

    // The tab closes it through its flag as well.
    open.setValue(true);
    // Setting the flag opens and closes the panel within the call, so no events are handled before
    // these checks.
    EXPECT_NE(footer->speedDialPanel(), nullptr);
    open.setValue(false);
    EXPECT_EQ(footer->speedDialPanel(), nullptr);

    // Read-only: no extras and no menu; the search and "Clear filters" stay. Hidden menu: the
    // extras stay.
    auto *readOnlyExtra = new QPushButton(QStringLiteral("Filter"));
    auto *readOnly = f.make({.readOnly = true, .extraControls = {readOnlyExtra}});
    EXPECT_EQ(readOnly->speedDialButton(), nullptr);
    EXPECT_FALSE(readOnlyExtra->isVisible());
    EXPECT_TRUE(readOnly->searchField()->isVisible());
    EXPECT_NE(readOnly->clearFiltersButton(), nullptr);
    auto *hiddenExtra = new QPushButton(QStringLiteral("Filter"));
    auto *hidden = f.make({.extraControls = {hiddenExtra}, .hideMenu = true});
    EXPECT_EQ(hidden->speedDialButton(), nullptr);
    EXPECT_TRUE(hiddenExtra->isVisible());
}

TEST(Footer, TheMenuTakesTheFocusWhenItOpensAndGivesItBackWhenItCloses) {
    FooterFixture f;
    int added = 0;
    SpeedDialOpenFlag open;
    auto *footer =
        f.make({.speedDialChildren = {TrelvaneSpeedDialChild(QStringLiteral("Add a login"), QIcon(),
                                                             [&] { ++added; }),
                                      TrelvaneSpeedDialChild(QStringLiteral("Add a code"), QIcon(),
                                                             [] {})},
                .menuOpen = &open});
    QToolButton *dial = footer->speedDialButton();
    ASSERT_NE(dial, nullptr);
    // Handles pending events before asking, so that a focus change still waiting in the event loop
    // is seen.
    auto focused = [] {
        QCoreApplication::processEvents();
        return QApplication::focusWidget();
    };
    // Looks the panel up at each call, because every opening may have a new one. It may be called
    // only while the menu is open: a closed menu has no panel.
    auto entry = [footer](int number) {
        return footer->speedDialPanel()->findChild<QToolButton *>(
            QStringLiteral("speedDialEntry%1").arg(number));
    };

    // Opened by keys: the first entry has the focus, Tab goes to the next one; Escape closes it
    // and the menu button has the focus again.
    dial->setFocus();
    // The key goes to the window and not to the button, so it reaches whichever widget really has
    // the focus, as a key press by the user would.
    QTest::keyClick(f.harness.window->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(open.value());
    EXPECT_EQ(focused(), entry(0));
    f.harness.pressKey(Qt::Key_Tab);
    EXPECT_EQ(focused(), entry(1));
    f.harness.pressKey(Qt::Key_Escape);
    EXPECT_FALSE(open.value());
    EXPECT_EQ(footer->speedDialPanel(), nullptr);
    EXPECT_EQ(focused(), dial);

    // An entry pressed by keys runs and closes the menu; the focus is back on the button.
    QTest::keyClick(f.harness.window->windowHandle(), Qt::Key_Space);
    // Must hold before the next key: Space presses whatever has the focus, and on another widget
    // the checks below would say nothing about this entry.
    ASSERT_EQ(focused(), entry(0));
    QTest::keyClick(f.harness.window->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(open.value());
    EXPECT_EQ(focused(), dial);
}

struct LabelFixture {
    RedEvoraLabel *make() {
        // The label is a child of the home page but is not put in its layout. Its callback only
        // notes the vault index and ends at once, so a recovery leaves just an entry in the list.
        auto *label = new RedEvoraLabel(
            globalAppRef(),
            [this](std::int64_t index) -> QCoro::Task<void> {
                remigrated.append(index);
                co_return;
            },
            harness.home);
        label->show();
        return label;
    }
    // Looks only in the topmost layer and returns null when no layer is open or the button is not
    // in it, so that a test can assert before pressing.
    QPushButton *dialogButton(const char *name) const {
        auto *top = harness.layers().top();
        return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }

    AppHarness harness;
    QList<std::int64_t> remigrated;
};

TEST(RedEvoraLabel, TheEighthTapAndEveryLaterOneOfferTheRecovery) {
    LabelFixture f;
    globalAppRef().setCurrentVault({.isPro = true, .index = 5});
    auto *label = f.make();
    EXPECT_GT(label->width(), 0);
    // Seven taps must open nothing; the next one, the eighth, opens exactly one dialog.
    for (int tap = 1; tap <= 7; ++tap) {
        f.harness.clickAt(label);
    }
    EXPECT_EQ(f.harness.layers().count(), 0);

    f.harness.clickAt(label);
    ASSERT_EQ(f.harness.layers().count(), 1);
    ASSERT_NE(f.dialogButton("confirmationConfirm"), nullptr);
    EXPECT_EQ(f.dialogButton("confirmationConfirm")->text(), QStringLiteral("RECOVER"));
    // Cancel closes the dialog without running the recovery, and does not set the count back: the
    // very next tap is enough to offer it again.
    f.harness.clickAt(f.dialogButton("confirmationCancel"));
    EXPECT_EQ(f.harness.layers().count(), 0);
    EXPECT_TRUE(f.remigrated.isEmpty());

    // The ninth tap offers it again; Recover runs it for the current vault.
    f.harness.clickAt(label);
    ASSERT_EQ(f.harness.layers().count(), 1);
    f.harness.clickAt(f.dialogButton("confirmationConfirm"));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.remigrated, QList<std::int64_t>{5});
    // Seven taps, the eighth and the ninth make 9; presses on the dialog's buttons are not
    // counted.
    EXPECT_EQ(label->tapCount(), 9);

    // A new label starts counting again.
    auto *again = f.make();
    f.harness.clickAt(again);
    EXPECT_EQ(f.harness.layers().count(), 0);
}

} // namespace
} // namespace trelvane::app
