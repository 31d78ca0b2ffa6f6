// The browser extensions' unlock and lock requests over the real engine, sent through the
// engine's own event stream to a vault list: every handle is completed exactly once, whatever
// the person does, a second request or the vault list going away.
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_list/browser_extension_requests.h"
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/features/vault_list/request_completion_guard.h"
#include "features/browser_extension_channel/browser_extension_event.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "tests/app/link_vaults/link_vaults_support.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace trelvane::app::extension_requests_test {
namespace {

using link_vaults_support::kAnn;
using link_vaults_support::kPassword;
using test_support::waitUntil;
using Kind = BrowserExtensionEvent::Kind;

// What became of one handle.
struct Handled {
    int completions = 0;
    bool ended = false;
    bool failed = false;
    QString error;
};

QCoro::Task<void> follow(std::shared_ptr<Completer> handle, std::shared_ptr<Handled> into) {
    try {
        co_await Completer::wait(handle);
    } catch (const std::exception &error) {
        into->failed = true;
        into->error = QString::fromUtf8(error.what());
    }
    into->ended = true;
}

std::shared_ptr<Handled> watch(const std::shared_ptr<Completer> &handle) {
    auto handled = std::make_shared<Handled>();
    QObject::connect(handle.get(), &Completer::completed, handle.get(),
                     [handled] { ++handled->completions; });
    follow(handle, handled);
    return handled;
}

// A request as the browser channel makes it.
std::shared_ptr<Handled> sendTo(CoreContext &core, Kind kind, std::int64_t index) {
    BrowserExtensionEvent event;
    event.kind = kind;
    event.vaultIndex = index;
    event.unlockCompleter = std::make_shared<Completer>();
    auto handled = watch(event.unlockCompleter);
    TrelvaneCoreBrowserExtension::browserExtensionEventStream(core)->add(std::move(event));
    return handled;
}

struct Requests : link_vaults_support::LinkVaults {
    void SetUp() override {
        LinkVaults::SetUp();
        vaultList = new VaultListScreen(registry());
        app.navigator().push(vaultList);
        pushes.clear();
    }
    std::shared_ptr<Handled> send(Kind kind, std::int64_t index) {
        return sendTo(app.core, kind, index);
    }
    void openWork() {
        testing::await(perso(workIndex)->authWithPassword(kPassword));
        app.open(false, workIndex);
    }
    void openFamily() {
        testing::await(perso(family)->authWithoutPassword());
        app.open(false, family);
    }
    Screen *current() { return app.navigator().current(); }
    // The vault screen's synchronisation (refused at once) ends before the test looks further.
    void settle() { QTest::qWait(50); }

    QPointer<VaultListScreen> vaultList;
};

TEST_F(Requests, AnUnknownVaultFailsAndOnlyALockReturnsToTheList) {
    openFamily();
    auto unlock = send(Kind::unlockVaultRequest, 12);
    ASSERT_TRUE(waitUntil([&] { return unlock->ended; }));
    EXPECT_TRUE(unlock->failed);
    EXPECT_EQ(unlock->error, QStringLiteral("No vault with id 12"));
    QTest::qWait(20);
    EXPECT_NE(qobject_cast<VaultScreen *>(current()), nullptr);
    EXPECT_TRUE(unlocked(family));

    auto lock = send(Kind::lockVaultRequest, 12);
    ASSERT_TRUE(waitUntil([&] { return lock->ended; }));
    EXPECT_EQ(lock->error, QStringLiteral("No vault with id 12"));
    ASSERT_TRUE(waitUntil([&] { return current() == vaultList; }));
    EXPECT_TRUE(unlocked(family));
    EXPECT_EQ(unlock->completions + lock->completions, 2);
}

TEST_F(Requests, AVaultWithoutPasswordOpensAtOnceAndTheOtherIsLocked) {
    openWork();
    pushes.clear();
    app.window->hide();
    auto request = send(Kind::unlockVaultRequest, family);
    ASSERT_TRUE(waitUntil([&] { return request->ended; }));
    EXPECT_FALSE(request->failed) << request->error.toStdString();
    EXPECT_FALSE(unlocked(workIndex));
    EXPECT_TRUE(unlocked(family));
    EXPECT_TRUE(app.window->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !pushes.isEmpty(); }));
    // The current vault first, then its screen, directly on the vault list.
    EXPECT_EQ(pushes,
              (QList<link_vaults_support::Push>{{QStringLiteral("vaultScreen"), false, family}}));
    EXPECT_EQ(app.navigator().pages(), (QList<Screen *>{app.home, vaultList, current()}));
    // No prompt of any kind.
    EXPECT_EQ(app.layers().count(), 0);
    settle();
}

