// Toasts: one replaces the others, several stack, clicks go through them, they leave after 8 s.
#include "app/shell/trelvane_notifications.h"
#include "testing/app/app_harness.h"
#include "testing/app/try_wait.h"

#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using testing::AppHarness;

// Distance of a toast's bottom edge above the window's bottom edge.
int offsetOf(const ToastWidget *toast) {
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a parent 600
    // high, a toast at y 530 with height 40 has bottom 569, and 600 - 569 - 1 gives 30.
    return toast->parentWidget()->height() - toast->geometry().bottom() - 1;
}

TEST(Toasts, ASecondToastReplacesTheFirst) {
    AppHarness app;
    TrelvaneNotifications::error(QStringLiteral("first"));
    TrelvaneNotifications::error(QStringLiteral("second"));
    // Read straight after the calls: a replaced toast leaves this list at once, even though its
    // widget may live on until its hiding animation ends.
    const auto shown = app.window->toastHost().shownToasts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("second"));
    EXPECT_EQ(shown[0]->type(), NotificationType::error);
    EXPECT_EQ(offsetOf(shown[0]), 30);
    EXPECT_EQ(shown[0]->width(), 240);
    // Centred.
    EXPECT_EQ(shown[0]->x(), (app.window->width() - 240) / 2);
}

TEST(Toasts, SeveralStackFromTheBottomUpAndKeepEarlierOnes) {
    AppHarness app;
    TrelvaneNotifications::info(QStringLiteral("earlier"));
    // Four entries make three toasts, because "a" occurs twice. With the earlier one that gives
    // the four counted below. Offsets grow by 64 for each toast: 30, 94, 158.
    TrelvaneNotifications::notifyMultiple({{QStringLiteral("a"), NotificationType::success},
                                           {QStringLiteral("b"), NotificationType::error},
                                           {QStringLiteral("a"), NotificationType::error},
                                           {QStringLiteral("c"), NotificationType::error}});
    const auto shown = app.window->toastHost().shownToasts();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("earlier"));
    // A text given twice keeps its first place and its last kind.
    const QList<std::tuple<QString, NotificationType, int>> expected = {
        {QStringLiteral("a"), NotificationType::error, 30},
        {QStringLiteral("b"), NotificationType::error, 94},
        {QStringLiteral("c"), NotificationType::error, 158}};
    // Index 0 holds the earlier toast, so the new ones are compared from i + 1.
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i + 1]->text(), std::get<0>(expected[i]));
        EXPECT_EQ(shown[i + 1]->type(), std::get<1>(expected[i]));
        EXPECT_EQ(offsetOf(shown[i + 1]), std::get<2>(expected[i]));
    }
    // A single toast removes them all.
    TrelvaneNotifications::success(QStringLiteral("done"));
    EXPECT_EQ(app.window->toastHost().shownToasts().size(), 1);
}

// A lasting success stays through later single toasts, which show above it; a new lasting one
// replaces everything, and it still leaves after its 8 seconds.
TEST(Toasts, ALastingSuccessStaysBelowLaterToasts) {
    AppHarness app;
    // Reads the host anew on each call, giving text and offset in list order, so one comparison
    // covers content, order and position.
    const auto shown = [&] {
        QList<QPair<QString, int>> toasts;
        for (const ToastWidget *toast : app.window->toastHost().shownToasts()) {
            toasts.append({toast->text(), offsetOf(toast)});
        }
        return toasts;
    };
    TrelvaneNotifications::info(QStringLiteral("earlier"));
    TrelvaneNotifications::lastingSuccess(QStringLiteral("made"));
    TrelvaneNotifications::error(QStringLiteral("first"));
    TrelvaneNotifications::error(QStringLiteral("second"));
    // "earlier" went when the lasting toast came, and "first" when "second" came. The lasting one
    // keeps the bottom place at 30 and the single toast sits one step of 64 above it.
    EXPECT_EQ(shown(), (QList<QPair<QString, int>>{{QStringLiteral("made"), 30},
                                                   {QStringLiteral("second"), 94}}));
    EXPECT_EQ(app.window->toastHost().shownToasts().value(0)->type(), NotificationType::success);

    TrelvaneNotifications::lastingSuccess(QStringLiteral("made again"));
    EXPECT_EQ(shown(), (QList<QPair<QString, int>>{{QStringLiteral("made again"), 30}}));
    // Moves the harness's timers forward instead of sleeping. Had the lasting toast survived,
    // "later" would be at 94 and not at 30.
    app.timers->advance(std::chrono::seconds(8));
    TrelvaneNotifications::info(QStringLiteral("later"));
    EXPECT_EQ(shown(), (QList<QPair<QString, int>>{{QStringLiteral("later"), 30}}));
}

