// Opening a vault from the list against the real engine over a temporary data folder: without
// password, with the master-password dialog, and the dialog's own rules (empty field, errors,
// the blocked login's countdown on the manual clock, closing from outside).
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/not_available_page.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "testing/app/awaited_answer.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/org_server/org_server_http.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "testing/silent_connectivity.h"
#include "tests/app/clipboard/clipboard_fakes.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using test_support::waitUntil;

// The master password of "Work" and also of the professional vault enrolled further down.
const QString kPassword = QStringLiteral("c0rrect Horse battery");
const QString kTitle = QStringLiteral("Type your master password to continue");

using testing::Answer;
using testing::keep;
using testing::keepVoid;

using testing::SilentConnectivity;

// The harness's window over a started engine with two personal vaults: "Family" without master
// password and "Work" with one.
struct UnlockFixture : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        TrelvaneCore::Options engine;
        // The vault screen synchronises a personal vault when it opens.
        ASSERT_TRUE(sync.start());
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        testing::await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        family = testing::await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = testing::await(registry.createPersoVault(QStringLiteral("Work"))).index();
        auto vault = TrelvaneCore::instance(app.core).personalVault(work);
        // The new vault has no password yet, so it is opened without one and then given kPassword.
        testing::await(vault->authWithoutPassword());
        testing::await(vault->registerPassword(kPassword));
        TrelvaneCore::instance(app.core).lockAllVaults();
        // Waits until the lock shows in the state of "Work", where a null unlocked() means locked.
        // Otherwise a test could start while the vault still counts as open.
        ASSERT_TRUE(waitUntil([&] { return vault->value().unlocked() == nullptr; }));
        context().setToastSink(&toasts);
        context().platformChannel().setHost(channel);
        // Notes the current vault at the moment of the push. Read after the flow, it could not
        // show whether the vault was set before or after the page appeared.
        QObject::connect(&app.navigator(), &Navigator::pushed, &app.navigator(),
                         [this](Screen *page) {
                             pushes.append({page->objectName(), context().currentVault().isPro,
                                            context().currentVault().index});
                         });
    }
    void TearDown() override {
        // The dialog's clock is reached through a free function and belongs to no dialog, so a
        // replacement would last beyond the test. It is put back to the real time here.
        passwordDialogClock() = [] { return QDateTime::currentDateTimeUtc(); };
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    // Starts the opening of a vault and returns at once. The flag turns true when the whole flow
    // has ended, whether the vault opened, the dialog was left or the login was refused, so tests
    // wait on it before they check the outcome.
    std::shared_ptr<bool> select(std::int64_t index, bool isPro = false) {
        auto resumed = std::make_shared<bool>(false);
        keepVoid(onVaultSelected(context(), app.home, index, isPro), resumed);
        return resumed;
    }
    PasswordDialog *dialog() { return qobject_cast<PasswordDialog *>(app.layers().top()); }
    // Looks inside the password dialog alone and gives null when that dialog is not on top, so a
    // null result can mean a missing part or a missing dialog.
    template <typename W = QWidget> W *part(const char *name) {
        return dialog() ? dialog()->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    // Needs an open password dialog. The old text is cleared first, because key clicks would add
    // to a wrong password typed before.
    void type(const QString &text) {
        auto *field = part<QLineEdit>("passwordField");
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
    }
    bool overlayShown() { return context().loading().isLoading(); }

    // One pushed page with the vault that was current at that moment. The default comparison
    // covers all three fields, so a test can compare the complete list of pushes in one go.
    struct Push {
        QString page;
        bool isPro;
        std::int64_t index;
        bool operator==(const Push &) const = default;
    };

    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    // Screen captures are forbidden from the start: each opening asks the host to protect.
    std::shared_ptr<testing::RecordingChannelHost> channel =
        std::make_shared<testing::RecordingChannelHost>();
    QList<Push> pushes;
    std::int64_t family = -1;
    std::int64_t work = -1;
};

TEST_F(UnlockFixture, AVaultWithoutPasswordOpensAtOnceAsTheCurrentVault) {
    // -1 stands for no current vault, so the index seen in the push below was set by this opening.
    EXPECT_EQ(context().currentVault().index, -1);
    auto done = select(family);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(app.layers().count(), 0);
    // The cast checks the type of the page on top, and the list of pushes checks that it was the
    // one page pushed on the way.
    ASSERT_NE(qobject_cast<VaultScreen *>(app.navigator().current()), nullptr);
    // The current vault was already set when the vault screen was pushed.
    EXPECT_EQ(pushes, (QList<Push>{{QStringLiteral("vaultScreen"), false, family}}));
    EXPECT_NE(vault(family)->value().unlocked(), nullptr);
    EXPECT_TRUE(toasts.all.isEmpty());
    // One opening makes exactly one call to the host.
    EXPECT_EQ(channel->methods.size(), 1);
}

TEST_F(UnlockFixture, AVaultWithPasswordAsksUntilTheRightOne) {
    auto done = select(work);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->accessibleName(), kTitle);
    // The vault's name is the dialog's title and the title text opens its content.
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), QStringLiteral("Work"));
    EXPECT_EQ(part<QLabel>("passwordDialogTitleText")->text(), kTitle);
    auto *field = part<QLineEdit>("passwordField");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    ASSERT_NE(part("passwordForgotten"), nullptr);
    auto *error = part<QLabel>("passwordError");

    // Empty: refused before any check.
    QTest::mouseClick(part<QPushButton>("passwordContinue"), Qt::LeftButton);
    // Checked straight after the click with no wait: an empty field is refused on the spot,
    // without starting a check that would bring up the loading overlay.
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("This field is required"));
    EXPECT_FALSE(overlayShown());

    // Wrong, by Enter: the check runs and the dialog stays, Continue still enabled.
    type(QStringLiteral("not it"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return error->text() == QStringLiteral("Wrong password"); }));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(dialog()->objectName(), QStringLiteral("passwordDialog"));
    EXPECT_TRUE(part<QPushButton>("passwordContinue")->isEnabled());
    // A refused password leaves the vault locked and pushes no page, so the flow is still waiting
    // in the dialog.
    EXPECT_EQ(vault(work)->value().unlocked(), nullptr);
    EXPECT_TRUE(pushes.isEmpty());

    // Right: the vault opens, current first, and the dialog is gone with its text.
    QPointer<QLineEdit> kept = field;
    type(kPassword);
    QTest::mouseClick(part<QPushButton>("passwordContinue"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(!kept || kept->text().isEmpty());
    EXPECT_EQ(app.layers().count(), 0);
    EXPECT_FALSE(passwordDialogMarkedShown());
    EXPECT_EQ(pushes, (QList<Push>{{QStringLiteral("vaultScreen"), false, work}}));
    EXPECT_NE(vault(work)->value().unlocked(), nullptr);
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(toasts.all.isEmpty());
}

// Every way out of the dialog but the right password leaves the vault locked and unopened.
TEST_F(UnlockFixture, LeavingTheDialogKeepsTheVaultLocked) {
    // The marker tells whether a dialog was noted as shown, not whether one is open now. Cancel
    // and "Forgotten password" clear it, while Escape and closing from outside leave it set
    // although the dialog is gone.
    const struct {
        const char *how;
        const char *pageAfter; // what "Forgotten password" opens
        bool markerAfter;
    } cases[] = {{"cancel", "home", false},
                 {"escape", "home", true},
                 {"forgotten", "forgottenPasswordScreen", false},
                 {"outside", "home", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto done = select(work);
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        // Some text is in the field before each way out, so leaving must not hand it over as if it
        // had been confirmed.
        type(QStringLiteral("typed"));
        const QString how = QString::fromLatin1(c.how);
        if (how == QStringLiteral("cancel")) {
            QTest::mouseClick(part<QPushButton>("passwordCancel"), Qt::LeftButton);
        } else if (how == QStringLiteral("escape")) {
            QTest::keyClick(part<QLineEdit>("passwordField"), Qt::Key_Escape);
        } else if (how == QStringLiteral("forgotten")) {
            QTest::mouseClick(part<QPushButton>("passwordForgotten"), Qt::LeftButton);
        } else {
            // A browser-extension request arriving meanwhile.
            closePasswordDialogIfShown();
        }
        // However the dialog is left, the flow has to end. One that stayed suspended would fail
        // here.
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_EQ(app.layers().count(), 0);
        EXPECT_EQ(app.navigator().current()->objectName(), QString::fromLatin1(c.pageAfter));
        EXPECT_EQ(passwordDialogMarkedShown(), c.markerAfter);
        EXPECT_EQ(vault(work)->value().unlocked(), nullptr);
        EXPECT_EQ(app.navigator().find<VaultScreen>(), nullptr);
        // "Forgotten password" leaves its page on the stack. Without going back to the root, the
        // next row would not find "home" after its own exit.
        app.navigator().popToRoot();
        // A later call finds the closed dialog gone and does nothing.
        closePasswordDialogIfShown();
    }
}

// The login of the professional vault, which is also the second line of its dialog title.
const QString kAnn = QStringLiteral("ann@example.org");

// A professional vault of the organisation stand-in, enrolled, with its first data, locked.
struct ProUnlock : UnlockFixture {
    // The base comes first because it starts the engine that the enrolment needs. The
    // organisation's settings and the user are in place before the vault is registered, its
    // challenges are fetched and its first data is created under kPassword.
    void SetUp() override {
        UnlockFixture::SetUp();
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().setAllowedOffline(true);
        org.standIn().addUser(kAnn);
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        // The call answers a pair, and its second part is the index by which the new vault is
        // found from here on.
        pro = testing::await(registry.initNonValidatedRedEvora(
                                 kAnn, org.baseUrl(), RedEvoraConfig({.bankName = "Acme"})))
                  .second;
        const auto challenges = testing::await(registry.getRedEvoraChallenges(pro));
        // Checks for an answer before looking into it, and for the device challenge before
        // std::get takes it out, which would throw for another kind.
        ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
        testing::await(
            registry.createRedEvoraData(pro, kPassword, std::get<DeviceChallenge>(*challenges)));
        lock();
    }
    void TearDown() override {
        EXPECT_EQ(org.standIn().protocolViolations(), QStringList());
        UnlockFixture::TearDown();
    }
    std::shared_ptr<RedEvoraOrchestrator> proVault() {
        return TrelvaneCore::instance(app.core).redEvora(pro);
    }
    // Goes back to the root before locking, so that no vault screen is on the stack when its vault
    // closes.
    void lock() {
        app.navigator().popToRoot();
        testing::await(proVault()->lock());
    }

    testing::OrgServerHttp org;
    std::int64_t pro = -1;
};

TEST_F(ProUnlock, OnlineTheOrganisationChecksThePasswordThenTheVaultOpens) {
    auto done = select(pro, true);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // The title has two lines, the bank name and then the user. For a personal vault it is the
    // vault's name alone.
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), QStringLiteral("Acme\n") + kAnn);
    // The organisation keeps a password backup since the first data: a reset is offered.
    EXPECT_NE(part("passwordForgotten"), nullptr);
    type(QStringLiteral("not it"));
    QTest::keyClick(part<QLineEdit>("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return part<QLabel>("passwordError")->text() == QStringLiteral("Wrong password"); }));
    EXPECT_TRUE(proVault()->value().isLocked());
    type(kPassword);
    QTest::keyClick(part<QLineEdit>("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    // The true in the middle marks a professional vault. The page alone would not tell it from a
    // personal one.
    EXPECT_EQ(pushes, (QList<Push>{{QStringLiteral("vaultScreen"), true, pro}}));
    EXPECT_FALSE(proVault()->value().isLocked());
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(ProUnlock, ABlockedLoginShowsTheOrganisationsCountdown) {
    org.standIn().setLoginBlocking(1, std::chrono::seconds(90));
    auto done = select(pro, true);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    QLabel *countdown = nullptr;
    // Tries up to three wrong passwords. Each wait ends when a countdown or an error line is
    // there, and its result is not checked, because the assertion after the loop decides.
    for (int attempt = 0; attempt < 3 && countdown == nullptr; ++attempt) {
        type(QStringLiteral("not it"));
        QTest::mouseClick(part<QPushButton>("passwordContinue"), Qt::LeftButton);
        waitUntil([&] {
            countdown = part<QLabel>("nextRetryTimer");
            return countdown != nullptr || !part<QLabel>("passwordError")->text().isEmpty();
        });
    }
    ASSERT_NE(countdown, nullptr);
    // This test runs on the real clock, so the seconds cannot be compared exactly. Of the 90
    // seconds the text shows 1'30" and then counts down, and it keeps the start 1' for the first
    // 30 seconds.
    EXPECT_TRUE(countdown->text().startsWith(QStringLiteral("Too many attempts, retry in 1'")))
        << countdown->text().toStdString();
    EXPECT_FALSE(part<QPushButton>("passwordContinue")->isEnabled());
    // Cancel has to work during the block, when Continue does not.
    QTest::mouseClick(part<QPushButton>("passwordCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(pushes.isEmpty());
}

TEST_F(ProUnlock, WithoutTheServerTheErrorShowsThenTheOfflineCopyOpens) {
    // The offline copy is written by an online unlock.
    testing::await(
        TrelvaneCore::instance(app.core).vaultList().unlockRedEvoraWithPassword(pro, kPassword));
    lock();
    // With the listener closed the organisation can no longer be reached, so what follows has to
    // work from the offline copy.
    org.listener().close();
    auto done = select(pro, true);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // The error is already there when the dialog is first seen: the failed contact with the server
    // is reported, and the password is asked for all the same.
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all[0].type, NotificationType::error);
    EXPECT_FALSE(toasts.all[0].text.isEmpty());
    EXPECT_EQ(part("passwordForgotten"), nullptr);
    type(kPassword);
    QTest::keyClick(part<QLineEdit>("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(pushes, (QList<Push>{{QStringLiteral("vaultScreen"), true, pro}}));
    EXPECT_FALSE(proVault()->value().isLocked());
    EXPECT_EQ(toasts.all.size(), 1);
    // The offline copy shows the same secrets: the window is protected as for any opening.
    EXPECT_EQ(channel->methods.size(), 1);
}

// The organisation's refusals of a login: each shows once or leads to its own screen, and none
// opens the vault. The vault has no offline copy yet (never unlocked online).
TEST_F(ProUnlock, EachRefusalOfTheLoginChallengesEndsItsOwnWay) {
    // The first two rows share the status 403 and differ in the message alone.
    // "pending_admin_authorization" gives one error toast and no page, the other message no toast
    // but the e-mail confirmation screen.
    const struct {
        const char *name;
        testing::OrgServerFault fault;
        int toasts;
        const char *pushed; // nothing when empty
    } cases[] = {
        {"pending admin", testing::OrgServerFault::error(403, "pending_admin_authorization"), 1,
         ""},
        {"pending e-mail", testing::OrgServerFault::error(403, "other_authorization_status"), 0,
         "emailConfirmationScreen"},
        {"server error", testing::OrgServerFault::error(500, "boom"), 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists belong to the fixture and grow from row to row, so they are emptied to count
        // what this row adds.
        toasts.all.clear();
        pushes.clear();
        org.standIn().script(QStringLiteral("get-authentication-challenges"), c.fault);
        auto done = select(pro, true);
        // No dialog is waited for: the refusal comes with the challenges, before a password is
        // asked. The flow also ends while the e-mail screen is still on the stack.
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_EQ(toasts.all.size(), c.toasts);
        for (const auto &toast : toasts.all) {
            EXPECT_EQ(toast.type, NotificationType::error);
            EXPECT_FALSE(toast.text.isEmpty());
        }
        // The expected index is -1 because a refused vault is not made the current one, even when
        // a screen is pushed for it.
        const QList<Push> expected = QString::fromLatin1(c.pushed).isEmpty()
                                         ? QList<Push>{}
                                         : QList<Push>{{QString::fromLatin1(c.pushed), false, -1}};
        EXPECT_EQ(pushes, expected);
        EXPECT_EQ(app.layers().count(), 0);
        EXPECT_TRUE(proVault()->value().isLocked());
        app.navigator().popToRoot();
    }
}

TEST_F(ProUnlock, AVaultWithoutDataAsksForAPasswordAndGoingBackLeavesIt) {
    const QString bob = QStringLiteral("bob@example.org");
    org.standIn().addUser(bob);
    auto &registry = TrelvaneCore::instance(app.core).vaultList();
    // Registered like the vault in SetUp, but without the step that creates its first data, which
    // is the state this test needs.
    const std::int64_t fresh =
        testing::await(registry.initNonValidatedRedEvora(bob, org.baseUrl(),
                                                         RedEvoraConfig({.bankName = "Acme"})))
            .second;
    auto done = select(fresh, true);
    ASSERT_TRUE(waitUntil([&] { return pushes.size() == 1; }));
    EXPECT_EQ(pushes[0].page, QStringLiteral("createPasswordScreen"));
    // The flow is suspended while the password page is open. Popping it is the user going back,
    // and that has to end the flow without a vault screen or a current vault.
    app.navigator().pop();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(pushes.size(), 1);
    EXPECT_EQ(context().currentVault().index, -1);
    EXPECT_TRUE(TrelvaneCore::instance(app.core).redEvora(fresh)->value().isLocked());
}

TEST(NextRetryTimer, ReadsWholeMinutesThenSeconds) {
    // Minutes are the whole part of seconds / 60 and the rest follows without padding: 125 is 2 x
    // 60 + 5 and gives 2'5". Below one minute the minutes are left out, so 45 gives 45", while
    // exactly 60 gives 1'0".
    const struct {
        qint64 seconds;
        const char *text;
    } cases[] = {{90, "1'30\""}, {125, "2'5\""}, {45, "45\""}, {60, "1'0\""}, {0, "0\""}};
    for (const auto &c : cases) {
        EXPECT_EQ(NextRetryTimer::format(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    }
}

// A professional login blocked for 90 seconds, scripted: the countdown runs on the manual clock.
TEST(PasswordDialog, ABlockedLoginCountsDownWithContinueDisabledAndEnterIgnored) {
    test_support::HostedApp app;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // The dialog's clock is the start plus the time of the manual timers, so advancing them moves
    // both together. The start is read once, which keeps the blocked date fixed at start + 90
    // seconds.
    passwordDialogClock() = [&] { return start.addMSecs(app.timers->nowMs()); };
    int checks = 0;
    PasswordDialogOptions options;
    options.vaultNameDescriptors = {QStringLiteral("Acme"), QStringLiteral("ann@acme.test")};
    // Hands the refusal back inside the result and does not throw it. Counting the calls shows
    // later whether Enter reached the check.
    options.onCheckPassword = [&](QString) -> QCoro::Task<PasswordCheckResult> {
        ++checks;
        co_return PasswordCheckResult{
            std::make_exception_ptr(AuthBlockedException(start.addSecs(90)))};
    };
    auto answer = std::make_shared<Answer<std::optional<QString>>>();
    keep(showPasswordDialog(app.home, kTitle, options), answer);
    // Read with no wait, because the dialog is on the layers by the time showPasswordDialog()
    // first suspends.
    auto *dialog = qobject_cast<PasswordDialog *>(app.layers().top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Acme\nann@acme.test"));
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("passwordForgotten")), nullptr);
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    auto *proceed = dialog->findChild<QPushButton *>(QStringLiteral("passwordContinue"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("secret"));
    QTest::mouseClick(proceed, Qt::LeftButton);
    // Looked up anew at each use, since the label goes away when the block ends and comes back
    // with the next refusal.
    auto countdown = [&]() -> QLabel * {
        return dialog->findChild<QLabel *>(QStringLiteral("nextRetryTimer"));
    };
    ASSERT_TRUE(waitUntil([&] { return countdown() != nullptr; }));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(countdown()->text(), QStringLiteral("Too many attempts, retry in 1'30\""));
    EXPECT_FALSE(proceed->isEnabled());

    // Enter does not pass through the Continue button, so the disabled button alone does not prove
    // that the key is blocked too.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(checks, 1);
    app.timers->advance(std::chrono::seconds(1));
    EXPECT_EQ(countdown()->text(), QStringLiteral("Too many attempts, retry in 1'29\""));
    // 1 + 60 seconds have passed, so 90 - 61 = 29 are left and the minutes drop out of the text.
    app.timers->advance(std::chrono::seconds(60));
    EXPECT_EQ(countdown()->text(), QStringLiteral("Too many attempts, retry in 29\""));
    EXPECT_FALSE(proceed->isEnabled());

    // Past the date: the countdown goes and Continue comes back.
    app.timers->advance(std::chrono::seconds(30));
    ASSERT_TRUE(waitUntil([&] { return countdown() == nullptr; }));
    EXPECT_TRUE(proceed->isEnabled());
    // The field still holds the typed text, so Enter alone repeats the check. It is refused with
    // the same date, and the countdown has to show again.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return checks == 2; }));
    // The user may still cancel.
    ASSERT_TRUE(waitUntil([&] { return countdown() != nullptr; }));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("passwordCancel")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer->resumed; }));
    EXPECT_FALSE(answer->value.has_value());
}

// Without a check the dialog gives back what was typed; any other engine error shows its
// message under the field.
TEST(PasswordDialog, GivesTheTypedTextOrShowsTheCheckError) {
    test_support::HostedApp app;
    {
        auto answer = std::make_shared<Answer<std::optional<QString>>>();
        keep(showPasswordDialog(app.home, QStringLiteral("New password")), answer);
        auto *field = app.layers().top()->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        // No vault name was given here, so the title passed to the call is the dialog's title. In
        // the test above the name lines take that place.
        EXPECT_EQ(app.layers().top()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
                  QStringLiteral("New password"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return answer->resumed; }));
        EXPECT_EQ(answer->value, QStringLiteral("abc"));
    }
    {
        PasswordDialogOptions options;
        options.onCheckPassword = [](QString) -> QCoro::Task<PasswordCheckResult> {
            throw std::runtime_error("disk gone");
            // Never reached, but it makes the lambda a coroutine. The exception is then stored in
            // the task and comes out where the task is awaited. Without this line the lambda would
            // throw directly at the call.
            co_return {};
        };
        keep(showPasswordDialog(app.home, kTitle, options),
             std::make_shared<Answer<std::optional<QString>>>());
        auto *dialog = app.layers().top();
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Return);
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("passwordError"));
        // Waits for the label to show, as the check ends asynchronously. The text must then not be
        // "Wrong password", since the failure says nothing about the password.
        ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
        EXPECT_FALSE(error->text().isEmpty());
        EXPECT_NE(error->text(), QStringLiteral("Wrong password"));
        EXPECT_EQ(app.layers().top(), dialog);
        // The dialog stays open after the error, so it is closed here, before the options holding
        // its check leave the block.
        app.layers().closeAll();
    }
}

} // namespace
} // namespace trelvane::app
