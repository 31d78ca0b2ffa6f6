// The password reset of a professional vault against the real engine and the organisation
// stand-in (request, code, new password, the vault opened), and the legacy reset over a small
// fake vault (the recovered password masked, revealed and copied; the page usable above the
// password dialog that pushed it).
#include "api/trelvane_pro_api.h"
#include "app/features/master_password/create_password_screen.h"
#include "app/features/migration/red_evora_reset_password_v5_screen.h"
#include "app/features/pro_reset/red_evora_reset_password_screen.h"
#include "app/features/pro_reset/reset_request_form.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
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
#include <QTest>
#include <gtest/gtest.h>

namespace trelvane::app::pro_reset_test {
namespace {

using test_support::waitUntil;
using testing::RecordingToastSink;
using Toast = RecordingToastSink::Toast;

// The vault is created under this password and the reset replaces it with kNewPassword. The two
// must differ, or checkPassword(kNewPassword) would hold without a reset.
const QString kPassword = QStringLiteral("c0rrect Horse battery");
const QString kNewPassword = QStringLiteral("N3w-Strong-Passw0rd!long");
const QString kAnn = QStringLiteral("ann@example.org");

using testing::SilentConnectivity;

// Real key events go through the field, so its own input handling runs as it does for a person.
// clear() comes first because keyClicks adds to the text already there.
void type(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
}

// A professional vault enrolled on the organisation stand-in, with its first data, locked; the
// reset page pushed over the vault list.
struct ProReset : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        TrelvaneCore::Options engine;
        ASSERT_TRUE(sync.start());
        engine.syncServerUrl = sync.baseUrl();
        // This is a factory, not an object: the engine calls it and owns the source it gets back.
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        testing::await(TrelvaneCore::initialize(app.core, engine));
        context().setToastSink(&toasts);
        context().platformChannel().setHost(channel);
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        // With this policy and a known user the organisation is expected to answer with a
        // DeviceChallenge, which the creation of the vault's data below takes as its argument.
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        org.standIn().addUser(kAnn);
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        // The call gives a pair. Its second part is the vault's index, which vault() and the
        // screens use from here on.
        pro = testing::await(registry.initNonValidatedRedEvora(
                                 kAnn, org.baseUrl(), RedEvoraConfig({.bankName = "Acme"})))
                  .second;
        const auto challenges = testing::await(registry.getRedEvoraChallenges(pro));
        // The answer may be empty, and otherwise holds one of several kinds of challenge. Both are
        // checked before std::get, which throws on the wrong kind.
        ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
        testing::await(
            registry.createRedEvoraData(pro, kPassword, std::get<DeviceChallenge>(*challenges)));
        // A person who forgot the password starts from a locked vault, and several tests later
        // assert that the vault is still locked.
        testing::await(vault()->lock());
        deviceId = vault()->description().deviceId();
    }
    // Runs after every test of this fixture, including failed ones, so a malformed exchange fails
    // a test whose own expectations all passed.
    void TearDown() override { EXPECT_EQ(org.standIn().protocolViolations(), QStringList()); }

    AppContext &context() { return app.window->app(); }
    // Looked up anew on each call, so the tests ask the core for its current state instead of
    // keeping an orchestrator of their own.
    std::shared_ptr<RedEvoraOrchestrator> vault() {
        return TrelvaneCore::instance(app.core).redEvora(pro);
    }
    // The returned pointer is borrowed: the page goes away once it is popped, so a test that
    // outlasts it watches it through a QPointer.
    RedEvoraResetPasswordScreen *open() {
        auto *screen = new RedEvoraResetPasswordScreen(context(), pro);
        context().navigator().push(screen);
        return screen;
    }
    // Two things must be quiet: the screen's own flow and the overlay shared by the whole
    // application. A toast alone doesn't prove that the flow has ended.
    bool idle(RedEvoraResetPasswordScreen *screen) {
        return !screen->isRunning() && !context().loading().isLoading();
    }
    // Dereference the result only once a mail is due: after a request under a policy that mails
    // directly, or after approveReset() when the administrator decides first.
    std::optional<QString> mailedCode() {
        return org.standIn().lastMailedCode(kAnn, deviceId,
                                            testing::OrgServerMail::Kind::PasswordResetToken);
    }
    // Types `code` and presses Enter; waits for the check to end (or the next page).
    void verify(RedEvoraResetPasswordScreen *screen, const QString &code) {
        // The key press only starts the check. The answer comes later through the event loop, so
        // each caller waits for the sign it expects, a further toast or another page.
        type(screen->form()->codeField(), code);
        QTest::keyClick(screen->form()->codeField(), Qt::Key_Return);
    }
    void request(RedEvoraResetPasswordScreen *screen) {
        // Counted before the click, so that a toast left by an earlier request can't end the wait.
        const qsizetype before = toasts.all.size();
        QTest::mouseClick(screen->form()->requestButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return toasts.all.size() > before && idle(screen); }));
    }

    // Members are destroyed in reverse order, so this server, declared before the application, is
    // still there while the application shuts down.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    RecordingToastSink toasts;
    std::shared_ptr<testing::RecordingChannelHost> channel =
        std::make_shared<testing::RecordingChannelHost>();
    testing::OrgServerHttp org;
    std::int64_t pro = -1;
    QString deviceId;
};

