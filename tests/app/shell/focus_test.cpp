// The keyboard focus of the window: it never stays on a hidden or covered widget when what held
// it goes away, pages open on their first control (never on a scroll area), and Return presses
// the focused button.
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "testing/app/app_harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace trelvane::app {
namespace {

using testing::AppHarness;

QPushButton *addButton(QWidget *parent, const QString &name) {
    auto *button = new QPushButton(name, parent);
    button->setObjectName(name);
    parent->layout()->addWidget(button);
    return button;
}

// A page laid out as the vault screen is: a search field, then a container holding the list and,
// beside it, the expanded row's own controls, then the footer's button.
struct ListPage {
    ListPage() : page(new Screen) {
        new QVBoxLayout(page);
        search = addButton(page, QStringLiteral("search"));
        container = new QWidget(page);
        new QVBoxLayout(container);
        page->layout()->addWidget(container);
        list = addButton(container, QStringLiteral("list"));
        row = new QWidget(container);
        new QVBoxLayout(row);
        container->layout()->addWidget(row);
        rowAction = addButton(row, QStringLiteral("rowAction"));
        footer = addButton(page, QStringLiteral("footer"));
    }
    Screen *page;
    QPushButton *search;
    QWidget *container;
    QPushButton *list;
    QWidget *row;
    QPushButton *rowAction;
    QPushButton *footer;
};

QWidget *focused(const AppHarness &app) {
    QCoreApplication::processEvents();
    return app.window->focusWidget();
}

QString nameOf(const QWidget *widget) {
    return widget ? widget->objectName() : QStringLiteral("nothing");
}

TEST(Focus, WhenTheFocusedRowGoesTheFocusMovesToWhatHeldIt) {
    // However the row goes: taken away under the loading overlay, under a dialog, or at once.
    enum class Cover { none, loading, dialog };
    for (const Cover cover : {Cover::none, Cover::loading, Cover::dialog}) {
        SCOPED_TRACE(static_cast<int>(cover));
        AppHarness app;
        ListPage list;
        app.navigator().push(list.page);
        list.rowAction->setFocus();
        ASSERT_EQ(focused(app), list.rowAction);

        std::optional<QCoro::Task<QVariant>> answer;
        QPointer<DialogLayer> dialog;
        if (cover == Cover::loading) {
            app.window->loading().show();
        } else if (cover == Cover::dialog) {
            dialog = new DialogLayer(QStringLiteral("Delete this item?"));
            dialog->addButton(QStringLiteral("Delete"), true, QStringLiteral("deleteButton"));
            answer.emplace(app.layers().open(dialog));
        }
        QCoreApplication::processEvents();
        list.row->hide();
        list.row->deleteLater();
        if (cover == Cover::loading) {
            app.window->loading().hide();
        } else if (cover == Cover::dialog) {
            dialog->finish(true);
        }
        QWidget *now = focused(app);
        EXPECT_EQ(now, list.list) << nameOf(now).toStdString();
        ASSERT_TRUE(now && now->isVisible());

        // The keys work from there.
        app.pressKey(Qt::Key_Tab);
        EXPECT_EQ(focused(app), list.footer) << nameOf(focused(app)).toStdString();
    }
}

TEST(Focus, APoppedPageGivesTheFocusBackToTheControlBeneath) {
    AppHarness app;
    QPushButton *second = addButton(app.home, QStringLiteral("second"));
    second->setFocus();
    ASSERT_EQ(focused(app), second);
    auto *page = new testing::CountingPage(QStringLiteral("pushed"));
    app.navigator().push(page);
    EXPECT_EQ(focused(app), page->button);
    app.navigator().pop();
    EXPECT_EQ(focused(app), second) << nameOf(focused(app)).toStdString();
}

TEST(Focus, APageOpensOnItsFirstControlNeverOnAScrollArea) {
    // Whether the focus was on the page beneath or nowhere.
    for (const bool focusBeneath : {true, false}) {
        SCOPED_TRACE(focusBeneath);
        AppHarness app;
        if (focusBeneath) {
            app.home->button->setFocus();
        } else {
            app.home->button->clearFocus();
        }
        auto *page = new Screen;
        new QVBoxLayout(page);
        auto *area = new QScrollArea(page);
        area->setWidgetResizable(true);
        page->layout()->addWidget(area);
        auto *content = new QWidget;
        new QVBoxLayout(content);
        QPushButton *first = addButton(content, QStringLiteral("first"));
        area->setWidget(content);
        app.navigator().push(page);
        EXPECT_EQ(focused(app), first) << nameOf(focused(app)).toStdString();
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    }
}

TEST(Focus, ReturnPressesTheFocusedButtonButNeverTicksABox) {
    AppHarness app;
    auto *tool = new QToolButton(app.home);
    app.home->layout()->addWidget(tool);
    auto *box = new QCheckBox(QStringLiteral("box"), app.home);
    app.home->layout()->addWidget(box);
    int toolClicks = 0;
    QObject::connect(tool, &QToolButton::clicked, tool, [&toolClicks] { ++toolClicks; });
    const struct {
        QWidget *target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int buttonClicks;
        int toolClicks;
    } cases[] = {
        {app.home->button, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {app.home->button, Qt::Key_Enter, Qt::KeypadModifier, 2, 0},
        // A modified Return is someone else's shortcut.
        {app.home->button, Qt::Key_Return, Qt::ControlModifier, 2, 0},
        {tool, Qt::Key_Return, Qt::NoModifier, 2, 1},
        {box, Qt::Key_Return, Qt::NoModifier, 2, 1},
    };
    for (const auto &c : cases) {
        c.target->setFocus();
        ASSERT_EQ(focused(app), c.target);
        QTest::keyClick(app.window->windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(app.home->clicks, c.buttonClicks);
        EXPECT_EQ(toolClicks, c.toolClicks);
    }
    EXPECT_FALSE(box->isChecked());
}

} // namespace
} // namespace trelvane::app
