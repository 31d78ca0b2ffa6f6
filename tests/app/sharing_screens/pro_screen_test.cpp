// The members screen of a professional shared vault: its loading, failure and Retry states and
// the own row's exact address over scripted lists; an id outside every shared vault; then, over the
// organisation stand-in with two enrolled users, the changes of rights, the exclusion and the leave
// with their dialogs, toasts and the list asked again.
#include <gtest/gtest.h>

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/sharing/pro_shared_vault_infos_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/org_server/org_server_http.h"
#include "tests/app/vault/vault_test_support.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace trelvane::app::sharing_pro_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitUntil;
using testing::await;
using vault_test::EngineApp;

QStringList proRows(ProSharedVaultInfosScreen *screen) {
    QStringList texts;
    const auto *model = screen->view()->list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        texts.append(index.data(Qt::AccessibleTextRole).toString() + u'|' +
                     index.data(Qt::AccessibleDescriptionRole).toString());
    }
    return texts;
}

// Opens the row's menu, writes it down and closes it again, so each call starts without an open
// menu. Disabled entries get "(off)" and dividers become "-"; a row without a menu gives an empty
// list.
QStringList proMenuOf(ProSharedVaultInfosScreen *screen, int row) {
    screen->view()->openMenu(row);
    QStringList texts;
    if (QMenu *menu = screen->view()->menu()) {
        for (QAction *action : menu->actions()) {
            texts.append(action->isSeparator() ? QStringLiteral("-")
                         : action->isEnabled() ? action->text()
                                               : action->text() + QStringLiteral("(off)"));
        }
        menu->close();
    }
    // Lets the events queued by the closing run before another menu is opened.
    QCoreApplication::processEvents();
    return texts;
}

// Both conditions are needed to tell loaded data from a hidden list or one still without rows.
// isVisibleTo asks about visibility relative to the screen, so the answer does not depend on
// whether the window itself is shown.
bool proShowsData(ProSharedVaultInfosScreen *screen) {
    return screen->view()->list()->isVisibleTo(screen) && !proRows(screen).isEmpty();
}

// A professional vault known only to this run; its recipient lists come from the test.
struct SharingScriptedListTest : ::testing::Test {
    void SetUp() override { app.addProfessionalVault(kIndex, false); }

    // The vault is made current before the screen is built on the same context. The id has a slash
    // and so lies in a shared vault, which gives the screen a list to ask for.
    ProSharedVaultInfosScreen *open() {
        app.app().setCurrentVault({true, kIndex});
        auto *screen = new ProSharedVaultInfosScreen(app.app(), QStringLiteral("sv7/0_5"),
                                                     QStringLiteral("Doc"));
        app.navigator().push(screen);
        return screen;
    }
    // Gives the lists that belong to this app's core, so a fetch set here is the one the screen
    // uses. It has to be set before open, because the screen starts loading at once.
    ProSharedVaultRecipientLists &lists() { return ProSharedVaultRecipientLists::of(app.core); }

    static constexpr std::int64_t kIndex = 41;
    EngineApp app;
};

