// The credentials tab over the real engine: which body it shows (introduction, list, no match),
// the footer's search and clear, read-only mode, and the two creation flows' refusals.
#include <gtest/gtest.h>

#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_rows_model.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/vault/vault_tab.h"
#include "app/features/vault_controls/footer.h"
#include "app/shell/layer_host.h"
#include "testing/app/recording_toast_sink.h"
#include "tests/app/vault/vault_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace trelvane::app::view_test {
namespace {

using test_support::waitUntil;
using testing::await;
using vault_test::EngineApp;

// The synchronisation each change starts fails at once (no server): let it end.
void settle(EngineApp &app) {
    // The wait asks for any state other than syncing, so a failed synchronisation ends it just as
    // a successful one would.
    EXPECT_TRUE(waitUntil(
        [&] { return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing; }));
    // Running the event loop a little longer lets work that was queued when the state changed
    // reach the widgets before a test reads them.
    QTest::qWait(20);
}

// Gives null after recording a failure when the body on show is another kind of tab. EXPECT is
// used because ASSERT returns without a value and so compiles only in a function returning void.
CredentialsView *tabOf(VaultScreen *screen) {
    auto *view = qobject_cast<CredentialsView *>(screen->tabBody());
    EXPECT_NE(view, nullptr);
    return view;
}

// The search stops at direct children, so a stacked widget nested deeper in the tab cannot be
// taken for the one that switches the bodies.
QWidget *shownBody(CredentialsView *view) {
    return view->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)
        ->currentWidget();
}

// False covers two cases, a widget that does not exist and one that is hidden. isVisible also
// needs every parent to be shown, so a button on a stacked page that is not current counts as
// hidden.
bool visibleNamed(QWidget *root, const QString &name) {
    auto *widget = root->findChild<QWidget *>(name);
    return widget && widget->isVisible();
}

TEST(CredentialsView, ShowsTheIntroductionOnlyForAnEmptyVaultWithoutSearchOrFilter) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    CredentialsView *view = tabOf(app.open(false, vault->description().index()));

    EXPECT_EQ(shownBody(view)->objectName(), QStringLiteral("credentialListEmpty"));
    EXPECT_TRUE(visibleNamed(view, QStringLiteral("addFirstElementButton")));
    EXPECT_TRUE(visibleNamed(view, QStringLiteral("emptyImportButton")));
    // "Add your first element" opens the footer's creation menu.
    view->findChild<QPushButton *>(QStringLiteral("addFirstElementButton"))->click();
    // The open flag is expected at once after the click, while the panel itself may take some
    // turns of the event loop, hence the wait on the next check.
    EXPECT_TRUE(view->speedDialOpen().value());
    EXPECT_TRUE(waitUntil([&] { return view->footer()->speedDialPanel() != nullptr; }));

    // With a filter set, the same empty vault shows that nothing matches.
    view->state().setFilter({.hideRootElements = true});
    // There is no wait here: the body has to change within the setFilter call itself.
    EXPECT_EQ(shownBody(view)->objectName(), QStringLiteral("noMatchText"));
    // isVisibleTo asks whether the button would show if the footer did, so the answer depends on
    // the button's own state and not on the window around it.
    EXPECT_TRUE(view->footer()->clearFiltersButton()->isVisibleTo(view->footer()));
}

