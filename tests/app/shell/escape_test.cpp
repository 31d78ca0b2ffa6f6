// Escape: a back request everywhere but in a text field, where it belongs to the field (a search
// field with text is emptied); an open dialog still closes on it.
#include "app/features/vault_controls/footer.h"
#include "testing/app/app_harness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace trelvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::CountingPage;

// Drives key presses through a full AppHarness window and checks which page is current afterwards
// and what the focused field still holds. A table covers the kinds of field one by one, with
// textOf reading the text back whatever the widget class. Two further tests cover the footer's
// delayed search, stepped by the harness timers, and a dialog awaited by a coroutine. In each, the
// page is pushed before the field is focused and the key is sent.
QString textOf(QWidget *field) {
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        return line->text();
    }
    if (auto *text = qobject_cast<QTextEdit *>(field)) {
        return text->toPlainText();
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        return plain->toPlainText();
    }
    if (auto *spin = qobject_cast<QSpinBox *>(field)) {
        return spin->text();
    }
    if (auto *combo = qobject_cast<QComboBox *>(field)) {
        return combo->currentText();
    }
    // Any other widget gives a null string, which Qt compares as equal to an empty one.
    return {};
}

TEST(Escape, InATextFieldItStaysInTheFieldElsewhereItGoesBack) {
    const struct {
        const char *name;
        // Takes the page so that a row can return the page's own button instead of a new widget.
        std::function<QWidget *(CountingPage *)> make;
        Qt::Key key;
        bool goesBack;
        // Compared only in rows that stay on the page; where goesBack is true this value is not
        // read.
        const char *textAfter;
    } cases[] = {
        {"line with text", [](CountingPage *) { return new QLineEdit(QStringLiteral("typed")); },
         Qt::Key_Escape, false, "typed"},
        {"empty line", [](CountingPage *) { return new QLineEdit; }, Qt::Key_Escape, false, ""},
        {"search with text",
         [](CountingPage *) {
             auto *search = new QLineEdit(QStringLiteral("bank"));
             // This call makes the difference from the plain line above: there "typed" survives
             // Escape, here "bank" is erased. The next row shows that an empty search still keeps
             // the key to itself.
             MainWindow::clearOnEscape(search);
             return search;
         },
         Qt::Key_Escape, false, ""},
        {"empty search",
         [](CountingPage *) {
             auto *search = new QLineEdit;
             MainWindow::clearOnEscape(search);
             return search;
         },
         Qt::Key_Escape, false, ""},
        {"text edit", [](CountingPage *) { return new QTextEdit(QStringLiteral("a note")); },
         Qt::Key_Escape, false, "a note"},
        {"plain text edit",
         [](CountingPage *) { return new QPlainTextEdit(QStringLiteral("a note")); },
         Qt::Key_Escape, false, "a note"},
        {"spin box",
         [](CountingPage *) {
             auto *spin = new QSpinBox;
             // A spin box accepts 0 to 99 by default, so 12 is kept as it is.
             spin->setValue(12);
             return spin;
         },
         Qt::Key_Escape, false, "12"},
        {"editable combo box",
         [](CountingPage *) {
             auto *combo = new QComboBox;
             // Must come before setEditText, since only an editable combo box has a line edit to
             // hold the text.
             combo->setEditable(true);
             combo->setEditText(QStringLiteral("typed"));
             return combo;
         },
         Qt::Key_Escape, false, "typed"},
        {"read-only line",
         [](CountingPage *) {
             auto *line = new QLineEdit(QStringLiteral("shown"));
             // Same class as the first row, yet Escape goes back: what counts is whether the field
             // can be edited, not its type.
             line->setReadOnly(true);
             return line;
         },
         Qt::Key_Escape, true, "shown"},
        {"plain combo box",
         [](CountingPage *) {
             auto *combo = new QComboBox;
             combo->addItem(QStringLiteral("one"));
             return combo;
         },
         Qt::Key_Escape, true, "one"},
        {"button", [](CountingPage *page) { return page->button; }, Qt::Key_Escape, true, ""},
        {"back key in a line",
         [](CountingPage *) { return new QLineEdit(QStringLiteral("typed")); }, Qt::Key_Back, true,
         "typed"},
    };
    // One window serves all rows, so each row has to leave the navigator at its root for the next.
    AppHarness app;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *page = new CountingPage(QStringLiteral("form"));
        QWidget *field = c.make(page);
        // The page's button is already in its layout; the other widgets are new and get the page
        // as parent here.
        if (field != page->button) {
            page->layout()->addWidget(field);
        }
        app.navigator().push(page);
        // Focus is set after the push because a page opens with the focus on its first control,
        // which need not be the field under test.
        field->setFocus(Qt::OtherFocusReason);
        // Going back may delete the page together with its field. The QPointer then turns null,
        // whereas the raw pointer would dangle.
        QPointer<QWidget> stays(field);
        app.pressKey(c.key);
        EXPECT_EQ(app.navigator().current(), c.goesBack ? app.home : page);
        if (!c.goesBack && stays) {
            EXPECT_EQ(textOf(field), QString::fromUtf8(c.textAfter));
        }
        // Removes the page in rows where Escape stayed in the field; in the others the home page
        // is already current.
        app.navigator().popToRoot();
        QCoreApplication::processEvents();
    }
}

