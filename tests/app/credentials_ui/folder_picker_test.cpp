// The folder picker, the "Create in folder" field and the folder creation dialog, over the real
// engine and window: which folders can be chosen, the confirmation, and what each answers.
// The engine's test app checks with GoogleTest itself.
#include <gtest/gtest.h>

#include "app/features/credentials/folder_picker.h"
#include "testing/app/awaited_answer.h"
#include "tests/app/credentials_tree/tree_fixtures.h"
#include "tests/app/vault/vault_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace trelvane::app::folder_picker_test {
namespace {

using test_support::waitUntil;
using testing::await;
using tree_test::Content;
using tree_test::folder;
using vault_test::EngineApp;

using testing::start;

// A personal vault, current, holding "Work" (with "Taxes" inside it) and an account at the root.
struct PickerApp : EngineApp {
    // The vault is made current before any folder is looked up, because idOf() reads the list of
    // the current vault. "Work" is created and its id kept before "Taxes", which needs it as
    // parent. settle() comes last, so tests start with no synchronisation under way.
    PickerApp() {
        vault = addPersonalVault(QStringLiteral("Family"));
        app().setCurrentVault({false, vault->description().index()});
        await(vault->createFolder(QStringLiteral("Work"), QStringLiteral("0_0")));
        work = idOf(QStringLiteral("Work"));
        await(vault->createFolder(QStringLiteral("Taxes"), work));
        await(vault->createInternetAccount(QStringLiteral("login"), QStringLiteral("Bank"),
                                           std::nullopt, QStringLiteral("0_0"),
                                           QStringLiteral("pw"), std::nullopt, QStringList()));
        settle();
    }

    // The synchronisation each change starts fails at once (no server): let it end.
    void settle() {
        EXPECT_TRUE(waitUntil(
            [&] { return synchronizationState(core).value().kind() != SyncState::Kind::syncing; }));
        // Runs the event loop a little longer, so that updates queued when the synchronisation
        // ended are delivered before a test reads the rows.
        QTest::qWait(20);
    }

    // Gives the id of the first row with this name, or an empty string when no row has it.
    QString idOf(const QString &name) {
        for (const auto &row : currentFlatFolderList(app())) {
            if (row.state().name() == name) {
                return row.state().id();
            }
        }
        return {};
    }

    // The picker comes in two forms: a layer when it is opened above a dialog, a page otherwise.
    // The layer is looked for first, as it lies over whatever page is current. Null means that no
    // picker is open, and tests rely on that to see that it has closed.
    FolderPickerView *picker() {
        if (auto *layer = qobject_cast<FolderPickerLayer *>(layers().top())) {
            return layer->view();
        }
        auto *page = qobject_cast<FolderPickerScreen *>(navigator().current());
        return page ? page->view() : nullptr;
    }

    // Reads the rows as the list shows them and marks those that cannot be chosen, so one
    // comparison covers names, order and disabled state. A picker must be open.
    QStringList rows() {
        QStringList names;
        QAbstractItemModel *model = picker()->list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            names.append(index.data().toString() +
                         ((model->flags(index) & Qt::ItemIsEnabled) ? "" : " (disabled)"));
        }
        return names;
    }

