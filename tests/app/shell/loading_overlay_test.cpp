// The blocking overlay: while an operation runs under it, nothing reaches the page beneath.
#include "app/shell/container_screen.h"
#include "app/shell/run_with_loading.h"
#include "testing/app/app_harness.h"
#include "testing/app/pending_operation.h"
#include "testing/await.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using testing::AppHarness;
using testing::CountingPage;
using testing::PendingOperation;

// Runs operations under the loading overlay and checks what the user can reach meanwhile and what
// comes back afterwards. A PendingOperation stays open until the test calls succeed or fail, which
// gives a window in which to click, press keys or use accessibility actions. The result lands in a
// shared OverlayRun, whose empty optional means that the flow has not finished. Most tests then
// end the operation and check that the page, its focus and its enabled states are back.
struct OverlayRun {
    std::optional<Outcome<int>> outcome;
};

// A failing operation does not throw out of the co_await: it arrives as a failed Outcome, so the
// optional is filled on success and on failure alike. The task is started and dropped by the
// tests, hence the parameters taken by value, which the coroutine frame keeps.
QCoro::Task<void> runUnderOverlay(QCoro::Task<int> operation, std::optional<QString> message,
                                  std::shared_ptr<OverlayRun> into) {
    auto outcome = co_await runWithLoading(std::move(operation), std::move(message));
    into->outcome.emplace(std::move(outcome));
}

TEST(LoadingOverlay, BlocksClicksKeysAndBackWhileTheOperationRuns) {
    AppHarness app;
    auto *page = new CountingPage(QStringLiteral("second"));
    app.navigator().push(page);
    PendingOperation<int> operation;
    auto started = std::make_shared<OverlayRun>();
    // The call returns at the first suspension with the overlay already up, so the checks below
    // need no event loop turn.
    runUnderOverlay(operation.run(), QStringLiteral("Unlocking…"), started);

    auto &overlay = app.window->loadingOverlay();
    ASSERT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.spinner()->isVisible());
    EXPECT_TRUE(overlay.messageLabel()->isVisible());
    EXPECT_EQ(overlay.messageLabel()->text(), QStringLiteral("Unlocking…"));
    EXPECT_EQ(overlay.messageLabel()->textFormat(), Qt::PlainText);

    app.clickAt(page->button);
    app.pressKey(Qt::Key_Escape);
    app.pressKey(Qt::Key_Space);
    // The refusal comes from the overlay, not from the page: once the operation has ended, Escape
    // does pop this same page.
    EXPECT_FALSE(app.navigator().maybePop());
    EXPECT_EQ(page->clicks, 0);
    EXPECT_EQ(app.navigator().current(), page);

    operation.succeed(7);
    ASSERT_TRUE(started->outcome.has_value());
    ASSERT_TRUE(started->outcome->isSuccess());
    EXPECT_EQ(started->outcome->value(), 7);
    EXPECT_FALSE(overlay.isVisible());

    // Repeats the earlier click and Escape as a control, so the zero count above cannot come from
    // input that would never have arrived.
    app.clickAt(page->button);
    EXPECT_EQ(page->clicks, 1);
    app.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.navigator().current(), app.home);
}

// An assistive technology's press goes around the mouse and the keys: what the overlay covers is
// disabled, and gets its focus and enabled state back when the overlay goes.
TEST(LoadingOverlay, NothingBeneathCanBePressedByAnAssistiveTechnology) {
    AppHarness app;
    auto *page = new CountingPage(QStringLiteral("second"));
    // Disabled before the overlay appears. It must still be disabled afterwards, so lifting the
    // overlay has to restore each former state and not simply enable everything.
    auto *off = new QPushButton(QStringLiteral("off"), page);
    off->setEnabled(false);
    page->layout()->addWidget(off);
    app.navigator().push(page);
    page->button->setFocus(Qt::OtherFocusReason);
    // Calls the button's press action directly through its accessible interface. No mouse or key
    // event is made, so only the disabled state can stop it.
    const auto press = [](QWidget *button) {
        auto *accessible = QAccessible::queryAccessibleInterface(button);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(250); // a pressed button answers once its press animation ends
    };
    PendingOperation<int> operation;
    auto started = std::make_shared<OverlayRun>();
    runUnderOverlay(operation.run(), std::nullopt, started);
    press(page->button);
    EXPECT_EQ(page->clicks, 0);
    EXPECT_FALSE(page->button->isEnabled());

    operation.succeed(1);
    EXPECT_TRUE(page->button->isEnabled());
    EXPECT_FALSE(off->isEnabled());
    // Asks the window for its focus child and not the application for the active focus, so the
    // check does not depend on the window being active.
    EXPECT_EQ(app.window->focusWidget(), page->button);
    press(page->button);
    EXPECT_EQ(page->clicks, 1);
}