// Every unlock that does not succeed fails the handle and leaves every vault locked on the list.
TEST_F(Requests, AnUnlockThatDoesNotSucceedFails) {
    const std::int64_t unfinished = enrolPro(kAnn, false);
    openFamily();
    auto cancelled = send(Kind::unlockVaultRequest, workIndex);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(current(), vaultList);
    EXPECT_FALSE(unlocked(family));
    cancelDialog();
    ASSERT_TRUE(waitUntil([&] { return cancelled->ended; }));
    EXPECT_TRUE(cancelled->failed);
    EXPECT_FALSE(unlocked(workIndex));

    auto notSetUp = send(Kind::unlockVaultRequest, unfinished);
    ASSERT_TRUE(waitUntil([&] { return notSetUp->ended; }));
    EXPECT_TRUE(notSetUp->failed);
    // (Besides the failed synchronisation of the vault that was open.)
    const testing::RecordingToastSink::Toast unfinishedToast{
        QStringLiteral("The setup of this PRO vault is not finished yet."),
        NotificationType::error};
    EXPECT_EQ(toasts.all.count(unfinishedToast), 1);
    EXPECT_EQ(current(), vaultList);
    EXPECT_TRUE(app.engine().redEvora(unfinished)->value().isLocked());
    EXPECT_EQ(cancelled->completions + notSetUp->completions, 2);
}

TEST_F(Requests, ASecondRequestEndsTheFirstOneWaitingOnItsDialog) {
    auto first = send(Kind::unlockVaultRequest, workIndex);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    auto second = send(Kind::unlockVaultRequest, family);
    ASSERT_TRUE(waitUntil([&] { return first->ended && second->ended; }));
    EXPECT_TRUE(first->failed);
    EXPECT_FALSE(second->failed) << second->error.toStdString();
    EXPECT_FALSE(unlocked(workIndex));
    EXPECT_TRUE(unlocked(family));
    ASSERT_TRUE(waitUntil([&] { return !pushes.isEmpty(); }));
    EXPECT_EQ(pushes,
              (QList<link_vaults_support::Push>{{QStringLiteral("vaultScreen"), false, family}}));
    QTest::qWait(50);
    EXPECT_EQ(first->completions, 1);
    EXPECT_EQ(second->completions, 1);
    EXPECT_EQ(dialog(), nullptr);
}

// A request still on its way when a newer one comes (here asking the organisation, not waiting
// on the dialog) stops there and fails: only the newer request's vault opens.
TEST_F(Requests, ANewerRequestStopsAnOlderOneStillOnItsWay) {
    const std::int64_t pro = enrolPro(kAnn, true);
    org.listener().injectFault(
        testing::OrgServerHttp::operationPath(QStringLiteral("get-authentication-challenges")),
        testing::HttpFault::delayed(std::chrono::milliseconds(400)));
    auto first = send(Kind::unlockVaultRequest, pro);
    QTest::qWait(100);
    EXPECT_FALSE(first->ended);
    auto second = send(Kind::unlockVaultRequest, family);
    ASSERT_TRUE(waitUntil([&] { return first->ended && second->ended; }));
    EXPECT_TRUE(first->failed);
    EXPECT_FALSE(second->failed) << second->error.toStdString();
    // The organisation's late answer opens nothing.
    QTest::qWait(500);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(app.engine().redEvora(pro)->value().isLocked());
    EXPECT_TRUE(unlocked(family));
    EXPECT_EQ(pushes,
              (QList<link_vaults_support::Push>{{QStringLiteral("vaultScreen"), false, family}}));
    EXPECT_EQ(first->completions, 1);
}

