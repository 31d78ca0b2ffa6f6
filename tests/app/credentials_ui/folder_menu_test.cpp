// The folder menu of the credential list: its entries, the rename, move, share and delete of a
// folder with their dialogs, refusals and toasts over the real engine, and the button the list
// paints at the right end of a folder row.
#include <gtest/gtest.h>

#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/credentials/folder_menu.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/shell/layer_host.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/credentials_tree/tree_fixtures.h"
#include "tests/app/vault/vault_test_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace trelvane::app::folder_menu_test {
namespace {

using test_support::waitUntil;
using testing::await;
using tree_test::account;
using tree_test::Content;
using tree_test::folder;
using vault_test::EngineApp;

// The rules behind the menu are checked on hand-built trees, without engine or window: the
// entries, what may be shared, which destinations a move refuses and which rows carry the menu.
TEST(FolderMenu, EntriesShareAndPickerPermissionFollowTheTree) {
    using A = FolderAction;
    EXPECT_EQ(folderMenuEntries(true),
              (QList<FolderMenuEntry>{{A::rename}, {A::move}, {A::share}, {A::delete_}}));
    // A folder that cannot be shared keeps its "share" entry, disabled, so the menu has the same
    // entries in the same order in both cases.
    EXPECT_EQ(folderMenuEntries(false),
              (QList<FolderMenuEntry>{{A::rename}, {A::move}, {A::share, false}, {A::delete_}}));
    // The underscore only keeps the enumerator clear of the C++ keyword; the name leaves it out.
    EXPECT_EQ(folderActionName(A::delete_), QStringLiteral("FolderAction.delete"));
    EXPECT_EQ(folderActionName(A::move), QStringLiteral("FolderAction.move"));

    // "deep" holds a shared item of one element two levels down; "team" holds a shared vault of
    // several items; "v1/top" is that shared vault, "v1/in" a folder inside it.
    const Content content{
        .folders = {folder("deep", "Deep"), folder("mid", "Mid", "deep"),
                    folder("low", "Low", "mid"), folder("team", "Team"),
                    folder("v1/top", "Shared", "team", true), folder("v1/in", "In", "v1/top"),
                    folder("plain", "Plain")},
        .accounts = {account("s2/1", "Alone", "low", "pw", Strength::strong, {}, {}, true),
                     account("v1/a", "Inside", "v1/in")}};
    const FolderTree root = content.tree();
    // "Alone", shared by itself in "low", blocks both answers for "deep" and "mid" above it.
    // "team" holds a shared vault of several items, and that blocks neither. "v1/in" is already
    // shared, so it cannot be shared again, yet it may go into shared folders.
    const struct {
        const char *id;
        bool canShare;
        // Empty for an id the tree does not hold, as for "gone"; folderCanShare() answers true for
        // that same id.
        std::optional<bool> mayGoIntoShared;
    } cases[] = {
        {"deep", false, false},       {"mid", false, false},  {"team", true, true},
        {"plain", true, true},        {"v1/in", false, true}, {"v1/top", false, true},
        {"gone", true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(folderCanShare(QString::fromLatin1(c.id), root), c.canShare);
        EXPECT_EQ(folderMayGoIntoSharedFolders(QString::fromLatin1(c.id), root), c.mayGoIntoShared);
    }

    // A move refuses where the folder is, the folder itself and everything below it, also what
    // a search hides of it.
    const FolderForDisplay deep(*root.getFolder(QStringLiteral("deep")));
    // "deep" lies at the root, so its present parent "0_0" is refused, then "deep" itself, then
    // "mid" and "low" below it.
    EXPECT_EQ(folderMoveDisabledIds(deep, root), (QSet<QString>{"0_0", "deep", "mid", "low"}));
    const FolderForDisplay mid(*root.getFolder(QStringLiteral("mid")));
    // The parent of "mid" is "deep", so "deep" is refused as the present place, while the root is
    // a real move and stays open.
    EXPECT_EQ(folderMoveDisabledIds(mid, root), (QSet<QString>{"deep", "mid", "low"}));
    const Content small{.folders = {folder("a", "Alpha"), folder("b", "Beta", "a")},
                        .accounts = {account("x", "Xylo", "a")}};
    FolderTree searched = small.tree();
    // Only the account "Xylo" in "a" matches, so "a" stays and its empty subfolder "b" drops out
    // of this tree.
    searched.applySearch(QStringLiteral("xylo"));
    ASSERT_TRUE(searched.getFolder(QStringLiteral("a")));
    ASSERT_FALSE(searched.getFolder(QStringLiteral("b")));
    // The folder comes from the searched tree but the second argument is the full one. "b" is in
    // the result because the function looks below "a" in the full tree and not in the folder it
    // was handed.
    EXPECT_EQ(folderMoveDisabledIds(FolderForDisplay(*searched.getFolder(QStringLiteral("a"))),
                                    small.tree()),
              (QSet<QString>{"0_0", "a", "b"}));

    // Which rows carry the menu: never read-only, never a shared vault's top folder, inside a
    // shared vault only for its owner.
    const FolderForDisplay top(*root.getFolder(QStringLiteral("v1/top")));
    const FolderForDisplay inside(*root.getFolder(QStringLiteral("v1/in")));
    // The first flag is read-only, the second says whether the user owns the shared vault.
    // Read-only wins over ownership, and ownership does not help a shared vault's top folder.
    EXPECT_TRUE(folderMenuAllowed(deep, false, true));
    EXPECT_FALSE(folderMenuAllowed(deep, true, true));
    EXPECT_FALSE(folderMenuAllowed(top, false, true));
    EXPECT_TRUE(folderMenuAllowed(inside, false, true));
    EXPECT_FALSE(folderMenuAllowed(inside, false, false));
    EXPECT_FALSE(folderMenuAllowed(inside, true, true));
}

// A personal vault, current and shown, holding "Work" (with "Deep" inside it, holding the account
// "Mail" with a TOTP key), "Home" (holding the code "Door") and the empty "Empty".
struct FolderApp : EngineApp {
    // The sink comes first so that toasts raised while the vault is being filled are recorded too.
    // Each creation is awaited before the next, because folderId() finds a parent by name only
    // once it is in the vault.
    FolderApp() {
        app().setToastSink(&toasts);
        vault = addPersonalVault(QStringLiteral("Family"));
        await(vault->createFolder(QStringLiteral("Work"), QStringLiteral("0_0")));
        await(vault->createFolder(QStringLiteral("Deep"), folderId(QStringLiteral("Work"))));
        await(vault->createFolder(QStringLiteral("Home"), QStringLiteral("0_0")));
        await(vault->createFolder(QStringLiteral("Empty"), QStringLiteral("0_0")));
        // The key sits in "Deep", not directly in "Work", so refusing to delete "Work" takes a
        // look below its direct children.
        await(vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Mail"), std::nullopt,
            folderId(QStringLiteral("Deep")), QStringLiteral("pw"),
            TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP")), QStringList()));
        await(vault->createSecureCode(QStringLiteral("1234"), QStringLiteral("Door"), std::nullopt,
                                      folderId(QStringLiteral("Home"))));
        settle();
        screen = open(false, vault->description().index());
    }
    // This body runs before the members are destroyed, while the EngineApp base outlives them.
    // Layers are closed and the synchronisation is over before the sink is detached, so nothing is
    // left pointing at `toasts` when it goes.
    ~FolderApp() {
        layers().closeAll();
        settle();
        app().setToastSink(nullptr);
    }

    // Waits until no synchronisation is running, whatever its outcome, then runs the event loop
    // for 20 ms more so that updates queued by its end reach the screen. Tests call it after a
    // change and before they read what the view shows.
    void settle() {
        EXPECT_TRUE(waitUntil(
            [&] { return synchronizationState(core).value().kind() != SyncState::Kind::syncing; }));
        QTest::qWait(20);
    }

    // Reads through the unlocked state, so it may be called only while the vault is unlocked. The
    // same holds for folderId() and shown(), which go through it.
    const PersoVaultStateUnlocked &state() const { return *vault->value().unlocked(); }
    // Takes the first folder with exactly this name, letter case included, and gives an empty
    // string when there is none. Tests use the empty answer to tell that a folder was renamed or
    // deleted.
    QString folderId(const QString &name) const {
        for (const auto &f : state().folders()) {
            if (f.name() == name) {
                return f.id();
            }
        }
        return {};
    }
    CredentialsView *view() const { return qobject_cast<CredentialsView *>(screen->tabBody()); }
    // The folder as its row shows it.
    FolderForDisplay shown(const QString &name) {
        // The root tree is read, not filteredCredentials(), so a folder is found even while a
        // search hides it.
        const FolderTree &root = view()->state().rootFolderTree();
        const FolderTree *node = root.getFolder(folderId(name));
        EXPECT_TRUE(node) << name.toStdString();
        // A missing folder has already failed the test above; the root stands in so that no null
        // pointer is followed.
        return FolderForDisplay(node ? *node : root);
    }

    // Waits for a layer of this name to be on top and returns it, or null if it does not come. The
    // result of the wait is not used because the name is compared again afterwards. Callers assert
    // on the pointer before they use it.
    Layer *dialog(const char *name) {
        waitUntil([&] { return layers().top() && layers().top()->objectName() == name; });
        Layer *top = layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Looks for the button in the top layer only, so the dialog must already be open. A failed
    // ASSERT returns from this method alone: the test that called it goes on.
    void press(const char *button) {
        Layer *top = layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        clickAt(found);
    }
    // Gathers the texts of the labels at any depth in the layer, so a test can look for a sentence
    // without knowing which label carries it.
    QStringList labels(Layer *layer) {
        QStringList texts;
        for (QLabel *label : layer->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
    // Types `text` into the text edition dialog and saves it.
    void answerText(const QString &text) {
        // The field opens filled with the present name; setText() replaces it, where typing would
        // add to it.
        ASSERT_TRUE(dialog("textEditionDialog"));
        layers().top()->findChild<QLineEdit *>("textEditionField")->setText(text);
        press("textEditionSave");
    }
    // Opening the picker takes a turn of the event loop, hence the wait. Null if no picker page
    // becomes current.
    FolderPickerView *picker() {
        EXPECT_TRUE(
            waitUntil([&] { return qobject_cast<FolderPickerScreen *>(navigator().current()); }));
        auto *page = qobject_cast<FolderPickerScreen *>(navigator().current());
        return page ? page->view() : nullptr;
    }
    // The toasts of the menu: the synchronisations started here fail (no server) with their own.
    QStringList menuToasts() const {
        // Filtered by the start of the text, so tests can compare the whole list with the toasts
        // they expect from the menu alone.
        QStringList texts;
        for (const auto &toast : toasts.all) {
            if (!toast.text.startsWith(QStringLiteral("Cannot register vault"))) {
                texts.append(toast.text);
            }
        }
        return texts;
    }

    testing::RecordingToastSink toasts;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen *screen = nullptr;
};

TEST(FolderMenu, RenamesOnlyToAnotherName) {
    FolderApp app;
    // The pointer turns null by itself if the screen is destroyed while a dialog is still open.
    QPointer<QWidget> owner = app.screen;
    // The same name: no call, no toast.
    auto same = onRenamePressed(app.app(), owner, app.shown(QStringLiteral("Work")));
    // The action has started and is now held up by its dialog. Each test follows this order:
    // start, answer the dialogs, then await. Awaiting before the answer would never end, since the
    // answer comes from the test itself.
    Layer *edition = app.dialog("textEditionDialog");
    ASSERT_TRUE(edition);
    EXPECT_TRUE(app.labels(edition).contains(QStringLiteral("Folder name")));
    EXPECT_EQ(edition->findChild<QLineEdit *>("textEditionField")->text(), QStringLiteral("Work"));
    app.press("textEditionSave");
    await(std::move(same));
    EXPECT_TRUE(app.menuToasts().isEmpty());

    // Only the letter case differs: renamed.
    auto renamed = onRenamePressed(app.app(), owner, app.shown(QStringLiteral("Work")));
    app.answerText(QStringLiteral("work"));
    await(std::move(renamed));
    EXPECT_EQ(app.menuToasts(), QStringList{QStringLiteral("Folder edited")});
    EXPECT_FALSE(app.folderId(QStringLiteral("work")).isEmpty());
    // folderId() compares letter case, so the old spelling must be gone for this to hold.
    EXPECT_TRUE(app.folderId(QStringLiteral("Work")).isEmpty());
}

TEST(FolderMenu, MovesOutsideItself) {
    FolderApp app;
    QPointer<QWidget> owner = app.screen;
    const QString work = app.folderId(QStringLiteral("Work"));
    const QString deep = app.folderId(QStringLiteral("Deep"));
    const QString home = app.folderId(QStringLiteral("Home"));
    auto move = onMoveFolderPressed(app.app(), owner, app.shown(QStringLiteral("Work")));
    FolderPickerView *picker = app.picker();
    ASSERT_TRUE(picker);
    const FolderPickerModel &model = picker->model();
    // In this order: the folder's present parent, the folder itself, and the folder inside it.
    for (const QString &refused : {QStringLiteral("0_0"), work, deep}) {
        EXPECT_TRUE(model.isDisabled(model.rowOf(refused))) << refused.toStdString();
    }
    EXPECT_FALSE(model.isDisabled(model.rowOf(home)));
    picker->tap(model.rowOf(home));
    ASSERT_TRUE(app.dialog("confirmationDialog"));
    app.press("confirmationConfirm");
    await(std::move(move));
    EXPECT_EQ(app.menuToasts(), QStringList{QStringLiteral("Folder moved")});
    // The move is done in the vault, but shown() reads the view's tree, which has to catch up
    // first.
    app.settle();
    EXPECT_EQ(app.shown(QStringLiteral("Work")).parentID(), home);

    // The folder gone from the vault meanwhile: nothing is asked.
    const FolderForDisplay empty = app.shown(QStringLiteral("Empty"));
    // "Empty" was read just before this, because shown() needs the unlocked state. With the vault
    // locked, the action ends on its own: no picker opens and the toast list still holds only the
    // earlier move.
    app.vault->lock();
    auto gone = onMoveFolderPressed(app.app(), owner, empty);
    await(std::move(gone));
    EXPECT_EQ(app.navigator().current(), app.screen);
    EXPECT_EQ(app.menuToasts(), QStringList{QStringLiteral("Folder moved")});
}

// Under a search the row's folder lacks what the search hides of it: the picker still refuses
// every folder below it. A move the engine refuses (here, another device put the destination
// inside the folder meanwhile) says so, and never "Folder moved".
TEST(FolderMenu, AMoveUnderASearchRefusesHiddenSubFoldersAndReportsTheEngineRefusal) {
    FolderApp app;
    QPointer<QWidget> owner = app.screen;
    const QString work = app.folderId(QStringLiteral("Work"));
    const QString deep = app.folderId(QStringLiteral("Deep"));
    const QString home = app.folderId(QStringLiteral("Home"));
    // Put directly in "Work", so that the search below keeps "Work" for it while "Deep", which
    // holds only "Mail", drops out.
    await(app.vault->createSecureCode(QStringLiteral("5678"), QStringLiteral("Key"), std::nullopt,
                                      work));
    app.settle();
    // "Work" shows for its code "Key"; "Deep", holding nothing that matches, is hidden.
    app.view()->state().setSearchQuery(QStringLiteral("Key"));
    const FolderTree &searched = app.view()->state().filteredCredentials();
    ASSERT_TRUE(searched.getFolder(work));
    ASSERT_FALSE(searched.getFolder(deep));
    // The folder is taken from the filtered tree, as the row under a search would give it, so it
    // knows nothing of "Deep".
    auto move = onMoveFolderPressed(app.app(), owner, FolderForDisplay(*searched.getFolder(work)));
    FolderPickerView *picker = app.picker();
    ASSERT_TRUE(picker);
    const FolderPickerModel &model = picker->model();
    EXPECT_TRUE(model.isDisabled(model.rowOf(deep)));
    ASSERT_FALSE(model.isDisabled(model.rowOf(home)));

    picker->tap(model.rowOf(home));
    ASSERT_TRUE(app.dialog("confirmationDialog"));
    // Done while the confirmation is open, after the picker has accepted "Home". Had "Home" gone
    // into "Work" earlier, the picker would have greyed it as a folder below "Work", and the
    // engine's own refusal would not have been reached.
    await(app.vault->moveFolder(home, work, false, true));
    app.press("confirmationConfirm");
    await(std::move(move));
    EXPECT_EQ(app.menuToasts(), QStringList{QStringLiteral("Cannot move this folder")});
    app.settle();
    // The refused move left both parents alone: "Work" is still at the root and "Home" is still
    // inside it, so no loop came about.
    EXPECT_EQ(app.shown(QStringLiteral("Work")).parentID(), QStringLiteral("0_0"));
    EXPECT_EQ(app.shown(QStringLiteral("Home")).parentID(), work);
}

// Four attempts on one vault, in an order that matters: a refusal and a cancellation leave
// everything in place for the confirmed deletion of "Home", and the last attempt needs the vault
// locked, after which state() can no longer be read.
TEST(FolderMenu, DeletionRefusesAHiddenTotpAccountThenAsksConfirmation) {
    FolderApp app;
    QPointer<QWidget> owner = app.screen;
    // The search hides "Mail": the folder still holds it.
    app.view()->state().setSearchQuery(QStringLiteral("Door"));
    auto refused = onDeleteFolderPressed(app.app(), owner, app.shown(QStringLiteral("Work")));
    // The refusal comes in place of the confirmation, so the user is not asked about a deletion
    // that cannot be done.
    Layer *refusal = app.dialog("informationDialog");
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(app.labels(refusal).contains(QStringLiteral("Deletion forbidden")));
    EXPECT_TRUE(app.labels(refusal).contains(
        QStringLiteral("This folder contains an internet account with a TOTP key, which you "
                       "cannot delete. You must manually remove the TOTP key before.")));
    app.press("informationOk");
    await(std::move(refused));
    EXPECT_FALSE(app.folderId(QStringLiteral("Work")).isEmpty());
    EXPECT_TRUE(app.menuToasts().isEmpty());

    // Cancelled: nothing.
    auto cancelled = onDeleteFolderPressed(app.app(), owner, app.shown(QStringLiteral("Home")));
    Layer *confirmation = app.dialog("deletionConfirmationDialog");
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(app.labels(confirmation).contains(QStringLiteral("Delete this folder?")));
    EXPECT_TRUE(app.labels(confirmation)
                    .contains(QStringLiteral("All the associated data will be deleted forever")));
    app.press("deletionCancel");
    await(std::move(cancelled));
    // "Door" is the vault's one code, so a count of 1 shows that it survived.
    EXPECT_EQ(app.state().secureCodes().size(), 1);

    // Confirmed: the folder and its code go.
    auto deleted = onDeleteFolderPressed(app.app(), owner, app.shown(QStringLiteral("Home")));
    ASSERT_TRUE(app.dialog("deletionConfirmationDialog"));
    app.press("deletionConfirm");
    await(std::move(deleted));
    EXPECT_EQ(app.menuToasts(), QStringList{QStringLiteral("Folder and associated data deleted")});
    EXPECT_TRUE(app.folderId(QStringLiteral("Home")).isEmpty());
    EXPECT_TRUE(app.state().secureCodes().isEmpty());

    // A locked vault refuses: the fixed error text.
    const FolderForDisplay empty = app.shown(QStringLiteral("Empty"));
    auto locked = onDeleteFolderPressed(app.app(), owner, empty);
    ASSERT_TRUE(app.dialog("deletionConfirmationDialog"));
    // Locked between the question and its answer: the dialog opened normally, and the error can
    // come only from the deletion itself.
    app.vault->lock();
    app.press("deletionConfirm");
    await(std::move(locked));
    // The toast of the successful deletion is still in the list, so only the last one is compared.
    EXPECT_EQ(app.menuToasts().last(), QStringLiteral("Cannot delete this folder"));
}

TEST(FolderMenu, TheRowButtonOpensTheMenuByClickAndKeyboard) {
    FolderApp app;
    CredentialListFolded *list = app.view()->list();
    const int row = list->rowOf(app.folderId(QStringLiteral("Empty")));
    ASSERT_GE(row, 0);
    // The button is painted, so there is no widget to look up. Its place is worked out from the
    // row's content rectangle. visualRect() gives viewport coordinates, which is why the click
    // goes to the viewport and not to the list.
    const QRect button = CredentialListFolded::folderMenuButtonRect(
        list->rowContentRect(list->visualRect(list->model()->index(row, 0)), row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_TRUE(waitUntil([&] { return list->folderMenu() && list->folderMenu()->isVisible(); }));
    FolderMenu *menu = list->folderMenu();
    QStringList texts;
    for (QAction *action : menu->actions()) {
        // Separators have no text of their own; the dash makes their position part of the
        // comparison.
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(texts, QStringList({"Rename", "Move to folder", "Share", "-", "Delete"}));
    EXPECT_TRUE(menu->entry(FolderAction::share)->isEnabled());
    EXPECT_TRUE(menu->entry(FolderAction::delete_)->property("trelvaneDanger").toBool());
    EXPECT_EQ(menu->folder().id(), app.folderId(QStringLiteral("Empty")));
    menu->close();
    QCoreApplication::processEvents();
    // The list must have let go of the closed menu. Otherwise the checks after Shift+F10 and the
    // menu key could be met by this old menu instead of a new one.
    EXPECT_FALSE(list->folderMenu());

    // Shift+F10 and the menu key on the current folder row.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    // The key has no position to go by, so the menu opens for the current row, set just before.
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(list->folderMenu());
    EXPECT_TRUE(list->folderMenu()->isVisible());
    list->folderMenu()->close();
    QCoreApplication::processEvents();
    // The menu key, as the window hands it to the focused list.
    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &menuKey);
    ASSERT_TRUE(list->folderMenu());
    // Triggering from code leaves the menu open, hence the close() after it. The dialog that
    // follows shows that the entry acts on the folder of the row, "Empty".
    list->folderMenu()->entry(FolderAction::rename)->trigger();
    list->folderMenu()->close();
    Layer *edition = app.dialog("textEditionDialog");
    ASSERT_TRUE(edition);
    EXPECT_EQ(edition->findChild<QLineEdit *>("textEditionField")->text(), QStringLiteral("Empty"));
    app.press("textEditionCancel");

    // Read-only, or a folder of a shared vault the user does not own: no button, no menu.
    list->setReadOnly(true);
    // Asked directly, the list answers false and opens nothing; the key press below has to meet
    // the same refusal by its own path.
    EXPECT_FALSE(list->openFolderMenu(row));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_FALSE(list->folderMenu());
    list->setReadOnly(false);
    EXPECT_TRUE(list->showsFolderMenu(app.shown(QStringLiteral("Empty"))));
}

// The list is built alone on hand-made rows, with no vault behind it, so that owned and foreign
// shared folders can be set side by side.
TEST(FolderMenu, TheListLeavesSharedTopFoldersAndOthersSharedFoldersWithoutButton) {
    test_support::HostedApp host;
    SelectedCredentials selection;
    CredentialListFolded list(host.window->app(), selection);
    // Stands in for the vault's answer: ids starting with "v1/" belong to the user, those with
    // "v2/" to someone else.
    list.setOwnership([](const QString &id) { return id.startsWith(QStringLiteral("v1/")); });
    const Content content{.folders = {folder("a", "A"), folder("v1/top", "Own", "0_0", true),
                                      folder("v1/sub", "OwnSub", "v1/top"),
                                      folder("v2/top", "Theirs", "0_0", true),
                                      folder("v2/sub", "TheirSub", "v2/top")}};
    list.setRows(getFlatListOfFoldersAndItems(content.tree(), {}));
    list.resize(400, 400);
    QStringList withButton;
    for (const auto &row : list.rows()) {
        // The tree holds folders only, so std::get finds a folder in each row; a row with a
        // credential would make it throw.
        if (list.showsFolderMenu(std::get<FolderForDisplay>(row.element))) {
            withButton.append(row.state().id());
        }
    }
    // Both top folders are left out, the owned one too. Of the two folders inside shared vaults,
    // only the one in the owned vault keeps its button.
    EXPECT_EQ(withButton, (QStringList{"a", "v1/sub"}));
    // Selection mode keeps the button.
    selection.unselectAll();
    EXPECT_TRUE(list.showsFolderMenu(std::get<FolderForDisplay>(list.rows().first().element)));
    list.setReadOnly(true);
    EXPECT_FALSE(list.showsFolderMenu(std::get<FolderForDisplay>(list.rows().first().element)));
}

// A source whose start() watches nothing, so the network of the machine running the tests has no
// say in them through it.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// A personal vault on the personal-sync stand-in, current, holding "Work" (with the account
// "Bank" inside "Deep", shared alone), "Outer" (with "Team" inside it) and "Empty".
struct SharingTest : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
        await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        index = await(registry.createPersoVault(QStringLiteral("Family"))).index();
        // vault() looks the vault up by `index`, so it works only from here on, after the registry
        // has given the number.
        await(vault()->authWithoutPassword());
        for (const char *name : {"Work", "Outer", "Empty"}) {
            await(vault()->createFolder(QString::fromLatin1(name), QStringLiteral("0_0")));
        }
        // "Work" and "Outer" must already exist, since their ids are looked up by name.
        await(vault()->createFolder(QStringLiteral("Deep"), folderId("Work")));
        await(vault()->createFolder(QStringLiteral("Team"), folderId("Outer")));
        await(vault()->createInternetAccount(QStringLiteral("ann"), QStringLiteral("Bank"),
                                             std::nullopt, folderId("Deep"), QStringLiteral("pw"),
                                             std::nullopt, QStringList()));
        // "Bank" is the one account created above, so the first is the right one.
        const QString bank = vault()->value().unlocked()->internetAccounts().constFirst().id();
        // This shares the single account, not the folder. It is what makes "Work", two levels
        // above the account, impossible to share in the test.
        await(vault()->setupSharedVaultWithUniqueInternetAccount(bank, folderId("Deep"),
                                                                 QStringLiteral("Ann")));
        context().setCurrentVault({false, index});
        context().setToastSink(&toasts);
    }
    // Layers go first, as an open dialog may still belong to a running action. The sink is
    // detached because `toasts`, declared after `app`, is destroyed before it.
    void TearDown() override {
        app.layers().closeAll();
        context().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault() {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    QString folderId(const char *name) {
        for (const auto &f : vault()->value().unlocked()->folders()) {
            if (f.name() == QString::fromLatin1(name)) {
                return f.id();
            }
        }
        return {};
    }
    // `node` points into `root`, so the tree is kept in a local until the display folder has been
    // built from it. A missing folder fails the test and the root is used instead of a null
    // pointer.
    FolderForDisplay shown(const char *name) {
        const FolderTree root = currentFolderTree(context());
        const FolderTree *node = root.getFolder(folderId(name));
        EXPECT_TRUE(node) << name;
        return FolderForDisplay(node ? *node : root);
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
    // Nothing is filtered out here, unlike in menuToasts(): synchronisation has a server to talk
    // to, so the tests expect no failure toasts from it.
    QStringList texts() const {
        QStringList all;
        for (const auto &toast : toasts.all) {
            all.append(toast.text);
        }
        return all;
    }

    // Declared before `app` and so destroyed after it: the server is still there while the
    // engine's side is taken down.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    // -1 until SetUp() has created the vault.
    std::int64_t index = -1;
};

// The steps build on each other. One shared vault exists at the start, from "Bank"; sharing "Team"
// makes a second one, and it is this second one that then gets "Outer" refused and serves as the
// destination in the picker.
TEST_F(SharingTest, SharesAFolderUnderTheNameGivenAndRefusesOneHoldingASharedVault) {
    const FolderTree root = currentFolderTree(context());
    // A single shared item anywhere below: no share, no shared destination.
    EXPECT_FALSE(folderCanShare(folderId("Work"), root));
    // "Bank" lies in "Deep", which lies in "Work": the rule reaches through folders that are not
    // shared themselves.
    EXPECT_EQ(folderMayGoIntoSharedFolders(folderId("Work"), root), false);
    EXPECT_TRUE(folderCanShare(folderId("Team"), root));

    // Cancelling the display name shares nothing and shows nothing.
    QPointer<QWidget> owner = app.home;
    // Sharing asks two questions, first whether to share and then under what name. The
    // cancellation comes at the second, after a yes to the first, so agreeing alone must not share
    // anything.
    auto cancelled = onShareFolderPressed(context(), owner, shown("Team"));
    Layer *question = dialog("confirmationDialog");
    ASSERT_TRUE(question);
    QStringList labels;
    for (QLabel *label : question->findChildren<QLabel *>()) {
        labels.append(label->text());
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("Share folder \"Team\"?")));
    EXPECT_EQ(question->findChild<QPushButton *>("confirmationCancel")->text(),
              QStringLiteral("CANCEL"));
    press("confirmationConfirm");
    ASSERT_TRUE(dialog("textEditionDialog"));
    // The name offered is that of the vault, "Family".
    EXPECT_EQ(app.layers().top()->findChild<QLineEdit *>("textEditionField")->text(),
              QStringLiteral("Family"));
    press("textEditionCancel");
    await(std::move(cancelled));
    EXPECT_TRUE(texts().isEmpty());
    // The one counted here is the vault SetUp() made for "Bank".
    EXPECT_EQ(vault()->sharedVaultOrchestrators().size(), 1);

    auto shared = onShareFolderPressed(context(), owner, shown("Team"));
    ASSERT_TRUE(dialog("confirmationDialog"));
    press("confirmationConfirm");
    ASSERT_TRUE(dialog("textEditionDialog"));
    app.layers().top()->findChild<QLineEdit *>("textEditionField")->setText(QStringLiteral("Ann"));
    press("textEditionSave");
    await(std::move(shared));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Folder is now shareable")});
    EXPECT_EQ(vault()->sharedVaultOrchestrators().size(), 2);

    // "Outer" now holds a shared vault of several items: offered, refused by the vault.
    EXPECT_TRUE(folderCanShare(folderId("Outer"), currentFolderTree(context())));
    // The menu's rule lets "Outer" through because its shared vault is not a lone item. The
    // refusal comes from the vault after both questions and reaches the user as a toast.
    auto refused = onShareFolderPressed(context(), owner, shown("Outer"));
    ASSERT_TRUE(dialog("confirmationDialog"));
    press("confirmationConfirm");
    ASSERT_TRUE(dialog("textEditionDialog"));
    press("textEditionSave");
    await(std::move(refused));
    // One toast from sharing "Team" and one from this refusal. The size is asserted so that last()
    // cannot be the earlier success.
    ASSERT_EQ(texts().size(), 2);
    EXPECT_EQ(texts().last(),
              QStringLiteral("A folder containing a shared folder cannot be shared."));

    // A folder holding a shared item alone may not go into the shared folder: the picker greys
    // every shared folder for it, not for an empty folder.
    const QString team = [&] {
        // The shared folder is recognised by its flag, not by its name or by the id "Team" had
        // before it was shared.
        for (const auto &row : currentFlatFolderList(context())) {
            const auto &f = std::get<FolderForDisplay>(row.element);
            if (f.isSharedVault()) {
                return f.id();
            }
        }
        return QString();
    }();
    ASSERT_FALSE(team.isEmpty());
    // "Empty" is the counter-check: with the same destination open to it, the grey row for "Work"
    // must come from what "Work" holds.
    for (const char *name : {"Work", "Empty"}) {
        auto move = onMoveFolderPressed(context(), owner, shown(name));
        ASSERT_TRUE(waitUntil(
            [&] { return qobject_cast<FolderPickerScreen *>(app.navigator().current()); }));
        FolderPickerView *picker =
            qobject_cast<FolderPickerScreen *>(app.navigator().current())->view();
        EXPECT_EQ(picker->model().isDisabled(picker->model().rowOf(team)),
                  QByteArray(name) == "Work")
            << name;
        // Leaving the page answers the picker with nothing, which lets the pending move end so
        // that it can be awaited.
        app.navigator().pop();
        await(std::move(move));
    }
}

} // namespace
} // namespace trelvane::app::folder_menu_test
