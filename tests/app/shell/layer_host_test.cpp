// In-window dialogs: answers, dismissal, closing from outside, and flows whose screen goes away.
#include "app/shell/container_screen.h"
#include "app/shell/run_with_loading.h"
#include "testing/app/app_harness.h"
#include "testing/app/pending_operation.h"
#include "testing/app/try_wait.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using testing::AppHarness;
using testing::CountingPage;
using testing::PendingOperation;

// Each test opens a dialog from a coroutine, answers or closes it, and checks what the waiting
// flow received. The flows are started and their tasks dropped, so they report through a shared
// Answer that both the test and the coroutine frame keep alive. A button gives a valid bool, while
// dismissal or closing from outside gives an invalid QVariant. AskingPage covers the harder case,
// in which the flow belongs to a screen that may be destroyed while it waits.
struct Answer {
    bool resumed = false;
    QVariant value;
};

// Runs eagerly up to the co_await, so the layer is already open when the call returns and the
// tests can act on it at once. The value is stored before the flag, so a true resumed means value
// is final. The shared pointer is taken by value because the frame can outlive the caller's scope.
QCoro::Task<void> ask(LayerHost &host, Layer *layer, std::shared_ptr<Answer> into,
                      QWidget *owner = nullptr) {
    into->value = co_await host.open(layer, owner);
    into->resumed = true;
}

// The tests see true from removeButton and false from cancelButton, the bools given here. The
// message holds markup on purpose, so that the plain-text check has something that rich text would
// render differently.
DialogLayer *confirmDialog(bool dismissible = true) {
    auto *dialog = new DialogLayer(QStringLiteral("Remove this vault?"));
    dialog->addMessage(QStringLiteral("<b>x</b>"));
    dialog->addButton(QStringLiteral("Cancel"), false, QStringLiteral("cancelButton"));
    dialog->addButton(QStringLiteral("Remove"), true, QStringLiteral("removeButton"));
    dialog->setDismissible(dismissible);
    return dialog;
}

TEST(LayerHost, AButtonAnswersAndTheLayerGoes) {
    AppHarness app;
    auto answer = std::make_shared<Answer>();
    // A QPointer turns null when the dialog is destroyed, which lets the last check observe the
    // deletion without touching a dead object.
    QPointer<DialogLayer> dialog = confirmDialog();
    ask(app.layers(), dialog, answer);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(app.home->isEnabled() && app.home->isVisibleTo(app.window.get()) &&
                 app.window->frame().isEnabled());
    auto *remove = dialog->findChild<QPushButton *>(QStringLiteral("removeButton"));
    // The label was given as "Remove"; the button holds it in capitals, so look buttons up by
    // object name and not by text.
    EXPECT_EQ(remove->text(), QStringLiteral("REMOVE"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogMessage"))->textFormat(),
              Qt::PlainText);
    app.clickAt(remove);
    ASSERT_TRUE(answer->resumed);
    EXPECT_EQ(answer->value, QVariant(true));
    EXPECT_EQ(app.layers().count(), 0);
    EXPECT_TRUE(app.window->frame().isEnabled());
    TRELVANE_TRY_VERIFY(dialog.isNull());
}

TEST(LayerHost, ADismissibleDialogClosesOnEscapeAndOnAClickOutside) {
    AppHarness app;
    // Both passes share one window, so the second also shows that the first left no layer behind.
    for (const bool byEscape : {true, false}) {
        auto answer = std::make_shared<Answer>();
        auto *dialog = confirmDialog();
        ask(app.layers(), dialog, answer);
        if (byEscape) {
            app.pressKey(Qt::Key_Escape);
        } else {
            app.clickAt(app.window.get(), QPoint(5, 5));
        }
        ASSERT_TRUE(answer->resumed) << byEscape;
        // Dismissal is told apart from Cancel by validity alone: an invalid QVariant also converts
        // to false, so a caller that reads only toBool() treats both as a refusal.
        EXPECT_FALSE(answer->value.isValid());
        EXPECT_FALSE(answer->value.toBool());
        EXPECT_EQ(app.layers().count(), 0);
    }
    // The click outside closed the dialog only: it never reached the page.
    EXPECT_EQ(app.home->clicks, 0);
}

TEST(LayerHost, ANonDismissibleDialogStays) {
    AppHarness app;
    auto answer = std::make_shared<Answer>();
    auto *dialog = confirmDialog(false);
    ask(app.layers(), dialog, answer);
    app.pressKey(Qt::Key_Escape);
    app.clickAt(app.window.get(), QPoint(5, 5));
    // Even a back request made through the navigator is turned down while this dialog is open.
    EXPECT_FALSE(app.navigator().maybePop());
    EXPECT_FALSE(answer->resumed);
    EXPECT_EQ(app.layers().top(), dialog);
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(answer->resumed);
    EXPECT_EQ(answer->value, QVariant(false));
}

// The check of an answer runs under the overlay while its dialog stays open.
TEST(LayerHost, TheOverlayCoversAnOpenDialog) {
    AppHarness app;
    auto answer = std::make_shared<Answer>();
    auto *dialog = confirmDialog();
    ask(app.layers(), dialog, answer);
    PendingOperation<void> check;
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes its state as parameters, which are moved into the
    // coroutine frame. Captures would live in the temporary lambda, which is gone before the
    // operation ends.
    [](QCoro::Task<void> operation, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await runWithLoading(std::move(operation));
        *done = true;
    }(check.run(), done);
    app.pressKey(Qt::Key_Escape);
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("removeButton")));
    EXPECT_FALSE(answer->resumed);
    // Completing the operation resumes the flow inside this call, so the flag can be read without
    // running the event loop.
    check.succeed();
    EXPECT_TRUE(*done);
    // The same key that did nothing under the overlay now dismisses the dialog, which shows that
    // the overlay had held it back.
    app.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(answer->resumed);
}