// The vault screen's search: Escape empties the field and the list follows, as if the text had
// been erased by hand; the vault stays open.
TEST(Escape, InTheVaultSearchEmptiesTheSearch) {
    AppHarness app;
    QStringList searches;
    FooterOptions options;
    // Keeps each reported text in order, so the final comparison checks the number of searches as
    // well as their content.
    options.onSearch = [&](const QString &text) { searches << text; };
    auto *page = new CountingPage(QStringLiteral("vault"));
    auto *footer = new Footer(app.window->app(), options, page);
    page->layout()->addWidget(footer);
    app.navigator().push(page);
    auto *search = footer->findChild<QLineEdit *>(QStringLiteral("footerSearchField"));
    ASSERT_NE(search, nullptr);
    search->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(search, QStringLiteral("bank"));
    // The search waits for a pause in typing: four key presses followed by 200 ms give a single
    // "bank", not "b", "ba", "ban" and "bank". Emptying the field goes through the same wait,
    // hence the second advance.
    app.timers->advance(200ms);
    app.pressKey(Qt::Key_Escape);
    app.timers->advance(200ms);
    EXPECT_EQ(app.navigator().current(), page);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(searches, (QStringList{QStringLiteral("bank"), QString()}));
}

// A dismissible dialog still closes on Escape from its own field, and the page beneath stays.
TEST(Escape, InADialogsFieldClosesTheDialog) {
    AppHarness app;
    auto *page = new CountingPage(QStringLiteral("form"));
    app.navigator().push(page);
    auto *dialog = new DialogLayer(QStringLiteral("Name"));
    auto *field = new QLineEdit(QStringLiteral("typed"), dialog);
    dialog->content()->addWidget(field);
    // Shared with the coroutine, so the flag stays valid for as long as either side needs it.
    auto answered = std::make_shared<bool>(false);
    // The lambda object is gone at the end of this statement while the coroutine is still waiting.
    // It therefore captures nothing and takes what it needs as parameters, which are kept in the
    // coroutine's frame.
    [](LayerHost &host, Layer *layer, std::shared_ptr<bool> into) -> QCoro::Task<void> {
        co_await host.open(layer);
        *into = true;
    }(app.layers(), dialog, answered);
    field->setFocus(Qt::OtherFocusReason);
    app.pressKey(Qt::Key_Escape);
    // Set only after open() has resumed, so this shows that the code waiting on the dialog went
    // on, not merely that the dialog vanished.
    EXPECT_TRUE(*answered);
    EXPECT_EQ(app.layers().count(), 0);
    EXPECT_EQ(app.navigator().current(), page);
}

} // namespace
} // namespace trelvane::app
