// The shared dialogs, answered with clicks and keys in the real window.
#include "app/dialogs/shared_dialog.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/features/trusted_contacts/trusted_contact_picker.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/clipboard_button.h"
#include "model/states/element_states.h"
#include "testing/app/app_harness.h"
#include "testing/app/awaited_answer.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "tests/app/clipboard/clipboard_fakes.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace trelvane::app {
namespace {

using testing::AppHarness;
using testing::keepVoid;
using testing::start;

// Searches the topmost layer alone, so a dialog lying under another is not found. The result is
// null when no layer is open, or when no child has both this object name and type W; callers that
// go on to dereference it rely on the dialog being open.
template <typename W = QPushButton> W *in(AppHarness &app, const char *name) {
    auto *top = app.layers().top();
    return top ? top->findChild<W *>(QString::fromLatin1(name)) : nullptr;
}

// The point is in window coordinates, three pixels in from the top left corner, where these tests
// expect the area around the dialog and not the dialog itself.
void clickOutside(AppHarness &app) {
    app.clickAt(app.window.get(), QPoint(3, 3));
}

// One window serves all four rows, so each row has to leave the layers empty for the next.
TEST(SharedDialogs, AConfirmationAnswersTrueOnlyForItsConfirmButton) {
    AppHarness app;
    // The word in "how" selects the gesture in the chain of ifs below and also names the row in a
    // failure message. A word the chain does not know would end up as a click outside.
    const struct {
        const char *how;
        bool expected;
    } cases[] = {{"confirm", true}, {"cancel", false}, {"escape", false}, {"outside", false}};
    for (const auto &c : cases) {
        auto answer =
            start(showConfirmationDialog(nullptr, QStringLiteral("Keep"),
                                         QStringLiteral("Remove it?"), QStringLiteral("Remove")));
        // Asserted because the next lines dereference the button; a missing dialog then ends the
        // test instead of crashing it.
        ASSERT_NE(in(app, "confirmationConfirm"), nullptr);
        // The labels are passed in mixed case and shown in capitals: "Remove" becomes "REMOVE",
        // "Keep" becomes "KEEP".
        EXPECT_EQ(in(app, "confirmationConfirm")->text(), QStringLiteral("REMOVE"));
        EXPECT_EQ(in(app, "confirmationCancel")->text(), QStringLiteral("KEEP"));
        const QString how = QString::fromLatin1(c.how);
        if (how == QStringLiteral("confirm")) {
            app.clickAt(in(app, "confirmationConfirm"));
        } else if (how == QStringLiteral("cancel")) {
            app.clickAt(in(app, "confirmationCancel"));
        } else if (how == QStringLiteral("escape")) {
            app.pressKey(Qt::Key_Escape);
        } else {
            clickOutside(app);
        }
        // Dismissing has to resume the waiting task as well. Without this check, a value that was
        // not yet set could pass for a refusal in the three rows that expect false.
        ASSERT_TRUE(answer->resumed) << c.how;
        EXPECT_EQ(answer->value, c.expected) << c.how;
        // The layer must be gone as soon as the answer is there, or the next row would look up its
        // buttons while this dialog is still open.
        EXPECT_EQ(app.layers().count(), 0);
    }
}

TEST(SharedDialogs, TheWarningBoxShowsOnlyWithAWarning) {
    AppHarness app;
    // Both passes run in the same window, first without the warning and then with it.
    for (const bool withWarning : {false, true}) {
        auto answer = start(showConfirmationDialog(
            nullptr, QStringLiteral("Cancel"), QStringLiteral("Leave the vault?"),
            QStringLiteral("Leave"), QStringLiteral("Leave"),
            withWarning ? std::optional<QString>(QStringLiteral("<b>Nothing</b> is kept."))
                        : std::nullopt));
        auto *tile = in<AdviceTile>(app, "confirmationWarning");
        // Without a warning the tile must not exist at all; a hidden one would still be found by
        // name and fail here.
        EXPECT_EQ(tile != nullptr, withWarning);
        if (tile) {
            EXPECT_EQ(tile->color(), QColor(0xF6, 0xA4, 0x00));
            EXPECT_EQ(tile->textLabel()->text(), QStringLiteral("<b>Nothing</b> is kept."));
            // Plain text format means the tags stay visible as characters, so a warning that
            // contains a name or other outside text cannot change how it is drawn.
            EXPECT_EQ(tile->textLabel()->textFormat(), Qt::PlainText);
        }
        // Closes the dialog so that the next pass finds its own tile, or the absence of one, in
        // the top layer.
        app.pressKey(Qt::Key_Escape);
        EXPECT_TRUE(answer->resumed);
    }
}

// The three dialogs run one after another in one window, each closed by its own button or by
// Escape before the next opens.
TEST(SharedDialogs, DeletionAndMigrationHaveTheirRedButtons) {
    AppHarness app;
    auto deletion = start(showDeletionConfirmationDialog(nullptr, QStringLiteral("Delete it?")));
    EXPECT_EQ(in(app, "deletionCancel")->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(in(app, "deletionConfirm")->text(), QStringLiteral("DELETE"));
    // The style is chosen through the dynamic property "variant", so the test reads the property
    // and not a colour.
    EXPECT_EQ(in(app, "deletionConfirm")->property("variant").toString(), QStringLiteral("danger"));
    app.clickAt(in(app, "deletionConfirm"));
    EXPECT_TRUE(deletion->resumed && deletion->value);

    for (const bool goOn : {true, false}) {
        auto migration = start(migrationWarning(nullptr));
        // The red button is the cancelling one here, the reverse of the deletion dialog, where it
        // is the confirming one.
        EXPECT_EQ(in(app, "migrationCancel")->property("variant").toString(),
                  QStringLiteral("danger"));
        EXPECT_EQ(in(app, "migrationContinue")->text(), QStringLiteral("CONTINUE"));
        if (goOn) {
            app.clickAt(in(app, "migrationContinue"));
        } else {
            // Escape counts as not going on, so the second pass expects false.
            app.pressKey(Qt::Key_Escape);
        }
        ASSERT_TRUE(migration->resumed);
        EXPECT_EQ(migration->value, goOn);
    }

    // This dialog has no answer to compare, so a shared flag records that its task has ended.
    auto closed = std::make_shared<bool>(false);
    keepVoid(showInformationDialog(nullptr, QStringLiteral("Done"), QStringLiteral("All set.")),
             closed);
    EXPECT_EQ(in(app, "informationOk")->text(), QStringLiteral("OK"));
    app.clickAt(in(app, "informationOk"));
    EXPECT_TRUE(*closed);
}

// Covers the refusals first, then the three ways out: a typed text, an edited text and a cancel.
TEST(SharedDialogs, TheTextDialogRequiresATextAndKeepsItAsTyped) {
    AppHarness app;
    // No third argument, so the field starts empty; further down the same function gets a text to
    // edit.
    auto answer = start(showTextEditionDialog(nullptr, QStringLiteral("Folder name")));
    auto *field = in<QLineEdit>(app, "textEditionField");
    auto *error = in<QLabel>(app, "textEditionError");
    ASSERT_NE(field, nullptr);
    // The field is ready for typing as soon as the dialog opens.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(error->isVisible());
    // Save and Enter refuse an empty text; a click outside does nothing.
    app.clickAt(in(app, "textEditionSave"));
    // The error was hidden at the start and appears with the first refused save, not before the
    // user has tried.
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("This field is required"));
    // The click on Save may have taken the focus. Return has to reach the field itself, or this
    // would only try the button again.
    field->setFocus();
    app.pressKey(Qt::Key_Return);
    clickOutside(app);
    app.pressKey(Qt::Key_Escape);
    // Save, Return, a click outside and Escape have all been tried by now, and the same single
    // dialog must still be waiting.
    EXPECT_FALSE(answer->resumed);
    EXPECT_EQ(app.layers().count(), 1);
    // One blank is a text.
    field->setFocus();
    // The key goes to the window and from there to the widget with the focus, as real typing does,
    // which is why the field is focused first.
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    app.pressKey(Qt::Key_Return);
    ASSERT_TRUE(answer->resumed);
    // The check for an empty text must not trim: one blank is accepted and comes back as one
    // blank.
    EXPECT_EQ(answer->value, std::optional<QString>(QStringLiteral(" ")));

    // The two blanks on either side of "Bank" have to survive both the filling of the field and
    // the saving.
    auto edited =
        start(showTextEditionDialog(nullptr, QStringLiteral("Name"), QStringLiteral("  Bank  ")));
    EXPECT_EQ(in<QLineEdit>(app, "textEditionField")->text(), QStringLiteral("  Bank  "));
    app.clickAt(in(app, "textEditionSave"));
    EXPECT_EQ(edited->value, std::optional<QString>(QStringLiteral("  Bank  ")));

    auto cancelled =
        start(showTextEditionDialog(nullptr, QStringLiteral("Name"), QStringLiteral("Bank")));
    app.clickAt(in(app, "textEditionCancel"));
    ASSERT_TRUE(cancelled->resumed);
    // Cancelling gives no value at all, which a caller can tell from any text, even though the
    // field still held "Bank".
    EXPECT_EQ(cancelled->value, std::nullopt);
}

TEST(SharedDialogs, TheAccountPickerAnswersTheChosenId) {
    AppHarness app;
    // Fills the three members these tests need and leaves the other fields at their defaults.
    auto account = [](const char *id, const char *name, const char *login) {
        InternetAccountState::Fields fields;
        fields.id = QString::fromLatin1(id);
        fields.name = QString::fromLatin1(name);
        fields.login = QString::fromLatin1(login);
        return InternetAccountState(fields);
    };
    // Both accounts are called "Bank", so the login in brackets is what tells the entries apart.
    auto answer = start(showInternetAccountPicker(
        nullptr, {account("id-a", "Bank", "ann"), account("id-b", "Bank", "bob")}));
    auto *choices = in<QComboBox>(app, "internetAccountChoices");
    ASSERT_NE(choices, nullptr);
    // Index -1 means no entry is chosen: the picker must not suggest the first account, and OK
    // stays disabled until there is a choice.
    EXPECT_EQ(choices->currentIndex(), -1);
    EXPECT_EQ(choices->itemText(1), QStringLiteral("Bank (bob)"));
    auto *ok = in(app, "pickerOk");
    EXPECT_FALSE(ok->isEnabled());
    // A click on the disabled button must not answer the dialog.
    app.clickAt(ok);
    EXPECT_FALSE(answer->resumed);
    choices->setCurrentIndex(1);
    EXPECT_TRUE(ok->isEnabled());
    app.clickAt(ok);
    ASSERT_TRUE(answer->resumed);
    // The answer is the account's id, neither the label nor the position: index 1, shown as "Bank
    // (bob)", gives "id-b".
    EXPECT_EQ(answer->value, std::optional<QString>(QStringLiteral("id-b")));

    // A single account is not chosen on the user's behalf either; Escape still answers with
    // nothing.
    auto dismissed = start(showInternetAccountPicker(nullptr, {account("id-a", "A", "a")}));
    app.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(dismissed->resumed);
    EXPECT_EQ(dismissed->value, std::nullopt);
}

// A screen reader chooses by the entry's own action, as a click on the entry would: the account
// picker and the trusted-contact picker alike.
TEST(SharedDialogs, APickersEntryIsChosenByItsAccessibleAction) {
    AppHarness app;
    InternetAccountState::Fields fields;
    fields.id = QStringLiteral("id-b");
    fields.name = QStringLiteral("Bank");
    fields.login = QStringLiteral("bob");
    const QList<InternetAccountState> accounts = {InternetAccountState(fields)};
    // The contact has the same id as the account above, so one expected answer serves both rows.
    const QList<Contact> contacts = {
        {.id = QStringLiteral("id-b"), .name = QStringLiteral("Bob"), .invitationPending = false}};
    const struct {
        const char *choices;
        const char *ok;
        QString entry;
        // A function and not a ready task, so that each picker opens only when its own row runs.
        // The captured lists outlive the loop.
        std::function<QCoro::Task<std::optional<QString>>()> show;
    } pickers[] = {
        {"internetAccountChoices", "pickerOk", QStringLiteral("Bank (bob)"),
         [&] { return showInternetAccountPicker(nullptr, accounts); }},
        {"trustedContactChoices", "trustedContactOk", QStringLiteral("Bob"),
         [&] { return showTrustedContactPicker(app.home, contacts); }},
    };
    for (const auto &picker : pickers) {
        SCOPED_TRACE(picker.choices);
        auto answer = start(picker.show());
        auto *choices = in<QComboBox>(app, picker.choices);
        ASSERT_NE(choices, nullptr);
        QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(choices);
        // Qt's combo box interface has the popup's list as its first child, and the entries are
        // children of that list.
        ASSERT_TRUE(combo && combo->childCount() > 0 && combo->child(0));
        QAccessibleInterface *list = combo->child(0);
        QAccessibleInterface *entry = nullptr;
        // Entries are matched by the name a screen reader would speak. The loop stops at the first
        // match, and entry stays null when there is none.
        for (int i = 0; i < list->childCount() && !entry; ++i) {
            QAccessibleInterface *child = list->child(i);
            entry = child && child->text(QAccessible::Name) == picker.entry ? child : nullptr;
        }
        ASSERT_TRUE(entry && entry->actionInterface());
        // Triggers the first action the entry offers. With no action, value(0) gives an empty name
        // instead of reading beyond the list, and the index check below fails.
        entry->actionInterface()->doAction(entry->actionInterface()->actionNames().value(0));
        // The action must already have made the choice, since OK is clicked next.
        EXPECT_EQ(choices->currentIndex(), 0);
        app.clickAt(in(app, picker.ok));
        ASSERT_TRUE(answer->resumed);
        EXPECT_EQ(answer->value, std::optional<QString>(QStringLiteral("id-b")));
    }
}

TEST(SharedDialogs, TheUrlDialogShowsTheLinkAsAReadableQrCode) {
    AppHarness app;
    testing::ClipboardFakes fakes(app.core);
    testing::RecordingToastSink toasts;
    app.window->app().setToastSink(&toasts);
    // The query mixes a second parameter, percent escapes and a plus sign, so decoding or encoding
    // the address anywhere on its way would show in the comparisons.
    const QString url =
        QStringLiteral("https://pro.example.com/device-protocol?code=AbCd1234-EfGh5678&x=%C3%A9+1");
    auto closed = std::make_shared<bool>(false);
    keepVoid(showUrlDialog(nullptr, url), closed);
    auto *shown = in<QLabel>(app, "urlDialogUrl");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), url);
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
    auto *code = in<QrCodeView>(app, "qrCode");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->size(), QSize(200, 200));
    // Not dismissible.
    clickOutside(app);
    app.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.layers().count(), 1);

    // The copy button copies the address as an ordinary text and leaves the dialog open.
    auto *copy = in<ClipboardButton>(app, "urlDialogCopy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy Url"));
    app.clickAt(copy);
    // Waited for, since the copy may finish after the click returns. The host's own list of copies
    // must stay empty, which shows that the text took the plain way.
    TRELVANE_TRY_COMPARE(fakes.plain->texts, QStringList{url});
    EXPECT_TRUE(fakes.host->copies.isEmpty());
    EXPECT_EQ(app.layers().count(), 1);

    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty()) {
        // Decoding needs an outside tool. Where it is absent the test says so and goes on, so the
        // rest still counts.
        std::printf("zbarimg is not installed (package zbar-tools): QR code not decoded\n");
    } else {
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("dialog.png"));
        // The whole dialog is grabbed, text and buttons included, so the code has to be readable
        // in its real surroundings.
        ASSERT_TRUE(app.layers().top()->grab().save(png));
        QProcess decode;
        decode.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        ASSERT_TRUE(decode.waitForFinished(30000));
        // The raw mode prints the content without the kind of code in front, and trimming takes
        // off the line end, which leaves exactly the address.
        EXPECT_EQ(QString::fromUtf8(decode.readAllStandardOutput()).trimmed(), url);
    }
    app.clickAt(in(app, "urlDialogCancel"));
    EXPECT_TRUE(*closed);
}