TEST(LayerHost, PopToRootClosesOpenDialogsAndTheirFlowsResume) {
    AppHarness app;
    app.navigator().push(new CountingPage(QStringLiteral("second")));
    auto first = std::make_shared<Answer>();
    auto second = std::make_shared<Answer>();
    ask(app.layers(), confirmDialog(), first);
    // The second dialog cannot be dismissed by the user, yet popToRoot must still close it and let
    // its flow go on.
    ask(app.layers(), confirmDialog(false), second);
    EXPECT_EQ(app.layers().count(), 2);
    app.navigator().popToRoot();
    EXPECT_TRUE(first->resumed);
    EXPECT_TRUE(second->resumed);
    EXPECT_FALSE(second->value.isValid());
    EXPECT_EQ(app.navigator().current(), app.home);
    EXPECT_EQ(app.layers().count(), 0);
}

// A screen's flow awaiting its dialog, then the screen is deleted: the flow resumes with no
// answer, finds its screen gone and ends (leak detection sees a dropped flow).
class AskingPage : public Screen {
  public:
    using Screen::Screen;

    QCoro::Task<void> flow(LayerHost &host, std::shared_ptr<Answer> into) {
        // Must be taken before the co_await: afterwards this may dangle, and only the QPointer can
        // tell.
        QPointer<AskingPage> self(this);
        auto *dialog = new DialogLayer(QStringLiteral("Sure?"));
        dialog->addButton(QStringLiteral("Yes"), true, QStringLiteral("yesButton"));
        const QVariant answer = co_await host.open(dialog, this);
        // Written before the screen check because into lives in the coroutine frame, not in the
        // page, and so is valid either way.
        into->resumed = true;
        if (!self) {
            co_return;
        }
        into->value = answer;
        reacted = true;
    }
    bool reacted = false;
};

TEST(LayerHost, AFlowWhoseScreenIsDeletedMidAwaitEnds) {
    AppHarness app;
    auto answer = std::make_shared<Answer>();
    auto *page = new AskingPage();
    app.navigator().push(page);
    page->flow(app.layers(), answer);
    ASSERT_EQ(app.layers().count(), 1);
    app.navigator().pop();
    TRELVANE_TRY_VERIFY(answer->resumed);
    EXPECT_FALSE(answer->value.isValid());
    EXPECT_EQ(app.layers().count(), 0);
}

// The same, with the whole window going away under the flow.
TEST(LayerHost, AFlowEndsWhenTheWindowGoesAway) {
    // Declared outside the block so that it outlives the harness and can be read after the window
    // is destroyed.
    auto answer = std::make_shared<Answer>();
    {
        AppHarness app;
        auto *page = new AskingPage();
        app.navigator().push(page);
        page->flow(app.layers(), answer);
    }
    // No waiting here: the harness is gone, so its destruction must itself have resumed the flow.
    EXPECT_TRUE(answer->resumed);
}

} // namespace
} // namespace trelvane::app