    void clickRow(int row) {
        QListView *list = picker()->list();
        // visualRect() is in viewport coordinates, hence the click on the viewport. Row 0 is the
        // root folder.
        clickAt(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
    }

    // The open confirmation's message, or nothing.
    QString confirmation() {
        // An empty answer covers both no layer at all and some other layer on top, so a test can
        // compare the message directly.
        Layer *top = layers().top();
        if (!top || top->objectName() != QStringLiteral("confirmationDialog")) {
            return {};
        }
        auto *message = top->findChild<QLabel *>(QStringLiteral("dialogMessage"));
        return message ? message->text() : QString();
    }

    // Call it only while the confirmation is the top layer; the button is looked up there.
    void answerConfirmation(bool confirm) {
        clickAt(layers().top()->findChild<QPushButton *>(
            confirm ? QStringLiteral("confirmationConfirm")
                    : QStringLiteral("confirmationCancel")));
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
    QString work;
};

// The set of refused folders is computed here without any window, from rows, the caller's own ids
// and a function that tells ownership.
TEST(FolderPicker, DisablesCallersFoldersAndSharedVaultsByOwnership) {
    // v1 is a shared vault the user owns, v2 one shared with the user.
    const Content content{.folders = {folder("a", "A"), folder("v1/top", "Own", "0_0", true),
                                      folder("v1/sub", "OwnSub", "v1/top"),
                                      folder("v2/top", "Theirs", "0_0", true),
                                      folder("v2/sub", "TheirSub", "v2/top")}};
    const CredentialRows rows = flatFolderList(content.tree());
    // Ownership is read from the id's prefix here, so "v1/top" and "v1/sub" are the user's and
    // both "v2/" folders are not.
    const auto owner = [](const QString &id) { return id.startsWith(QStringLiteral("v1/")); };
    const struct {
        const char *what;
        bool canPickShared;
        // Ids refused by the caller whatever their kind. They are added to those refused for being
        // shared: in the last case "0_0" and "a" join the two "v2/" folders.
        QSet<QString> callers;
        QSet<QString> expected;
    } cases[] = {
        {"shared allowed: only what the user does not own", true, {}, {"v2/top", "v2/sub"}},
        {"shared refused: every shared folder, owned or not",
         false,
         {},
         {"v1/top", "v1/sub", "v2/top", "v2/sub"}},
        {"the caller's ids, the root included, come on top",
         true,
         {"0_0", "a"},
         {"0_0", "a", "v2/top", "v2/sub"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(folderPickerDisabledIds(rows, c.canPickShared, c.callers, owner), c.expected)
            << c.what;
    }
}

TEST(FolderPicker, ListsTheRootFirstAndAnswersOnlyAConfirmedChoice) {
    PickerApp app;
    auto answer = start(showFolderPicker(app.app(), true, {app.idOf(QStringLiteral("Taxes"))}));
    ASSERT_NE(app.picker(), nullptr);
    // The 1 beside the root is the account "Bank"; folders are not counted, or "Work" with "Taxes"
    // inside it would show a number too.
    EXPECT_EQ(app.rows(), QStringList({"Root folder • 1", "Work", "Taxes (disabled)"}));

    // A disabled row asks nothing.
    app.clickRow(2);
    // No layer means no confirmation was opened.
    EXPECT_EQ(app.layers().count(), 0);

    // Cancelling the confirmation keeps the picker open.
    app.clickRow(0);
    EXPECT_EQ(app.confirmation(), QStringLiteral("Pick folder \"Root folder\"?"));
    app.answerConfirmation(false);
    // The caller is still waiting: a cancelled confirmation is not an answer from the picker.
    EXPECT_FALSE(answer->resumed);
    ASSERT_NE(app.picker(), nullptr);

    // The rows follow the vault while the picker is open.
    await(app.vault->createFolder(QStringLiteral("Archive"), QStringLiteral("0_0")));
    app.settle();
    // "Archive" takes its place before "Work", and "Taxes" is still disabled, so the refused ids
    // outlive the rebuilding of the rows.
    EXPECT_EQ(app.rows(), QStringList({"Root folder • 1", "Archive", "Work", "Taxes (disabled)"}));

    // The keyboard chooses too: down to "Work", Enter, then OK.
    app.picker()->list()->setFocus();
    // Two steps from the root in row 0: past "Archive" in row 1 to "Work" in row 2.
    app.pressKey(Qt::Key_Down);
    app.pressKey(Qt::Key_Down);
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(app.confirmation(), QStringLiteral("Pick folder \"Work\"?"));
    app.answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return answer->resumed; }));
    ASSERT_TRUE(answer->value.has_value());
    EXPECT_EQ(answer->value->id(), app.work);
    // The answer carries the folders below it as well as its own id.
    EXPECT_EQ(answer->value->subFolderIds(), QStringList({app.idOf(QStringLiteral("Taxes"))}));
    EXPECT_EQ(app.picker(), nullptr);
}

TEST(FolderPicker, AnswersNothingWhenLeftAnyOtherWay) {
    PickerApp app;
    for (const char *how : {"escape", "back", "popToRoot"}) {
        auto answer = start(showFolderPicker(app.app()));
        ASSERT_NE(app.picker(), nullptr) << how;
        const QString way = QString::fromLatin1(how);
        if (way == QStringLiteral("escape")) {
            app.pressKey(Qt::Key_Escape);
        } else if (way == QStringLiteral("back")) {
            app.clickAt(app.picker()->findChild<QToolButton *>(QStringLiteral("folderPickerBack")));
        } else {
            // The page is taken away from outside, without the picker being asked. The caller must
            // still get its empty answer, or it would wait for ever.
            app.navigator().popToRoot();
        }
        ASSERT_TRUE(waitUntil([&] { return answer->resumed; })) << how;
        EXPECT_FALSE(answer->value.has_value()) << how;
        // Back on the home page, so the next way of leaving starts from the same place.
        EXPECT_EQ(app.navigator().current(), app.home) << how;
    }
}

TEST(FolderPickerFormField, ReportsEveryPickAndGoesBackToTheRootOnCancel) {
    PickerApp app;
    auto *page = new testing::CountingPage(QStringLiteral("form"));
    auto *field = new FolderPickerFormField(app.app(), page);
    page->layout()->addWidget(field);
    app.navigator().push(page);
    QStringList reported;
    QObject::connect(field, &FolderPickerFormField::changed,
                     [&](const QString &id) { reported.append(id); });
    EXPECT_EQ(field->text(), QStringLiteral("Root folder"));

    app.clickAt(field);
    ASSERT_NE(app.picker(), nullptr);
    // Row 1 is "Work", since the root comes first.
    app.clickRow(1);
    app.answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return reported.size() == 1; }));
    EXPECT_EQ(field->folderId(), app.work);
    EXPECT_EQ(field->text(), QStringLiteral("Work"));

    app.clickAt(field);
    ASSERT_NE(app.picker(), nullptr);
    app.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return reported.size() == 2; }));
    // Leaving the picker counts as a change: "Work" was chosen, and Escape then puts the field
    // back to "0_0" and reports it instead of keeping the earlier choice.
    EXPECT_EQ(reported, QStringList({app.work, "0_0"}));
    EXPECT_EQ(field->text(), QStringLiteral("Root folder"));
    EXPECT_FALSE(field->hasSelectedText());
}