// Each press sends a new request, empties the field, and tells what the organisation does next.
TEST_F(ProReset, RequestTellsThePolicyAndEmptiesTheField) {
    const struct {
        testing::OrgResetPolicy policy;
        const char *toast;
    } cases[] = {{testing::OrgResetPolicy::MailDirectly, "Email sent."},
                 {testing::OrgResetPolicy::AdminCheckFirst, "Request sent to admin."}};
    auto *screen = open();
    int sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toast);
        // Set before the press, because the toast depends on the policy in force when the request
        // reaches the organisation.
        org.standIn().setResetPolicy(c.policy);
        // The field needs some text first, or finding it empty after the request would prove
        // nothing.
        type(screen->form()->codeField(), QStringLiteral("123456"));
        request(screen);
        ++sent;
        EXPECT_EQ(toasts.all.last(),
                  (Toast{QString::fromLatin1(c.toast), NotificationType::success}));
        EXPECT_TRUE(screen->form()->codeField()->text().isEmpty());
        EXPECT_EQ(context().navigator().current(), screen);
    }
    // Two policies make sent equal to 2, so at least two requests must have arrived: the second
    // press is not answered from the first one's result.
    EXPECT_GE(org.standIn().requestsFor(QStringLiteral("request-password-reset")).size(), sent);
}

// An empty field is refused on the page; the server's refusals show their own text.
TEST_F(ProReset, CodeRefusalsLeaveThePageAsItWas) {
    // This policy leaves a gap between the request and the approval, in which a code is refused
    // for a different reason than a wrong code is after it.
    org.standIn().setResetPolicy(testing::OrgResetPolicy::AdminCheckFirst);
    auto *screen = open();

    QTest::mouseClick(screen->form()->verifyButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->form()->codeError()->isVisible());
    EXPECT_EQ(screen->form()->codeError()->text(), QStringLiteral("This field is required"));
    // Gives work queued by the click a chance to run, so that the checks for no request, no
    // overlay and no toast don't pass merely for being too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(org.standIn().requestsFor(QStringLiteral("get-password-backup")).isEmpty());
    EXPECT_FALSE(context().loading().isLoading());
    EXPECT_TRUE(toasts.all.isEmpty());

    request(screen);
    // A new request also takes away the message left by the empty field.
    EXPECT_FALSE(screen->form()->codeError()->isVisible());
    // Before the administrator's approval, then with a wrong code after it.
    const qsizetype before = toasts.all.size();
    verify(screen, QStringLiteral("000000"));
    // The request left one toast, so `before` is 1. This wait ends at two toasts, and the next
    // one, with `before + 1`, only at three.
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() > before && idle(screen); }));
    EXPECT_EQ(toasts.all.last(),
              (Toast{QStringLiteral("Cannot verify reset token : "
                                    "PasswordResetRequestNotYetAuthorizedException: null"),
                     NotificationType::error}));
    ASSERT_TRUE(org.standIn().approveReset(kAnn, deviceId));
    // The approval sends the mail. Checking that a code now exists makes the next refusal one of a
    // wrong code, not of a missing one.
    ASSERT_TRUE(mailedCode());
    verify(screen, QStringLiteral("000000"));
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() > before + 1 && idle(screen); }));
    EXPECT_TRUE(toasts.all.last().text.startsWith(
        QStringLiteral("Cannot verify reset token : PasswordResetRequestBadTokenException")));
    // The code a person typed must not be repeated in the message.
    EXPECT_FALSE(toasts.all.last().text.contains(QStringLiteral("000000")));
    EXPECT_EQ(context().navigator().current(), screen);
    // A refused code recovers nothing, so the professional API still holds no old password.
    EXPECT_FALSE(vault()->proApi().hasMasterPassword());
    EXPECT_TRUE(vault()->value().isLocked());
}