TEST_F(SharingScriptedListTest, LoadingThenFailureThenRetryShowsTheRows) {
    int calls = 0;
    lists().setFetch([&calls](std::int64_t, std::int64_t) -> QCoro::Task<ProRecipients> {
        // The number is copied before the coroutine is suspended, so each call decides by its own
        // turn: the first fails, the second succeeds.
        const int call = ++calls;
        // The pause keeps the request pending long enough for the loading page to be checked right
        // after open and again right after Retry.
        co_await QCoro::sleepFor(30ms);
        if (call == 1) {
            throw std::runtime_error("network down");
        }
        co_return ProRecipients{{1, QStringLiteral("ann@example.org"), true},
                                {2, QStringLiteral("bob@example.org"), false}};
    });
    auto *screen = open();
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Doc accesses"));
    EXPECT_TRUE(screen->view()->loadingPage()->isVisibleTo(screen));
    EXPECT_TRUE(screen->view()->addButton()->isHidden());

    // The failure page comes only after the pause, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return screen->view()->retryButton()->isVisibleTo(screen); }));
    EXPECT_FALSE(screen->view()->failureText()->text().isEmpty());
    EXPECT_TRUE(screen->view()->addButton()->isHidden());
    EXPECT_EQ(screen->view()->retryButton()->text(), QStringLiteral("Retry"));

    app.clickAt(screen->view()->retryButton());
    // Checked without a wait: the click itself must bring back the loading page, while the second
    // request is still paused.
    EXPECT_TRUE(screen->view()->loadingPage()->isVisibleTo(screen));
    ASSERT_TRUE(waitUntil([&] { return proShowsData(screen); }));
    // Exactly two requests: one on opening and one for the click, so nothing was asked again
    // without the user.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(proRows(screen), (QStringList{QStringLiteral("ann@example.org (me)|Owner"),
                                            QStringLiteral("bob@example.org|")}));
    EXPECT_FALSE(screen->view()->addButton()->isHidden());
    EXPECT_EQ(screen->view()->addButton()->toolTip(), QStringLiteral(" Add recipients"));
    // Ann is the only owner in this list, which turns off both entries on her own row but none on
    // Bob's.
    EXPECT_EQ(proMenuOf(screen, 0),
              (QStringList{QStringLiteral("Remove ownership(off)"), QStringLiteral("-"),
                           QStringLiteral(" Leave shared vault(off)")}));
    EXPECT_EQ(proMenuOf(screen, 1), (QStringList{QStringLiteral("Make owner"), QStringLiteral("-"),
                                                 QStringLiteral(" Exclude from shared vault")}));
    // From the keyboard: Shift+F10 or the Menu key opens the current row's menu, whose entries
    // are named for journeys.
    QListView *list = screen->view()->list();
    // The keys act on the list's current row, so the row is chosen first.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(screen->view()->menu());
    // Exclusion is offered on another member's row and leaving on the user's own, so finding the
    // entry also shows that the menu belongs to the current row.
    EXPECT_TRUE(screen->view()->menu()->findChild<QAction *>("ProContactAction.exclude"));
    screen->view()->menu()->close();
    QCoreApplication::processEvents();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_TRUE(screen->view()->menu());
    EXPECT_TRUE(screen->view()->menu()->findChild<QAction *>("ProContactAction.leave"));
    screen->view()->menu()->close();
    QCoreApplication::processEvents();
    // The real button over the current row's dots, named for assistive technologies.
    EXPECT_EQ(screen->view()->rowMenuButton()->accessibleName(), QStringLiteral("Member actions"));
    EXPECT_FALSE(screen->view()->rowMenuButton()->isHidden());
}

TEST_F(SharingScriptedListTest, TheOwnAddressIsComparedExactly) {
    lists().setFetch([](std::int64_t, std::int64_t) -> QCoro::Task<ProRecipients> {
        // Both recipients are owners, so the missing button and menus below cannot be explained by
        // missing rights. The capital letter alone keeps the first row from being the user's own.
        co_return ProRecipients{{1, QStringLiteral("Ann@example.org"), true},
                                {2, QStringLiteral("bob@example.org"), true}};
    });
    auto *screen = open();
    ASSERT_TRUE(waitUntil([&] { return proShowsData(screen); }));
    EXPECT_EQ(proRows(screen), (QStringList{QStringLiteral("Ann@example.org|Owner"),
                                            QStringLiteral("bob@example.org|Owner")}));
    // Without an own row the user manages nothing: no button, no menu.
    EXPECT_TRUE(screen->view()->addButton()->isHidden());
    EXPECT_TRUE(proMenuOf(screen, 0).isEmpty());
    EXPECT_TRUE(proMenuOf(screen, 1).isEmpty());
}

TEST(ProReadOnlyVault, ShowsTheRefusalWithoutButtonNorMenu) {
    EngineApp app;
    // The flag is true here and false for the vaults with scripted lists; no fetch is set, as the
    // screen is expected to show a refusal in place of a list.
    app.addProfessionalVault(-3, true);
    app.app().setCurrentVault({true, -3});
    auto *screen =
        new ProSharedVaultInfosScreen(app.app(), QStringLiteral("sv2/0_1"), std::nullopt);
    app.navigator().push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->view()->retryButton()->isVisibleTo(screen); }));
    // The expected text is made by the same translation from the same exception type, so the test
    // checks which error is shown without fixing its wording.
    EXPECT_EQ(screen->view()->failureText()->text(),
              TrelvaneCoreExceptionTranslations::t(
                  std::make_exception_ptr(V5CompatModeUnimplementedException())));
    EXPECT_TRUE(screen->view()->addButton()->isHidden());
    EXPECT_EQ(screen->view()->list()->model()->rowCount(), 0);
}