TEST(CredentialsView, ListsFoldersAloneAndShowsNoMatchWhenTheFilterHidesTheOnlyItem) {
    EngineApp app;
    auto folders = app.addPersonalVault(QStringLiteral("Folders"));
    await(folders->createFolder(QStringLiteral("Work"), QStringLiteral("0_0")));
    settle(app);
    CredentialsView *view = tabOf(app.open(false, folders->description().index()));
    // The new folder is the single row: its parent, 0_0, is the root, which gets no row of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return view->list()->rows().size() == 1; }));
    // The list sits inside a wrapper widget and that wrapper is the page of the stack, so the body
    // is compared with the list's parent.
    EXPECT_EQ(shownBody(view), view->list()->parentWidget());
    // The first vault is left before the second is opened. The view pointer belongs to the first
    // screen and is not used again until it is reassigned below.
    app.navigator().popToRoot();

    auto single = app.addPersonalVault(QStringLiteral("Single"));
    await(single->createInternetAccount(QStringLiteral("ann"), QStringLiteral("Bank"), std::nullopt,
                                        QStringLiteral("0_0"), QStringLiteral("pw"), std::nullopt,
                                        QStringList()));
    settle(app);
    view = tabOf(app.open(false, single->description().index()));
    // The item must be listed before the filter is set. An empty vault with a filter also shows
    // noMatchText, so without this wait the check below could pass for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return view->list()->rows().size() == 1; }));
    // The item was created with parent 0_0, so it is a root element and this filter hides the one
    // thing the vault holds.
    view->state().setFilter({.hideRootElements = true});
    EXPECT_EQ(shownBody(view)->objectName(), QStringLiteral("noMatchText"));
    // "Clear filters" gives everything back at once.
    QPushButton *clear = view->footer()->clearFiltersButton();
    // click() does nothing on a disabled button, so the test stops here rather than fail later
    // with a less telling message.
    ASSERT_TRUE(clear->isEnabled());
    clear->click();
    EXPECT_FALSE(view->state().filter().hasFilters());
    EXPECT_EQ(shownBody(view), view->list()->parentWidget());
}

TEST(CredentialsView, SearchesTwoHundredMillisecondsAfterTheLastKeystroke) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    // Only one of the three names contains "mai", and it does so with a capital M, so the search
    // below also relies on case being ignored.
    for (const char *name : {"Bank", "Mail", "Shop"}) {
        await(vault->createInternetAccount(QStringLiteral("ann"), QString::fromLatin1(name),
                                           std::nullopt, QStringLiteral("0_0"),
                                           QStringLiteral("pw"), std::nullopt, QStringList()));
    }
    settle(app);
    CredentialsView *view = tabOf(app.open(false, vault->description().index()));
    ASSERT_TRUE(waitUntil([&] { return view->list()->rows().size() == 3; }));

    QLineEdit *field = view->footer()->searchField();
    QTest::keyClicks(field, QStringLiteral("mai"));
    // The test moves the timers by hand, 199 ms and then 1 ms, to check both sides of the 200 ms
    // limit. At 199 the three rows must still be there, and at 200 the list must already be
    // filtered without further waiting.
    app.timers->advance(std::chrono::milliseconds(199));
    EXPECT_EQ(view->list()->rows().size(), 3);
    app.timers->advance(std::chrono::milliseconds(1));
    // ASSERT guards the call to first() below, which is not allowed on an empty list.
    ASSERT_EQ(view->list()->rows().size(), 1);
    // The only match is forced open.
    EXPECT_TRUE(view->list()->rows().first().isForcedUnfolded);

    // Leaving the tab forgets the search and the selection mode.
    auto *screen = qobject_cast<VaultScreen *>(view->parentWidget()->parentWidget());
    // The screen is reached by going up two parents from the tab. If the nesting changes, the cast
    // gives null and the test ends here.
    ASSERT_NE(screen, nullptr);
    // Selecting one item is enough to turn the selection mode on. That is asserted next, so that
    // finding it off after the tab change means something.
    screen->selectedCredentials().select(screen->itemLists().internetAccounts().first());
    ASSERT_TRUE(screen->selectedCredentials().selectionModeEnabled());
    app.clickAt(screen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabPayment")));
    EXPECT_FALSE(screen->selectedCredentials().selectionModeEnabled());
    app.clickAt(screen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabCredentials")));
    // The body is asked for again from the screen, so nothing here depends on the earlier view
    // outliving the change of tab.
    CredentialsView *again = tabOf(screen);
    EXPECT_TRUE(again->state().searchQuery().isEmpty());
    EXPECT_TRUE(again->footer()->searchField()->text().isEmpty());
    // With the search gone all three items come back, but the list may need some time to fill,
    // unlike the query and the field, which are checked at once.
    EXPECT_TRUE(waitUntil([&] { return again->list()->rows().size() == 3; }));
}

TEST(CredentialsView, CreatesAFolderFromTheDialogsAnswer) {
    EngineApp app;
    testing::RecordingToastSink toasts;
    app.app().setToastSink(&toasts);
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    CredentialsView *view = tabOf(app.open(false, vault->description().index()));
    view->createFolder();
    // The dialog is expected on top as soon as createFolder returns, with no wait.
    Layer *dialog = app.layers().top();
    ASSERT_NE(dialog, nullptr);
    // A vault without folders asks no parent.
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("folderPickerField")), nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("folderCreationNameField")),
                     QStringLiteral("Bills"));
    app.clickAt(dialog->findChild<QPushButton *>(QStringLiteral("folderCreationSave")));
    // The toast is the sign that the creation has finished. The emptiness test comes first because
    // last() needs at least one entry.
    ASSERT_TRUE(waitUntil([&] {
        return !toasts.all.isEmpty() && toasts.all.last().text == QStringLiteral("Folder created");
    }));
    settle(app);
    ASSERT_TRUE(waitUntil([&] { return view->list()->rows().size() == 1; }));
    EXPECT_EQ(view->list()->rows().first().state().name(), QStringLiteral("Bills"));
    // Now that the vault has a folder, the dialog offers the choice of a parent.
    view->createFolder();
    ASSERT_NE(app.layers().top(), nullptr);
    EXPECT_NE(app.layers().top()->findChild<QWidget *>(QStringLiteral("folderPickerField")),
              nullptr);
    // The second dialog was opened just to look at its fields, so it is closed without saving
    // anything.
    app.layers().closeAll();
    // The application holds a plain pointer to toasts, and locals are destroyed in reverse order,
    // so toasts goes before app. Taking the sink off keeps app from reaching a dead object while
    // it shuts down.
    app.app().setToastSink(nullptr);
}

