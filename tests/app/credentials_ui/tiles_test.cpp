// The credential list's rows in the real window: expanding one item at a time, forced rows,
// folder taps, the selection check box, the shield and the shared mark, the scroll position
// across new rows and the geometry of the depth bars.
#include "app/features/connector/connector_account_screens.h"
#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_rows_model.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/features/secure_code/secure_code_screens.h"
#include "testing/app/app_harness.h"
#include "tests/app/credentials_tree/tree_fixtures.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

#include <gtest/gtest.h>

namespace trelvane::app::tiles_test {
namespace {

using testing::AppHarness;
using tree_test::account;
using tree_test::connector;
using tree_test::Content;
using tree_test::folder;

// Puts one list into the home of a real window and finds points on its painted rows. A collapsed
// row is only painted and has no widget to click, so its parts are reached through computed
// geometry.
struct ListFixture {
    explicit ListFixture(const Content &content, const QStringList &folded = {}) {
        list = new CredentialListFolded(app.window->app(), selection);
        list->setMinimumHeight(600);
        // Adding the list to the layout makes it a child of home, which from then on owns it; the
        // fixture keeps a plain pointer and deletes nothing.
        app.home->layout()->addWidget(list);
        list->setRows(getFlatListOfFoldersAndItems(content.tree(), folded));
        list->show();
        // Rows have no reliable rectangles until the layout has run, and the helpers below measure
        // them.
        QCoreApplication::processEvents();
    }
    // A click on a collapsed row at a point of its painted tile.
    void clickRow(const QString &id, const std::function<QPoint(const QRect &)> &where) {
        // Looked up at each call, since the row of an id changes with every new set of rows.
        const int row = list->rowOf(id);
        const QRect rect =
            list->rowContentRect(list->visualRect(list->model()->index(row, 0)), row);
        const QPoint at = list->viewport()->mapTo(app.window.get(), where(rect));
        // Sent to the native window rather than to the viewport, so that Qt picks the receiver as
        // it does for a real click; the point must therefore be in window coordinates.
        QTest::mouseClick(app.window->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    // The caller states which marks to assume, so a test can also ask where a check box would be
    // on a row that shows none.
    ItemRowGeometry geometry(const QString &id, bool groupMark, bool checkBox) {
        const int row = list->rowOf(id);
        const QRect rect =
            list->rowContentRect(list->visualRect(list->model()->index(row, 0)), row);
        return itemRowGeometry(rect, list->rows()[row].depth, groupMark, checkBox);
    }

    AppHarness app;
    SelectedCredentials selection;
    CredentialListFolded *list = nullptr;
};

// Item b and the folder g lie in f, and a lies at the root. With two items no row is forced open,
// which the tests of tapping depend on.
const Content twoItems{.folders = {folder("f", "Folder"), folder("g", "Inner", "f")},
                       .accounts = {account("a", "Alpha"), account("b", "Beta", "f")}};

// Goes through one list step by step, and each part leaves nothing expanded for the next: by call,
// by click, by key, under a narrow width, and then over new rows.
TEST(CredentialList, OneItemIsExpandedAtATimeByTapping) {
    ListFixture fx(twoItems);
    fx.list->tapItem("a");
    EXPECT_EQ(fx.list->expandedId(), "a");
    ASSERT_TRUE(fx.list->expandedTile("a"));
    fx.list->tapItem("b");
    // The expanded id is a single value, so opening b closes a without a tap on a.
    EXPECT_EQ(fx.list->expandedId(), "b");
    EXPECT_FALSE(fx.list->expandedTile("a")) << "the first one collapses";
    ASSERT_TRUE(fx.list->expandedTile("b"));
    // A second tap on the expanded item closes it.
    fx.list->tapItem("b");
    EXPECT_EQ(fx.list->expandedId(), std::nullopt);
    EXPECT_FALSE(fx.list->expandedTile("b"));

    // The same by clicks: on the painted header, then on the tile's own header.
    fx.clickRow("a", [](const QRect &rect) { return rect.center(); });
    EXPECT_EQ(fx.list->expandedId(), "a");
    QWidget *tile = fx.list->expandedTile("a");
    ASSERT_TRUE(tile);
    // The new tile needs a round of events to be laid out before its visibility and height are
    // read.
    QCoreApplication::processEvents();
    auto *header = tile->findChild<QWidget *>("credentialTile.header");
    ASSERT_TRUE(header && header->isVisible());
    EXPECT_EQ(header->accessibleName(), "Alpha");
    EXPECT_GE(tile->height(), tiles::kItemRowHeight) << "the row follows the tile";
    EXPECT_TRUE(qobject_cast<CredentialTile *>(tile)->content());
    // The painted row is covered by the tile now, so the collapsing click has to land on the
    // tile's own header.
    fx.app.clickAt(header);
    QCoreApplication::processEvents();
    EXPECT_EQ(fx.list->expandedId(), std::nullopt);
    EXPECT_FALSE(fx.list->expandedTile("a"));

    // Enter on the current row taps it.
    fx.list->setFocus();
    fx.list->setCurrentIndex(fx.list->model()->index(fx.list->rowOf("b"), 0));
    fx.app.pressKey(Qt::Key_Return);
    EXPECT_EQ(fx.list->expandedId(), "b");
    fx.app.pressKey(Qt::Key_Return);
    EXPECT_EQ(fx.list->expandedId(), std::nullopt);

    // A partner account's address stays on one line, cut, at any width: its row keeps its height.
    Content withPartner = twoItems;
    withPartner.connectors = {connector("c", "Partner", "https://partner.example")};
    fx.list->setRows(getFlatListOfFoldersAndItems(withPartner.tree(), {}));
    fx.list->tapItem("c");
    QCoreApplication::processEvents();
    // Measured at the full width as the reference; a wrapped address would make the tile higher
    // once the list is narrow.
    const int wide = fx.list->expandedTile("c")->height();
    fx.list->setFixedWidth(100);
    // Gives the resize time to reach the rows and the tile.
    QTest::qWait(50);
    EXPECT_EQ(fx.list->expandedTile("c")->height(), wide);
    // setFixedWidth sets both the minimum and the maximum, so both are put back.
    fx.list->setMinimumWidth(0);
    fx.list->setMaximumWidth(QWIDGETSIZE_MAX);
    // Closes the partner item before its row goes away, so that the next part starts with nothing
    // expanded.
    fx.list->tapItem("c");
    fx.list->setRows(getFlatListOfFoldersAndItems(twoItems.tree(), {}));

    // New rows keep the expanded item open in the same tile, which follows the item.
    fx.list->tapItem("a");
    // A QPointer turns null when its widget is deleted, which is how the check below tells a kept
    // tile from one built anew.
    QPointer<QWidget> before = fx.list->expandedTile("a");
    Content renamed = twoItems;
    renamed.accounts[0] = account("a", "Alpha renamed");
    fx.list->setRows(getFlatListOfFoldersAndItems(renamed.tree(), {}));
    // Runs deletions put off with deleteLater; without it a tile about to be deleted would still
    // look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(before);
    EXPECT_EQ(fx.list->expandedTile("a"), before.data());
    EXPECT_EQ(before->findChild<QWidget *>("credentialTile.header")->accessibleName(),
              "Alpha renamed");
    // Tiles of items closed earlier must be gone too, so exactly one is left.
    EXPECT_EQ(fx.list->parentWidget()->findChildren<CredentialTile *>().size(), 1);

    // Assistive technologies reach the tile from the window, never through the item view.
    bool reachable = false;
    // Walks up from the tile and must meet the list's parent before any item view: the tile isn't
    // a descendant of the view it appears in.
    for (QWidget *up = fx.list->expandedTile("a")->parentWidget(); up; up = up->parentWidget()) {
        EXPECT_FALSE(qobject_cast<QAbstractItemView *>(up));
        reachable = up == fx.list->parentWidget();
        if (reachable) {
            break;
        }
    }
    EXPECT_TRUE(reachable);
}

// When the tree holds a single item, that item and the folders leading to it are forced open and
// can't be closed. With two items folder taps are reported, and it is up to the listener to fold.
TEST(CredentialList, ForcedRowsIgnoreTapsAndFolderTapsAskForFolding) {
    const Content single{.folders = {folder("f", "Folder"), folder("g", "Inner", "f")},
                         .accounts = {account("only", "Only", "g")}};
    {
        // The folder f is given as folded, yet the item below it shows. The block ends this window
        // before the second fixture opens its own.
        ListFixture fx(single, {"f"});
        QSignalSpy folders(fx.list, &CredentialListFolded::folderTapped);
        QWidget *tile = fx.list->expandedTile("only");
        ASSERT_TRUE(tile) << "the only item is forced open";
        fx.list->tapItem("only");
        // A forced tile isn't the expanded item: the id stays empty although a tile exists, and
        // the tap doesn't set it.
        EXPECT_EQ(fx.list->expandedId(), std::nullopt);
        EXPECT_EQ(fx.list->expandedTile("only"), tile);
        fx.app.clickAt(tile->findChild<QWidget *>("credentialTile.header"));
        EXPECT_EQ(fx.list->expandedTile("only"), tile);
        fx.list->tapFolder("f");
        // Both ways of tapping a folder are tried, by call on f and by click on g, and neither may
        // raise the signal.
        fx.clickRow("g", [](const QRect &rect) { return rect.center(); });
        EXPECT_EQ(folders.size(), 0) << "the folders on the way are forced";
    }

    ListFixture two(twoItems);
    QSignalSpy taps(two.list, &CredentialListFolded::folderTapped);
    two.clickRow("g", [](const QRect &rect) { return rect.center(); });
    two.list->tapFolder("f");
    // The signals are read by index below, so the test stops here unless both arrived.
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[0][0].toString(), "g");
    EXPECT_EQ(taps[1][0].toString(), "f");
    EXPECT_EQ(two.list->expandedId(), std::nullopt) << "a folder tap expands nothing";

    // The tab folds at once, new rows arriving while the click is still being handled.
    QObject::connect(two.list, &CredentialListFolded::folderTapped, two.list,
                     [&](const QString &id) {
                         // Replaces the rows from inside the signal, so the list must not rely on
                         // its old rows once it has emitted it.
                         two.list->setRows(getFlatListOfFoldersAndItems(twoItems.tree(), {id}));
                     });
    two.clickRow("f", [](const QRect &rect) { return rect.center(); });
    // Folding f hides g and b, which leaves a in row 0 and f itself in row 1.
    EXPECT_EQ(two.list->rows().size(), 2);
    EXPECT_TRUE(two.list->rows()[1].isFolded);
}

// Covers the three kinds of item. The first action of each menu opens the editor of that kind on
// top of the navigator.
TEST(CredentialList, TheExpandedItemsMenuOpensItsEditor) {
    Content content = twoItems;
    content.codes = {tree_test::code("d", "Door")};
    content.connectors = {connector("c", "Partner", "https://partner.example")};
    ListFixture fx(content);
    const auto menuOf = [&](const QString &id) {
        // A tap toggles, so the item must be closed beforehand; on an open one this would collapse
        // it and return null. Going from a to d to c and back to a keeps to that.
        fx.list->tapItem(id);
        QCoreApplication::processEvents();
        auto *tile = qobject_cast<CredentialTile *>(fx.list->expandedTile(id));
        return tile ? tile->actionMenu() : nullptr;
    };
    CredentialActionMenu *menu = menuOf("a");
    ASSERT_TRUE(menu);
    // Asks whether the menu is hidden anywhere between itself and its window, whatever the state
    // of the window itself.
    EXPECT_TRUE(menu->isVisibleTo(menu->window()));
    menu->click();
    ASSERT_TRUE(menu->shownMenu());
    menu->shownMenu()->actions().constFirst()->trigger();
    auto *edition = qobject_cast<InternetAccountEditionScreen *>(fx.app.navigator().current());
    ASSERT_TRUE(edition);
    EXPECT_EQ(edition->elementId(), "a");
    // Goes back to the list, so that the next editor found on top can't be this one.
    fx.app.navigator().popToRoot();

    menu = menuOf("d");
    ASSERT_TRUE(menu);
    menu->click();
    menu->shownMenu()->actions().constFirst()->trigger();
    EXPECT_TRUE(qobject_cast<SecureCodeEditionScreen *>(fx.app.navigator().current()));
    fx.app.navigator().popToRoot();

    menu = menuOf("c");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisibleTo(fx.list->window()));
    menu->click();
    menu->shownMenu()->actions().constFirst()->trigger();
    EXPECT_TRUE(qobject_cast<EditConnectorAccountScreen *>(fx.app.navigator().current()));
    fx.app.navigator().popToRoot();