TEST_F(Requests, ALockLocksOnlyItsVaultAndReturnsToTheList) {
    openFamily();
    testing::await(perso(workIndex)->authWithPassword(kPassword));
    // Another vault than the one on screen: that one stays unlocked.
    auto other = send(Kind::lockVaultRequest, workIndex);
    ASSERT_TRUE(waitUntil([&] { return other->ended; }));
    EXPECT_FALSE(other->failed);
    ASSERT_TRUE(waitUntil([&] { return current() == vaultList; }));
    EXPECT_FALSE(unlocked(workIndex));
    EXPECT_TRUE(unlocked(family));

    app.open(false, family);
    auto shown = send(Kind::lockVaultRequest, family);
    ASSERT_TRUE(waitUntil([&] { return shown->ended; }));
    EXPECT_FALSE(shown->failed);
    ASSERT_TRUE(waitUntil([&] { return current() == vaultList; }));
    EXPECT_FALSE(unlocked(family));
}

TEST_F(Requests, TheVaultListGoingAwayFailsTheWaitingRequestOnce) {
    auto waiting = send(Kind::unlockVaultRequest, workIndex);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    app.navigator().removeIf([this](Screen *page) { return page == vaultList; });
    ASSERT_TRUE(waitUntil([&] { return waiting->ended && vaultList.isNull(); }));
    EXPECT_TRUE(waiting->failed);
    // Nobody follows the requests any more: the next one fails at once.
    auto late = send(Kind::unlockVaultRequest, family);
    ASSERT_TRUE(waitUntil([&] { return late->ended; }));
    EXPECT_TRUE(late->failed);
    QTest::qWait(50);
    EXPECT_EQ(waiting->completions, 1);
    EXPECT_EQ(late->completions, 1);
    EXPECT_FALSE(unlocked(workIndex));
    EXPECT_FALSE(unlocked(family));
}

using BeforeTheVaultList = link_vaults_support::LinkVaults;

// The engine keeps what comes before anybody listens (the start): the vault list, once there,
// carries it out.
TEST_F(BeforeTheVaultList, ARequestKeptSinceTheStartIsCarriedOut) {
    testing::await(perso(family)->authWithoutPassword());
    auto early = sendTo(app.core, Kind::lockVaultRequest, family);
    QTest::qWait(20);
    EXPECT_FALSE(early->ended);
    app.navigator().push(new VaultListScreen(registry()));
    ASSERT_TRUE(waitUntil([&] { return early->ended; }));
    EXPECT_FALSE(early->failed) << early->error.toStdString();
    EXPECT_FALSE(unlocked(family));
}

QCoro::Task<void> failingStep(std::shared_ptr<Completer> handle) {
    RequestCompletionGuard guard(std::move(handle), nullptr);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("disk gone");
}

QCoro::Task<void> swallow(QCoro::Task<void> work) {
    try {
        co_await std::move(work);
    } catch (const std::exception &) {
    }
}

// The guard completes a handle exactly once on every way out.
TEST(RequestCompletionGuard, FailsWhatNobodyCompletedAndNeverCompletesTwice) {
    {
        auto handle = std::make_shared<Completer>();
        auto handled = watch(handle);
        { RequestCompletionGuard guard(handle, nullptr); }
        ASSERT_TRUE(waitUntil([&] { return handled->ended; }));
        EXPECT_TRUE(handled->failed);
        EXPECT_EQ(handled->completions, 1);
    }
    {
        auto handle = std::make_shared<Completer>();
        auto handled = watch(handle);
        {
            RequestCompletionGuard guard(handle, nullptr);
            guard.complete();
            guard.fail(QStringLiteral("too late"));
        }
        ASSERT_TRUE(waitUntil([&] { return handled->ended; }));
        EXPECT_FALSE(handled->failed);
        EXPECT_EQ(handled->completions, 1);
    }
    {
        // A step that raises.
        auto handle = std::make_shared<Completer>();
        auto handled = watch(handle);
        swallow(failingStep(handle));
        ASSERT_TRUE(waitUntil([&] { return handled->ended; }));
        EXPECT_TRUE(handled->failed);
        EXPECT_EQ(handled->completions, 1);
    }
    {
        // The page goes while the work still waits: failed at once, the late success ignored.
        auto handle = std::make_shared<Completer>();
        auto handled = watch(handle);
        auto *page = new QObject;
        RequestCompletionGuard guard(handle, page);
        delete page;
        EXPECT_TRUE(guard.isCompleted());
        guard.complete();
        ASSERT_TRUE(waitUntil([&] { return handled->ended; }));
        EXPECT_TRUE(handled->failed);
        EXPECT_EQ(handled->completions, 1);
    }
}

} // namespace
} // namespace trelvane::app::extension_requests_test
