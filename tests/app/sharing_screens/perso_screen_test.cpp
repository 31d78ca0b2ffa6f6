// The members screen of a personal shared vault over the real engine and the personal-sync
// stand-in: two vaults that are trusted contacts of each other, "Family" sharing its folder
// "Team". Invitation, ownership, exclusion and leave with their dialogs and toasts; a shared vault
// that leaves the state.
#include <gtest/gtest.h>

#include "app/features/sharing/perso_shared_vault_infos_screen.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_state.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace trelvane::app::sharing_perso_test {
namespace {

using test_support::waitUntil;
using testing::await;

// Pairs two vaults, shares a folder from the first and lets each test push a members screen over
// the vault screen. An action started on the screen stops at its dialog, so a test holds the task,
// answers the dialog and only then awaits the task. Results are read from the recorded toasts, the
// rows' accessible texts, the navigator and the engine's state. What arrives later is polled with
// waitUntil. The connectivity source does nothing when started, so it brings no network changes
// into a test.
class PersoQuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

struct PersoScreenTest : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<PersoQuietConnectivity>(); };
        await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        // Only the indexes are kept; the vault helper looks the orchestrator up again at each use.
        family = await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = await(registry.createPersoVault(QStringLiteral("Work"))).index();
        await(vault(family)->authWithoutPassword());
        await(vault(work)->authWithoutPassword());
        // Pairing takes both sides: Family makes the invitation, Work turns its codes into contact
        // data and accepts with that data.
        const auto code = await(vault(family)->generateTrustedContactInvitation(
            QStringLiteral("Me"), QStringLiteral("Friend"), false));
        const auto data =
            await(vault(work)->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
        await(vault(work)->acceptTrustedContactRelationship(data, QStringLiteral("Friend")));
        // Work accepted on its own side, so both vaults synchronise before anything relies on the
        // relationship. inviteWork expects Family to have exactly one contact after this.
        await(vault(family)->launchFullSynchro());
        await(vault(work)->launchFullSynchro());
        await(vault(family)->createFolder(QStringLiteral("Team"), QStringLiteral("0_0")));
        await(vault(family)->makeFolderShared(folder(QStringLiteral("Team")),
                                              QStringLiteral("Team"), QStringLiteral("Me"),
                                              QStringLiteral("0_0")));
        // The id is read again by name once the folder is shared, since the tests need the one
        // inside the shared vault, recognised by its slash. If the check fails, the test body is
        // skipped but TearDown still runs.
        team = folder(QStringLiteral("Team"));
        ASSERT_TRUE(team.contains(u'/')) << team.toStdString();
        context().setToastSink(&toasts);
        // The flag is false for a personal vault; the professional tests pass true. The current
        // vault is set before any screen is built on this context.
        context().setCurrentVault({false, family});
        // Pushed first, so it lies under the members screen and is the page that leaving must come
        // back to.
        vaultScreen = new VaultScreen(context(), {});
        app.navigator().push(vaultScreen);
    }
    void TearDown() override {
        app.layers().closeAll();
        // The sink is detached because toasts is destroyed before app, whose context would
        // otherwise keep a pointer to a dead object.
        context().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    // Gives the id of the first Family folder with this name, or an empty string when there is
    // none. Family must be unlocked, as the folders are read from the unlocked state.
    QString folder(const QString &name) {
        for (const auto &f : vault(family)->value().unlocked()->folders()) {
            if (f.name() == name) {
                return f.id();
            }
        }
        return {};
    }
    // Invites through the engine, without picker or toast, for tests that only need a second
    // member. The assertion ends this helper alone, so after a failure the calling test still goes
    // on.
    void inviteWork() {
        const QList<Contact> contacts = contactList(context());
        ASSERT_EQ(contacts.size(), 1);
        await(vault(family)->inviteConfirmedTrustedContactToShareVault(team, contacts[0].id));
    }
    // Without a name the title uses the shared vault's own, as in "Team accesses"; with "Bank" it
    // reads "Bank accesses". The returned pointer is valid only while the page lives, so tests
    // that make it go away watch it through a QPointer.
    PersoSharedVaultInfosScreen *open(std::optional<QString> name = std::nullopt) {
        auto *screen = new PersoSharedVaultInfosScreen(context(), team, std::move(name));
        app.navigator().push(screen);
        return screen;
    }
    // The top layer is checked again after the wait, because the wait may have timed out. The
    // caller then gets null and must assert on it before use.
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Looks only in the top layer, so the wanted dialog must already be open; dialog is called
    // first for that. The button is found by object name and not by its text, which the tests
    // check apart.
    void press(const char *button) {
        Layer *top = app.layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }
    // Takes labels at any depth and leaves out empty ones. Callers look for one text in the list,
    // so its order does not matter.
    static QStringList labels(Layer *layer) {
        QStringList texts;
        for (QLabel *label : layer->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
    // Reads each row through its accessibility roles as "name|right". The user's own row as owner
    // gives "Me (me)|Owner"; a plain member has no right to tell and gives the name followed by a
    // bare bar.
    static QStringList rows(PersoSharedVaultInfosScreen *screen) {
        QStringList texts;
        const auto *model = screen->view()->list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            texts.append(index.data(Qt::AccessibleTextRole).toString() + u'|' +
                         index.data(Qt::AccessibleDescriptionRole).toString());
        }
        return texts;
    }
    // The menu of a row as "text" or "text(off)", dividers as "-"; closed again.
    static QStringList menuOf(PersoSharedVaultInfosScreen *screen, int row) {
        // A row that offers no menu gives an empty list, which callers read as "nothing may be
        // done here".
        screen->view()->openMenu(row);
        QStringList texts;
        if (QMenu *menu = screen->view()->menu()) {
            for (QAction *action : menu->actions()) {
                // Separators are tested first, so that a divider is never reported as an action
                // with an empty text.
                texts.append(action->isSeparator() ? QStringLiteral("-")
                             : action->isEnabled() ? action->text()
                                                   : action->text() + QStringLiteral("(off)"));
            }
            menu->close();
        }
        // Lets the events queued by the closing run before a caller opens the next menu.
        QCoreApplication::processEvents();
        return texts;
    }
    // Finds a row by whether it is the user's own, so tests need not assume an order. It gives the
    // first match, or -1 when there is none.
    int rowOf(PersoSharedVaultInfosScreen *screen, bool own) {
        const auto &members = screen->view()->model().members();
        for (int row = 0; row < members.size(); ++row) {
            if (members[row].isOwn == own) {
                return row;
            }
        }
        return -1;
    }
    // Searches all toasts recorded so far, not just the last. A test must therefore clear the list
    // before an action whose text has already been shown, or an earlier "Done" would satisfy the
    // wait.
    bool hasToast(const QString &text) {
        return waitUntil([&] {
            return std::any_of(toasts.all.cbegin(), toasts.all.cend(),
                               [&](const auto &toast) { return toast.text == text; });
        });
    }

    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::int64_t family = -1;
    std::int64_t work = -1;
    QString team;
    VaultScreen *vaultScreen = nullptr;
};

// One screen stays open for the whole path, and each step starts from the members and rights that
// the step before left behind.
TEST_F(PersoScreenTest, AnOwnerInvitesPromotesDemotesAndExcludes) {
    auto *screen = open();
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Team accesses"));
    EXPECT_EQ(rows(screen), QStringList{QStringLiteral("Me (me)|Owner")});
    EXPECT_FALSE(screen->view()->addButton()->isHidden());
    EXPECT_EQ(screen->view()->addButton()->toolTip(), QStringLiteral(" Add a recipient"));
    // The only owner can neither give up ownership nor leave.
    EXPECT_EQ(menuOf(screen, 0),
              (QStringList{QStringLiteral("Remove ownership(off)"), QStringLiteral("-"),
                           QStringLiteral(" Leave shared vault(off)")}));

    // The floating button: the picker, then the invitation.
    app.clickAt(screen->view()->addButton());
    Layer *picker = dialog("trustedContactPicker");
    ASSERT_TRUE(picker);
    // The first choice is Work, the one contact that SetUp made.
    picker->findChild<QComboBox *>("trustedContactChoices")->setCurrentIndex(0);
    press("trustedContactOk");
    ASSERT_TRUE(hasToast(QStringLiteral("Successfully invited contact")));
    // The toast and the new row may come at different moments, so the row is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 2; }));
    const int other = rowOf(screen, false);
    const QString name = screen->view()->model().members()[other].label;

    // Everyone is a member now: no picker.
    toasts.all.clear();
    app.clickAt(screen->view()->addButton());
    ASSERT_TRUE(hasToast(QStringLiteral("No trusted contact to invite")));
    // No layer on top means that the click opened no picker, not even an empty one.
    EXPECT_EQ(app.layers().top(), nullptr);

    EXPECT_EQ(menuOf(screen, other), (QStringList{QStringLiteral("Make owner"), QStringLiteral("-"),
                                                  QStringLiteral(" Exclude from shared vault")}));
    // This is a copy, so it stays usable when the model's members change. The demotion below runs
    // with the same copy, taken while the member was not yet an owner; the wanted change comes
    // from the action argument.
    const SharedVaultMember member = screen->view()->model().members()[other];

    // Make owner: the dialog without the older-version warning, then "Done".
    toasts.all.clear();
    // The task is kept and not awaited here: it cannot finish before the dialog is answered, and
    // awaiting it first would leave nobody to press the button.
    auto promote = screen->runAction(member, PersoContactAction::makeOwner);
    Layer *asked = dialog("confirmationDialog");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(
        labels(asked).contains(QStringLiteral("Make %1 owner of this shared vault?").arg(name)));
    // The warning belongs to a screen opened with a single item's name; this one was opened
    // without.
    EXPECT_EQ(asked->findChild<QWidget *>("confirmationWarning"), nullptr);
    EXPECT_EQ(asked->findChild<QPushButton *>("confirmationConfirm")->text(),
              QStringLiteral("MAKE OWNER"));
    press("confirmationConfirm");
    await(std::move(promote));
    ASSERT_TRUE(hasToast(QStringLiteral("Done")));
    ASSERT_TRUE(waitUntil([&] { return rows(screen).contains(name + QStringLiteral("|Owner")); }));
    // With a second owner, the two entries that were off at the start are now on.
    EXPECT_EQ(menuOf(screen, rowOf(screen, true)),
              (QStringList{QStringLiteral("Remove ownership"), QStringLiteral("-"),
                           QStringLiteral(" Leave shared vault")}));

    // Remove ownership: no title, the question as the message.
    toasts.all.clear();
    auto demote = screen->runAction(member, PersoContactAction::makeNotOwner);
    asked = dialog("confirmationDialog");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(labels(asked).contains(
        QStringLiteral("Remove %1 ownership of this shared vault?").arg(name)));
    press("confirmationConfirm");
    await(std::move(demote));
    ASSERT_TRUE(hasToast(QStringLiteral("Done")));
    // The list's contains compares whole strings, so the bare bar matches only a row without a
    // right; "|Owner" after the name would not match.
    ASSERT_TRUE(waitUntil([&] { return rows(screen).contains(name + u'|'); }));

    // Exclude, from the menu itself.
    toasts.all.clear();
    // Through the menu the test gets no task to await, so the end of the exclusion is seen from
    // the toast and the row count.
    screen->view()->openMenu(rowOf(screen, false));
    QAction *exclude = screen->view()->menu()->findChild<QAction *>("PersoContactAction.exclude");
    ASSERT_TRUE(exclude);
    exclude->trigger();
    screen->view()->menu()->close();
    asked = dialog("confirmationDialog");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(labels(asked).contains(QStringLiteral("Exclude %1 from shared vault?").arg(name)));
    EXPECT_TRUE(
        labels(asked).contains(QStringLiteral("He/she will not be able to access it anymore.")));
    press("confirmationConfirm");
    ASSERT_TRUE(hasToast(QStringLiteral("Contact exluded")));
    ASSERT_TRUE(waitUntil([&] { return rows(screen).size() == 1; }));
}

TEST_F(PersoScreenTest, ASingleItemsNameAndLeaving) {
    inviteWork();
    auto *screen = open(QStringLiteral("Bank"));
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Bank accesses"));
    // The invitation was finished before the screen was built, so both rows are expected at once,
    // without a wait.
    ASSERT_EQ(rows(screen).size(), 2);
    const int other = rowOf(screen, false);
    const SharedVaultMember member = screen->view()->model().members()[other];

    // The exclusion names the item; cancelling does nothing.
    auto exclude = screen->runAction(member, PersoContactAction::exclude);
    Layer *asked = dialog("confirmationDialog");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(
        labels(asked).contains(QStringLiteral("Remove Bank access to %1 ?").arg(member.label)));
    press("confirmationCancel");
    // A cancelled action still runs to its end. Awaiting it here keeps it from overlapping with
    // the next dialog.
    await(std::move(exclude));
    // Making an owner warns of versions older than 7.1.0.
    auto promote = screen->runAction(member, PersoContactAction::makeOwner);
    asked = dialog("confirmationDialog");
    ASSERT_TRUE(asked);
    QWidget *warning = asked->findChild<QWidget *>("confirmationWarning");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(labels(asked).contains(QStringLiteral(
        "Caution! if you or another owner of this account/code modifies it from a version of the "
        "application prior to 7.1.0, this account/shared code will be transformed into a shared "
        "folder.")));
    press("confirmationCancel");
    await(std::move(promote));
    // Both cancelled tasks have ended by now, so a toast or a changed row would already show.
    EXPECT_TRUE(toasts.all.isEmpty());
    EXPECT_EQ(rows(screen).size(), 2);

    // With a second owner the user may leave: back at the vault screen.
    await(vault(family)->addRecipientOwnershipOnSharedVault(team, member.key));
    // The right was changed through the engine and not by this screen, so the open page has to
    // follow the vault's state by itself.
    ASSERT_TRUE(
        waitUntil([&] { return rows(screen).contains(member.label + QStringLiteral("|Owner")); }));
    // Leaving destroys the page at a moment the test does not control. A QPointer turns null then,
    // where the plain pointer would dangle.
    QPointer<PersoSharedVaultInfosScreen> watched(screen);
    auto leave = screen->runAction(screen->view()->model().members()[rowOf(screen, true)],
                                   PersoContactAction::leave);
    asked = dialog("confirmationDialog");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(labels(asked).contains(QStringLiteral("Leave this shared vault?")));
    EXPECT_EQ(asked->findChild<QPushButton *>("confirmationConfirm")->text(),
              QStringLiteral("LEAVE"));
    press("confirmationConfirm");
    await(std::move(leave));
    ASSERT_TRUE(hasToast(QStringLiteral("Shared vault left")));
    EXPECT_EQ(app.navigator().current(), vaultScreen);
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
    EXPECT_TRUE(vault(family)->value().unlocked()->sharedVaults().isEmpty());
}

TEST_F(PersoScreenTest, ASharedVaultThatLeavesTheStateEmptiesThePageAndGoesBack) {
    auto *screen = open();
    QPointer<PersoSharedVaultInfosScreen> watched(screen);
    ASSERT_EQ(rows(screen).size(), 1);
    // Deleted for everyone (as by another owner's device): the state no longer holds it.
    bool emptied = false;
    // Qt calls the slots of a signal in the order they were connected, so this check, added once
    // the screen is open, can see what earlier slots did. The flag keeps a single sighting, even
    // if the page is gone at later changes; the screen as context ends the connection with it.
    QObject::connect(vault(family).get(), &PersoVaultOrchestrator::valueChanged, screen, [&] {
        emptied = emptied ||
                  (watched && rows(watched).isEmpty() && watched->view()->addButton()->isHidden());
    });
    await(vault(family)->deleteSharedVaultForAllRecipients(team));
    // Not waited for: the empty page must have been seen during the deletion itself, while going
    // back and destroying the page may come later.
    EXPECT_TRUE(emptied);
    ASSERT_TRUE(waitUntil([&] { return app.navigator().current() == vaultScreen; }));
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
}

TEST_F(PersoScreenTest, AMemberWhoIsNoOwnerMayOnlyLeave) {
    inviteWork();
    // Work learns of the invitation only by synchronising; before that its state has no shared
    // folder to open.
    await(vault(work)->launchFullSynchro());
    QString received;
    for (const auto &f : vault(work)->value().unlocked()->folders()) {
        // The id is looked up in Work's own state by its slash, not taken over from Family.
        received = f.id().contains(u'/') ? f.id() : received;
    }
    ASSERT_FALSE(received.isEmpty());
    // The screen is built by hand below because open uses Family's folder id. The current vault
    // has to be switched first.
    context().setCurrentVault({false, work});
    auto *screen = new PersoSharedVaultInfosScreen(context(), received, std::nullopt);
    app.navigator().push(screen);
    ASSERT_EQ(rows(screen).size(), 2);
    EXPECT_TRUE(screen->view()->addButton()->isHidden());
    const int own = rowOf(screen, true);
    EXPECT_EQ(menuOf(screen, own), QStringList{QStringLiteral(" Leave shared vault")});
    // With exactly two rows, 1 - own is the other one: 0 gives 1 and 1 gives 0.
    EXPECT_TRUE(menuOf(screen, 1 - own).isEmpty());
    EXPECT_TRUE(rows(screen)[1 - own].endsWith(QStringLiteral("|Owner")));
}

} // namespace
} // namespace trelvane::app::sharing_perso_test
