// The selection bar of the vault screen over the real engine and the personal-sync stand-in: its
// count and enabled rules, "Select all" under the filter and the search, and the bulk move and
// deletion with their refusals, toasts and single synchronisation.
#include <gtest/gtest.h>

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/credential_selection_app_bar.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/items/item_operations.h"
#include "app/l10n/translations.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/vault/vault_test_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <qcoro/qcorotimer.h>

namespace trelvane::app::selection_bar_test {
namespace {

using test_support::waitUntil;
using testing::await;

// Its start() does nothing, so no connectivity event from the host can set off a synchronisation
// that a test would then count.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// Keeps the order of the list, because the tests compare the names position by position.
QStringList namesOf(const QList<CredentialElement> &items) {
    QStringList names;
    for (const CredentialElement &item : items) {
        names.append(elementState(item).name());
    }
    return names;
}

// A personal vault "Family" on the stand-in, current and shown, holding at the root the accounts
// "Bank" and "Mail" (with a TOTP key), the code "Door", the one-item shared vault "Solo", the
// folder "Work" and the shared vault "Team" holding the account "Wiki" and the code "Wifi".
struct BulkTest : ::testing::Test {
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
        vault = TrelvaneCore::instance(app.core).personalVault(index);
        await(vault->authWithoutPassword());
        const QString root = QStringLiteral("0_0");
        await(vault->createFolder(QStringLiteral("Work"), root));
        await(vault->createFolder(QStringLiteral("Team"), root));
        // The id is looked up by name in the vault's state, so the awaited creation of the folder
        // has to come first.
        const QString team = folderId(QStringLiteral("Team"));
        for (const char *name : {"Bank", "Solo", "Wiki"}) {
            // The name is turned into a QString so that the text is compared; two char pointers
            // would be compared by address. "Wiki" gets the id of "Team" as parent, "Bank" and
            // "Solo" get the root.
            const QString parent = QString::fromLatin1(name) == "Wiki" ? team : root;
            await(vault->createInternetAccount(QStringLiteral("ann"), QString::fromLatin1(name),
                                               std::nullopt, parent, QStringLiteral("pw"),
                                               std::nullopt, QStringList()));
        }
        // The one account created with a TOTP key. The deletion tests count on it, since a single
        // key refuses a whole set.
        await(vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Mail"), std::nullopt, root, QStringLiteral("pw"),
            TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP")), QStringList()));
        await(vault->createSecureCode(QStringLiteral("1234"), QStringLiteral("Door"), std::nullopt,
                                      root));
        await(vault->createSecureCode(QStringLiteral("5678"), QStringLiteral("Wifi"), std::nullopt,
                                      team));
        // "Wiki" and "Wifi" are already in the folder when it becomes shared. "Solo" is turned
        // into its own shared vault just after, from an account that must already exist.
        await(vault->makeFolderShared(team, QStringLiteral("Team"), QStringLiteral("Ann"), root));
        await(vault->setupSharedVaultWithUniqueInternetAccount(
            elementState(item(QStringLiteral("Solo"))).id(), root, QStringLiteral("Ann")));
        settle();
        context().setToastSink(&toasts);
        context().setCurrentVault({false, index});
        // The fixture keeps a plain pointer for access and does not delete the screen, which is
        // handed to the navigator on the next line.
        screen = new VaultScreen(context(), {});
        app.navigator().push(screen);
        // The screen's opening synchronisation.
        QTest::qWait(20);
        settle();
        // The result is dropped on purpose: the call moves m_seen past the requests of the setup,
        // so a test's first count starts at zero.
        synchronisations();
    }
    // Layers are closed first, and whatever they set off is waited for while the sink is still in
    // place.
    void TearDown() override {
        app.layers().closeAll();
        settle();
        // Members are destroyed in reverse order, so toasts goes before app. Without this reset
        // the context would keep a pointer to a destroyed sink.
        context().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    // Every synchronisation started has ended, and no request has been under way for a while.
    void settle() {
        // Measures how long everything has been quiet. If a request is seen 80 ms after the start,
        // the clock restarts and the wait ends at 180 ms at the earliest.
        QElapsedTimer quiet;
        quiet.start();
        EXPECT_TRUE(waitUntil([&] {
            // Both conditions are needed: a synchronisation may be between two requests, and a
            // request may be under way outside a synchronisation.
            if (host::NativeHttpClient::inFlight() != 0 ||
                synchronizationState(app.core).value().kind() == SyncState::Kind::syncing) {
                quiet.restart();
            }
            return quiet.elapsed() >= 100;
        }));
    }
    // The vault must be unlocked, since the result of unlocked() is dereferenced directly. The
    // state is read again at each call, so callers see the changes made since the last one.
    const PersoVaultStateUnlocked &state() const { return *vault->value().unlocked(); }
    // Accounts come first, then codes. This is not the order of the list on screen, so it must not
    // be used to check what "Select all" gives.
    QList<CredentialElement> everything() const {
        QList<CredentialElement> all;
        for (const auto &account : state().internetAccounts()) {
            all.append(account);
        }
        for (const auto &code : state().secureCodes()) {
            all.append(code);
        }
        return all;
    }
    // Returns a copy of the first element with that name, accounts before codes. The copy does not
    // follow later changes of the vault, so an element taken earlier may be out of date.
    CredentialElement item(const QString &name) const {
        for (const CredentialElement &element : everything()) {
            if (elementState(element).name() == name) {
                return element;
            }
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        // The failure is already recorded; an element is still returned so that the caller can go
        // on. This needs at least one account in the vault.
        return state().internetAccounts().constFirst();
    }
    QList<CredentialElement> items(const QStringList &names) const {
        QList<CredentialElement> found;
        for (const QString &name : names) {
            found.append(item(name));
        }
        return found;
    }
    // Unlike item(), a missing name is a plain answer here and not a test failure, which the
    // checks after a deletion need.
    bool exists(const QString &name) const {
        const auto all = everything();
        return std::any_of(all.begin(), all.end(), [&](const auto &element) {
            return elementState(element).name() == name;
        });
    }
    QString parentOf(const QString &name) const { return elementState(item(name)).parentID(); }
    QString folderId(const QString &name) const {
        for (const auto &folder : state().folders()) {
            if (folder.name() == name) {
                return folder.id();
            }
        }
        // An unknown name gives an empty id, without recording a failure.
        return {};
    }
    SelectedCredentials &selection() { return screen->selectedCredentials(); }
    CredentialSelectionAppBar &bar() { return *screen->selectionBar(); }
    // The cast is dereferenced at once, so the tab shown must be the credentials view.
    CredentialsView &view() { return *qobject_cast<CredentialsView *>(screen->tabBody()); }
    // Clearing first makes the names the whole selection. unselectAll() also turns the selection
    // mode on, so an empty list gives "0 selected" and not a closed bar.
    void tick(const QStringList &names) {
        selection().unselectAll();
        for (const QString &name : names) {
            selection().select(item(name));
        }
    }
    // Tells apart two states that are easily confused: the mode switched off gives "off", the mode
    // on with nothing ticked gives an empty list.
    QStringList selectedNames() {
        return selection().value() ? namesOf(*selection().value()) : QStringList{"off"};
    }

    // The synchronisations the stand-in saw since the last call: "none", or their number and
    // "full" when shared vaults were synchronised too, "vault" when the vault alone was.
    QString synchronisations() {
        const QList<testing::LoggedRequest> log = sync.requestLog();
        int vaults = 0;
        bool shared = false;
        // Starts where the last call stopped. With 12 entries already seen and 15 now, of which
        // one asks for the vault's events and two for shared vaults' events, the result is "1
        // full".
        for (qsizetype i = m_seen; i < log.size(); ++i) {
            // The comparison adds 0 or 1, so vaults counts the requests for the vault's events and
            // stands for the number of synchronisations.
            vaults += log[i].path == QStringLiteral("/api2/get-perso-vault-events");
            shared |= log[i].path == QStringLiteral("/api2/get-shared-vault-events");
        }
        m_seen = log.size();
        // Without a request for the vault's own events the answer is "none", even if shared events
        // were asked for.
        return vaults == 0 ? QStringLiteral("none")
                           : QStringLiteral("%1 %2").arg(vaults).arg(shared ? "full" : "vault");
    }

    // Waits for the named layer to come on top, then reads the top again. Null means it did not
    // appear, so callers assert on the result.
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Looks in the top layer alone, so a button of the same name further down is not hit. A failed
    // assertion leaves this function but not the calling test.
    void press(const char *button) {
        Layer *top = app.layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }
    // Empty labels are left out, and the texts follow the widget tree. Callers therefore look for
    // one text and do not compare the whole list.
    QStringList labels(Layer *layer) {
        QStringList texts;
        for (QLabel *label : layer->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
    // The picker is a page of the navigator, not a layer, so dialog() would not find it. Null when
    // no picker opens within the wait.
    FolderPickerView *picker() {
        waitUntil([&] { return qobject_cast<FolderPickerScreen *>(app.navigator().current()); });
        auto *page = qobject_cast<FolderPickerScreen *>(app.navigator().current());
        return page ? page->view() : nullptr;
    }
    // Taps the folder in the open picker; its confirmation is left open.
    void tapFolder(const QString &id) {
        FolderPickerView *view = picker();
        ASSERT_TRUE(view);
        const int row = view->model().rowOf(id);
        // A negative row means that the picker does not list the folder.
        ASSERT_GE(row, 0);
        view->tap(row);
        ASSERT_TRUE(dialog("confirmationDialog"));
    }
    QStringList toastTexts() const {
        QStringList texts;
        for (const auto &toast : toasts.all) {
            texts.append(toast.text);
        }
        return texts;
    }

    // Declared before app so that it is destroyed after it: the server outlives the engine that
    // talks to it.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::int64_t index = -1;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen *screen = nullptr;
    // Length of the request log at the last call of synchronisations().
    qsizetype m_seen = 0;
};

TEST_F(BulkTest, TheBarReplacesTheTitleBarAndFollowsTheSelection) {
    QWidget *titleBar = screen->findChild<QWidget *>(QStringLiteral("vaultAppBar"));
    ASSERT_TRUE(titleBar);
    EXPECT_TRUE(titleBar->isVisible());
    EXPECT_FALSE(bar().isVisible());

    // Nothing was ticked before: this call alone opens the selection mode with an empty selection.
    selection().unselectAll();
    EXPECT_FALSE(titleBar->isVisible());
    EXPECT_TRUE(bar().isVisible());
    EXPECT_EQ(bar().height(), 56);
    EXPECT_EQ(bar().title()->text(), QStringLiteral("0 selected"));

    struct Case {
        QStringList ticked;
        const char *title;
        bool unselectAll, move, del;
    };
    // "Solo" forbids deletion wherever it is ticked, but not moving, as it is a shared vault of
    // one item. "Wiki" lies inside "Team" and forbids neither. With nothing ticked, "Select all"
    // is the one action of the four left enabled.
    const Case cases[] = {
        {{}, "0 selected", false, false, false},
        {{"Bank"}, "1 selected", true, true, true},
        {{"Solo"}, "1 selected", true, true, false},
        {{"Bank", "Door", "Solo"}, "3 selected", true, true, false},
        {{"Bank", "Door", "Wiki"}, "3 selected", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticked.join(u',').toStdString());
        tick(c.ticked);
        EXPECT_EQ(bar().title()->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(bar().unselectAllButton()->isEnabled(), c.unselectAll);
        EXPECT_TRUE(bar().selectAllButton()->isEnabled());
        EXPECT_EQ(bar().moveButton()->isEnabled(), c.move);
        EXPECT_EQ(bar().deleteButton()->isEnabled(), c.del);
    }
    // Each icon is named by its tooltip.
    for (QToolButton *button :
         {bar().closeButton(), bar().unselectAllButton(), bar().selectAllButton(),
          bar().moveButton(), bar().deleteButton()}) {
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_EQ(button->accessibleName(), button->toolTip());
    }
    EXPECT_EQ(bar().deleteButton()->toolTip(), QStringLiteral("Delete selected items"));

    // "Unselect all" keeps the mode; the close button ends it and brings the title bar back.
    bar().unselectAllButton()->click();
    EXPECT_EQ(selectedNames(), QStringList());
    bar().closeButton()->click();
    EXPECT_EQ(selectedNames(), QStringList{"off"});
    EXPECT_TRUE(titleBar->isVisible());
    EXPECT_FALSE(bar().isVisible());
}

TEST_F(BulkTest, SelectAllTakesWhatTheListShowsInItsOrder) {
    tick({"Mail"});
    // Everything but the items of the shared vault of several items.
    bar().selectAllButton()->click();
    // The order is by name and mixes accounts with the code "Door", unlike everything(). "Wiki"
    // and "Wifi" are left out, being in "Team".
    EXPECT_EQ(selectedNames(), QStringList({"Bank", "Door", "Mail", "Solo"}));

    // Of the four names shown, "Door" and "Solo" contain an "o". "Bank" and "Mail", ticked just
    // before, do not stay in the selection.
    view().state().setSearchQuery(QStringLiteral("o"));
    bar().selectAllButton()->click();
    EXPECT_EQ(selectedNames(), QStringList({"Door", "Solo"}));

    // The search is cleared first so that the filter alone decides. "Wifi" is a code too, but it
    // lies in "Team", so "Door" remains.
    view().state().setSearchQuery(QString());
    view().state().setFilter({.credentialTypeFilter = CredentialTypeFilter::secureCodes});
    bar().selectAllButton()->click();
    EXPECT_EQ(selectedNames(), QStringList({"Door"}));
    EXPECT_EQ(bar().title()->text(), QStringLiteral("1 selected"));
}

TEST_F(BulkTest, MovesEveryItemThenSynchronisesOnce) {
    synchronisations();
    tick({"Bank", "Door"});
    bar().moveButton()->click();
    FolderPickerView *view = picker();
    ASSERT_TRUE(view);
    // Shared vaults may be chosen: no one-item shared vault is ticked.
    EXPECT_FALSE(view->model().isDisabled(view->model().rowOf(folderId(QStringLiteral("Team")))));
    tapFolder(folderId(QStringLiteral("Work")));
    press("confirmationConfirm");
    // A click on the bar gives the test no task to await, so the toast serves as the sign that the
    // move is done.
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains(QStringLiteral("Items moved")); }));
    EXPECT_EQ(selectedNames(), QStringList{"off"});
    settle();
    EXPECT_EQ(parentOf(QStringLiteral("Bank")), folderId(QStringLiteral("Work")));
    EXPECT_EQ(parentOf(QStringLiteral("Door")), folderId(QStringLiteral("Work")));
    // Two items moved, one synchronisation. Both went from the root to a private folder, so the
    // vault alone was synchronised.
    EXPECT_EQ(synchronisations(), QStringLiteral("1 vault"));

    // A one-item shared vault is placed, never put inside another shared vault.
    tick({"Solo", "Mail"});
    // The task is kept and awaited after the dialogs are answered; awaiting it here would wait for
    // a choice that nobody makes.
    auto move = moveSelectedCredentials(context(), &selection(), *selection().value());
    view = picker();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->model().isDisabled(view->model().rowOf(folderId(QStringLiteral("Team")))));
    tapFolder(folderId(QStringLiteral("Work")));
    press("confirmationConfirm");
    await(std::move(move));
    settle();
    EXPECT_EQ(parentOf(QStringLiteral("Solo")), folderId(QStringLiteral("Work")));
    EXPECT_EQ(parentOf(QStringLiteral("Mail")), folderId(QStringLiteral("Work")));
    // "Solo" is itself a shared vault, so moving it calls for the full synchronisation even though
    // "Mail" alone would not.
    EXPECT_EQ(synchronisations(), QStringLiteral("1 full"));
    EXPECT_EQ(sync.protocolViolations(), QStringList());
}

TEST_F(BulkTest, ARefusedMoveKeepsTheSelectionAndSynchronisesNothing) {
    // The picker only offers the user's own shared vaults: the refusals below come from the
    // vault current once a folder is chosen, here another vault made current meanwhile.
    auto &registry = TrelvaneCore::instance(app.core).vaultList();
    const std::int64_t other = await(registry.createPersoVault(QStringLiteral("Other"))).index();
    // Unlocked for now, so that the first refusal comes from the missing shared vault and not from
    // a lock.
    await(TrelvaneCore::instance(app.core).personalVault(other)->authWithoutPassword());
    settle();
    tick({"Bank", "Door"});
    // Compared after both refusals, to show that neither changed what is ticked.
    const QStringList before = selectedNames();
    synchronisations();

    // Its shared vault is not the user's in the vault now current.
    auto refused = moveSelectedCredentials(context(), &selection(), *selection().value());
    tapFolder(folderId(QStringLiteral("Team")));
    // The vault is switched between the tap and the confirmation. Earlier, the picker would list
    // the other vault, which has no "Team" to tap.
    context().setCurrentVault({false, other});
    press("confirmationConfirm");
    await(std::move(refused));
    EXPECT_EQ(toastTexts(),
              QStringList{QStringLiteral("You do not have write access to this shared vault")});

    // Every move refused by a locked vault.
    context().setCurrentVault({false, index});
    auto failed = moveSelectedCredentials(context(), &selection(), *selection().value());
    tapFolder(folderId(QStringLiteral("Work")));
    context().setCurrentVault({false, other});
    // Locked after the folder was tapped, so the refusal comes from the moves themselves and not
    // from opening the picker.
    TrelvaneCore::instance(app.core).personalVault(other)->lock();
    press("confirmationConfirm");
    await(std::move(failed));
    context().setCurrentVault({false, index});
    EXPECT_EQ(toastTexts().last(), QStringLiteral("Cannot move selected item(s)"));
    EXPECT_FALSE(toastTexts().contains(QStringLiteral("Items moved")));
    EXPECT_EQ(selectedNames(), before);
    // The vault member stays on "Family" whichever vault is current, so this reads the place of
    // the original item.
    EXPECT_EQ(parentOf(QStringLiteral("Bank")), QStringLiteral("0_0"));
    EXPECT_FALSE(context().loading().isLoading());
    // Leaves time for a synchronisation started late to reach the log; checked at once, "none"
    // would prove little.
    QTest::qWait(100);
    EXPECT_EQ(synchronisations(), QStringLiteral("none"));
}

TEST_F(BulkTest, DeleteRefusesATotpKeyAndAsksWithTheCount) {
    // One account with a TOTP key refuses the whole set.
    auto refused =
        deleteSelectedCredentials(context(), screen, &selection(), items({"Bank", "Mail", "Door"}));
    // "Mail" stands between two items that could be deleted, and the refusal comes in place of the
    // question, before anything is removed.
    Layer *refusal = dialog("informationDialog");
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(labels(refusal).contains(QStringLiteral("Deletion forbidden")));
    press("informationOk");
    await(std::move(refused));
    EXPECT_TRUE(exists(QStringLiteral("Bank")));

    // One item has its own wording; from several on, the question carries the number, here 3.
    const struct {
        QStringList names;
        const char *question;
    } questions[] = {
        {{"Bank"}, "Delete this item?"},
        {{"Bank", "Door", "Wiki"}, "Delete these 3 items?"},
    };
    for (const auto &q : questions) {
        auto cancelled = deleteSelectedCredentials(context(), screen, &selection(), items(q.names));
        Layer *question = dialog("deletionConfirmationDialog");
        ASSERT_TRUE(question);
        EXPECT_TRUE(labels(question).contains(QString::fromLatin1(q.question)))
            << labels(question).join(u'|').toStdString();
        press("deletionCancel");
        await(std::move(cancelled));
    }
    EXPECT_TRUE(exists(QStringLiteral("Bank")));
    // Neither the refusal nor the cancelled questions leave a toast: the dialogs are the whole
    // answer.
    EXPECT_TRUE(toasts.all.isEmpty());
}

// A TOTP key that reaches a ticked account afterwards (another device's synchronisation) is
// refused as one ticked with it, also while the question is shown.
TEST_F(BulkTest, DeleteRefusesATotpKeyThatArrivedAfterTheTick) {
    // Changes the account in the vault and leaves the selection alone. The elements ticked earlier
    // were copied without a key, so a check on those copies would miss it.
    const auto giveKey = [this](const QString &name) {
        await(vault->editInternetAccountTotp(
            elementState(item(name)).id(),
            TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"))));
        vault->_rebuildFullState();
        settle();
    };
    tick({"Bank", "Door"});
    giveKey(QStringLiteral("Bank"));
    // Makes sure that "Bank" is still ticked; otherwise the refusal below could not be put down to
    // its new key.
    ASSERT_EQ(selectedNames(), QStringList({"Bank", "Door"}));
    bar().deleteButton()->click();
    ASSERT_TRUE(dialog("informationDialog"));
    EXPECT_TRUE(labels(app.layers().top()).contains(QStringLiteral("Deletion forbidden")));
    press("informationOk");
    settle();

    // The key arrives while the question is shown.
    tick({"Door", "Wiki"});
    bar().deleteButton()->click();
    ASSERT_TRUE(dialog("deletionConfirmationDialog"));
    // The question stays open meanwhile: settle() waits for the requests to end and closes no
    // layer.
    giveKey(QStringLiteral("Wiki"));
    press("deletionConfirm");
    // The confirmation leads to the refusal instead of the deletion, so the keys are looked at
    // again after the answer.
    ASSERT_TRUE(dialog("informationDialog"));
    EXPECT_TRUE(labels(app.layers().top()).contains(QStringLiteral("Deletion forbidden")));
    press("informationOk");
    settle();
    // "Door" has no key and still stays: a refusal holds for the whole set, not just for the
    // account with the key.
    for (const char *name : {"Bank", "Door", "Wiki"}) {
        EXPECT_TRUE(exists(QString::fromLatin1(name))) << name;
    }
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(BulkTest, DeletesEverythingQuietlyThenSynchronisesOnce) {
    tick({"Bank", "Door"});
    synchronisations();
    bar().deleteButton()->click();
    ASSERT_TRUE(dialog("deletionConfirmationDialog"));
    press("deletionConfirm");
    // A complete deletion shows no toast, so the end of the selection mode is the sign to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList{"off"}; }));
    settle();
    EXPECT_FALSE(exists(QStringLiteral("Bank")));
    EXPECT_FALSE(exists(QStringLiteral("Door")));
    EXPECT_TRUE(toasts.all.isEmpty());
    EXPECT_EQ(synchronisations(), QStringLiteral("1 vault"));
    EXPECT_FALSE(context().loading().isLoading());
}

// Refuses the items named, as a locked vault would, and deletes the others.
CredentialDeletion refusing(QStringList names) {
    // The names are captured by copy because the deletions run after refusing() has returned. The
    // coroutine reads them from the lambda object, which must therefore outlive each task it
    // starts.
    return [names](const VaultItemOps &ops, const CredentialElement &item) -> QCoro::Task<void> {
        if (names.contains(elementState(item).name())) {
            throw VaultLockedException();
        }
        // Deletes for real but without synchronising, which leaves the single synchronisation at
        // the end to the caller.
        co_await deleteCredentialWithoutSync(ops, item);
    };
}

TEST_F(BulkTest, APartialDeletionNamesEachRefusedItemAfterTheSuccess) {
    tick({"Bank", "Door", "Wiki"});
    synchronisations();
    auto deletion = deleteSelectedCredentials(context(), screen, &selection(), *selection().value(),
                                              refusing({"Bank", "Wiki"}));
    ASSERT_TRUE(dialog("deletionConfirmationDialog"));
    press("deletionConfirm");
    await(std::move(deletion));
    settle();
    // One success for "Door", then one error for each refused item, in the order of the selection.
    EXPECT_EQ(toastTexts(),
              QStringList({"Items deleted", "Cannot delete credential Bank:\nThis vault is locked.",
                           "Cannot delete credential Wiki:\nThis vault is locked."}));
    EXPECT_EQ(toasts.all.first().type, NotificationType::success);
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);
    EXPECT_FALSE(exists(QStringLiteral("Door")));
    EXPECT_TRUE(exists(QStringLiteral("Bank")));
    // A single success is enough to end the selection mode, although two of the three items are
    // still there.
    EXPECT_EQ(selectedNames(), QStringList{"off"});
    // A shared vault took part: the full synchronisation.
    EXPECT_EQ(synchronisations(), QStringLiteral("1 full"));

    // Two refusals that read the same show once.
    toasts.all.clear();
    await(vault->createInternetAccount(QStringLiteral("bob"), QStringLiteral("Bank"), std::nullopt,
                                       QStringLiteral("0_0"), QStringLiteral("pw"), std::nullopt,
                                       QStringList()));
    settle();
    QList<CredentialElement> banks;
    // Collected by hand, because item() would return the first "Bank" twice.
    for (const auto &account : state().internetAccounts()) {
        if (account.name() == QStringLiteral("Bank")) {
            banks.append(account);
        }
    }
    ASSERT_EQ(banks.size(), 2);
    // "Solo" is the item that goes through, so the success toast appears. The bar would disable
    // deletion with it ticked; the function called directly accepts it.
    banks.append(item(QStringLiteral("Solo")));
    auto twice =
        deleteSelectedCredentials(context(), screen, &selection(), banks, refusing({"Bank"}));
    ASSERT_TRUE(dialog("deletionConfirmationDialog"));
    press("deletionConfirm");
    await(std::move(twice));
    // Three items, two refusals with the same text: two toasts in all, not three.
    EXPECT_EQ(toastTexts(), QStringList({"Items deleted",
                                         "Cannot delete credential Bank:\nThis vault is locked."}));
}

TEST_F(BulkTest, WhenEveryDeletionIsRefusedTheSelectionStays) {
    tick({"Bank", "Door"});
    const QStringList before = selectedNames();
    // Each refusal comes after a wait, which the overlay covers.
    QList<bool> loadingWhileWaiting;
    AppContext *shown = &context();
    // Throws after a suspension, so the refusal comes while the deletion is being awaited and not
    // at the call. Each run notes whether the overlay was up at that moment.
    CredentialDeletion refusedLater = [&loadingWhileWaiting,
                                       shown](const VaultItemOps &,
                                              const CredentialElement &) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        loadingWhileWaiting.append(shown->loading().isLoading());
        throw VaultLockedException();
    };
    auto deletion = deleteSelectedCredentials(context(), screen, &selection(), *selection().value(),
                                              refusedLater);
    ASSERT_TRUE(dialog("deletionConfirmationDialog"));
    press("deletionConfirm");
    await(std::move(deletion));
    // One entry for each of the two items: the first refusal did not stop the second attempt, and
    // the overlay was up both times.
    EXPECT_EQ(loadingWhileWaiting, QList<bool>({true, true}));
    // With nothing deleted, one general message replaces the list of refused items.
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Cannot delete selected item(s)")});
    EXPECT_EQ(selectedNames(), before);
    EXPECT_TRUE(exists(QStringLiteral("Bank")));
    EXPECT_FALSE(context().loading().isLoading());
    QTest::qWait(100);
    // Counted from the end of SetUp, as this test does not call synchronisations() before.
    EXPECT_EQ(synchronisations(), QStringLiteral("none"));
}

TEST_F(BulkTest, TheScreenGoingAwayWhileAskingDeletesNothing) {
    tick({"Bank", "Door"});
    // A QPointer becomes null when its object is deleted, so the pending deletion can notice that
    // the selection is gone.
    QPointer<SelectedCredentials> ticked = &selection();
    auto deletion = deleteSelectedCredentials(context(), screen, ticked, *selection().value());
    ASSERT_TRUE(dialog("deletionConfirmationDialog"));
    // The vault locked from the title bar takes its screen away, dialog included.
    app.navigator().popToRoot();
    // The task has to end although nobody answered the question. From here on the checks use the
    // vault and the toasts, not the screen, which may no longer exist.
    await(std::move(deletion));
    settle();
    EXPECT_TRUE(exists(QStringLiteral("Bank")));
    EXPECT_TRUE(exists(QStringLiteral("Door")));
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(BulkTest, FrenchKeepsAnOrdinarySpaceBeforeTheColonOfARefusal) {
    // The destructor puts English back even when a failed assertion leaves the test early;
    // otherwise the tests that follow in the same process would read French texts.
    struct English {
        ~English() {
            installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
        }
    } restore;
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::French));
    tick({"Bank", "Door"});
    auto deletion = deleteSelectedCredentials(context(), screen, &selection(), *selection().value(),
                                              refusing({"Door"}));
    Layer *question = dialog("deletionConfirmationDialog");
    ASSERT_TRUE(question);
    // The question mark follows a no-break space, while the colon in the toast below follows an
    // ordinary one. The two look alike on screen, so the escape makes the difference visible.
    EXPECT_TRUE(labels(question).contains(QStringLiteral("Supprimer ces 2 éléments\u00a0?")));
    press("deletionConfirm");
    await(std::move(deletion));
    // Taken from the translations themselves, so this test fixes the sentence around the reason
    // and not the reason's own wording.
    const QString reason = *TrelvaneCoreExceptionTranslations::t(VaultLockedException());
    EXPECT_EQ(toastTexts(),
              QStringList({QStringLiteral("Éléments supprimés"),
                           QStringLiteral("Impossible de supprimer l'élément Door :\n") + reason}));
    // The partial deletion ended the selection mode; this opens it again, empty, to read the title
    // in French.
    selection().unselectAll();
    EXPECT_EQ(bar().title()->text(), QStringLiteral("0 sélectionné(s)"));
}

} // namespace
} // namespace trelvane::app::selection_bar_test