// Ann and Bob enrolled on the organisation stand-in; Ann's folder "Team" shared with Bob, Ann's
// vault shown.
struct ProScreenTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().addUser(QStringLiteral("ann@example.org"));
        org.standIn().addUser(QStringLiteral("bob@example.org"));
        // Bob only needs an account that can be invited. The app works as Ann from here on, and
        // Bob's rights are read from the server.
        bob = enrol(QStringLiteral("bob@example.org"));
        ann = enrol(QStringLiteral("ann@example.org"));
        app.app().setToastSink(&toasts);
        // The test reports the connection itself, before the calls that create and share the
        // folder.
        app.connectivity->report(ConnectivityResult::ethernet);
        await(vault()->createFolder(QStringLiteral("Team"), QStringLiteral("0_0")));
        await(vault()->makeFolderShared(team(), QStringLiteral("Team"), QStringLiteral("0_0")));
        ASSERT_TRUE(sharedVaultNumberOf(team()));
        number = *sharedVaultNumberOf(team());
        await(vault()->inviteRecipientToSharedVault(number, QStringLiteral("bob@example.org")));
        // Opened last, when the folder is shared and Bob invited. The returned screen is kept to
        // check where leaving ends up.
        vaultScreen = app.open(true, ann);
    }
    void TearDown() override {
        app.layers().closeAll();
        app.app().setToastSink(nullptr);
    }

    // Enrols in three steps: the registry creates a vault that is not yet validated, asks for its
    // challenges, and completes it with the device challenge. The result is the index under which
    // the engine finds the vault.
    std::int64_t enrol(const QString &email) {
        auto &registry = app.engine().vaultList();
        const std::int64_t index =
            await(registry.initNonValidatedRedEvora(email, org.baseUrl(),
                                                    RedEvoraConfig({.bankName = "Acme"})))
                .second;
        const auto challenges = await(registry.getRedEvoraChallenges(index));
        // The device challenge is the alternative expected under the policy set before. With
        // another one held, std::get below would throw and end the test.
        EXPECT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
        await(registry.createRedEvoraData(index, QStringLiteral("c0rrect Horse battery"),
                                          std::get<DeviceChallenge>(*challenges)));
        return index;
    }
    std::shared_ptr<RedEvoraOrchestrator> vault() { return app.engine().redEvora(ann); }
    // Looked up at each call, as the id after sharing is not taken from an earlier look-up. Empty
    // when no folder has the name.
    QString team() {
        for (const auto &folder : vault()->value().unlocked()->folders()) {
            if (folder.name() == QStringLiteral("Team")) {
                return folder.id();
            }
        }
        return {};
    }
    // Waits until the list has arrived from the server, so that callers can read rows at once. A
    // timeout is recorded as a failure, but the screen is still returned and the test continues.
    ProSharedVaultInfosScreen *open() {
        auto *screen = new ProSharedVaultInfosScreen(app.app(), team(), std::nullopt);
        app.navigator().push(screen);
        EXPECT_TRUE(waitUntil([&] { return proShowsData(screen); }));
        return screen;
    }
    // Gives null when the layer does not appear in time, so callers have to check the result.
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Clicks in the top layer only. Its assertions leave this helper, not the test that called it.
    void press(const char *button) {
        Layer *top = app.layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }
    static QStringList labels(Layer *layer) {
        QStringList texts;
        for (QLabel *label : layer->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
    // Does not wait: it is meant to be read after the action has been awaited. An empty string
    // means that no toast was shown.
    QString lastToast() { return toasts.all.isEmpty() ? QString() : toasts.all.last().text; }
    // Runs the action with its dialog confirmed; the dialog's texts.
    QStringList confirmed(ProSharedVaultInfosScreen *screen, int row, ProContactAction action) {
        // Cleared first, so that lastToast afterwards speaks of this action alone.
        toasts.all.clear();
        // The row must exist in the model at this moment, so callers wait for the rows before they
        // name one by number.
        auto running = screen->runAction(screen->view()->model().members()[row], action);
        Layer *asked = dialog("confirmationDialog");
        if (!asked) {
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded and an empty list returned.
            ADD_FAILURE() << "no dialog";
            return {};
        }
        // The texts are gathered before the press, since the dialog may be gone after it. Button
        // captions are added because labels reads only QLabel texts.
        QStringList texts = labels(asked);
        for (QPushButton *button : asked->findChildren<QPushButton *>()) {
            texts.append(button->text());
        }
        press("confirmationConfirm");
        await(std::move(running));
        return texts;
    }
    // Answers from the server's record and not from the screen. The result has three states: true
    // or false while Bob is a recipient, and no value when he is not one, or when the shared vault
    // or the user is unknown.
    std::optional<bool> bobIsManager() {
        const auto shared = org.standIn().sharedVault(int(number));
        const auto id = org.standIn().userId(QStringLiteral("bob@example.org"));
        if (!shared || !id) {
            return std::nullopt;
        }
        for (const auto &recipient : shared->recipients) {
            if (recipient.userId == *id) {
                return recipient.isManager;
            }
        }
        return std::nullopt;
    }

    // Destroyed in reverse order, the app goes first, while the toast sink and the server it uses
    // still exist.
    testing::OrgServerHttp org;
    testing::RecordingToastSink toasts;
    EngineApp app;
    std::int64_t ann = -1;
    std::int64_t bob = -1;
    std::int64_t number = -1;
    VaultScreen *vaultScreen = nullptr;
};

// The steps build on each other: a refused change, then Bob promoted, demoted and excluded. Rows
// are named by number, Ann being 0 and Bob 1, as the first check of the rows establishes.
TEST_F(ProScreenTest, AManagerChangesRightsAndExcludes) {
    auto *screen = open();
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Team accesses"));
    EXPECT_EQ(proRows(screen), (QStringList{QStringLiteral("ann@example.org (me)|Owner"),
                                            QStringLiteral("bob@example.org|")}));

    // The menu offers no way to leave the shared vault without a manager; forced, the server
    // refuses it: the engine records the refusal for the synchronisation button, and the screen
    // tells it as this change's failure, never "Done". The user is still an owner.
    const QStringList refused = confirmed(screen, 0, ProContactAction::makeNotOwner);
    EXPECT_TRUE(
        refused.contains(QStringLiteral("Remove ann@example.org ownership of this shared vault?")));
    EXPECT_TRUE(refused.contains(QStringLiteral("REMOVE OWNERSHIP")));
    // Only the beginning is compared; what follows the address is left open and printed if the
    // check fails.
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("Cannot revoke ann@example.org ")))
        << lastToast().toStdString();
    EXPECT_EQ(synchronizationState(app.core).value().kind(), SyncState::Kind::failure);
    // The list is loaded again after the attempt, so the rows are read only once they are back.
    ASSERT_TRUE(waitUntil([&] { return proShowsData(screen); }));
    EXPECT_TRUE(proRows(screen).contains(QStringLiteral("ann@example.org (me)|Owner")));

    const QStringList promote = confirmed(screen, 1, ProContactAction::makeOwner);
    EXPECT_TRUE(
        promote.contains(QStringLiteral("Make bob@example.org owner of this shared vault?")));
    EXPECT_TRUE(promote.contains(QStringLiteral("MAKE OWNER")));
    EXPECT_EQ(lastToast(), QStringLiteral("Done"));
    // The server is asked directly, without a wait, since the action has been awaited. The screen
    // needs its own wait for the new list.
    EXPECT_EQ(bobIsManager(), std::optional<bool>(true));
    ASSERT_TRUE(waitUntil(
        [&] { return proRows(screen).contains(QStringLiteral("bob@example.org|Owner")); }));
    EXPECT_EQ(proMenuOf(screen, 0),
              (QStringList{QStringLiteral("Remove ownership"), QStringLiteral("-"),
                           QStringLiteral(" Leave shared vault")}));

    confirmed(screen, 1, ProContactAction::makeNotOwner);
    EXPECT_EQ(lastToast(), QStringLiteral("Done"));
    EXPECT_EQ(bobIsManager(), std::optional<bool>(false));
    // The whole row has to match, so the bare bar proves that "Owner" is gone.
    ASSERT_TRUE(
        waitUntil([&] { return proRows(screen).contains(QStringLiteral("bob@example.org|")); }));

    const QStringList exclude = confirmed(screen, 1, ProContactAction::exclude);
    EXPECT_TRUE(exclude.contains(QStringLiteral("Exclude bob@example.org from shared vault?")));
    EXPECT_TRUE(exclude.contains(QStringLiteral("EXCLUDE")));
    EXPECT_EQ(lastToast(), QStringLiteral("Contact exluded"));
    EXPECT_EQ(bobIsManager(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return proRows(screen).size() == 1; }));
}