TEST(Toasts, ClicksReachTheControlBeneath) {
    AppHarness app;
    // Bring the home page's button under where the toast sits.
    auto *button = app.home->button;
    button->setFixedHeight(40);
    // Puts the button's top 60 above the page's bottom edge; with its height of 40 it ends 20
    // above. The toast's bottom edge is at 30, so the two overlap.
    button->move(button->x(), app.home->height() - 30 - 30);
    TrelvaneNotifications::info(QStringLiteral("over the button"));
    auto *toast = app.window->toastHost().shownToasts().value(0);
    ASSERT_NE(toast, nullptr);
    const QPoint inToast = toast->rect().center();
    // The toast and the button have different parents, so the point is mapped up to the window and
    // then down into the button.
    const QPoint inButton =
        button->mapFrom(app.window.get(), toast->mapTo(app.window.get(), inToast));
    // Guards the setup: if the toast's centre missed the button, the click would prove nothing
    // about passing through.
    ASSERT_TRUE(button->rect().contains(inButton));
    app.clickAt(button, inButton);
    EXPECT_EQ(app.home->clicks, 1);
}

TEST(Toasts, VanishAfterEightSeconds) {
    AppHarness app;
    TrelvaneNotifications::info(QStringLiteral("short-lived"));
    QPointer<ToastWidget> toast = app.window->toastHost().shownToasts().value(0);
    // Stops one millisecond short, then adds it, which pins the limit at exactly 8000 ms: still
    // shown at 7999, gone from the list at 8000.
    app.timers->advance(std::chrono::milliseconds(7999));
    EXPECT_EQ(app.window->toastHost().shownToasts().size(), 1);
    app.timers->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(app.window->toastHost().shownToasts().isEmpty());
    // Gone once its hiding animation ended.
    TRELVANE_TRY_VERIFY(toast.isNull());
}

TEST(Toasts, LongTextShrinksWrapsAndIsCutAfterTwelveLines) {
    AppHarness app;
    QStringList words;
    // Enough words to exceed twelve lines even at the smaller font, so that shrinking, wrapping
    // and cutting all take place.
    for (int i = 0; i < 400; ++i) {
        words << QStringLiteral("word%1").arg(i);
    }
    TrelvaneNotifications::error(words.join(QLatin1Char(' ')));
    auto *toast = app.window->toastHost().shownToasts().value(0);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->fontPixelSize(), 12);
    ASSERT_EQ(toast->lines().size(), 12);
    // U+2026 is the ellipsis character; it marks the cut on the last line, while text() below
    // still returns all 400 words.
    EXPECT_TRUE(toast->lines().last().endsWith(QChar(0x2026)));
    EXPECT_TRUE(toast->lines().first().startsWith(QStringLiteral("word0 word1")));
    // Readable by assistive technologies: the whole text.
    EXPECT_EQ(toast->text(), words.join(QLatin1Char(' ')));

    TrelvaneNotifications::info(QStringLiteral("short"));
    // Fetched again because the single toast replaced the long one, whose widget is on its way
    // out. Short text gets the larger size, 14 instead of 12.
    toast = app.window->toastHost().shownToasts().value(0);
    EXPECT_EQ(toast->fontPixelSize(), 14);
    EXPECT_EQ(toast->lines(), QStringList{QStringLiteral("short")});
}

TEST(Toasts, ShowOutsideTextAsPlainText) {
    AppHarness app;
    TrelvaneNotifications::info(QStringLiteral("<b>x</b><img src=y>"));
    auto *toast = app.window->toastHost().shownToasts().value(0);
    EXPECT_EQ(toast->textFormat(), Qt::PlainText);
    // The tags must also appear literally in the laid-out lines, not only be covered by the format
    // flag.
    EXPECT_EQ(toast->lines(), QStringList{QStringLiteral("<b>x</b><img src=y>")});
}

} // namespace
} // namespace trelvane::app