// Leaving the new-password page changes nothing; leaving the reset page then drops the old
// password that the code recovered.
TEST_F(ProReset, LeavingThePasswordChoiceChangesNothing) {
    auto *screen = open();
    request(screen);
    // A copy of what the server stores before the code is checked. Comparing it at the end shows
    // that nothing was encrypted again or uploaded.
    const QString stored = org.standIn().vault(kAnn)->encryptedData;
    verify(screen, *mailedCode());
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<CreatePasswordScreen *>(context().navigator().current()); }));
    // The right code has already recovered the old password, which is held from now on although
    // the vault itself stays locked.
    EXPECT_TRUE(vault()->proApi().hasMasterPassword());
    QTest::mouseClick(
        context().navigator().current()->findChild<QWidget *>(QStringLiteral("createPasswordBack")),
        Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return context().navigator().current() == screen; }));
    // The page is back in front before its flow has necessarily ended. Waiting for idle lets a
    // late write happen before the state is checked.
    ASSERT_TRUE(waitUntil([&] { return idle(screen); }));
    EXPECT_TRUE(vault()->value().isLocked());
    EXPECT_EQ(org.standIn().vault(kAnn)->encryptedData, stored);

    // The raw pointer can't tell whether the page still exists, but a QPointer turns null when it
    // is destroyed. The old password is checked only after that.
    QPointer<RedEvoraResetPasswordScreen> gone = screen;
    context().navigator().pop();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_FALSE(vault()->proApi().hasMasterPassword());
}

// From the master-password dialog's "Forgotten password" to the vault opened under the new
// password: the dialog is gone before the page shows, and the stack ends as [list, vault].
TEST_F(ProReset, FromTheDialogToTheVaultUnderTheNewPassword) {
    // The flag is shared because the selection runs on as a task while the test clicks through its
    // dialog. It turns true when that task ends.
    auto done = std::make_shared<bool>(false);
    testing::keepVoid(onVaultSelected(context(), app.home, pro, true), done);
    ASSERT_TRUE(waitUntil([&] { return app.layers().top() != nullptr; }));
    auto *forgotten =
        app.layers().top()->findChild<QPushButton *>(QStringLiteral("passwordForgotten"));
    ASSERT_NE(forgotten, nullptr);
    QTest::mouseClick(forgotten, Qt::LeftButton);
    // The press only starts the way out of the dialog. Once the selection has ended, the reset
    // page must be the current one.
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    auto *screen = qobject_cast<RedEvoraResetPasswordScreen *>(context().navigator().current());
    ASSERT_NE(screen, nullptr);
    // Nothing covers the page: it is usable at once.
    EXPECT_EQ(app.layers().count(), 0);
    EXPECT_TRUE(screen->form()->requestButton()->isEnabled());
    EXPECT_TRUE(screen->form()->requestButton()->isVisible());

    request(screen);
    verify(screen, *mailedCode());
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<CreatePasswordScreen *>(context().navigator().current()); }));
    Screen *choice = context().navigator().current();
    // The current page is known here as a plain Screen, so its fields are found by their object
    // names.
    type(choice->findChild<QLineEdit *>(QStringLiteral("passwordField")), kNewPassword);
    type(choice->findChild<QLineEdit *>(QStringLiteral("repeatField")), kNewPassword);
    QTest::mouseClick(choice->findChild<QPushButton *>(QStringLiteral("createPasswordConfirm")),
                      Qt::LeftButton);
    // The longer limit covers the whole save, from the confirmed password to the opened vault.
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<VaultScreen *>(context().navigator().current()); }, 20'000));
    EXPECT_EQ(toasts.all.last(),
              (Toast{QStringLiteral("Password saved"), NotificationType::success}));
    const QList<Screen *> pages = context().navigator().pages();
    // Two pages mean that the reset page and the password page were removed, not just covered, so
    // going back from the vault can't lead to them.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], app.home);
    EXPECT_TRUE(context().currentVault().isPro);
    EXPECT_EQ(context().currentVault().index, pro);
    EXPECT_FALSE(vault()->value().isLocked());
    EXPECT_TRUE(vault()->checkPassword(kNewPassword));
    EXPECT_FALSE(context().loading().isLoading());
}

// --- the legacy reset ------------------------------------------------------------------------