// An open tile folds again by Return on its row, by its row's accessible press, and by "Collapse
// all", which leaves no tile open under "Expand all" (nor opens it again with the folders).
TEST(CredentialsView, TheOpenItemFoldsByReturnItsPressAndCollapseAll) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    await(vault->createFolder(QStringLiteral("Work"), QStringLiteral("0_0")));
    settle(app);
    CredentialsView *view = tabOf(app.open(false, vault->description().index()));
    CredentialListFolded *list = view->list();
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 1; }));
    // The id is read while the folder is the sole row, so first() cannot be anything else. It
    // becomes the parent of "Mail" below.
    const QString work = list->rows().first().state().id();
    // One item at the root, one in the folder.
    for (const auto &[name, parent] : {std::pair{"Bank", QStringLiteral("0_0")}, {"Mail", work}}) {
        await(vault->createInternetAccount(QStringLiteral("ann"), QString::fromLatin1(name),
                                           std::nullopt, parent, QStringLiteral("pw"), std::nullopt,
                                           QStringList()));
    }
    settle(app);
    // Three rows are the folder, "Bank" and "Mail". "Mail" is counted because the folder starts
    // unfolded.
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 3; }));
    // Looks through the rows on show, so an item inside a folded folder is not found and gives an
    // empty string. The folders must therefore be open whenever the loop below asks for an id.
    const auto idOf = [&](const char *name) {
        for (const CredentialElementWithDepthAndFoldState &row : list->rows()) {
            if (row.state().name() == QLatin1String(name)) {
                return row.state().id();
            }
        }
        return QString();
    };
    // Counts tiles that can be seen, not tiles that exist, so one that is kept but hidden does not
    // count as open. The search starts at the list's parent to include tiles placed beside the
    // list.
    const auto openTiles = [&] {
        int open = 0;
        for (QWidget *tile : list->parentWidget()->findChildren<CredentialTile *>()) {
            open += tile->isVisible() ? 1 : 0;
        }
        return open;
    };
    auto *bulk = view->findChild<QToolButton *>(QStringLiteral("bulkFoldingButton"));
    // The button's name says what the next click will do, so "Collapse all" also confirms that the
    // folders start open.
    ASSERT_EQ(bulk->accessibleName(), QStringLiteral("Collapse all"));

    struct Way {
        const char *name;
        std::function<void(const QString &id)> fold;
    };
    // Each way gets the id of the open item. The first two turn it into a row number when they
    // run, since rows can shift between passes, and the last ignores it because the button acts on
    // the whole list.
    const Way ways[] = {
        {"Return",
         [&](const QString &id) {
             list->setFocus();
             list->setCurrentIndex(list->model()->index(list->rowOf(id), 0));
             app.pressKey(Qt::Key_Return);
         }},
        {"Press",
         [&](const QString &id) {
             // The list's accessible children are addressed by row number here, and the press goes
             // through the action interface, as a screen reader would send it, with no mouse or
             // key event.
             QAccessible::queryAccessibleInterface(list)
                 ->child(list->rowOf(id))
                 ->actionInterface()
                 ->doAction(QAccessibleActionInterface::pressAction());
         }},
        {"Collapse all", [&](const QString &) { app.clickAt(bulk); }},
    };
    // Three ways on two items make six passes, each starting with no tile open. "Bank" lies at the
    // root and "Mail" in a folder, so folding is tried with and without a parent that can fold
    // too.
    for (const Way &way : ways) {
        for (const char *name : {"Bank", "Mail"}) {
            SCOPED_TRACE(std::string(way.name) + " on " + name);
            const QString id = idOf(name);
            list->tapItem(id);
            // Opening and folding may finish in queued events, so these are run before the tiles
            // are counted.
            QCoreApplication::processEvents();
            ASSERT_EQ(openTiles(), 1);
            way.fold(id);
            QCoreApplication::processEvents();
            // The list's own record and the widgets are checked separately: a tile could stay on
            // screen after the id was dropped, or the other way round.
            EXPECT_EQ(list->expandedId(), std::nullopt);
            EXPECT_EQ(openTiles(), 0);
            // Entered when the folders were folded as well. Expanding them checks that the tile
            // stays shut and also puts "Mail" back among the rows, where idOf has to find it on
            // the next pass.
            if (bulk->accessibleName() == QStringLiteral("Expand all")) {
                app.clickAt(bulk);
                QCoreApplication::processEvents();
                EXPECT_EQ(openTiles(), 0) << "opened again with its folder";
            }
        }
    }
}