// A dialog beneath the overlay is covered too; closing it under the overlay leaves the page
// covered until the overlay goes.
TEST(LoadingOverlay, CoversOpenDialogsAndKeepsThePageCoveredWhenOneCloses) {
    AppHarness app;
    auto *dialog = new DialogLayer(QStringLiteral("Confirm"));
    auto *confirm = dialog->addButton(QStringLiteral("OK"), true, QStringLiteral("confirm"));
    auto answer = std::make_shared<QVariant>();
    [](LayerHost &host, Layer *layer, std::shared_ptr<QVariant> into) -> QCoro::Task<void> {
        *into = co_await host.open(layer);
    }(app.layers(), dialog, answer);
    PendingOperation<int> operation;
    auto started = std::make_shared<OverlayRun>();
    runUnderOverlay(operation.run(), std::nullopt, started);
    QAccessible::queryAccessibleInterface(confirm)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    // A press answers late, so wait as long as in the test above before concluding that it had no
    // effect.
    QTest::qWait(250);
    EXPECT_FALSE(answer->isValid());
    EXPECT_EQ(app.layers().count(), 1);

    // Closing the last dialog would normally give the page back. Here the overlay still covers it,
    // so the button may be enabled only after the operation ends.
    app.layers().closeAll();
    EXPECT_FALSE(app.home->button->isEnabled());
    operation.succeed(1);
    EXPECT_TRUE(app.home->button->isEnabled());
    EXPECT_TRUE(app.window->frame().isEnabled());
}

TEST(LoadingOverlay, WithoutMessageShowsTheSpinnerAlone) {
    AppHarness app;
    PendingOperation<int> operation;
    auto started = std::make_shared<OverlayRun>();
    runUnderOverlay(operation.run(), std::nullopt, started);
    EXPECT_TRUE(app.window->loadingOverlay().spinner()->isVisible());
    EXPECT_FALSE(app.window->loadingOverlay().messageLabel()->isVisible());
    // Ends the operation so that the flow finishes before the harness is torn down.
    operation.succeed(1);
}

// It holds the focus while it shows: a screen reader reads it as busy, by its message or else as
// loading.
TEST(LoadingOverlay, IsReadAsABusyIndicatorNamedByItsMessage) {
    const struct {
        std::optional<QString> message;
        QString name;
    } cases[] = {
        {QStringLiteral("Saving the vault"), QStringLiteral("Saving the vault")},
        {std::nullopt, QStringLiteral("Loading")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        // Each row gets a new window, so no message is left over from the previous one.
        AppHarness app;
        // Drives the overlay directly, without an operation, so this show needs its own hide
        // below.
        app.window->loading().show(row.message);
        LoadingOverlay &overlay = app.window->loadingOverlay();
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&overlay);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::ProgressBar);
        EXPECT_TRUE(read->state().busy);
        EXPECT_EQ(read->text(QAccessible::Name), row.name);
        app.window->loading().hide();
    }
}

// The overlay is not counted: the first operation to end removes it.
TEST(LoadingOverlay, TheFirstEndHidesItWhileAnotherStillRuns) {
    AppHarness app;
    PendingOperation<int> first;
    PendingOperation<int> second;
    auto a = std::make_shared<OverlayRun>();
    auto b = std::make_shared<OverlayRun>();
    runUnderOverlay(first.run(), QStringLiteral("one"), a);
    runUnderOverlay(second.run(), QStringLiteral("two"), b);
    // The later call replaces the message of the earlier one; the two are not queued.
    EXPECT_EQ(app.window->loadingOverlay().messageLabel()->text(), QStringLiteral("two"));
    first.succeed(1);
    EXPECT_FALSE(app.window->loadingOverlay().isVisible());
    EXPECT_TRUE(second.isPending());
    // The second operation ends with the overlay already hidden. Its outcome must still be
    // delivered: the overlay's visibility has no part in the result.
    second.succeed(2);
    EXPECT_EQ(b->outcome->value(), 2);
}

TEST(LoadingOverlay, OutcomeKeepsEngineErrorsAndWrapsEveryOtherFailure) {
    AppHarness app;
    {
        PendingOperation<int> operation;
        auto started = std::make_shared<OverlayRun>();
        runUnderOverlay(operation.run(), std::nullopt, started);
        operation.fail(CSVEmptyException());
        ASSERT_TRUE(started->outcome->isFailure());
        // as gives a non-null pointer only if the failure still has this type, so the engine's
        // exception went through unwrapped.
        EXPECT_NE(started->outcome->failure().as<CSVEmptyException>(), nullptr);
    }
    {
        PendingOperation<int> operation;
        auto started = std::make_shared<OverlayRun>();
        runUnderOverlay(operation.run(), std::nullopt, started);
        operation.fail(std::runtime_error("disk on fire"));
        ASSERT_TRUE(started->outcome->isFailure());
        // An exception from elsewhere is held in an UnhandledException, whose text must still
        // carry the original message so that the cause can be reported.
        const auto *wrapped = started->outcome->failure().as<UnhandledException>();
        ASSERT_NE(wrapped, nullptr);
        EXPECT_TRUE(QString::fromUtf8(wrapped->what()).contains(QStringLiteral("disk on fire")));
        EXPECT_FALSE(app.window->loadingOverlay().isVisible());
    }
}

// Before the interface starts (or after its window is gone) there is no overlay; the operation
// still gives its outcome.
TEST(LoadingOverlay, RunsWithoutAWindow) {
    // A precondition, not a result: an application left over from an earlier test would supply an
    // overlay and defeat the purpose of this one.
    ASSERT_EQ(tryGlobalAppRef(), nullptr);
    auto outcome = testing::await(
        runWithLoading([]() -> QCoro::Task<void> { co_return; }(), QStringLiteral("x")));
    EXPECT_TRUE(outcome.isSuccess());
}

} // namespace
} // namespace trelvane::app