class FakeLegacyVault : public RedEvoraV5ForgottenPasswordInterface {
  public:
    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset() override {
        // Counted before the failure is thrown, so a request that fails still shows in the count.
        ++requests;
        if (requestFails) {
            throw UnhandledException(QStringLiteral("no backup key"));
        }
        co_return status;
    }
    // Taken by value: the coroutine keeps its own copy, which stays valid however long it is
    // suspended.
    QCoro::Task<QString> verifyResetTokenV5(QString resetToken) override {
        // Recorded before the comparison, so refused codes appear too and an empty list proves
        // that none was sent.
        codes.append(resetToken);
        if (resetToken != goodCode) {
            throw PasswordResetRequestBadTokenException();
        }
        co_return password;
    }

    PasswordResetRequestStatus status = PasswordResetRequestStatus::mailSent;
    bool requestFails = false;
    QString goodCode = QStringLiteral("424242");
    // The letter outside ASCII tells characters from bytes: the text is 15 characters long, so its
    // mask has 15 stars, while in UTF-8 it takes 16 bytes.
    QString password = QStringLiteral("Leg4cy pässword");
    int requests = 0;
    QStringList codes;
};

// No engine and no server are needed here, because the screen works through an interface that the
// fake implements. `app` must stay declared before `fakes`, whose constructor takes app.core.
struct LegacyReset : ::testing::Test {
    LegacyReset() : fakes(app.core) { context().setToastSink(&toasts); }
    AppContext &context() { return app.window->app(); }
    RedEvoraResetPasswordV5Screen *open() {
        auto *screen = new RedEvoraResetPasswordV5Screen(context(), legacy);
        context().navigator().push(screen);
        return screen;
    }
    // Call it after the click that starts the work: with no overlay showing, the wait ends at
    // once. The extra round of events lets what was queued behind the overlay finish.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !context().loading().isLoading(); }));
        QCoreApplication::processEvents();
    }

    testing::AppHarness app;
    testing::ClipboardFakes fakes;
    RecordingToastSink toasts;
    std::shared_ptr<FakeLegacyVault> legacy = std::make_shared<FakeLegacyVault>();
};

TEST_F(LegacyReset, TheRecoveredPasswordShowsMaskedThenRevealedAndCopiesAsASecret) {
    auto *screen = open();
    EXPECT_FALSE(screen->recoveredStep()->isVisible());

    // Empty: refused here, nothing sent. A request empties the field.
    QTest::mouseClick(screen->form()->verifyButton(), Qt::LeftButton);
    EXPECT_EQ(screen->form()->codeError()->text(), QStringLiteral("This field is required"));
    EXPECT_TRUE(legacy->codes.isEmpty());
    type(screen->form()->codeField(), QStringLiteral("1"));
    QTest::mouseClick(screen->form()->requestButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->form()->codeField()->text().isEmpty());
    EXPECT_EQ(toasts.all.last(), (Toast{QStringLiteral("Email sent."), NotificationType::success}));

    type(screen->form()->codeField(), legacy->goodCode);
    QTest::keyClick(screen->form()->codeField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(screen->recoveredStep()->isVisible());
    EXPECT_EQ(screen->passwordText()->fullText(), QString(legacy->password.size(), u'*'));
    EXPECT_TRUE(screen->isPasswordHidden());
    // No name or tooltip carries the password.
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        // The search covers children at every depth. A name or tooltip would give the password
        // away while the visible text is still masked.
        EXPECT_FALSE(widget->accessibleName().contains(legacy->password));
        EXPECT_FALSE(widget->toolTip().contains(legacy->password));
    }

    // Tab goes from "Verify code" to the card, then its eye and copy buttons.
    const auto nextFocusable = [](QWidget *from) {
        QWidget *next = from->nextInFocusChain();
        // The focus chain is a ring that also holds widgets Tab would skip. Those are passed over,
        // and if nothing else takes the focus the walk comes back to `from` and stops there.
        while (next != from &&
               !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled())) {
            next = next->nextInFocusChain();
        }
        return next;
    };
    EXPECT_EQ(nextFocusable(screen->form()->verifyButton()), screen->passwordCard()->area());
    EXPECT_EQ(nextFocusable(screen->passwordCard()->area()), screen->revealButton());
    EXPECT_EQ(nextFocusable(screen->revealButton()), screen->copyButton());

    QTest::mouseClick(screen->revealButton(), Qt::LeftButton);
    EXPECT_EQ(screen->passwordText()->fullText(), legacy->password);
    QTest::mouseClick(screen->revealButton(), Qt::LeftButton);
    // The second press hides the password again, so both copies below are made while only stars
    // are shown.
    EXPECT_EQ(screen->passwordText()->fullText(), QString(legacy->password.size(), u'*'));

    // The copy button and a click on the card both copy it as a secret.
    QTest::mouseClick(screen->copyButton(), Qt::LeftButton);
    // The copy arrives later, so each press waits for its own entry before the next one. Two
    // clicks can't be mistaken for one that copied twice.
    ASSERT_TRUE(waitUntil([&] { return fakes.host->copies.size() == 1; }));
    QTest::mouseClick(screen->passwordCard()->area(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fakes.host->copies.size() == 2; }));
    for (const auto &copy : fakes.host->copies) {
        EXPECT_EQ(copy.text, legacy->password);
    }
    // The ordinary clipboard path stays unused, since a copy made there would not be treated as a
    // secret.
    EXPECT_TRUE(fakes.plain->texts.isEmpty());
}

