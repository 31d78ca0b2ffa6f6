// The route stack: programmatic moves always act; a person's back request may be refused.
#include "tests/app/shell/other_page.h"

#include <QAccessible>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using testing::AppHarness;
using testing::CountingPage;

using testing::OtherPage;

// Checks the route stack by pushing named pages and comparing the stack, the current page and the
// results handed to waiting flows. pushAndWait starts a flow that sleeps until its page leaves,
// then records the value in a shared Result. A pop with a value delivers it, while leaving by
// other ways resumes the flow with an invalid QVariant. Back requests, unlike direct pops, first
// ask the page.
struct Result {
    bool resumed = false;
    QVariant value;
};

QCoro::Task<void> pushAndWait(Navigator &navigator, Screen *page, std::shared_ptr<Result> into) {
    into->value = co_await navigator.pushForResult(page);
    into->resumed = true;
}

// Lists the stack from the bottom up, so "home" comes first and the current page last.
QStringList names(const Navigator &navigator) {
    QStringList out;
    for (auto *page : navigator.pages()) {
        out << page->objectName();
    }
    return out;
}

TEST(Navigator, PushForResultGetsWhatThePageWasPoppedWith) {
    AppHarness app;
    auto result = std::make_shared<Result>();
    pushAndWait(app.navigator(), new CountingPage(QStringLiteral("a")), result);
    EXPECT_EQ(app.navigator().currentWidget()->objectName(), QStringLiteral("a"));
    EXPECT_FALSE(result->resumed);
    // pop reports whether a page was removed: true here, and false below, where only the home page
    // is left.
    EXPECT_TRUE(app.navigator().pop(42));
    ASSERT_TRUE(result->resumed);
    EXPECT_EQ(result->value, QVariant(42));
    // The home page is never popped.
    EXPECT_FALSE(app.navigator().pop());
    EXPECT_EQ(app.navigator().current(), app.home);
}

TEST(Navigator, PopUntilPopToRootAndRemoveByType) {
    AppHarness app;
    auto &navigator = app.navigator();
    auto waiting = std::make_shared<Result>();
    navigator.push(new CountingPage(QStringLiteral("a")));
    navigator.push(new OtherPage(QStringLiteral("b")));
    pushAndWait(navigator, new CountingPage(QStringLiteral("c")), waiting);
    navigator.push(new OtherPage(QStringLiteral("d")));
    // Both b and d are of this type; the lookup gives the one nearest the bottom.
    EXPECT_EQ(navigator.find<OtherPage>()->objectName(), QStringLiteral("b"));

    // Takes matches from anywhere in the stack, not just the top: home, a, b, c, d loses b and d,
    // and c becomes current.
    EXPECT_EQ(navigator.removeByType<OtherPage>(), 2);
    EXPECT_EQ(names(navigator), (QStringList{"home", "a", "c"}));
    EXPECT_EQ(navigator.current()->objectName(), QStringLiteral("c"));

    // The page that satisfies the predicate stays; only those above it go, here c.
    navigator.popUntil([](Screen *page) { return page->objectName() == QStringLiteral("a"); });
    EXPECT_EQ(names(navigator), (QStringList{"home", "a"}));
    // Left any other way than a pop with a result: no result.
    ASSERT_TRUE(waiting->resumed);
    EXPECT_FALSE(waiting->value.isValid());

    navigator.push(new CountingPage(QStringLiteral("e")));
    navigator.popToRoot();
    EXPECT_EQ(names(navigator), (QStringList{"home"}));
    EXPECT_EQ(navigator.currentWidget(), app.home);
}

TEST(Navigator, APageMayRefuseABackRequestButNotAProgrammaticPop) {
    AppHarness app;
    auto *page = new CountingPage(QStringLiteral("editor"));
    page->allowPop = false;
    app.navigator().push(page);
    app.pressKey(Qt::Key_Escape);
    EXPECT_FALSE(app.navigator().maybePop());
    EXPECT_EQ(app.navigator().current(), page);
    page->allowPop = true;
    app.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.navigator().current(), app.home);

    auto *stubborn = new CountingPage(QStringLiteral("stubborn"));
    stubborn->allowPop = false;
    app.navigator().push(stubborn);
    // allowPop is false, yet a direct pop succeeds: the page is consulted only for back requests.
    EXPECT_TRUE(app.navigator().pop());
    EXPECT_EQ(app.navigator().current(), app.home);
}

TEST(Navigator, APageMayPopItselfFromItsOwnButton) {
    AppHarness app;
    auto result = std::make_shared<Result>();
    auto *page = new CountingPage(QStringLiteral("self"));
    // The handler pops the page while its own button is still emitting clicked, so the page must
    // outlive that emission. Using page as the context object ends the connection along with it.
    QObject::connect(page->button, &QPushButton::clicked, page,
                     [&app] { app.navigator().pop(QStringLiteral("done")); });
    pushAndWait(app.navigator(), page, result);
    app.clickAt(page->button);
    ASSERT_TRUE(result->resumed);
    EXPECT_EQ(result->value, QVariant(QStringLiteral("done")));
}

} // namespace
} // namespace trelvane::app

namespace trelvane::app {
namespace {

// A scrolled page covered by another keeps the children a screen reader counted: asking for each
// of them (or one past them) answers something or nothing, never memory that is not a widget.
TEST(Navigator, AScrolledPageCoveredByAnotherKeepsItsAccessibleChildren) {
    AppHarness app;
    auto *page = new CountingPage(QStringLiteral("scrolled"));
    auto *area = new QScrollArea(page);
    auto *tall = new QWidget;
    // Far taller than the window, which forces the vertical scroll bar to appear and so adds an
    // accessible child beside the viewport.
    tall->setMinimumHeight(5000);
    area->setWidget(tall);
    page->layout()->addWidget(area);
    app.navigator().push(page);
    // The scroll bar is shown only once layout has run in an exposed window; without this wait the
    // count below could miss it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area->window()));
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(iface, nullptr);
    // Counted while the scroll bar is visible. Covering the page hides the bar, and the loop then
    // asks with this earlier count, as a client holding old numbers would.
    const int counted = iface->childCount();
    ASSERT_GE(counted, 2);
    app.navigator().push(new CountingPage(QStringLiteral("cover")));
    ASSERT_FALSE(area->verticalScrollBar()->isVisible());
    for (int index = 0; index < counted; ++index) {
        QAccessibleInterface *child = iface->child(index);
        ASSERT_NE(child, nullptr) << index;
        EXPECT_TRUE(child->isValid()) << index;
        // Looking the child up must lead back to the same index, so the order has not shifted
        // either.
        EXPECT_EQ(iface->indexOfChild(child), index);
    }
    EXPECT_EQ(iface->child(counted), nullptr);
}

} // namespace
} // namespace trelvane::app