// Without a mouse: Tab reaches the field; Space, Enter, Alt+Down, F4 and the accessible press
// action open the picker, and typing does not.
TEST(FolderPickerFormField, OpensByTheKeysAndByItsAccessibleAction) {
    PickerApp app;
    auto *page = new testing::CountingPage(QStringLiteral("form"));
    auto *field = new FolderPickerFormField(app.app(), page);
    page->layout()->addWidget(field);
    app.navigator().push(page);
    EXPECT_EQ(field->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Create in folder"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Root folder"));

    // Key_unknown marks the way that uses no key: the loop then calls the accessible press action
    // instead of sending a key.
    const struct {
        const char *way;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {{"Space", Qt::Key_Space, Qt::NoModifier},
                {"Return", Qt::Key_Return, Qt::NoModifier},
                {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
                {"F4", Qt::Key_F4, Qt::NoModifier},
                {"action", Qt::Key_unknown, Qt::NoModifier}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A);
        // Typing a letter is tried before each way of opening, so the picker seen afterwards can
        // only come from that way.
        EXPECT_EQ(app.picker(), nullptr);
        if (way.key == Qt::Key_unknown) {
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QTest::keyClick(field, way.key, way.modifiers);
        }
        ASSERT_TRUE(waitUntil([&] { return app.picker() != nullptr; }));
        app.pressKey(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return app.navigator().current() == page; }));
        // Lets events left over from closing the picker run before the next round sets the focus
        // on the field again.
        QCoreApplication::processEvents();
    }
}

