// The shared vaults in the credential list: the accesses button (its badge, its descriptions,
// the screen it opens), the menus of shared folders and of items shared alone in the list, and
// their unshare, leave, delete and move over the personal-sync stand-in with two trusted vaults
// and over the organisation stand-in.
#include <gtest/gtest.h>

#include "app/features/credentials/credential_accesses_button.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_rows_model.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/credentials/folder_menu.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/shared_credential_action_menu.h"
#include "app/features/credentials/shared_folder_menu.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/devices/device_records.h"
#include "app/features/sharing/perso_shared_vault_infos_screen.h"
#include "app/features/sharing/pro_shared_vault_infos_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/layer_host.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/org_server/org_server_http.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/credentials_tree/tree_fixtures.h"
#include "tests/app/vault/vault_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>

#include <vector>

namespace trelvane::app::sharing_menus_test {
namespace {

using test_support::waitUntil;
using testing::await;
using tree_test::account;
using tree_test::Content;
using tree_test::folder;

// Flattens a menu for comparison in one expectation. A separator becomes "-", so the expected
// lists also fix where the groups are divided. A null menu gives an empty list, so a menu that did
// not open shows up as a failed comparison and not as a crash.
QStringList entryTexts(QMenu *menu) {
    QStringList texts;
    if (!menu) {
        return texts;
    }
    for (QAction *action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Checks the entry lists before any menu is built from them. The first argument is ownership, the
// second whether the item is already ticked. QList equality is ordered, so a reordered entry fails
// too: (false, true) must give exactly move, unselect, leave. The separators are not part of these
// lists; the built menus add them.
TEST(SharedMenus, EntriesFollowOwnershipAndSelection) {
    using A = SharedCredentialAction;
    EXPECT_EQ(sharedCredentialMenuEntries(true, false),
              (QList<A>{A::edit, A::move, A::select, A::unshare, A::delete_}));
    EXPECT_EQ(sharedCredentialMenuEntries(true, true),
              (QList<A>{A::edit, A::move, A::unselect, A::unshare, A::delete_}));
    EXPECT_EQ(sharedCredentialMenuEntries(false, false), (QList<A>{A::move, A::select, A::leave}));
    EXPECT_EQ(sharedCredentialMenuEntries(false, true), (QList<A>{A::move, A::unselect, A::leave}));
    // The enumerator needs its trailing underscore because delete is a C++ keyword, but the name
    // ends in plain "delete". These strings are also the object names of the built menu actions,
    // so changing them breaks lookups by name.
    EXPECT_EQ(sharedCredentialActionName(A::delete_), "SharedCredentialAction.delete");
    EXPECT_EQ(sharedCredentialActionName(A::leave), "SharedCredentialAction.leave");

    using F = SharedFolderAction;
    // Folders have no select entry, hence a single argument. Renaming and deleting belong to the
    // owner; a recipient can only move the folder or leave it.
    EXPECT_EQ(sharedFolderMenuEntries(true), (QList<F>{F::move, F::rename, F::delete_}));
    EXPECT_EQ(sharedFolderMenuEntries(false), (QList<F>{F::move, F::leave}));
    EXPECT_EQ(sharedFolderActionName(F::delete_), "SharedFolderAction.delete");
}

// The count includes the owner, so the badge shows one less: 3 recipients give "+2". The row
// description wraps the same badge in parentheses, giving "Manage access (+2)". For a recipient
// the count has no effect: 1 and 3 both give an empty badge and "See accesses".
TEST(AccessesButton, BadgeTooltipAndDescriptionFollowOwnerAndRecipients) {
    const struct {
        bool owner;
        int recipients;
        const char *badge;
        const char *description;
    } cases[] = {
        // A locked personal vault answers 0, a professional list still loading 1: both badge.
        {true, 0, " ! ", "Manage access ( ! )"}, {true, 1, " ! ", "Manage access ( ! )"},
        {true, 2, "+1", "Manage access (+1)"},   {true, 3, "+2", "Manage access (+2)"},
        {false, 1, "", "See accesses"},          {false, 3, "", "See accesses"},
    };
    for (const auto &c : cases) {
        // Names the failing row of the table in the output, for instance "3 owner" for the fourth
        // case.
        SCOPED_TRACE(std::to_string(c.recipients) + (c.owner ? " owner" : ""));
        EXPECT_EQ(accessesBadge(c.owner, c.recipients), QString::fromLatin1(c.badge));
        EXPECT_EQ(accessesRowDescription(c.owner, c.recipients),
                  QString::fromLatin1(c.description));
    }
    EXPECT_EQ(accessesTooltip(true), "Manage access");
    EXPECT_EQ(accessesTooltip(false), "See accesses");
}

// A list in the real window showing the shared folder "Team" (sv1, with the account "Inside"),
// the plain folder "Plain", and the accounts "Bank" (sv2) and "Wifi" (sv3) shared alone. The
// user owns what `owned` says; the shared vaults have the recipients of `counts`.
struct ListFixture {
    // Builds the list inside the real window, because the clicks below go through window
    // coordinates. Ownership and counts are installed before the rows are set, so the first
    // descriptions already use them. The last step lets Qt lay the list out, without which the row
    // rectangles would not be usable.
    ListFixture() {
        list = new CredentialListFolded(app.window->app(), selection);
        list->setMinimumHeight(600);
        app.home->layout()->addWidget(list);
        // The part before the slash names the shared vault. "sv1/a" is looked up as "sv1", which
        // is in the owned set; "sv3/i" gives "sv3", which is not. An id without a slash, such as
        // "p", belongs to the user's own vault and counts as owned.
        list->setOwnership([this](const QString &id) {
            return !id.contains(u'/') || owned.contains(id.section(u'/', 0, 0));
        });
        // A vault missing from the table counts as 1 recipient, which is the case of sv3. Both
        // callbacks read the fixture's members at each call, so a test can change them after the
        // list is built.
        list->setRecipientCount(
            [this](const QString &id) { return counts.value(id.section(u'/', 0, 0), 1); });
        // "Inside" has the shared folder as parent and no flag, while "Bank" and "Wifi" sit at the
        // top level with the last argument true, which marks them as shared alone. The accesses
        // button depends on that difference.
        const Content content{
            .folders = {folder("sv1/r", "Team", "0_0", true), folder("p", "Plain")},
            .accounts = {account("sv1/a", "Inside", "sv1/r"),
                         account("sv2/i", "Bank", "0_0", "pw", Strength::strong, {}, {}, true),
                         account("sv3/i", "Wifi", "0_0", "pw", Strength::strong, {}, {}, true)}};
        list->setRows(getFlatListOfFoldersAndItems(content.tree(), {}));
        list->show();
        QCoreApplication::processEvents();
    }
    // The content rectangle of a row in viewport coordinates. The static geometry helpers of the
    // list take it to find where the buttons are painted, so a test can aim at a button that is
    // not a widget.
    QRect content(const QString &id) const {
        const int row = list->rowOf(id);
        return list->rowContentRect(list->visualRect(list->model()->index(row, 0)), row);
    }
    // Reads what assistive technologies would be told about a row straight from the model, so no
    // painting or focus is involved.
    QString description(const QString &id) const {
        return list->model()
            ->index(list->rowOf(id), 0)
            .data(Qt::AccessibleDescriptionRole)
            .toString();
    }
    // Sends the click to the native window and not to the list, so that Qt itself chooses the
    // receiving widget, as for a real mouse. The point must therefore be translated from the
    // viewport to the window first.
    void click(const QPoint &inViewport) {
        const QPoint at = list->viewport()->mapTo(app.window.get(), inViewport);
        QTest::mouseClick(app.window->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    // Taps only when the item is not the expanded one, so calling it twice does not tap again. The
    // result is null when the expanded tile is not a credential tile or there is none; callers
    // assert on it before use.
    CredentialTile *expand(const QString &id) {
        if (list->expandedId() != id) {
            list->tapItem(id);
        }
        QCoreApplication::processEvents();
        return qobject_cast<CredentialTile *>(list->expandedTile(id));
    }

    // Read by the list until the window goes: declared first.
    QSet<QString> owned{QStringLiteral("sv1"), QStringLiteral("sv2")};
    QHash<QString, int> counts{{QStringLiteral("sv1"), 1}, {QStringLiteral("sv2"), 3}};
    testing::AppHarness app;
    SelectedCredentials selection;
    // Not owned here: adding the list to the home layout gives it a parent widget, which deletes
    // it.
    CredentialListFolded *list = nullptr;
};

// Follows one set of facts through three outlets: the model's description, the accessibility
// interface and the expanded tile's own button. It then changes the counts and checks that the
// rows and the open tile are refreshed.
TEST(AccessesButton, RowsAndTilesDescribeTheButtonAndFollowTheRecipients) {
    ListFixture fx;
    EXPECT_EQ(fx.description("sv1/r"), "Manage access ( ! )");
    EXPECT_EQ(fx.description("sv2/i"), "Manage access (+2)");
    EXPECT_EQ(fx.description("sv3/i"), "See accesses");
    EXPECT_EQ(fx.description("p"), "");
    EXPECT_EQ(fx.description("sv1/a"), "") << "an item of a shared folder has the group mark";
    // As assistive technologies read the row.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(fx.list);
    ASSERT_TRUE(view);
    // The list has a single column, so the accessible child index is the row number.
    QAccessibleInterface *cell = view->child(fx.list->rowOf("sv1/r"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Description), "Manage access ( ! )");
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Team \u2022 1"));
    // The rows keep their own text as accessible name.
    EXPECT_EQ(
        fx.list->model()->index(fx.list->rowOf("sv2/i"), 0).data(Qt::AccessibleTextRole).toString(),
        "Bank");

    CredentialTile *tile = fx.expand("sv2/i");
    ASSERT_TRUE(tile && tile->accessesButton());
    EXPECT_TRUE(tile->accessesButton()->isVisible());
    EXPECT_EQ(tile->accessesButton()->accessibleName(), "Manage access");
    EXPECT_EQ(tile->accessesButton()->accessibleDescription(), "+2");
    // An item shared alone shows the accesses button in place of the group mark, which stands for
    // items inside a shared folder.
    EXPECT_FALSE(tile->groupMark());

    // A professional list arriving: the rows and the tile follow.
    fx.counts[QStringLiteral("sv1")] = 4;
    fx.counts[QStringLiteral("sv2")] = 1;
    // Changing the table alone tells the list nothing; this signal is what makes it ask again. It
    // is emitted once, yet both rows must change: sv1 from 1 to 4 gives "+3", and sv2 from 3 to 1
    // gives " ! ".
    emit ProSharedVaultRecipientLists::of(fx.app.core).changed(0, 1);
    EXPECT_EQ(fx.description("sv1/r"), "Manage access (+3)");
    EXPECT_EQ(fx.description("sv2/i"), "Manage access ( ! )");
    // The pointer dates from before the signal, so this also requires the open tile to be updated
    // in place and not replaced.
    EXPECT_EQ(tile->accessesButton()->accessibleDescription(), " ! ");

    // A recipient: the bare icon, "See accesses".
    tile = fx.expand("sv3/i");
    ASSERT_TRUE(tile && tile->accessesButton());
    EXPECT_EQ(tile->accessesButton()->accessibleName(), "See accesses");
    EXPECT_EQ(tile->accessesButton()->accessibleDescription(), "");

    // Read-only: a folder row carries neither button.
    fx.list->setReadOnly(true);
    // Read-only mode must remove the description along with the buttons, and opening either one by
    // row must report false, so neither the keyboard nor code can reach them.
    EXPECT_EQ(fx.description("sv1/r"), "");
    EXPECT_FALSE(fx.list->openRowMenu(fx.list->rowOf("sv1/r")));
    EXPECT_FALSE(fx.list->openAccesses(fx.list->rowOf("sv1/r")));
}

// Three ways to the same destination: the painted button on a folder row, the painted button on a
// collapsed item and the real button of an expanded tile. Each must push the right screen once,
// without also acting as a tap on the row.
TEST(AccessesButton, AClickPushesTheMembersScreenOfTheVaultKind) {
    ListFixture fx;
    Navigator &navigator = fx.app.window->app().navigator();
    // Read when pushed: with no such shared vault in the engine, the screen goes back at once.
    struct Pushed {
        bool isPro = false;
        QString id;
        std::optional<QString> name;
    };
    std::vector<Pushed> pushed;
    // The list is the context object, so the connection ends with it. Pages of other kinds are
    // ignored, which keeps the size of the vector equal to the number of members screens opened.
    // The values are copied because the page may be gone once events have run.
    QObject::connect(&navigator, &Navigator::pushed, fx.list, [&pushed](Screen *page) {
        if (auto *perso = qobject_cast<PersoSharedVaultInfosScreen *>(page)) {
            pushed.push_back({false, perso->elementId(), perso->name()});
        } else if (auto *pro = qobject_cast<ProSharedVaultInfosScreen *>(page)) {
            pushed.push_back({true, pro->elementId(), pro->name()});
        }
    });
    // Watches for the side effect to avoid: a press on the button that also reaches the row would
    // fold or unfold the folder.
    QSignalSpy folderTaps(fx.list, &CredentialListFolded::folderTapped);
    // The folder row's painted button: the personal screen, with the id and no name.
    fx.click(CredentialListFolded::accessesButtonRect(fx.content("sv1/r")).center());
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_FALSE(pushed[0].isPro);
    EXPECT_EQ(pushed[0].id, "sv1/r");
    EXPECT_EQ(pushed[0].name, std::nullopt);
    // Clears the navigator before the next click, so that the click lands on the list and not on a
    // pushed page. It is needed whether or not the screen has already gone back by itself.
    navigator.popToRoot();
    QCoreApplication::processEvents();
    EXPECT_EQ(folderTaps.count(), 0) << "the click did not fold";

    // A collapsed item's painted button: with the item's name.
    const int row = fx.list->rowOf("sv2/i");
    // The collapsed item's button is painted too, and its place depends on the row's depth in the
    // tree, so the geometry is computed from the row as the list holds it.
    const ItemRowGeometry g =
        itemRowGeometry(fx.content("sv2/i"), fx.list->rows()[row].depth, false, false, true);
    fx.click(g.accesses.center());
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_FALSE(pushed[1].isPro);
    EXPECT_EQ(pushed[1].id, "sv2/i");
    EXPECT_EQ(pushed[1].name, std::optional<QString>("Bank"));
    EXPECT_EQ(fx.list->expandedId(), std::nullopt) << "the click did not expand";
    navigator.popToRoot();
    QCoreApplication::processEvents();

    // The expanded tile's widget, in a professional vault: the professional screen.
    fx.app.window->app().setCurrentVault({true, 77});
    // The ids have the same form as before; only the current vault was switched to a professional
    // one. The kind of screen must therefore come from the current vault and not from the id.
    CredentialTile *tile = fx.expand("sv3/i");
    ASSERT_TRUE(tile && tile->accessesButton());
    fx.app.clickAt(tile->accessesButton());
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_TRUE(pushed[2].isPro);
    EXPECT_EQ(pushed[2].id, "sv3/i");
    EXPECT_EQ(pushed[2].name, std::optional<QString>("Wifi"));
    navigator.popToRoot();
    QCoreApplication::processEvents();
}

// Without a mouse: on the shared folder row, Tab reaches a real accesses button, named and
// described as the painted one, which Space and its accessible action press; other rows have none.
TEST(AccessesButton, TheCurrentSharedFolderRowCarriesARealButton) {
    ListFixture fx;
    Navigator &navigator = fx.app.window->app().navigator();
    QStringList pushed;
    QObject::connect(&navigator, &Navigator::pushed, fx.list, [&pushed](Screen *page) {
        if (auto *perso = qobject_cast<PersoSharedVaultInfosScreen *>(page)) {
            pushed.append(perso->elementId());
        }
    });
    // The button is looked up by object name among the descendants of the home widget. It exists
    // even while no shared folder row is current, and only its visibility follows the current row,
    // so one pointer serves the whole test.
    auto *button =
        fx.app.home->findChild<QPushButton *>(QStringLiteral("sharedFolderAccessesButton"));
    ASSERT_TRUE(button);
    fx.list->setFocus();
    fx.list->setCurrentIndex(fx.list->model()->index(fx.list->rowOf("p"), 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isVisible()) << "a plain folder has no accesses";

    fx.list->setCurrentIndex(fx.list->model()->index(fx.list->rowOf("sv1/r"), 0));
    QCoreApplication::processEvents();
    ASSERT_TRUE(button->isVisible());
    // The real button must lie over the painted one. The painted centre is translated from the
    // viewport to the coordinates of the button's parent, because that is what geometry() is
    // expressed in.
    EXPECT_TRUE(button->geometry().contains(fx.list->viewport()->mapTo(
        button->parentWidget(),
        CredentialListFolded::accessesButtonRect(fx.content("sv1/r")).center())));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Manage access");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Manage access ( ! )");
    // The focus is still on the list here, so this checks the tab order: the next stop after the
    // list has to be the button.
    QTest::keyClick(fx.list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_EQ(pushed, QStringList{"sv1/r"});
    navigator.popToRoot();
    QCoreApplication::processEvents();
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Qt's accessible press action on a button animates the click, so the screen is pushed a
    // little later from the event loop. Checking at once, as after the Space key, would be too
    // early.
    EXPECT_TRUE(waitUntil([&] { return pushed.size() == 2; }));
    navigator.popToRoot();
    QCoreApplication::processEvents();
}

// Opens the menus as a user would, by painted button, by keyboard and by the tile's own button,
// and compares the entries for owners and recipients. The separator comes just before the
// destructive entry in each of them.
TEST(SharedMenus, TheListOpensTheSharedMenusForOwnersAndRecipients) {
    ListFixture fx;
    // The shared folder row's button, for its owner.
    fx.click(CredentialListFolded::folderMenuButtonRect(fx.content("sv1/r")).center());
    SharedFolderMenuButton *folderMenu = fx.list->sharedFolderMenu();
    ASSERT_TRUE(folderMenu);
    EXPECT_EQ(entryTexts(folderMenu), QStringList({"Move to folder", "Rename", "-", "Delete"}));
    // The danger property marks the destructive entry. It is checked on the action itself because
    // the text list cannot show it.
    EXPECT_TRUE(
        folderMenu->entry(SharedFolderAction::delete_)->property(kMenuDangerProperty).toBool());
    // An open popup takes the mouse and keyboard input, so it has to be closed before the next way
    // of opening a menu is tried.
    folderMenu->close();
    QCoreApplication::processEvents();
    // By keyboard on the current row, for a recipient.
    fx.owned.remove(QStringLiteral("sv1"));
    fx.list->setFocus();
    fx.list->setCurrentIndex(fx.list->model()->index(fx.list->rowOf("sv1/r"), 0));
    fx.app.pressKey(Qt::Key_Menu);
    // The menu is fetched again and not reused: its entries are settled when it opens. No signal
    // announced that sv1 left the owned set, yet the newly opened menu must already be the
    // recipient's.
    folderMenu = fx.list->sharedFolderMenu();
    ASSERT_TRUE(folderMenu);
    EXPECT_EQ(entryTexts(folderMenu), QStringList({"Move to folder", "-", "Leave shared vault"}));
    EXPECT_EQ(folderMenu->entry(SharedFolderAction::leave)->objectName(),
              "SharedFolderAction.leave");
    folderMenu->close();
    QCoreApplication::processEvents();

    // An item shared alone: its own menu, for a recipient too, never the plain one.
    CredentialTile *tile = fx.expand("sv3/i");
    ASSERT_TRUE(tile && tile->sharedActionMenu());
    EXPECT_TRUE(tile->sharedActionMenu()->isVisible());
    // The tile carries both kinds of menu button, and exactly one may show. If the plain one
    // appeared here, a recipient would be offered the entries meant for the user's own items.
    EXPECT_FALSE(tile->actionMenu()->isVisible());
    EXPECT_EQ(tile->sharedActionMenu()->accessibleName(), "Actions");
    tile->sharedActionMenu()->setFocus();
    // Shift+F10 is the usual keyboard equivalent of the Menu key, so it must open the menu from
    // the focused button.
    QTest::keyClick(tile->sharedActionMenu(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = tile->sharedActionMenu()->shownMenu();
    ASSERT_TRUE(menu && menu->isVisible());
    // The recipient's label has a line break in it, which is part of the expected text.
    EXPECT_EQ(entryTexts(menu),
              QStringList({"Move to folder", "Select", "-", "No longer receive\nthis item"}));
    QAction *leave = tile->sharedActionMenu()->shownAction(SharedCredentialAction::leave);
    ASSERT_TRUE(leave);
    EXPECT_TRUE(leave->property(kMenuDangerProperty).toBool());
    EXPECT_EQ(leave->objectName(), "SharedCredentialAction.leave");
    // "Select" ticks it, and the menu then offers "Unselect".
    tile->sharedActionMenu()->shownAction(SharedCredentialAction::select)->trigger();
    // Triggering an action from code does not close the menu the way a mouse click would, so it is
    // closed by hand.
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fx.selection.selectionModeEnabled());
    EXPECT_FALSE(tile->sharedActionMenu()->isVisible()) << "no menu in selection mode";
    // Selection mode hides the menu buttons, so it has to end before the next tile's menu can be
    // opened.
    fx.selection.reset();
    QCoreApplication::processEvents();

    tile = fx.expand("sv2/i");
    ASSERT_TRUE(tile && tile->sharedActionMenu());
    // The call returns with the menu still open, which the next lines rely on. A menu shown
    // through a blocking exec() would hold the test here.
    tile->sharedActionMenu()->click();
    // "Unshare" stands above the separator, with the ordinary entries; only "Delete" is set apart.
    EXPECT_EQ(entryTexts(tile->sharedActionMenu()->shownMenu()),
              QStringList({"Edit", "Move to folder", "Select", "Unshare", "-", "Delete"}));
    tile->sharedActionMenu()->shownMenu()->close();
    QCoreApplication::processEvents();

    // Read-only: no menu on the tile.
    fx.list->setReadOnly(true);
    EXPECT_FALSE(tile->sharedActionMenu()->isVisible());
}

// A connectivity source that reports nothing, so the state of the machine's real network does not
// reach the engine through it.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// Wraps a fixed answer as the task the status fetch must return. The versions are taken by value
// because a coroutine keeps its parameters in its own frame, whereas a reference could outlive the
// caller's list. The device indexes start at 1, since the counter is raised before use.
QCoro::Task<QList<DeviceSyncStatusResponse>> statusesOf(QStringList versions) {
    QList<DeviceSyncStatusResponse> statuses;
    std::int64_t index = 0;
    for (const QString &version : versions) {
        statuses.append(DeviceSyncStatusResponse(++index, version, 0, {}, DateTime(), DateTime()));
    }
    co_return statuses;
}

// What the tests of both stand-ins share: the dialogs, the picker and the toasts.
struct Driver {
    // Both members are references, so the driver must not outlive them. The fixtures declare it
    // after the app and the toasts for that reason.
    test_support::HostedApp &app;
    testing::RecordingToastSink &toasts;

    // Waits until the topmost layer has this name. The result of the wait is not used: the top is
    // read again, and a timeout gives null, which callers assert on. A dialog lying under another
    // layer does not count.
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Clicks a button of the topmost layer, so the expected dialog has to be open already. A
    // failed ASSERT leaves only this helper, as it does in any void function, and the test itself
    // goes on.
    void press(const char *button) {
        Layer *top = app.layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }
    // Collects the label texts at any depth, so a test can ask whether a sentence is shown without
    // knowing how the dialog is laid out.
    QStringList labels(Layer *layer) {
        QStringList texts;
        for (QLabel *label : layer->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
    // The move flows push the picker after their own asynchronous steps, so this waits for it to
    // become the current screen. It returns null on a timeout, which pick() turns into a failure.
    FolderPickerView *picker() {
        if (!waitUntil([&] {
                return qobject_cast<FolderPickerScreen *>(app.window->app().navigator().current());
            })) {
            return nullptr;
        }
        return qobject_cast<FolderPickerScreen *>(app.window->app().navigator().current())->view();
    }
    // Chooses a folder and accepts the confirmation that the tap opens. The move itself is not
    // finished on return: the caller must still await the task it started.
    void pick(FolderPickerView *view, const QString &folderId) {
        ASSERT_TRUE(view);
        const int row = view->model().rowOf(folderId);
        ASSERT_GE(row, 0);
        view->tap(row);
        ASSERT_TRUE(dialog("confirmationDialog"));
        press("confirmationConfirm");
    }
    // The answer to the warning about old devices, when it shows (it does not when every
    // device is known to be recent).
    void passVersionWarningIfAny() {
        // Waits for either outcome, the picker or the warning. Looking for the warning alone would
        // either miss a late one or use up the whole wait when there is none.
        waitUntil([&] {
            return qobject_cast<FolderPickerScreen *>(app.window->app().navigator().current()) ||
                   (app.layers().top() &&
                    app.layers().top()->findChild<QWidget *>("confirmationWarning"));
        });
        if (app.layers().top() && app.layers().top()->findChild<QWidget *>("confirmationWarning")) {
            press("confirmationConfirm");
        }
    }
    QStringList texts() const {
        QStringList all;
        for (const auto &toast : toasts.all) {
            all.append(toast.text);
        }
        return all;
    }
    // Looks through all the toasts recorded so far, so one from an earlier step would satisfy it
    // as well. Tests that need to tell the steps apart clear the record first.
    bool waitForToast(const QString &text) {
        return waitUntil([&] { return texts().contains(text); }, 15000);
    }
};

// Two personal vaults on the personal-sync stand-in, "Family" and "Work", trusted contacts of
// each other. Family (with a device still on 7.0.9) owns the shared folder "Holidays" (holding
// "Hotel"), the account "Bank" shared alone and the folder "Misc"; Work received both.
struct PersonalSharing : ::testing::Test {
    // Brings two vaults to the state described above through the real flows, against a local
    // server. The order matters throughout: the server before the engine, the contact before the
    // invitations, and each shared vault before its invitation.
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        // When this fails, GoogleTest skips the test body, so no test runs without its server. The
        // engine also needs the server started to be given its address.
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
        await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        family = await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = await(registry.createPersoVault(QStringLiteral("Work"))).index();
        // Both vaults have to be unlocked, since the lookups below read the unlocked state
        // directly.
        await(vault(family)->authWithoutPassword());
        await(vault(work)->authWithoutPassword());
        // Pairing runs in a fixed order: one side generates a code, the other reads the contact
        // data from it and accepts. Both then synchronise, so that Family learns of the acceptance
        // and has a confirmed contact to invite.
        const auto code = await(vault(family)->generateTrustedContactInvitation(
            QStringLiteral("Me"), QStringLiteral("Friend"), false));
        const auto data =
            await(vault(work)->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
        await(vault(work)->acceptTrustedContactRelationship(data, QStringLiteral("Friend")));
        await(vault(family)->launchFullSynchro());
        await(vault(work)->launchFullSynchro());
        const std::int64_t old = family;
        DeviceLists::of(app.core).setStatusFetch([old](std::int64_t index) {
            // Both vaults have a device on 7.2.0, and Family has a second one on 7.0.9. Moving a
            // shared vault therefore shows the version warning in Family and not in Work, and the
            // tests use both cases.
            QStringList versions{QStringLiteral("7.2.0")};
            if (index == old) {
                versions.append(QStringLiteral("7.0.9"));
            }
            return statusesOf(versions);
        });
        app.window->app().setToastSink(&toasts);
        context().setCurrentVault({false, family});
        // The contact list is that of the current vault, so Family has to be made current first.
        // Taking the first entry relies on the pairing above having worked.
        const QString contact = contactList(context()).constFirst().id;

        await(vault(family)->createFolder(QStringLiteral("Misc"), QStringLiteral("0_0")));
        await(vault(family)->createSharedVault(QStringLiteral("Holidays"), QStringLiteral("Ann")));
        await(vault(family)->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Hotel"), std::nullopt,
            folderOf(family, QStringLiteral("Holidays")).id(), QStringLiteral("pw"), std::nullopt,
            QStringList()));
        await(vault(family)->inviteConfirmedTrustedContactToShareVault(
            folderOf(family, QStringLiteral("Holidays")).id(), contact));
        await(vault(family)->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Bank"), std::nullopt, QStringLiteral("0_0"),
            QStringLiteral("pw"), std::nullopt, QStringList()));
        // The account is created as an ordinary one and then turned into a shared vault of its
        // own. That gives it a new id, which is why the invitation below looks "Bank" up again and
        // does not keep the first id.
        await(vault(family)->setupSharedVaultWithUniqueInternetAccount(
            itemOf(family, QStringLiteral("Bank")).id(), QStringLiteral("0_0"),
            QStringLiteral("Ann")));
        await(vault(family)->inviteConfirmedTrustedContactToShareVault(
            itemOf(family, QStringLiteral("Bank")).id(), contact));
        // The invitations were made in Family; Work holds the two shared vaults only once it has
        // synchronised.
        await(vault(work)->launchFullSynchro());
    }
    // The toasts are declared after the app and so are destroyed before it. Detaching the sink
    // keeps the window from holding a pointer to a destroyed object while it closes.
    void TearDown() override {
        app.layers().closeAll();
        app.window->app().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    // Searches the unlocked state and returns a copy, which later changes to the vault do not
    // update. Tests look a folder up again after each operation. The vault must be unlocked, as
    // the state is dereferenced without a check.
    std::optional<FolderState> findFolder(std::int64_t index, const QString &name) {
        for (const auto &folder : vault(index)->value().unlocked()->folders()) {
            if (folder.name() == name) {
                return folder;
            }
        }
        return std::nullopt;
    }
    // A missing folder is recorded as a failure, but an empty folder is returned so that the
    // caller has something to work on and an empty optional is not dereferenced.
    FolderState folderOf(std::int64_t index, const QString &name) {
        const auto found = findFolder(index, name);
        EXPECT_TRUE(found) << name.toStdString();
        return found ? *found : FolderState(QString(), QString(), QString(), false);
    }
    std::optional<InternetAccountState> findItem(std::int64_t index, const QString &name) {
        for (const auto &account : vault(index)->value().unlocked()->internetAccounts()) {
            if (account.name() == name) {
                return account;
            }
        }
        return std::nullopt;
    }
    InternetAccountState itemOf(std::int64_t index, const QString &name) {
        const auto found = findItem(index, name);
        EXPECT_TRUE(found) << name.toStdString();
        return found ? *found : vault(index)->value().unlocked()->internetAccounts().constFirst();
    }
    // The folder as the list shows it.
    FolderForDisplay display(const QString &folderId) {
        // Reads the tree of the current vault, whatever vault the id came from, so a test must
        // switch vaults before asking for the other one's folders. The node points into the local
        // tree and is used before that tree goes away.
        const FolderTree root = currentFolderTree(context());
        const FolderTree *node = root.getFolder(folderId);
        EXPECT_TRUE(node) << folderId.toStdString();
        return FolderForDisplay(node ? *node : root);
    }

    // Declared first and so destroyed last: the server is still there while the app that talks to
    // it shuts down.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    Driver ui{app, toasts};
    std::int64_t family = -1;
    std::int64_t work = -1;
};

TEST_F(PersonalSharing, ARecipientLeavesASharedFolderAndAnItemSharedAlone) {
    context().setCurrentVault({false, work});
    const FolderState holidays = folderOf(work, QStringLiteral("Holidays"));
    ASSERT_TRUE(holidays.isSharedVault());
    // Work received the folder, so the leave flow is the one that applies to it. The recipient
    // count below is 2: the owner and Work.
    ASSERT_FALSE(amIOwner(app.core, context().currentVault(), holidays.id()));
    EXPECT_EQ(sharedVaultRecipientAmount(context(), holidays.id()), 2);
    // The flows suspend while a dialog is open. A QPointer lets them notice that the widget was
    // destroyed in the meantime, which a plain pointer would not.
    QPointer<QWidget> owner = app.home;

    // Cancelled: nothing.
    auto cancelled =
        SharedFolderMenuButton::onLeaveSharedVaultPressed(context(), owner, display(holidays.id()));
    // The task has started and is now waiting for an answer. The test has to press a button before
    // awaiting it; awaiting first would leave nobody to close the dialog.
    Layer *question = ui.dialog("confirmationDialog");
    ASSERT_TRUE(question);
    EXPECT_TRUE(ui.labels(question).contains("Leave this shared vault?"));
    EXPECT_TRUE(ui.labels(question).contains("You will not be able to access it anymore."));
    EXPECT_EQ(question->findChild<QPushButton *>("confirmationConfirm")->text(), "LEAVE");
    EXPECT_EQ(question->findChild<QPushButton *>("confirmationCancel")->text(), "CANCEL");
    ui.press("confirmationCancel");
    await(std::move(cancelled));
    // Cancelling must end the task normally and leave the folder in place.
    EXPECT_TRUE(findFolder(work, QStringLiteral("Holidays")));

    auto left =
        SharedFolderMenuButton::onLeaveSharedVaultPressed(context(), owner, display(holidays.id()));
    ASSERT_TRUE(ui.dialog("confirmationDialog"));
    ui.press("confirmationConfirm");
    await(std::move(left));
    EXPECT_TRUE(ui.waitForToast("Shared vault left")) << ui.texts().join(u'|').toStdString();
    EXPECT_FALSE(findFolder(work, QStringLiteral("Holidays")));
    // The content goes with the folder: "Hotel" was visible to Work only through the shared vault.
    EXPECT_FALSE(findItem(work, QStringLiteral("Hotel")));

    // The item shared alone.
    const InternetAccountState bank = itemOf(work, QStringLiteral("Bank"));
    ASSERT_TRUE(bank.isOneElementSharedVault());
    auto leaving = SharedCredentialActionMenu::onLeavePressed(context(), owner, bank);
    Layer *confirmation = ui.dialog("confirmationDialog");
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(ui.labels(confirmation).contains("No longer receive this item?"));
    ui.press("confirmationConfirm");
    await(std::move(leaving));
    EXPECT_TRUE(ui.waitForToast("You no longer receive this item"));
    EXPECT_FALSE(findItem(work, QStringLiteral("Bank")));

    // Leaving again a shared vault no longer held fails with the toast, never a crash.
    toasts.all.clear();
    // The item state is the copy taken before leaving, so it names a shared vault that Work no
    // longer has.
    auto again = SharedCredentialActionMenu::onLeavePressed(context(), owner, bank);
    ASSERT_TRUE(ui.dialog("confirmationDialog"));
    ui.press("confirmationConfirm");
    await(std::move(again));
    // Compares the whole list, so a success toast alongside the failure would be caught too. That
    // is why the record was cleared just before.
    EXPECT_EQ(ui.texts(), QStringList{"Cannot unsubscribe"});
}

TEST_F(PersonalSharing, TheOwnerMovesSharedVaultsAfterTheVersionWarning) {
    QPointer<QWidget> owner = app.home;
    const FolderState holidays = folderOf(family, QStringLiteral("Holidays"));
    const QString misc = folderOf(family, QStringLiteral("Misc")).id();
    ASSERT_TRUE(amIOwner(app.core, context().currentVault(), holidays.id()));

    // A device on 7.0.9: the warning first; its cancel ends the move.
    auto cancelled =
        SharedFolderMenuButton::onMoveSharedVaultPressed(context(), owner, display(holidays.id()));
    Layer *warning = ui.dialog("confirmationDialog");
    // The warning uses the same dialog name as ordinary confirmations; the inner widget is what
    // tells them apart.
    ASSERT_TRUE(warning && warning->findChild<QWidget *>("confirmationWarning"));
    ui.press("confirmationCancel");
    await(std::move(cancelled));
    EXPECT_FALSE(qobject_cast<FolderPickerScreen *>(context().navigator().current()));

    // Continued: the picker refuses where it is, itself and every shared folder.
    auto moved =
        SharedFolderMenuButton::onMoveSharedVaultPressed(context(), owner, display(holidays.id()));
    ASSERT_TRUE(ui.dialog("confirmationDialog"));
    ui.press("confirmationConfirm");
    FolderPickerView *picker = ui.picker();
    ASSERT_TRUE(picker);
    const FolderPickerModel &model = picker->model();
    // "Holidays" already lies at the top level, so moving it there would change nothing and the
    // row is disabled.
    EXPECT_TRUE(model.isDisabled(model.rowOf(QStringLiteral("0_0"))));
    // The picker may leave the moved folder out altogether or show it disabled. Both are accepted;
    // what must not happen is a row that can be chosen, since a folder cannot go inside itself.
    if (model.rowOf(holidays.id()) >= 0) {
        EXPECT_TRUE(model.isDisabled(model.rowOf(holidays.id())));
    }
    EXPECT_FALSE(model.isDisabled(model.rowOf(misc)));
    ui.pick(picker, misc);
    await(std::move(moved));
    EXPECT_TRUE(ui.waitForToast("Folder moved")) << ui.texts().join(u'|').toStdString();
    // The folder is looked up again, because the state taken at the start still has the old
    // parent.
    EXPECT_EQ(folderOf(family, QStringLiteral("Holidays")).parentID(), misc);

    // The item shared alone: a recipient may move it within the own vault too.
    toasts.all.clear();
    // The flows take the vault from the context, so Work has to be current before its item is
    // moved.
    context().setCurrentVault({false, work});
    await(vault(work)->createFolder(QStringLiteral("Inbox"), QStringLiteral("0_0")));
    const QString inbox = folderOf(work, QStringLiteral("Inbox")).id();
    auto placed = SharedCredentialActionMenu::onMovePressed(context(), owner,
                                                            itemOf(work, QStringLiteral("Bank")));
    picker = ui.picker();
    ASSERT_TRUE(picker) << "every device of Work is recent: no warning";
    EXPECT_TRUE(picker->model().isDisabled(picker->model().rowOf(QStringLiteral("0_0"))));
    const int sharedRow = picker->model().rowOf(folderOf(work, QStringLiteral("Holidays")).id());
    if (sharedRow >= 0) {
        EXPECT_TRUE(picker->model().isDisabled(sharedRow));
    }
    ui.pick(picker, inbox);
    await(std::move(placed));
    EXPECT_TRUE(ui.waitForToast("Account moved")) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(itemOf(work, QStringLiteral("Bank")).parentID(), inbox);
    // Moving changes the parent only. The slash in the id shows that the item still belongs to its
    // shared vault and was not copied out of it.
    EXPECT_TRUE(itemOf(work, QStringLiteral("Bank")).id().contains(u'/'));
}

// Goes through the destructive flows of the owner. An account with a TOTP key blocks a deletion
// whether it lies in a shared folder or is shared alone, and the block is an information dialog
// with no way to continue.
TEST_F(PersonalSharing, TheOwnerUnsharesAndDeletesButNeverWhatHoldsATotpKey) {
    QPointer<QWidget> owner = app.home;
    // An account with a TOTP key in the shared folder: its deletion is refused.
    const QString holidays = folderOf(family, QStringLiteral("Holidays")).id();
    await(vault(family)->createInternetAccount(
        QStringLiteral("ann"), QStringLiteral("Airline"), std::nullopt, holidays,
        QStringLiteral("pw"), TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP")),
        QStringList()));
    // Through the vault screen's list, the account hidden by the search.
    auto *screen = new VaultScreen(context(), {});
    context().navigator().push(screen);
    auto *view = qobject_cast<CredentialsView *>(screen->tabBody());
    ASSERT_TRUE(view);
    // The folder row stays because "Hotel" is inside it, while "Airline" is filtered out. The
    // deletion must look at everything in the folder and not at the rows on screen, or the TOTP
    // key would go unnoticed.
    view->state().setSearchQuery(QStringLiteral("Hotel"));
    QCoreApplication::processEvents();
    const int row = view->list()->rowOf(holidays);
    ASSERT_GE(row, 0);
    // Confirms the setup itself: if "Airline" were still shown, the refusal below would not prove
    // that hidden accounts are examined.
    for (int shown = 0; shown < view->list()->rows().size(); ++shown) {
        EXPECT_NE(view->list()->rows()[shown].state().name(), "Airline");
    }
    ASSERT_TRUE(view->list()->openRowMenu(row));
    SharedFolderMenuButton *menu = view->list()->sharedFolderMenu();
    ASSERT_TRUE(menu && menu->entry(SharedFolderAction::delete_));
    menu->entry(SharedFolderAction::delete_)->trigger();
    menu->close();
    Layer *refusal = ui.dialog("informationDialog");
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(ui.labels(refusal).contains(
        "This folder contains an internet account with a TOTP key, which you cannot delete. You "
        "must manually remove the TOTP key before."));
    ui.press("informationOk");
    QCoreApplication::processEvents();
    EXPECT_TRUE(findFolder(family, QStringLiteral("Holidays")));
    context().navigator().pop();
    QCoreApplication::processEvents();

    // Unsharing the item shared alone: back in the vault, its shared vault gone.
    const InternetAccountState bank = itemOf(family, QStringLiteral("Bank"));
    auto unshared = SharedCredentialActionMenu::onUnsharePressed(context(), owner, bank);
    Layer *question = ui.dialog("confirmationDialog");
    ASSERT_TRUE(question);
    EXPECT_TRUE(ui.labels(question).contains("Unshare this credential?"));
    EXPECT_TRUE(ui.labels(question).contains("It will be deleted for all recipients"));
    ui.press("confirmationConfirm");
    await(std::move(unshared));
    EXPECT_TRUE(ui.waitForToast("Credential unshared")) << ui.texts().join(u'|').toStdString();
    // The item is found by name and not by its former id, because unsharing gives it a new one:
    // the id had a slash and has none now.
    const InternetAccountState back = itemOf(family, QStringLiteral("Bank"));
    EXPECT_FALSE(back.id().contains(u'/'));
    EXPECT_FALSE(back.isOneElementSharedVault());
    EXPECT_EQ(back.parentID(), "0_0");

    // An item with a TOTP key shared alone: deleting it is refused, unsharing it is allowed.
    await(vault(family)->createInternetAccount(
        QStringLiteral("ann"), QStringLiteral("Mail"), std::nullopt, QStringLiteral("0_0"),
        QStringLiteral("pw"), TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP")),
        QStringList()));
    // Sharing needs the id the account has as an ordinary item; the lookup after it then fetches
    // the state of the shared one, which is the one the delete flow must be given.
    await(vault(family)->setupSharedVaultWithUniqueInternetAccount(
        itemOf(family, QStringLiteral("Mail")).id(), QStringLiteral("0_0"), QStringLiteral("Ann")));
    const InternetAccountState mail = itemOf(family, QStringLiteral("Mail"));
    ASSERT_TRUE(mail.isOneElementSharedVault());
    auto noDeletion = SharedCredentialActionMenu::onDeletePressed(context(), owner, mail);
    ASSERT_TRUE(ui.dialog("informationDialog"));
    ui.press("informationOk");
    // The refused task still has to end once the dialog is closed, and the item must remain.
    await(std::move(noDeletion));
    EXPECT_TRUE(findItem(family, QStringLiteral("Mail")));

    // Deleting an item shared alone, for everybody.
    await(vault(family)->setupSharedVaultWithUniqueInternetAccount(back.id(), QStringLiteral("0_0"),
                                                                   QStringLiteral("Ann")));
    toasts.all.clear();
    // The item was shared again just above, so it is looked up afresh; the earlier copy describes
    // it as unshared.
    auto deleted = SharedCredentialActionMenu::onDeletePressed(
        context(), owner, itemOf(family, QStringLiteral("Bank")));
    // Deletions have their own dialog and confirm button, named differently from those of the
    // leave and unshare questions.
    Layer *confirmation = ui.dialog("deletionConfirmationDialog");
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(ui.labels(confirmation).contains("Delete this shared credential?"));
    ui.press("deletionConfirm");
    await(std::move(deleted));
    EXPECT_TRUE(ui.waitForToast("Shared credential successfully deleted"))
        << ui.texts().join(u'|').toStdString();
    EXPECT_FALSE(findItem(family, QStringLiteral("Bank")));

    // Deleting a shared folder without TOTP key.
    await(vault(family)->createSharedVault(QStringLiteral("Trip"), QStringLiteral("Ann")));
    auto folderDeleted = SharedFolderMenuButton::onDeleteSharedFolderPressed(
        context(), owner, display(folderOf(family, QStringLiteral("Trip")).id()));
    confirmation = ui.dialog("deletionConfirmationDialog");
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(ui.labels(confirmation).contains("Delete this shared folder ?"));
    EXPECT_TRUE(
        ui.labels(confirmation)
            .contains("This folder and all its content will be deleted for all recipients."));
    ui.press("deletionConfirm");
    await(std::move(folderDeleted));
    EXPECT_TRUE(ui.waitForToast("Shared folder deleted")) << ui.texts().join(u'|').toStdString();
    EXPECT_FALSE(findFolder(family, QStringLiteral("Trip")));
}

// A professional vault of the organisation stand-in, unlocked and shown, holding the folder
// "Team", the shared folder "Board" and the account "Intranet" shared alone.
struct ProSharing : ::testing::Test {
    // Prepares the server first, with its bank, its access policy and a known user, and only then
    // registers the vault against it. Unlike the personal setup there is a single user, who owns
    // everything shared here.
    void SetUp() override {
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().addUser(QStringLiteral("ann@example.org"));
        auto &registry = app.engine().vaultList();
        // The registry returns a pair whose second part is the index of the new vault. The vault
        // is not validated yet; the challenge below completes it.
        index = await(registry.initNonValidatedRedEvora(QStringLiteral("ann@example.org"),
                                                        org.baseUrl(),
                                                        RedEvoraConfig({.bankName = "Acme"})))
                    .second;
        const auto challenges = await(registry.getRedEvoraChallenges(index));
        // The answer is an optional holding one of several challenge kinds. Both are checked
        // because the next call takes the device challenge out of it, which throws for another
        // kind.
        ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
        await(registry.createRedEvoraData(index, QStringLiteral("c0rrect Horse battery"),
                                          std::get<DeviceChallenge>(*challenges)));
        ASSERT_TRUE(vault()->value().unlocked());
        app.app().setToastSink(&toasts);
        // Tells the engine that it has a network before the shared folder and the shared account
        // are created.
        app.connectivity->report(ConnectivityResult::ethernet);
        await(vault()->createFolder(QStringLiteral("Team"), QStringLiteral("0_0")));
        await(vault()->createSharedFolder(QStringLiteral("Board")));
        await(vault()->createInternetAccount(QStringLiteral("ann"), QStringLiteral("Intranet"),
                                             std::nullopt, QStringLiteral("0_0"),
                                             QStringLiteral("pw"), std::nullopt, QStringList()));
        await(vault()->setupSharedVaultWithUniqueInternetAccount(intranet().id(),
                                                                 QStringLiteral("0_0")));
        // Opens the vault on screen and makes it the current one. The screen also serves as the
        // owner widget of the dialogs.
        screen = app.open(true, index);
    }
    void TearDown() override {
        app.layers().closeAll();
        app.app().setToastSink(nullptr);
    }

    std::shared_ptr<RedEvoraOrchestrator> vault() { return app.engine().redEvora(index); }
    // The vault holds a single account, so the first one is always the right one. Taking it by
    // position works before and after unsharing, although its id changes.
    InternetAccountState intranet() {
        return vault()->value().unlocked()->internetAccounts().constFirst();
    }
    std::optional<FolderState> findFolder(const QString &name) {
        for (const auto &folder : vault()->value().unlocked()->folders()) {
            if (folder.name() == name) {
                return folder;
            }
        }
        return std::nullopt;
    }
    FolderForDisplay display(const QString &folderId) {
        const FolderTree root = currentFolderTree(app.app());
        const FolderTree *node = root.getFolder(folderId);
        EXPECT_TRUE(node) << folderId.toStdString();
        return FolderForDisplay(node ? *node : root);
    }

    // The stand-in outlives the window, whose requests it answers.
    testing::OrgServerHttp org;
    testing::RecordingToastSink toasts;
    vault_test::EngineApp app;
    Driver ui{app, toasts};
    std::int64_t index = -1;
    VaultScreen *screen = nullptr;
};

// Runs the same menu flows as for personal vaults, this time on the organisation server, and
// checks the loaded recipient list first. Moving, unsharing and deleting follow in that order;
// "Board" is deleted from its new place inside "Team".
TEST_F(ProSharing, TheManagerMovesUnsharesAndDeletesOnTheOrganisationServer) {
    QPointer<QWidget> owner = screen;
    const std::optional<FolderState> board = findFolder(QStringLiteral("Board"));
    ASSERT_TRUE(board && board->isSharedVault());
    ASSERT_TRUE(amIOwner(app.core, app.app().currentVault(), board->id()));
    ASSERT_TRUE(intranet().isOneElementSharedVault());
    // The manager alone: the badge, once the list is there as while it loads.
    EXPECT_EQ(accessesBadge(true, sharedVaultRecipientAmount(app.app(), board->id())), " ! ");
    // The number of the shared vault is the part of the id before the slash. The result is empty
    // when that part is not a number, so it is checked before use.
    const auto number = sharedVaultNumberOf(board->id());
    ASSERT_TRUE(number);
    ProSharedVaultRecipientLists &lists = ProSharedVaultRecipientLists::of(app.core);
    // The list arrives from the server asynchronously. Until then the count is a provisional 1, so
    // comparing it with the real list has to wait.
    ASSERT_TRUE(waitUntil([&] { return !lists.value(index, *number).isLoading(); }, 15000));
    const AsyncValue<ProRecipients> members = lists.value(index, *number);
    // No longer loading can also mean failed, and only a loaded list has a size to compare with.
    ASSERT_TRUE(members.hasData());
    EXPECT_EQ(sharedVaultRecipientAmount(app.app(), board->id()), members.data->size());

    const QString team = findFolder(QStringLiteral("Team"))->id();
    auto moved =
        SharedFolderMenuButton::onMoveSharedVaultPressed(app.app(), owner, display(board->id()));
    ui.passVersionWarningIfAny();
    ui.pick(ui.picker(), team);
    await(std::move(moved));
    EXPECT_TRUE(ui.waitForToast("Folder moved")) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(findFolder(QStringLiteral("Board"))->parentID(), team);

    auto unshared = SharedCredentialActionMenu::onUnsharePressed(app.app(), owner, intranet());
    ASSERT_TRUE(ui.dialog("confirmationDialog"));
    ui.press("confirmationConfirm");
    await(std::move(unshared));
    EXPECT_TRUE(ui.waitForToast("Credential unshared")) << ui.texts().join(u'|').toStdString();
    EXPECT_FALSE(intranet().id().contains(u'/'));
    EXPECT_FALSE(intranet().isOneElementSharedVault());

    // The folder is looked up again because the move changed its parent, and the display is built
    // from the current tree.
    auto deleted = SharedFolderMenuButton::onDeleteSharedFolderPressed(
        app.app(), owner, display(findFolder(QStringLiteral("Board"))->id()));
    ASSERT_TRUE(ui.dialog("deletionConfirmationDialog"));
    ui.press("deletionConfirm");
    await(std::move(deleted));
    EXPECT_TRUE(ui.waitForToast("Shared folder deleted")) << ui.texts().join(u'|').toStdString();
    EXPECT_FALSE(findFolder(QStringLiteral("Board")));
    // The engine must also have dropped its own objects: with "Intranet" unshared and "Board"
    // deleted, no shared vault is left.
    EXPECT_TRUE(vault()->sharedVaultOrchestrators().isEmpty());
}

// The id has the slash and the flag of an item shared alone, so the menus treat it as one, but
// "not-a-number" gives no vault number. The flows must still ask their question and then end with
// a toast.
TEST_F(ProSharing, AnIdWithoutSharedVaultNumberFailsWithTheToast) {
    QPointer<QWidget> owner = screen;
    // The state is made by hand and is not in the vault, since no real flow produces such an id.
    const InternetAccountState odd({.id = QStringLiteral("not-a-number/7"),
                                    .parentID = QStringLiteral("0_0"),
                                    .name = QStringLiteral("Odd"),
                                    .urls = {},
                                    .login = {},
                                    .password = QStringLiteral("pw"),
                                    .note = std::nullopt,
                                    .totp = std::nullopt,
                                    .strength = std::nullopt,
                                    .isOneElementSharedVault = true});
    auto leaving = SharedCredentialActionMenu::onLeavePressed(app.app(), owner, odd);
    ASSERT_TRUE(ui.dialog("confirmationDialog"));
    ui.press("confirmationConfirm");
    await(std::move(leaving));
    // An exact comparison of the whole list: one toast, with the same text as for a shared vault
    // already left.
    EXPECT_EQ(ui.texts(), QStringList{"Cannot unsubscribe"});

    toasts.all.clear();
    auto deletion = SharedCredentialActionMenu::onDeletePressed(app.app(), owner, odd);
    ASSERT_TRUE(ui.dialog("deletionConfirmationDialog"));
    ui.press("deletionConfirm");
    await(std::move(deletion));
    // A fatal check, as the next line reads the first element and needs it to exist.
    ASSERT_EQ(ui.texts().size(), 1);
    // Only the beginning is compared, because the text after the colon describes the error and is
    // not fixed here.
    EXPECT_TRUE(ui.texts().constFirst().startsWith("Cannot delete this shared credential: "));
}

} // namespace
} // namespace trelvane::app::sharing_menus_test