TEST_F(ProScreenTest, LeavingGoesBackToTheVaultScreen) {
    // Bob is made an owner before the screen opens, because a user who is the only owner is not
    // offered to leave.
    await(vault()->updateRecipientRightsOnSharedVault(
        *org.standIn().userId(QStringLiteral("bob@example.org")), number, true));
    auto *screen = open();
    ASSERT_TRUE(waitUntil(
        [&] { return proRows(screen).contains(QStringLiteral("bob@example.org|Owner")); }));
    // The page is destroyed after leaving, so it is watched through a pointer that turns null
    // instead of dangling.
    QPointer<ProSharedVaultInfosScreen> watched(screen);
    const QStringList leave = confirmed(screen, 0, ProContactAction::leave);
    EXPECT_TRUE(leave.contains(QStringLiteral("Leave this shared vault?")));
    // "CANCEL" in capitals, "Leave" as written.
    EXPECT_TRUE(leave.contains(QStringLiteral("CANCEL")));
    // The comparison is case-sensitive: this caption is "Leave", where the personal screen's
    // button says "LEAVE".
    EXPECT_TRUE(leave.contains(QStringLiteral("Leave")));
    EXPECT_EQ(lastToast(), QStringLiteral("Shared vault left"));
    // The way back is part of the awaited action and checked at once; the page's destruction may
    // follow later and is waited for.
    EXPECT_EQ(app.navigator().current(), vaultScreen);
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
    const auto shared = org.standIn().sharedVault(int(number));
    ASSERT_TRUE(shared);
    // The shared vault lives on without Ann: of its two recipients only Bob remains.
    EXPECT_EQ(shared->recipients.size(), 1u);
}

