// The item menu of the credential list over the real engine and window: its entries, and the
// move, delete and share of one item with their dialogs, refusals and toasts.
#include <gtest/gtest.h>

#include "app/features/credentials/credential_action_menu.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/devices/device_records.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/shell/layer_host.h"
#include "app/widgets/accessible_popups.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/org_server/org_server_http.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/vault/vault_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

namespace trelvane::app::action_menu_test {
namespace {

using test_support::waitUntil;
using testing::await;
using vault_test::EngineApp;

// A personal vault, current and shown, holding the folder "Work" and, at the root, the account
// "Bank", the account "Mail" with a TOTP key and the code "Door".
struct MenuApp : EngineApp {
    // The steps run in order: the toast sink first, then the vault and its content, then a wait
    // for the synchronisations these changes start, and last the screen, which so opens on a vault
    // already filled.
    MenuApp() {
        app().setToastSink(&toasts);
        vault = addPersonalVault(QStringLiteral("Family"));
        await(vault->createFolder(QStringLiteral("Work"), QStringLiteral("0_0")));
        await(vault->createInternetAccount(QStringLiteral("ann"), QStringLiteral("Bank"),
                                           std::nullopt, QStringLiteral("0_0"),
                                           QStringLiteral("pw"), std::nullopt, QStringList()));
        // The TOTP key sets "Mail" apart from "Bank": it is what makes the deletion of "Mail"
        // refused further down.
        await(vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Mail"), std::nullopt, QStringLiteral("0_0"),
            QStringLiteral("pw"), TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP")),
            QStringList()));
        await(vault->createSecureCode(QStringLiteral("1234"), QStringLiteral("Door"), std::nullopt,
                                      QStringLiteral("0_0")));
        settle();
        // The first argument tells the kind of vault: false for a personal one, as here, true for
        // a professional one, as in ProMenuTest.
        screen = open(false, vault->description().index());
    }
    // Open layers are closed and the synchronisation is let end while the sink is still in place.
    // The sink must be detached here, because toasts is a member of this struct and is destroyed
    // before the EngineApp base that holds the application.
    ~MenuApp() {
        layers().closeAll();
        settle();
        app().setToastSink(nullptr);
    }

    // The synchronisation each change starts fails at once (no server): let it end.
    void settle() {
        // Waits just for the end of the synchronisation and accepts any outcome, since without a
        // server a failure is what is expected.
        EXPECT_TRUE(waitUntil(
            [&] { return synchronizationState(core).value().kind() != SyncState::Kind::syncing; }));
        // Runs the event loop for 20 ms more, so that events queued by the end of the
        // synchronisation are handled before the test goes on.
        QTest::qWait(20);
    }