TEST_F(LegacyReset, FailuresEndInAToastAndChangeNothing) {
    auto *screen = open();
    legacy->requestFails = true;
    QTest::mouseClick(screen->form()->requestButton(), Qt::LeftButton);
    settle();
    // last() needs a list that isn't empty, so this check has to stop the test where an EXPECT
    // would let it run on.
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);
    // One press makes one request, even when it fails: the screen doesn't try again by itself.
    EXPECT_EQ(legacy->requests, 1);

    type(screen->form()->codeField(), QStringLiteral("111111"));
    QTest::mouseClick(screen->form()->verifyButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(toasts.all.last(),
              (Toast{QStringLiteral("Cannot verify reset token : "
                                    "PasswordResetRequestBadTokenException: null"),
                     NotificationType::error}));
    EXPECT_FALSE(screen->recoveredStep()->isVisible());
    // A refused code stays in the field so that it can be corrected, unlike a request, which
    // empties it.
    EXPECT_EQ(screen->form()->codeField()->text(), QStringLiteral("111111"));
}

// Pushed while the password dialog that asked is open: the page stands above it and works;
// Escape leaves the page, not the dialog, which is then on top again.
TEST_F(LegacyReset, ThePageStandsAboveTheDialogThatPushedIt) {
    auto *below = new DialogLayer(QStringLiteral("Type the legacy password"));
    // Started but not awaited: the dialog answers only when it closes, so waiting for it here
    // would hold up the test.
    auto answer = testing::start(app.layers().open(below));
    QCoreApplication::processEvents();
    auto *screen = open();
    QCoreApplication::processEvents();

    QWidget *root = screen->window();
    // Asks the window which widget lies at the target's centre, so page and dialog are compared in
    // the same coordinates. For a target of 100 by 40 the centre is (49, 19) in its own
    // coordinates, then moved to the window's.
    const auto topmostAt = [&](QWidget *target) {
        const QPoint centre = target->mapTo(root, target->rect().center());
        return root->childAt(centre);
    };
    QPushButton *requestButton = screen->form()->requestButton();
    EXPECT_TRUE(requestButton->isEnabled());
    // QTest delivers a click to the given widget even when another covers it, so this check, not
    // the click below, shows that a person could reach the button.
    EXPECT_EQ(topmostAt(requestButton), requestButton);
    QTest::mouseClick(requestButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(legacy->requests, 1);
    // The loading overlay of the request leaves the page as it found it.
    EXPECT_TRUE(screen->form()->verifyButton()->isEnabled());
    EXPECT_TRUE(screen->form()->codeField()->isEnabled());

    // Escape in the code field is the field's; elsewhere on the page it goes back.
    screen->form()->codeField()->setFocus();
    QTest::keyClick(screen->form()->codeField(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(context().navigator().current(), screen);
    requestButton->setFocus();
    QTest::keyClick(requestButton, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return context().navigator().current() == app.home; }));
    EXPECT_EQ(app.layers().count(), 1);
    // Leaving the page must not answer the dialog: the code that opened it is still waiting.
    EXPECT_FALSE(answer->resumed);
    QCoreApplication::processEvents();
    // The point may hit the dialog's own surface or something inside it, and both mean that the
    // dialog is on top.
    EXPECT_TRUE(below->isAncestorOf(topmostAt(below)) || topmostAt(below) == below);
    // Covered by the dialog again.
    EXPECT_FALSE(app.home->isEnabled());
    app.layers().close(below);
    // Closing lets the waiting code run on. It has to finish before the test does, while the
    // objects it uses still exist.
    ASSERT_TRUE(waitUntil([&] { return answer->resumed; }));
}

} // namespace
} // namespace trelvane::app::pro_reset_test