// A message longer than the window scrolls inside the dialog; the buttons stay reachable.
TEST(SharedDialogs, ALongMessageScrollsInsideTheWindow) {
    AppHarness app;
    // Far too small for the 400 words below, which forces the body to scroll.
    app.window->resize(420, 320);
    QStringList words;
    for (int i = 0; i < 400; ++i) {
        words << QStringLiteral("word%1").arg(i);
    }
    auto answer = start(showConfirmationDialog(nullptr, QStringLiteral("No"), words.join(' '),
                                               QStringLiteral("Yes")));
    // The cast is unchecked and holds because the confirmation is the one dialog opened here.
    auto *dialog = static_cast<SharedDialog *>(app.layers().top());
    // Lets pending layout work finish before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_LE(dialog->geometry().bottom(), app.layers().height());
    // A maximum above zero means that the text is taller than the visible part of the body.
    EXPECT_GT(dialog->bodyScroll()->verticalScrollBar()->maximum(), 0);
    auto *yes = in(app, "confirmationConfirm");
    // The button's lower right corner, in dialog coordinates, must lie inside the dialog. As the
    // dialog's own bottom was checked against the window, the button is on screen without
    // scrolling.
    EXPECT_TRUE(dialog->rect().contains(yes->mapTo(dialog, yes->rect().bottomRight())));
    app.clickAt(yes);
    ASSERT_TRUE(answer->resumed);
    EXPECT_TRUE(answer->value);
}

TEST(SharedDialogs, ADialogWhoseOwnerGoesAnswersAsDismissed) {
    AppHarness app;
    // The owner is a plain child of the home page, deleted by hand below while the dialog is still
    // open.
    auto *owner = new QWidget(app.home);
    auto answer = start(showConfirmationDialog(owner, QStringLiteral("No"), QStringLiteral("?"),
                                               QStringLiteral("Yes")));
    delete owner;
    // The answer may need a turn of the event loop after the deletion. What matters is that the
    // waiting task ends with false and does not hang.
    TRELVANE_TRY_VERIFY(answer->resumed);
    EXPECT_FALSE(answer->value);
}

} // namespace
} // namespace trelvane::app