    // Needs an unlocked vault, since the result of unlocked() is dereferenced without a check. The
    // vault's value is read again at each call, so a test sees the effect of the latest change.
    const PersoVaultStateUnlocked &state() const { return *vault->value().unlocked(); }
    // Looks through the accounts before the codes and returns the element by value, so the caller
    // can keep it after the vault changes or is locked.
    CredentialElement item(const QString &name) const {
        for (const auto &account : state().internetAccounts()) {
            if (account.name() == name) {
                return account;
            }
        }
        for (const auto &code : state().secureCodes()) {
            if (code.name() == name) {
                return code;
            }
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        // A return value is needed even after the failure is recorded. The first account serves,
        // which relies on the list not being empty; the constructor puts two accounts in it.
        return state().internetAccounts().constFirst();
    }
    // An unknown name gives an empty string and does not fail the test by itself; pick() checks
    // the row it gets from the id.
    QString folderId(const QString &name) const {
        for (const auto &folder : state().folders()) {
            if (folder.name() == name) {
                return folder.id();
            }
        }
        return {};
    }

    // The expanded tile's menu of the item, opened.
    CredentialActionMenu *openMenu(const QString &name) {
        auto *view = qobject_cast<CredentialsView *>(screen->tabBody());
        const QString id = elementState(item(name)).id();
        // An item already expanded is not tapped again, so a test can open the menu of the same
        // item several times in a row.
        if (view->list()->expandedId() != id) {
            view->list()->tapItem(id);
        }
        // Lets the list handle the events of the expansion before its tile is looked up.
        QCoreApplication::processEvents();
        auto *tile = qobject_cast<CredentialTile *>(view->list()->expandedTile(id));
        // isVisibleTo(tile) asks whether the button would show if the tile did, so the answer does
        // not depend on the window being on screen. On failure the result is null, which the
        // callers check with ASSERT_TRUE.
        if (!tile || !tile->actionMenu()->isVisibleTo(tile)) {
            ADD_FAILURE() << "no menu for " << name.toStdString();
            return nullptr;
        }
        // The click opens the popup. What is returned is the button, from which shownMenu() and
        // shownAction() reach the open menu.
        tile->actionMenu()->click();
        return tile->actionMenu();
    }
    // Chooses an entry as a click does: the menu closes.
    void choose(CredentialActionMenu *menu, CredentialAction action) {
        // A null action means that the entry is not offered. The ASSERT then leaves this function
        // but not the test that called it.
        QAction *entry = menu->shownAction(action);
        ASSERT_TRUE(entry);
        entry->trigger();
        // trigger() runs the action without closing the popup, which a mouse click would do, so
        // the menu is closed by hand.
        menu->shownMenu()->close();
        QCoreApplication::processEvents();
    }
    QStringList entries(CredentialActionMenu *menu) {
        QStringList texts;
        for (QAction *action : menu->shownMenu()->actions()) {
            // Separators are written as "-", so a comparison of the list also checks where the
            // separator stands.
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }

    // The actions under test open their dialogs from tasks, so the layer may come a little later.
    // The result of the wait is ignored: the check after it decides, and gives null when another
    // layer, or none, is on top.
    Layer *dialog(const char *name) {
        waitUntil([&] { return layers().top() && layers().top()->objectName() == name; });
        Layer *top = layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Looks in the top layer alone, so a test calls dialog() first to be sure which dialog it
    // answers. The button is then clicked through clickAt() like a user's click, not called
    // directly.
    void press(const char *button) {
        Layer *top = layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        clickAt(found);
    }
    // Gathers the texts at any depth of the layer, in which the message is one label among others.
    // The tests therefore look for their text with contains() and do not compare the whole list.
    QStringList labels(Layer *layer) {
        QStringList texts;
        for (QLabel *label : layer->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
    // Picks the folder in the picker pushed by a move, confirming it.
    void pick(const QString &name) {
        // The picker is a screen of the navigator and not a layer, so dialog() would not find it.
        ASSERT_TRUE(
            waitUntil([&] { return qobject_cast<FolderPickerScreen *>(navigator().current()); }));
        FolderPickerView *picker =
            qobject_cast<FolderPickerScreen *>(navigator().current())->view();
        const int row = picker->model().rowOf(folderId(name));
        // A negative row means that the picker does not list the folder, and there would be
        // nothing to tap.
        ASSERT_GE(row, 0);
        picker->tap(row);
        // A tap on a folder does not move the item yet: the move is asked about in a dialog first.
        ASSERT_TRUE(dialog("confirmationDialog"));
        press("confirmationConfirm");
    }
    // The toasts of the menu: the synchronisations started here fail (no server) with their own.
    QStringList menuToasts() const {
        QStringList texts;
        for (const auto &toast : toasts.all) {
            // Filters by the start of the text. If "Cannot register vault" and then "Account
            // moved" were recorded, the result would hold "Account moved" alone, and a test can
            // compare the list or ask whether it is empty.
            if (!toast.text.startsWith(QStringLiteral("Cannot register vault"))) {
                texts.append(toast.text);
            }
        }
        return texts;
    }
    // For actions started from the menu, which hand the test no task to await: the toast is the
    // sign that they have ended.
    bool waitForToast(const QString &text) {
        return waitUntil([&] { return menuToasts().contains(text); });
    }

    testing::RecordingToastSink toasts;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen *screen = nullptr;
};

// Calls the two functions directly, with no window or vault.
TEST(ActionMenu, EntriesFollowOwnershipSelectionAndSharedIds) {
    using A = CredentialAction;
    // The cases show two rules. An owner may select or unselect, and may share an item whose id
    // has no slash; "3/1_4", the form of an item already shared, loses Share. Someone who is not
    // the owner gets neither entry, whatever the selection says. The order of the entries is
    // compared too.
    const struct {
        bool owner;
        bool selected;
        const char *id;
        QList<A> entries;
    } cases[] = {
        {true, false, "1_4", {A::edit, A::move, A::select, A::share, A::delete_}},
        {true, true, "1_4", {A::edit, A::move, A::unselect, A::share, A::delete_}},
        {true, false, "3/1_4", {A::edit, A::move, A::select, A::delete_}},
        {true, true, "3/1_4", {A::edit, A::move, A::unselect, A::delete_}},
        {false, false, "3/1_4", {A::edit, A::move, A::delete_}},
        {false, true, "3/1_4", {A::edit, A::move, A::delete_}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.owner ? " owner" : "") +
                     (c.selected ? " selected" : ""));
        EXPECT_EQ(credentialMenuEntries(c.owner, c.selected, QString::fromLatin1(c.id)), c.entries);
    }
    // The trailing underscore of delete_ is there because delete is a C++ keyword; the name given
    // out does not have it.
    EXPECT_EQ(credentialActionName(A::delete_), QStringLiteral("CredentialAction.delete"));
    EXPECT_EQ(credentialActionName(A::unselect), QStringLiteral("CredentialAction.unselect"));
}

TEST(ActionMenu, TheExpandedTileOffersEveryEntryAndSelects) {
    MenuApp app;
    CredentialActionMenu *menu = app.openMenu(QStringLiteral("Bank"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(app.entries(menu),
              QStringList({"Edit", "Move to folder", "Select", "Share", "-", "Delete"}));
    // The property marks the destructive entry. Edit is checked as well, to show that the mark is
    // not put on all entries.
    EXPECT_TRUE(menu->shownAction(CredentialAction::delete_)->property("trelvaneDanger").toBool());
    EXPECT_FALSE(menu->shownAction(CredentialAction::edit)->property("trelvaneDanger").toBool());
    // A tick from elsewhere while the menu is open turns "Select" into "Unselect".
    SelectedCredentials &selection = app.screen->selectedCredentials();
    // Changes the selection object directly, past the menu, while the popup stays open. The same
    // menu is then read again without being reopened, so the test fails if the entries were fixed
    // when it opened.
    selection.select(app.item(QStringLiteral("Bank")));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.entries(menu),
              QStringList({"Edit", "Move to folder", "Unselect", "Share", "-", "Delete"}));
    app.choose(menu, CredentialAction::unselect);
    EXPECT_FALSE(selection.isSelected(elementState(app.item(QStringLiteral("Bank")))));
    // Leaves nothing selected, so that the menu opened next offers "Select" again.
    selection.reset();

    // "Select" ticks the item in the vault screen's selection.
    menu = app.openMenu(QStringLiteral("Bank"));
    ASSERT_TRUE(menu);
    app.choose(menu, CredentialAction::select);
    // Checked in the selection of the screen itself, the object that the entry has to change, and
    // not in the text of the menu.
    EXPECT_TRUE(selection.isSelected(elementState(app.item(QStringLiteral("Bank")))));
    selection.reset();

    // The menu key on the focused tile opens it too.
    menu = app.openMenu(QStringLiteral("Bank"));
    ASSERT_TRUE(menu);
    // openMenu() has already shown the popup by a click. It is closed first, so that the check at
    // the end can be met by the key press alone.
    menu->shownMenu()->close();
    QCoreApplication::processEvents();
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu->shownMenu() && menu->shownMenu()->isVisible());
}

// On a collapsed item's row of the list, the menu key and Shift+F10 expand the item and open its
// menu.
TEST(ActionMenu, TheMenuKeysOnACollapsedRowOpenTheItemsMenu) {
    MenuApp app;
    auto *view = qobject_cast<CredentialsView *>(app.screen->tabBody());
    ASSERT_TRUE(view);
    CredentialListFolded *list = view->list();
    // The two ways to ask for the menu from the keyboard, one tried on an account and the other on
    // a code.
    const struct {
        const char *item;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {{"Bank", Qt::Key_Menu, Qt::NoModifier},
                   {"Door", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto &press : presses) {
        SCOPED_TRACE(press.item);
        const QString id = elementState(app.item(QString::fromLatin1(press.item))).id();
        // The row has to start collapsed, or the test would not show that the key expands it. In
        // the second pass "Door" is still collapsed, although "Bank" was expanded before it.
        ASSERT_NE(list->expandedId(), std::optional<QString>(id));
        list->setFocus();
        // The key acts on the current row of the list, so that row is set from the item's id
        // before the key is sent.
        list->setCurrentIndex(list->model()->index(list->rowOf(id), 0));
        QTest::keyClick(list, press.key, press.modifiers);
        auto *tile = qobject_cast<CredentialTile *>(list->expandedTile(id));
        ASSERT_TRUE(tile);
        // The menu may open after the key press has returned, and shownMenu() can still be null
        // until then, so both are checked within the wait.
        ASSERT_TRUE(waitUntil([&] {
            return tile->actionMenu()->shownMenu() && tile->actionMenu()->shownMenu()->isVisible();
        }));
        // Closed here so that the next pass starts with no menu open.
        tile->actionMenu()->shownMenu()->close();
        QCoreApplication::processEvents();
    }
}

// A screen reader finds the open menu among the application's children, reads its entries and
// presses one: the entry acts and the menu closes, as after a click.
TEST(ActionMenu, AssistiveTechnologiesReadTheMenuAndPressAnEntry) {
    showPopupMenusToAssistiveTechnologies();
    MenuApp app;
    CredentialActionMenu *menu = app.openMenu(QStringLiteral("Door"));
    ASSERT_TRUE(menu);
    // A QPointer, because the popup may be deleted once it closes. It then turns null and does not
    // dangle in the check after the press.
    QPointer<QMenu> shown = menu->shownMenu();
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_TRUE(application);
    QAccessibleInterface *seen = nullptr;
    // Walks the children as a screen reader would. For the menu found, indexOfChild() must give
    // back the index it was read at, so that both directions of the tree agree.
    for (int i = 0; i < application->childCount(); ++i) {
        QAccessibleInterface *child = application->child(i);
        if (child && child->object() == shown) {
            seen = child;
            EXPECT_EQ(application->indexOfChild(child), i);
        }
    }
    ASSERT_TRUE(seen) << "the menu is not among the application's children";
    EXPECT_EQ(seen->role(), QAccessible::PopupMenu);
    QStringList names;
    QAccessibleInterface *remove = nullptr;
    for (int i = 0; i < seen->childCount(); ++i) {
        QAccessibleInterface *entry = seen->child(i);
        // Separators have no name to read, so five names are expected here where entries() gives
        // six texts, "-" among them.
        if (entry->role() == QAccessible::Separator) {
            continue;
        }
        names.append(entry->text(QAccessible::Name));
        if (entry->text(QAccessible::Name) == QStringLiteral("Delete")) {
            remove = entry;
        }
    }
    EXPECT_EQ(names, QStringList({"Edit", "Move to folder", "Select", "Share", "Delete"}));
    // An element that cannot be acted on has no action interface, so this is checked before the
    // press.
    ASSERT_TRUE(remove && remove->actionInterface());
    remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The dialog is the proof that the entry really ran its action.
    ASSERT_TRUE(app.dialog("deletionConfirmationDialog"));
    // Either end is accepted: the popup deleted, or still there but hidden.
    EXPECT_TRUE(!shown || !shown->isVisible());
    app.press("deletionCancel");
}

// Takes two routes to the same move: an account through the menu, then a code by calling
// onMovePressed(), whose task the test can await.
TEST(ActionMenu, MovesIntoTheChosenFolder) {
    MenuApp app;
    CredentialActionMenu *menu = app.openMenu(QStringLiteral("Bank"));
    ASSERT_TRUE(menu);
    app.choose(menu, CredentialAction::move);
    app.pick(QStringLiteral("Work"));
    ASSERT_TRUE(app.waitForToast(QStringLiteral("Account moved")));
    // Read back from the vault, since the toast alone would not prove that the parent changed.
    EXPECT_EQ(elementState(app.item(QStringLiteral("Bank"))).parentID(),
              app.folderId(QStringLiteral("Work")));
    // Lets the synchronisation started by the first move end before the second move begins.
    app.settle();

    // A code has its own words; its current folder cannot be chosen.
    auto move = onMovePressed(app.app(), app.screen, app.item(QStringLiteral("Door")));
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<FolderPickerScreen *>(app.navigator().current()); }));
    FolderPickerView *picker =
        qobject_cast<FolderPickerScreen *>(app.navigator().current())->view();
    // "Door" is still at the root, "0_0", so that is the row that must be disabled.
    EXPECT_TRUE(picker->model().isDisabled(picker->model().rowOf(QStringLiteral("0_0"))));
    app.pick(QStringLiteral("Work"));
    // When the task has ended its toast has been recorded, so the last one can be read without a
    // wait.
    await(std::move(move));
    EXPECT_EQ(app.menuToasts().last(), QStringLiteral("Secure code moved"));
    EXPECT_EQ(elementState(app.item(QStringLiteral("Door"))).parentID(),
              app.folderId(QStringLiteral("Work")));
}

// Three attempts on one vault, in an order that matters: the two that must change nothing come
// first, so that the counts after them can be checked against the items made by the constructor.
TEST(ActionMenu, DeletesAfterConfirmationButNeverAnAccountWithATotpKey) {
    MenuApp app;
    // The TOTP refusal: a dialog, nothing deleted, no toast.
    auto refused = onDeletePressed(app.app(), app.screen, app.item(QStringLiteral("Mail")));
    // The refusal has a dialog of its own kind, with a single answer pressed below. The user is
    // not asked to confirm a deletion that cannot happen.
    Layer *refusal = app.dialog("informationDialog");
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(app.labels(refusal).contains(QStringLiteral(
        "You cannot delete an internet account with a TOTP key. You must manually remove the "
        "TOTP key before.")));
    app.press("informationOk");
    await(std::move(refused));
    // Both "Bank" and "Mail" are still there.
    EXPECT_EQ(app.state().internetAccounts().size(), 2);
    EXPECT_TRUE(app.menuToasts().isEmpty());

    // Cancelled: nothing.
    auto cancelled = onDeletePressed(app.app(), app.screen, app.item(QStringLiteral("Door")));
    ASSERT_TRUE(app.dialog("deletionConfirmationDialog"));
    // The dialog is answered before the task is awaited, because the task needs the answer to go
    // on. Awaiting it first would leave nobody to press the button.
    app.press("deletionCancel");
    await(std::move(cancelled));
    EXPECT_EQ(app.state().secureCodes().size(), 1);
    EXPECT_TRUE(app.menuToasts().isEmpty());

    // Confirmed from the menu.
    CredentialActionMenu *menu = app.openMenu(QStringLiteral("Door"));
    ASSERT_TRUE(menu);
    app.choose(menu, CredentialAction::delete_);
    Layer *confirmation = app.dialog("deletionConfirmationDialog");
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(app.labels(confirmation).contains(QStringLiteral("Delete this item?")));
    app.press("deletionConfirm");
    ASSERT_TRUE(app.waitForToast(QStringLiteral("Credential deleted")));
    // "Door" was the one code in the vault, so the list must now be empty.
    EXPECT_TRUE(app.state().secureCodes().isEmpty());
}

TEST(ActionMenu, ARefusalOfTheVaultShowsTheFixedErrorText) {
    MenuApp app;
    // Taken before the vault is locked, since item() needs the unlocked state.
    const CredentialElement door = app.item(QStringLiteral("Door"));
    app.vault->lock();
    QPointer<QWidget> owner = app.home;
    auto deletion = onDeletePressed(app.app(), owner, door);
    // The question is still asked with the vault locked. The refusal comes when the deletion
    // itself is tried, after the confirmation.
    ASSERT_TRUE(app.dialog("deletionConfirmationDialog"));
    app.press("deletionConfirm");
    await(std::move(deletion));
    // The user sees one general text and not the reason of the failure. contains() is used so that
    // other toasts do not disturb the check; they are printed if it fails.
    EXPECT_TRUE(app.menuToasts().contains(QStringLiteral("Cannot delete this credential")))
        << app.menuToasts().join(QStringLiteral(" / ")).toStdString();
    EXPECT_FALSE(app.menuToasts().contains(QStringLiteral("Credential deleted")));
}

// Sharing goes through its checks in order: first the question about the devices, then the need
// for a contact. Cancelling the first must therefore end the share before the second is reached.
TEST(ActionMenu, ShareWarnsWhenTheDevicesAreUnknownAndNeedsAnAcceptedContact) {
    MenuApp app;
    // No server answers: the device list fails, which warns as an old device would.
    auto cancelled = onSharePressed(app.app(), app.screen, app.item(QStringLiteral("Bank")),
                                    app.app().currentVault());
    Layer *warning = app.dialog("confirmationDialog");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(app.labels(warning).contains(
        QStringLiteral("Caution! This action WILL PREVENT you from OPENING your vault on your "
                       "other devices that are not on version 7.1.0 or later yet.")));
    // The button has another text when there is a warning; ContactsTest checks that it is a plain
    // "OK" when there is none.
    EXPECT_EQ(warning->findChild<QPushButton *>("confirmationConfirm")->text(),
              QStringLiteral("CONTINUE ANYWAY"));
    app.press("confirmationCancel");
    await(std::move(cancelled));
    EXPECT_TRUE(app.menuToasts().isEmpty());

    auto accepted = onSharePressed(app.app(), app.screen, app.item(QStringLiteral("Bank")),
                                   app.app().currentVault());
    ASSERT_TRUE(app.dialog("confirmationDialog"));
    app.press("confirmationConfirm");
    await(std::move(accepted));
    // The whole list is compared, so this must be the one toast of both attempts together.
    EXPECT_EQ(app.menuToasts(),
              QStringList{QStringLiteral("You must add a trusted contact first")});
    // A refused share must not leave a shared vault behind.
    EXPECT_TRUE(app.vault->sharedVaultOrchestrators().isEmpty());
}

// A connectivity source that does nothing when started, so it brings no report into the tests.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// A coroutine, as the device lists expect a task. The versions are taken by value, so they live in
// the coroutine's own frame and do not depend on the caller's list.
QCoro::Task<QList<DeviceSyncStatusResponse>> statusesOf(QStringList versions) {
    QList<DeviceSyncStatusResponse> statuses;
    std::int64_t index = 0;
    for (const QString &version : versions) {
        // The index is raised before use, so devices count from 1: for "7.2.0" and "7.0.9" the
        // first gets 1 and the second 2. The other fields are the same for all, since the version
        // is what the tests vary.
        statuses.append(DeviceSyncStatusResponse(++index, version, 0, {}, DateTime(), DateTime()));
    }
    co_return statuses;
}

// Two personal vaults on the personal-sync stand-in, "Family" and "Work", trusted contacts of
// each other, each holding the account "Bank"; Family has a device still on 7.0.9.
struct ContactsTest : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
        await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        // Just the indexes are kept; vault() looks the orchestrator up again at each use.
        family = await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = await(registry.createPersoVault(QStringLiteral("Work"))).index();
        await(vault(family)->authWithoutPassword());
        await(vault(work)->authWithoutPassword());
        const auto code = await(vault(family)->generateTrustedContactInvitation(
            QStringLiteral("Me"), QStringLiteral("Friend"), false));
        const auto data =
            await(vault(work)->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
        await(vault(work)->acceptTrustedContactRelationship(data, QStringLiteral("Friend")));
        await(vault(family)->launchFullSynchro());
        await(vault(work)->launchFullSynchro());
        // Both vaults get the same account, so bank() works for either index.
        for (const std::int64_t index : {family, work}) {
            await(vault(index)->createInternetAccount(
                QStringLiteral("ann"), QStringLiteral("Bank"), std::nullopt, QStringLiteral("0_0"),
                QStringLiteral("pw"), std::nullopt, QStringList()));
        }
        // A local copy, so that the function below holds the number itself and not a pointer to
        // the fixture.
        const std::int64_t old = family;
        // Replaces the request for the device list with fixed answers: Family gets "7.2.0" and
        // "7.0.9", any other vault "7.2.0" alone. The warning speaks of 7.1.0, so Family alone has
        // a device too old.
        DeviceLists::of(app.core).setStatusFetch([old](std::int64_t index) {
            QStringList versions{QStringLiteral("7.2.0")};
            if (index == old) {
                versions.append(QStringLiteral("7.0.9"));
            }
            return statusesOf(versions);
        });
        // Set last, so that toasts of the set-up are not recorded and a test can expect an empty
        // list without a filter.
        app.window->app().setToastSink(&toasts);
    }
    void TearDown() override {
        app.layers().closeAll();
        // toasts is declared after app and is therefore destroyed before it, so the application
        // must let go of it here.
        app.window->app().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    // Returns the first account by value. It is read again at each call, which matters after a
    // share, when the account's id is a different one.
    CredentialElement bank(std::int64_t index) {
        return vault(index)->value().unlocked()->internetAccounts().constFirst();
    }
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    void press(const char *button) {
        Layer *top = app.layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }

    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::int64_t family = -1;
    std::int64_t work = -1;
};

TEST_F(ContactsTest, ShareAsksTheDisplayNameAndWarnsOfAnOldDevice) {
    // Every device recent: the plain question; cancelling the name shares nothing.
    context().setCurrentVault({false, work});
    // Without a contact the share would stop at the toast asking for one, and the name would not
    // be reached.
    ASSERT_FALSE(contactList(context()).isEmpty());
    QPointer<QWidget> owner = app.home;
    auto cancelled = onSharePressed(context(), owner, bank(work), context().currentVault());
    Layer *question = dialog("confirmationDialog");
    ASSERT_TRUE(question);
    // Work's one device has 7.2.0, later than the 7.1.0 of the warning, so the question has the
    // plain button and no warning part.
    EXPECT_EQ(question->findChild<QPushButton *>("confirmationConfirm")->text(),
              QStringLiteral("OK"));
    EXPECT_EQ(question->findChild<QWidget *>("confirmationWarning"), nullptr);
    press("confirmationConfirm");
    ASSERT_TRUE(dialog("textEditionDialog"));
    // The name proposed is the vault's own, which here is "Work".
    EXPECT_EQ(app.layers().top()->findChild<QLineEdit *>("textEditionField")->text(),
              QStringLiteral("Work"));
    press("textEditionCancel");
    await(std::move(cancelled));
    EXPECT_TRUE(toasts.all.isEmpty());
    // The share was confirmed once but not named, and that must not create anything yet.
    EXPECT_TRUE(vault(work)->sharedVaultOrchestrators().isEmpty());

    // A device on 7.0.9: the warning, then the share under the name given.
    context().setCurrentVault({false, family});
    auto shared = onSharePressed(context(), owner, bank(family), context().currentVault());
    Layer *warning = dialog("confirmationDialog");
    ASSERT_TRUE(warning);
    // Family's second device, on 7.0.9, is enough for the warning, although the first is recent.
    EXPECT_NE(warning->findChild<QWidget *>("confirmationWarning"), nullptr);
    press("confirmationConfirm");
    ASSERT_TRUE(dialog("textEditionDialog"));
    // Replaces the proposed name, so the share goes on with a name typed by the user.
    app.layers().top()->findChild<QLineEdit *>("textEditionField")->setText(QStringLiteral("Ann"));
    press("textEditionSave");
    await(std::move(shared));
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("Credential successfully shared"));
    EXPECT_EQ(vault(family)->sharedVaultOrchestrators().size(), 1);
}

TEST_F(ContactsTest, AMemberWhoDoesNotOwnASharedItemCannotMoveItOut) {
    // Family shares its "Bank" and invites Work, who joins at its next synchronisation.
    context().setCurrentVault({false, family});
    // The share is made on the orchestrator directly, without the dialogs, since it is the ground
    // for this test and not its subject.
    await(vault(family)->setupSharedVaultWithUniqueInternetAccount(
        elementState(bank(family)).id(), QStringLiteral("0_0"), QStringLiteral("Ann")));
    // Read again, because sharing gives the account a new id. The slash in it marks an item that
    // belongs to a shared vault.
    const QString sharedId = elementState(bank(family)).id();
    ASSERT_TRUE(sharedId.contains(u'/'));
    const QList<Contact> contacts = contactList(context());
    ASSERT_EQ(contacts.size(), 1);
    await(vault(family)->inviteConfirmedTrustedContactToShareVault(sharedId, contacts[0].id));
    await(vault(work)->launchFullSynchro());
    // A folder of Work's own, outside the shared vault, to be the target of the move.
    await(vault(work)->createFolder(QStringLiteral("Misc"), QStringLiteral("0_0")));
    // Taken after the synchronisation and the new folder, so that it holds both the received
    // account and "Misc".
    const auto &workState = *vault(work)->value().unlocked();
    std::optional<CredentialElement> received;
    for (const auto &account : workState.internetAccounts()) {
        // Work now has two accounts that came from a "Bank", its own and the received one. The
        // slash in the id tells them apart, where the name could not.
        if (account.id().contains(u'/')) {
            received = account;
        }
    }
    ASSERT_TRUE(received);
    QString misc;
    for (const auto &folder : workState.folders()) {
        if (folder.name() == QStringLiteral("Misc")) {
            misc = folder.id();
        }
    }
    context().setCurrentVault({false, work});
    // The premise of the test: if Work owned the item, a refusal would prove nothing about
    // members.
    ASSERT_FALSE(amIOwner(app.core, context().currentVault(), elementState(*received).id()));
    // A member is offered the move, never the selection.
    EXPECT_EQ(credentialMenuEntries(false, false, elementState(*received).id()),
              (QList<CredentialAction>{CredentialAction::edit, CredentialAction::move,
                                       CredentialAction::delete_}));

    // Drops what was recorded so far, so that the last toast can come from this move alone.
    toasts.all.clear();
    QPointer<QWidget> owner = app.home;
    auto move = onMovePressed(context(), owner, *received);
    ASSERT_TRUE(waitUntil([&] {
        return qobject_cast<FolderPickerScreen *>(app.window->app().navigator().current());
    }));
    FolderPickerView *picker =
        qobject_cast<FolderPickerScreen *>(app.window->app().navigator().current())->view();
    const int row = picker->model().rowOf(misc);
    ASSERT_GE(row, 0);
    // The picker lets the member choose the folder and confirm. The refusal comes afterwards, when
    // the move is tried.
    picker->tap(row);
    ASSERT_TRUE(dialog("confirmationDialog"));
    press("confirmationConfirm");
    await(std::move(move));
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.last().text,
              QStringLiteral("You cannot move elements out of this this shared vault"));
    // Looks in the vault as it is after the attempt and compares both id and parent with the copy
    // taken before. An account still there but in another folder would not pass.
    bool stillShared = false;
    for (const auto &account : vault(work)->value().unlocked()->internetAccounts()) {
        stillShared = stillShared || (account.id() == elementState(*received).id() &&
                                      account.parentID() == elementState(*received).parentID());
    }
    EXPECT_TRUE(stillShared);
}

// A professional vault of the organisation stand-in, unlocked and shown, holding the folder
// "Team" and the account "Intranet" at its root.
struct ProMenuTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().addUser(QStringLiteral("ann@example.org"));
        auto &registry = app.engine().vaultList();
        // Gives back a pair, whose second part is the index of the new vault. The vault is not
        // usable yet: the challenges have to be answered first.
        index = await(registry.initNonValidatedRedEvora(QStringLiteral("ann@example.org"),
                                                        org.baseUrl(),
                                                        RedEvoraConfig({.bankName = "Acme"})))
                    .second;
        const auto challenges = await(registry.getRedEvoraChallenges(index));
        // Checks that there is an answer and that it is a DeviceChallenge before std::get, which
        // would throw on another kind.
        ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
        await(registry.createRedEvoraData(index, QStringLiteral("c0rrect Horse battery"),
                                          std::get<DeviceChallenge>(*challenges)));
        // Creating the data must leave the vault unlocked, since the folder and the account are
        // made right after it with no separate login.
        ASSERT_TRUE(vault()->value().unlocked());
        await(vault()->createFolder(QStringLiteral("Team"), QStringLiteral("0_0")));
        await(vault()->createInternetAccount(QStringLiteral("ann"), QStringLiteral("Intranet"),
                                             std::nullopt, QStringLiteral("0_0"),
                                             QStringLiteral("pw"), std::nullopt, QStringList()));
        app.app().setToastSink(&toasts);
        // Professional moves and shares are refused offline.
        app.connectivity->report(ConnectivityResult::ethernet);
        // Opened last, when the vault has its content and the connection is reported as present.
        screen = app.open(true, index);
    }
    void TearDown() override {
        app.layers().closeAll();
        app.app().setToastSink(nullptr);
    }