TEST(CredentialsView, TickedItemsRenamedMeanwhileLeaveTheSelection) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    for (const char *name : {"Bank", "Mail"}) {
        await(vault->createInternetAccount(QStringLiteral("ann"), QString::fromLatin1(name),
                                           std::nullopt, QStringLiteral("0_0"),
                                           QStringLiteral("pw"), std::nullopt, QStringList()));
    }
    settle(app);
    VaultScreen *screen = app.open(false, vault->description().index());
    SelectedCredentials &selection = screen->selectedCredentials();
    // This is a copy taken before the edit, so accounts[0] keeps its old name. Which of the two
    // names comes first does not matter to the test.
    const QList<InternetAccountState> accounts = screen->itemLists().internetAccounts();
    ASSERT_EQ(accounts.size(), 2);
    selection.select(accounts[0]);
    selection.select(accounts[1]);
    // A name edit shows with the next state, after a synchronisation.
    await(vault->editInternetAccountName(accounts[0].id(), QStringLiteral("Renamed")));
    await(vault->launchDeviceSynchroThenRefreshState());
    settle(app);
    // value() can be empty, so it is tested before its size is read. The count falls from two to
    // one when the renamed item leaves.
    ASSERT_TRUE(waitUntil([&] { return selection.value() && selection.value()->size() == 1; }));
    EXPECT_TRUE(selection.isSelected(accounts[1]));
    // One ticked item remains, so the mode must stay on.
    EXPECT_TRUE(selection.selectionModeEnabled());
}

// Everything a row shows: its kind, depth and folding, its item (with the strength), a folder's
// count and the folders below it, and the text the model gives assistive technologies.
std::string shown(const CredentialRows &rows) {
    // One line per row, returned as std::string so that a failed comparison prints readable text.
    // An account without a rating gets strength -1, which keeps "not rated" apart from a rating of
    // 0.
    QStringList lines;
    for (const CredentialElementWithDepthAndFoldState &row : rows) {
        QString line = row.toString() + u' ' + CredentialRowsModel::rowText(row);
        if (const auto *account = std::get_if<InternetAccountState>(&row.element)) {
            line += QStringLiteral(" strength %1")
                        .arg(account->strength() ? int(*account->strength()) : -1);
        }
        if (const auto *folder = std::get_if<FolderForDisplay>(&row.element)) {
            line += u' ' + folder->subFolderIds().join(u',');
        }
        lines.append(line);
    }
    return lines.join(u'\n').toStdString();
}