    // None on a read-only vault nor in selection mode.
    menu = menuOf("a");
    // The menu was fetched before the switch and is checked through the same pointer, so the open
    // tile has to react without being built again.
    fx.list->setReadOnly(true);
    EXPECT_FALSE(menu->isVisibleTo(menu->window()));
    fx.list->setReadOnly(false);
    EXPECT_TRUE(menu->isVisibleTo(menu->window()));
    // Ticking b turns the mode on for the whole list, which hides the menu of a, the expanded
    // item.
    fx.selection.select(CredentialElement(account("b", "Beta", "f")));
    EXPECT_FALSE(menu->isVisibleTo(menu->window()));
}

// The mark and the box follow different rules: an item of a shared vault with several elements
// shows the mark and needs ownership to be ticked, while a vault shared as one element shows no
// mark and can be ticked regardless.
TEST(CredentialList, TheCheckBoxTicksOnlyWhatTheUserMaySelect) {
    const Content content{
        .folders = {folder("v", "Team", "0_0", true)},
        .accounts = {account("a", "Alpha"), account("v/x", "Theirs", "v"),
                     account("s", "Single shared", "0_0", "pw", Strength::strong, {}, {}, true)}};
    ListFixture fx(content);
    // Outside shared vaults everything is the user's; they own no shared vault.
    fx.list->setOwnership([](const QString &id) { return !id.contains(u'/') && id != "s"; });

    // Mode off: no check box, a click on the box's place expands the item.
    EXPECT_FALSE(fx.list->showsCheckBox(elementState(CredentialElement(account("a", "Alpha")))));
    // Computed as if the box were shown, to click the exact place it will take once the mode is
    // on.
    const QPoint offBox = fx.geometry("a", false, true).checkBox.center();
    fx.clickRow("a", [&](const QRect &) { return offBox; });
    EXPECT_EQ(fx.list->expandedId(), "a");
    fx.list->tapItem("a");

    // Turns the mode on with nothing ticked, so that boxes appear and the sizes below start from
    // 0.
    fx.selection.unselectAll();
    struct Case {
        const char *id;
        bool groupMark;
        bool checkBox;
    };
    // The user owns neither v/x nor s. Only v/x loses its box for that; s is shared by itself and
    // keeps it.
    const Case cases[] = {{"a", false, true}, {"v/x", true, false}, {"s", false, true}};
    for (const Case &c : cases) {
        const int row = fx.list->rowOf(c.id);
        const CredentialElementState &state = fx.list->rows()[row].state();
        EXPECT_EQ(showsSharedGroupMark(state), c.groupMark) << c.id;
        EXPECT_EQ(fx.list->showsCheckBox(state), c.checkBox) << c.id;
    }
    // The group mark tells what it is.
    const QPoint markAt = fx.geometry("v/x", true, false).groupMark.center();
    // The mark is painted and not a widget, so the tooltip request goes to the viewport with the
    // point in both local and global coordinates.
    QHelpEvent help(QEvent::ToolTip, markAt, fx.list->viewport()->mapToGlobal(markAt));
    QCoreApplication::sendEvent(fx.list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Shared");
    // The tip is global to the application and would otherwise stay for the steps after this one.
    QToolTip::hideText();

    const QPoint box = fx.geometry("a", false, true).checkBox.center();
    fx.clickRow("a", [&](const QRect &) { return box; });
    EXPECT_TRUE(fx.selection.isSelected(fx.list->rows()[fx.list->rowOf("a")].state()));
    EXPECT_EQ(fx.list->expandedId(), std::nullopt) << "the check box does not expand";
    fx.clickRow("a", [&](const QRect &) { return box; });
    // The second click unticks the item but leaves the mode on; the value is still engaged and may
    // be dereferenced.
    EXPECT_EQ(fx.selection.value()->size(), 0);
    // Where a check box would be, an item the user may not tick is tapped instead.
    const QPoint theirs = fx.geometry("v/x", true, true).checkBox.center();
    fx.clickRow("v/x", [&](const QRect &) { return theirs; });
    EXPECT_EQ(fx.selection.value()->size(), 0);
    EXPECT_EQ(fx.list->expandedId(), "v/x");

    // The expanded tiles follow the same rules, live.
    QWidget *theirsTile = fx.list->expandedTile("v/x");
    ASSERT_TRUE(theirsTile);
    auto *mark = theirsTile->findChild<QLabel *>("credentialTile.shared");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->toolTip(), "Shared");
    EXPECT_FALSE(theirsTile->findChild<QWidget *>("credentialTile.check")->isVisible());
    // Opening s also closes v/x, whose tile pointers must not be used from here on.
    fx.list->tapItem("s");
    QCoreApplication::processEvents();
    auto *check = fx.list->expandedTile("s")->findChild<TileCheckBox *>("credentialTile.check");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isVisible()) << "a one-element shared vault can be ticked";
    EXPECT_FALSE(fx.list->expandedTile("s")->findChild<QLabel *>("credentialTile.shared"));
    fx.app.clickAt(check);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(fx.selection.value()->size(), 1);
    // Ends the mode while the tile is open: its box disappears at once and the item stays
    // expanded.
    fx.selection.reset();
    EXPECT_FALSE(check->isVisible());
    EXPECT_EQ(fx.list->expandedId(), "s") << "ticking does not collapse";
}

// An account with a password but no rating gets the unknown shield, although the counts of the
// strength bar leave it out. Without a password a leftover rating is ignored.
TEST(CredentialTiles, OnlyAnAccountWithAPasswordHasAShield) {
    struct Case {
        CredentialElement item;
        std::optional<Strength> shield;
    };
    const Case cases[] = {
        {account("a", "A", "0_0", "", Strength::weak), std::nullopt},
        {account("b", "B", "0_0", "pw", Strength::weak), Strength::weak},
        {account("c", "C", "0_0", "pw", std::nullopt), Strength::unknown},
        {tree_test::code("d", "D"), std::nullopt},
        {tree_test::connector("e", "E", "https://e.example"), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shieldStrength(c.item), c.shield) << elementState(c.item).id().toStdString();
    }
    // One account without a password and one with it, to compare the shield label of the two
    // tiles.
    ListFixture fx(Content{.accounts = {account("a", "Empty", "0_0", ""), account("b", "Full")}});
    fx.list->tapItem("a");
    auto *shield = fx.list->expandedTile("a")->findChild<QLabel *>("credentialTile.shield");
    ASSERT_TRUE(shield);
    EXPECT_TRUE(shield->pixmap().isNull());
    // The label keeps its width without a picture, so names start at the same place in every row.
    EXPECT_EQ(shield->width(), tiles::kShieldWidth) << "the empty space stays";
    fx.list->tapItem("b");
    EXPECT_FALSE(fx.list->expandedTile("b")
                     ->findChild<QLabel *>("credentialTile.shield")
                     ->pixmap()
                     .isNull());
}

// Uses enough items to scroll far, and a folder with one item for the texts.
TEST(CredentialList, NewRowsKeepTheScrollPositionAndTheRowsReadAsText) {
    Content many;
    for (int i = 0; i < 300; ++i) {
        many.accounts.append(account(QString::number(i), QStringLiteral("Item %1").arg(i)));
    }
    many.folders.append(folder("f", "Folder"));
    many.accounts.append(account("in", "Inside", "f"));
    ListFixture fx(many);
    fx.list->verticalScrollBar()->setValue(4000);
    // A scroll bar clamps its value to its range, so this confirms that the list is long enough
    // for 4000 to be a real position.
    ASSERT_EQ(fx.list->verticalScrollBar()->value(), 4000);
    // Changes the first item only, far above the visible part, which is enough to make the next
    // rows a new set.
    many.accounts[0] = account("0", "Renamed");
    fx.list->setRows(getFlatListOfFoldersAndItems(many.tree(), {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(fx.list->verticalScrollBar()->value(), 4000);

    const QAbstractItemModel *model = fx.list->model();
    const int folderRow = fx.list->rowOf("f");
    // A folder's text is its name and the number of items in it, and assistive technologies get
    // the same text.
    EXPECT_EQ(model->index(folderRow, 0).data().toString(), QStringLiteral("Folder • 1"));
    EXPECT_EQ(model->index(folderRow, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Folder • 1"));
    EXPECT_EQ(model->index(fx.list->rowOf("in"), 0).data().toString(), "Inside");
    // What the accessibility tree reads of the list.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(fx.list);
    ASSERT_TRUE(accessible);
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i) {
        // Read through the accessibility interface instead of the model, to check what a screen
        // reader is given.
        names.append(accessible->child(i)->text(QAccessible::Name));
    }
    EXPECT_TRUE(names.contains("Item 0") || names.contains("Renamed"))
        << names.join(", ").toStdString();
}

// Checks the geometry first by its functions and then by the pixels of a painted folder, both at
// depth 2.
TEST(CredentialTiles, DepthBarsAndTheConnectingLineAtDepthTwo) {
    // One bar for each level, 2 wide and 13 apart, over the full height: the first covers columns
    // 11 and 12, the second 24 and 25. Depth 0 has none.
    EXPECT_EQ(depthBarRects(0, 0, 2, 40), QList<QRect>({{11, 0, 2, 40}, {24, 0, 2, 40}}));
    EXPECT_TRUE(depthBarRects(0, 0, 0, 40).isEmpty());
    const ItemRowGeometry item = itemRowGeometry(QRect(0, 0, 400, 56), 2, false, false);
    // The extra 8 comes only with an indentation; at depth 0 the shield starts at the very left,
    // as checked below.
    EXPECT_EQ(item.shield.left(), 2 * tiles::kDepthStep + 8);
    EXPECT_EQ(item.box.left(), 2 * tiles::kDepthStep + 8 + tiles::kShieldWidth);
    EXPECT_EQ(item.box.height(), tiles::kHeaderHeight + 4);
    EXPECT_EQ(itemRowGeometry(QRect(0, 0, 400, 56), 0, false, false).shield.left(), 0);

    FolderTree tree = FolderTree::initRoot("Folder");
    tree.id = "f";
    const FolderForDisplay node(tree);
    const QColor bar(tiles::kBarColor);
    // Paints onto white, so that any pixel in the bar's colour comes from the tile. The height of
    // 40 is the one used for the bars above.
    auto render = [&](bool folded) {
        QImage image(300, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintFolderTile(painter, image.rect(), node, {.folded = folded, .depth = 2});
        return image;
    };
    const QImage unfolded = render(false);
    // The four columns of the two bars, each read near the top and near the bottom, to show that
    // the bars run through the row.
    for (int x : {11, 12, 24, 25}) {
        EXPECT_EQ(unfolded.pixelColor(x, 5), bar) << x;
        EXPECT_EQ(unfolded.pixelColor(x, 35), bar) << x;
    }
    // Column 13 is the first one past the first bar, so the bar is no wider than 2.
    EXPECT_NE(unfolded.pixelColor(13, 5), bar);
    // The line below the icon: 11 from the content's left, from 24 down.
    EXPECT_EQ(unfolded.pixelColor(26 + 11, 38), bar);
    // A folded folder has no rows below to connect to, so column 37 has no line there.
    EXPECT_NE(render(true).pixelColor(26 + 11, 38), bar);
}

} // namespace
} // namespace trelvane::app::tiles_test