    std::shared_ptr<RedEvoraOrchestrator> vault() { return app.engine().redEvora(index); }
    // A reference into the state, so it is asked for again at each use and not kept over a change.
    // The fixture makes one account, hence the first.
    const InternetAccountState &intranet() {
        return vault()->value().unlocked()->internetAccounts().constFirst();
    }
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    void press(const char *button) {
        Layer *top = app.layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }
    bool waitForToast(const QString &text) {
        // Looks through all toasts and not just the last, so that an unrelated one arriving later
        // does not hide the one awaited.
        return waitUntil([&] {
            for (const auto &toast : toasts.all) {
                if (toast.text == text) {
                    return true;
                }
            }
            return false;
        });
    }

    // The stand-in outlives the window, whose requests it answers.
    testing::OrgServerHttp org;
    // Declared before app, so it outlives it, unlike in ContactsTest. TearDown detaches it all the
    // same.
    testing::RecordingToastSink toasts;
    EngineApp app;
    std::int64_t index = -1;
    VaultScreen *screen = nullptr;
};

TEST_F(ProMenuTest, MovesAndSharesAnItemOnTheOrganisationServer) {
    QString team;
    for (const auto &folder : vault()->value().unlocked()->folders()) {
        // Keeps the id already found while the name does not match, so folders listed after "Team"
        // do not overwrite it.
        team = folder.name() == QStringLiteral("Team") ? folder.id() : team;
    }
    QPointer<QWidget> owner = screen;
    auto move = onMovePressed(app.app(), owner, intranet());
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<FolderPickerScreen *>(app.navigator().current()); }));
    FolderPickerView *picker =
        qobject_cast<FolderPickerScreen *>(app.navigator().current())->view();
    picker->tap(picker->model().rowOf(team));
    ASSERT_TRUE(dialog("confirmationDialog"));
    press("confirmationConfirm");
    await(std::move(move));
    // The function that joins the toasts runs only if the assertion fails, and shows what was
    // reported in place of the expected text.
    ASSERT_TRUE(waitForToast(QStringLiteral("Account moved"))) << [&] {
        QStringList texts;
        for (const auto &toast : toasts.all) {
            texts.append(toast.text);
        }
        return texts.join(u'|').toStdString();
    }();
    // Read afresh from the vault: the account must now name "Team" as its parent.
    EXPECT_EQ(intranet().parentID(), team);

    // No display name is asked for a professional vault; the old-device warning, when the
    // organisation's devices are not known to be recent, has the professional wording.
    toasts.all.clear();
    auto share = onSharePressed(app.app(), owner, intranet(), app.app().currentVault());
    Layer *question = dialog("confirmationDialog");
    ASSERT_TRUE(question);
    // The warning may or may not be part of the question, so its wording is checked only when it
    // is there. The share goes on in both cases.
    if (auto *warning = question->findChild<QWidget *>("confirmationWarning")) {
        QStringList texts;
        for (QLabel *label : warning->findChildren<QLabel *>()) {
            texts.append(label->text());
        }
        EXPECT_TRUE(texts.contains(QStringLiteral(
            "Caution! Your shared elements will go back to the root folder if you open your "
            "vault on another device that is not on version 7.1.0 or later yet.")))
            << texts.join(u'|').toStdString();
    }
    press("confirmationConfirm");
    await(std::move(share));
    ASSERT_TRUE(waitForToast(QStringLiteral("Credential successfully shared")))
        << (toasts.all.isEmpty() ? std::string() : toasts.all.last().text.toStdString());
    // The vault now holds the account under a shared id, the same form with a slash as in a
    // personal vault.
    EXPECT_TRUE(intranet().id().contains(u'/'));
    EXPECT_EQ(vault()->sharedVaultOrchestrators().size(), 1);
}

} // namespace
} // namespace trelvane::app::action_menu_test