// One change at a time of a few items follows the shown rows item by item: after each, the rows,
// their texts and strengths are those a fresh rating and build give, the current row and the
// ticked items stay.
TEST(CredentialsView, RowsFollowEachChangeAsAFreshBuildGivesThem) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    await(vault->createFolder(QStringLiteral("Work"), QStringLiteral("0_0")));
    await(vault->createFolder(QStringLiteral("Hidden"), QStringLiteral("0_0")));
    settle(app);
    QString work, hidden;
    // Creating a folder does not hand back its id here, so ids are found by name. With just two
    // folders in the vault, whatever is not "Work" must be "Hidden", which is why "Inner" is
    // created after this loop.
    for (const FolderState &folder : vault->value().unlocked()->folders()) {
        (folder.name() == u"Work" ? work : hidden) = folder.id();
    }
    await(vault->createFolder(QStringLiteral("Inner"), work));
    settle(app);
    QString inner;
    for (const FolderState &folder : vault->value().unlocked()->folders()) {
        if (folder.name() == u"Inner") {
            inner = folder.id();
        }
    }
    const auto add = [&](const char *name, const QString &parent, const char *password) {
        await(vault->createInternetAccount(QStringLiteral("ann"), QString::fromLatin1(name),
                                           std::nullopt, parent, QString::fromLatin1(password),
                                           std::nullopt, QStringList()));
    };
    add("alpha", QStringLiteral("0_0"), "Tr0ub4dor&3-alpha");
    add("bravo", QStringLiteral("0_0"), "bravo");
    // This password is given to "delta" as well in a later step, which makes it a reused one.
    add("charlie", work, "correct horse battery staple");
    add("delta", inner, "Delta-9!quartz-Lumen");
    add("echo", hidden, "echo");
    await(vault->createSecureCode(QStringLiteral("1234"), QStringLiteral("door"), std::nullopt,
                                  QStringLiteral("0_0")));
    settle(app);
    const std::int64_t index = vault->description().index();
    VaultScreen *screen = app.open(false, index);
    CredentialsView *view = tabOf(screen);
    CredentialListFolded *list = view->list();
    ItemLists &items = screen->itemLists();
    // The folding state is optional until it is loaded. It must be there before the switch below
    // and before the loop reads it with an asterisk.
    ASSERT_TRUE(waitUntil([&] { return view->state().foldingState().value().has_value(); }));
    // With this folder folded, "echo" has no row, so a later step can change an item that is not
    // on show.
    view->state().foldingState().switchFolderState(hidden);
    // Reads the item lists and not the rows, so it finds "echo" even though its folder is folded.
    const auto idOf = [&](const QString &name) {
        for (const auto &account : items.internetAccounts()) {
            if (account.name() == name) {
                return account.id();
            }
        }
        return QString();
    };
    // These two ids are kept for the whole test because "charlie" is the current row and "delta"
    // the ticked item. The other items are looked up when their step runs.
    const QString charlie = idOf(QStringLiteral("charlie"));
    const QString delta = idOf(QStringLiteral("delta"));
    list->setCurrentIndex(list->model()->index(list->rowOf(charlie), 0));
    SelectedCredentials &selection = screen->selectedCredentials();
    selection.select(items.internetAccount(delta));

    // Each change is published with the vault's next state.
    const auto published = [&](QCoro::Task<void> change) {
        await(std::move(change));
        // Rebuilds the state directly, where the test of renamed items goes through a
        // synchronisation to get its next state. The creations below do without this call.
        vault->_rebuildFullState();
        settle(app);
    };
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    // The steps share one vault and their effects add up, so order matters: after the second there
    // is no "alpha" to find, and "charlie" is already in the inner folder when "delta" takes its
    // password. Ids are looked up inside the lambdas, at the moment a step runs.
    const std::vector<Step> steps = {
        {"a creation in an inner folder", [&] { add("foxtrot", inner, "foxtrot-pw"); }},
        {"a rename that moves a row",
         [&] { published(vault->editInternetAccountName(idOf("alpha"), "zulu")); }},
        {"a deletion", [&] { published(vault->deleteInternetAccount(idOf("bravo"), false)); }},
        {"a move to another folder, the current row's",
         [&] { published(vault->moveInternetAccount(charlie, inner, false)); }},
        {"a password now used twice: the other account's rating changes too",
         [&] {
             published(vault->editInternetAccountPassword(
                 delta, QStringLiteral("correct horse battery staple")));
         }},
        {"a rename inside a folded folder",
         [&] { published(vault->editInternetAccountName(idOf("echo"), "echo two")); }},
        {"a secure code created", [&] {
             await(vault->createSecureCode(QStringLiteral("9"), QStringLiteral("bell"),
                                           std::nullopt, work));
             settle(app);
         }}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Shows that the lists followed the change item by item. Had they been replaced as a
        // whole, the comparison below would say nothing about the step by step path.
        EXPECT_FALSE(items.lastChange().whole);
        // A second set of lists over the same engine and vault, built from nothing after the
        // change, serves as the reference.
        ItemLists fresh(app.core, {false, index});
        // The reference uses the folders folded in the view, so both sides leave out the same
        // rows, such as those under "Hidden".
        const QStringList folded = *view->state().foldingState().value();
        // The tree is built with no filter and an empty search, then flattened with the folded
        // ids, to match what the view shows in this test.
        const CredentialRows rows = getFlatListOfFoldersAndItems(
            buildRawFolderTree(QStringLiteral("Root folder"), fresh.folders(),
                               fresh.internetAccounts(), fresh.connectorAccounts(),
                               fresh.secureCodes(), CredentialFilter::none(), QString()),
            folded);
        EXPECT_EQ(shown(list->rows()), shown(rows));
        QStringList texts;
        // The texts are also read through the model's accessible role, because shown() computes
        // them itself and would not notice a model that answers differently.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            texts.append(list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString());
        }
        QStringList freshTexts;
        for (const auto &row : rows) {
            freshTexts.append(CredentialRowsModel::rowText(row));
        }
        EXPECT_EQ(texts.join(u'|').toStdString(), freshTexts.join(u'|').toStdString());
        // An invalid index has row -1, which would read outside the list on the next line.
        ASSERT_TRUE(list->currentIndex().isValid());
        // The current row is compared by id, since its number changes as items are added, renamed,
        // moved or deleted around it.
        EXPECT_EQ(list->rows()[list->currentIndex().row()].state().id(), charlie);
        // The item is fetched again by id because the password step edits "delta" itself. Unlike a
        // new name in the test above, a new password must not untick it.
        EXPECT_TRUE(selection.isSelected(items.internetAccount(delta)));
    }
}