TEST(FolderCreationDialog, AnswersTheNameAsTypedOrNothing) {
    PickerApp app;
    // A name of three spaces is accepted and the spaces around "Bills" are kept: the dialog
    // neither trims nor rejects them. Only a cancelled dialog gives no answer.
    const struct {
        const char *typed;
        bool save;
        std::optional<QString> expected;
    } cases[] = {
        {"Bills", false, std::nullopt},
        {"   ", true, QStringLiteral("   ")},
        {" Bills ", true, QStringLiteral(" Bills ")},
    };
    for (const auto &c : cases) {
        auto answer = start(showFolderCreationDialog(app.app(), nullptr, false));
        Layer *dialog = app.layers().top();
        ASSERT_NE(dialog, nullptr);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("folderCreationNameField"));
        // Opened with false, the dialog has no parent field, and the folder goes to the root,
        // "0_0".
        EXPECT_EQ(dialog->findChild<FolderPickerFormField *>(), nullptr);
        QTest::keyClicks(name, QString::fromLatin1(c.typed));
        // A click outside does not close it.
        app.clickAt(app.window.get(), QPoint(3, 3));
        // The point (3, 3) is in the corner of the window, away from the dialog. What was typed
        // must not be lost to a stray click.
        ASSERT_EQ(app.layers().top(), dialog);
        if (c.save) {
            app.pressKey(Qt::Key_Return);
        } else {
            app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("folderCreationCancel")));
        }
        ASSERT_TRUE(waitUntil([&] { return answer->resumed; })) << c.typed;
        EXPECT_EQ(answer->value.has_value(), c.expected.has_value()) << c.typed;
        // Both must be present before they are read; a mismatch has already been reported by the
        // line above.
        if (answer->value && c.expected) {
            EXPECT_EQ(answer->value->name, *c.expected);
            EXPECT_EQ(answer->value->parentID, QStringLiteral("0_0"));
        }
    }
}

TEST(FolderCreationDialog, RefusesAnEmptyNameAndTakesTheParentFromItsField) {
    PickerApp app;
    auto answer = start(showFolderCreationDialog(app.app(), nullptr, true));
    Layer *dialog = app.layers().top();
    ASSERT_NE(dialog, nullptr);
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("folderCreationNameError"));
    // Nothing has been typed yet. Saving keeps the dialog open and shows the error, where three
    // spaces would have been taken as a name.
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("folderCreationSave")));
    EXPECT_EQ(app.layers().top(), dialog);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("This field is required"));

    // The parent field opens the picker above the dialog, over the whole window.
    auto *parent = dialog->findChild<FolderPickerFormField *>();
    ASSERT_NE(parent, nullptr);
    app.clickAt(parent);
    // A page would open below the dialog and be covered by it, so the picker comes as a layer
    // here, as large as the area that holds the layers.
    ASSERT_TRUE(waitUntil([&] {
        auto *layer = qobject_cast<FolderPickerLayer *>(app.layers().top());
        return layer && layer->geometry() == app.layers().rect();
    }));
    app.clickRow(1);
    app.answerConfirmation(true);
    // Once the choice is confirmed, both the confirmation and the picker are gone and the same
    // dialog is on top again.
    ASSERT_TRUE(waitUntil([&] { return app.layers().top() == dialog; }));
    EXPECT_EQ(parent->text(), QStringLiteral("Work"));

    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("folderCreationNameField")),
                     QStringLiteral("Bills"));
    // The error goes away as soon as something is typed, without waiting for another save.
    EXPECT_FALSE(error->isVisible());
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("folderCreationSave")));
    ASSERT_TRUE(waitUntil([&] { return answer->resumed; }));
    ASSERT_TRUE(answer->value.has_value());
    EXPECT_EQ(answer->value->name, QStringLiteral("Bills"));
    EXPECT_EQ(answer->value->parentID, app.work);
}

} // namespace
} // namespace trelvane::app::folder_picker_test