TEST(ProUnreadableSharedVault, ShowsAFailureAndItsActionsFailWithTheirToast) {
    EngineApp app;
    testing::RecordingToastSink toasts;
    app.app().setToastSink(&toasts);
    app.addProfessionalVault(43, false);
    app.app().setCurrentVault({true, 43});
    // An id outside every shared vault: no number to ask the server about.
    auto *screen = new ProSharedVaultInfosScreen(app.app(), QStringLiteral("0_5"), std::nullopt);
    app.navigator().push(screen);
    // Without a number there is no request to wait for, so the failure page is expected as soon as
    // the screen is pushed.
    EXPECT_TRUE(screen->view()->retryButton()->isVisibleTo(screen));
    EXPECT_TRUE(screen->view()->addButton()->isHidden());

    // The failed screen has no rows to take a member from, so one is built by hand; runAction
    // works from the member it is given.
    SharedVaultMember own;
    own.label = QStringLiteral("ann@example.org");
    own.key = 1;
    own.isOwn = true;
    auto leave = screen->runAction(own, ProContactAction::leave);
    // The confirmation still appears: the failure comes only after the user has agreed.
    ASSERT_TRUE(waitUntil([&] {
        return app.layers().top() &&
               app.layers().top()->objectName() == QStringLiteral("confirmationDialog");
    }));
    app.clickAt(app.layers().top()->findChild<QPushButton *>("confirmationConfirm"));
    await(std::move(leave));
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("Cannot leave shared vault"));
    // A failed leave keeps the user on the page, unlike a successful one, which goes back.
    EXPECT_EQ(app.navigator().current(), screen);
    // Here toasts is declared after app and destroyed before it, so the sink is detached while
    // both exist.
    app.app().setToastSink(nullptr);
}

} // namespace
} // namespace trelvane::app::sharing_pro_test