TEST(CredentialsView, ReadOnlyVaultOffersNeitherCreationNorFilter) {
    EngineApp app;
    // The number is the index by which the vault is opened on the next line, where true takes the
    // place of the false used for personal vaults.
    app.addProfessionalVault(7, true);
    CredentialsView *view = tabOf(app.open(true, 7));
    EXPECT_EQ(shownBody(view)->objectName(), QStringLiteral("credentialListEmpty"));
    // The introduction still appears, but its button is never made, nor is the footer's creation
    // button. The filter button does exist and is merely hidden, so that check looks at visibility
    // and not at null.
    EXPECT_EQ(view->findChild<QPushButton *>(QStringLiteral("addFirstElementButton")), nullptr);
    EXPECT_EQ(view->footer()->speedDialButton(), nullptr);
    EXPECT_FALSE(view->findChild<QToolButton *>(QStringLiteral("filterButton"))->isVisible());
}

TEST(CredentialsView, SharedFolderNeedsATrustedContactWhoAccepted) {
    EngineApp app;
    testing::RecordingToastSink toasts;
    app.app().setToastSink(&toasts);
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    CredentialsView *view = tabOf(app.open(false, vault->description().index()));
    view->createSharedFolder();
    // The refusal is expected during the call itself, so there is no wait. ASSERT also guards
    // last() against an empty list.
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("You must add a trusted contact first"));
    // No layer may be open: the flow has to stop at the toast without leaving a dialog behind.
    EXPECT_EQ(app.layers().count(), 0);
    app.app().setToastSink(nullptr);
}

} // namespace
} // namespace trelvane::app::view_test
