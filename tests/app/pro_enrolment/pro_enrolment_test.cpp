// Enrolling this device in a professional vault over the organisation stand-in and the personal
// sync stand-in (which says whether an address is an organisation's): the field checks, the
// organisation's move to a new address (bounded), the set-up link continuing by itself, the
// machine policy's path, the organisation's answers, and the e-mailed code.
#include <gtest/gtest.h>

#include "app/features/pro_enrolment/create_red_evora_screen.h"
#include "app/features/pro_enrolment/email_confirmation_screen.h"
#include "app/features/pro_enrolment/red_evora_setup_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_creation/create_vault_screen.h"
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/shell/detached.h"
#include "app/shell/loading_overlay.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/org_server/org_server_http.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/vault/vault_test_support.h"
#include "utils/trelvane_files.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace trelvane::app::pro_enrolment_test {
namespace {

using test_support::waitUntil;
using testing::await;

const QString kAnn = QStringLiteral("ann@example.org");

// The window over a real engine whose personal-sync server is the stand-in.
struct EnrolApp : test_support::HostedApp {
    // Brings up the engine and then the window. The derivation limits and the cryptography are set
    // up before initialize(), and that is awaited before the window is made, because the window
    // and the vault list screen work on the initialised engine.
    explicit EnrolApp(const QUrl &syncServer) {
        core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        TrelvaneCore::Options options;
        // A factory and not an object: each call makes a new scripted source and hands over its
        // ownership.
        options.connectivitySource = [] {
            return std::make_unique<vault_test::ScriptedConnectivity>();
        };
        options.syncServerUrl = syncServer;
        await(TrelvaneCore::initialize(core, options));
        // The vault list at the bottom, as in the application: the enrolment hands it the new
        // vault to open.
        window = std::make_unique<MainWindow>(core, timers);
        window->startInterface(new VaultListScreen(registry()));
        window->resize(600, 800);
        window->show();
        // Waits for the window to appear but goes on in either case. The tests that look at
        // keyboard focus need a window that is shown.
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(window.get());
    }
    AppContext &app() { return window->app(); }
    VaultListOrchestrator &registry() { return TrelvaneCore::instance(core).vaultList(); }
};

// The shared set-up of the enrolment tests: two servers, the application connected to them, and a
// record of toasts and loading messages. The servers and the records are declared before the
// application, so they outlive it.
struct EnrolFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(sync.start());
        ASSERT_TRUE(org.start());
        org.standIn().setBankConfig(QStringLiteral("Acme"));
        org.standIn().addUser(kAnn);
        sync.model().allowProUrl(org.baseUrl());
        app = std::make_unique<EnrolApp>(sync.baseUrl());
        app->app().setToastSink(&toasts);
        // Keeps the message of each loading state as it comes up, because the overlay may be gone
        // again by the time a test looks. A state without a message is recorded as an empty
        // string. The lambda uses the fixture; the connection ends with the application, which
        // TearDown destroys before the fixture's members go.
        QObject::connect(&app->app().loading(), &LoadingNotifier::changed, [this] {
            if (app->app().loading().isLoading()) {
                overlays.append(app->app().loading().message().value_or(QString()));
            }
        });
    }
    void TearDown() override {
        app->app().setToastSink(nullptr);
        // Checked after each test of the fixture, so a request that breaks the organisation's
        // protocol fails the test even if the screens looked right.
        EXPECT_EQ(org.standIn().protocolViolations(), QStringList());
        app.reset();
    }

    Navigator &navigator() { return app->navigator(); }
    // The page on top as a T, or nullptr when it is of another type, which makes it usable both as
    // a condition to wait for and as a way to reach the page.
    template <typename T> T *top() { return qobject_cast<T *>(navigator().current()); }
    int checkIsProCalls() { return int(sync.requestLog(QStringLiteral("/api/checkIsPro")).size()); }
    int configCalls() {
        return int(org.standIn().requestsFor(QStringLiteral("bank-config")).size());
    }
    // Replaces the whole content of the field and submits it with Return, as a user would from the
    // keyboard.
    void type(QLineEdit *field, const QString &text) {
        field->setFocus();
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Up to the e-mail step, through the address screen.
    RedEvoraSetupScreen *toEmailStep() {
        // The address is given to the screen, which then verifies it and goes on without a click.
        // If the e-mail step doesn't come, the expectation fails and the result is nullptr.
        navigator().push(new CreateRedEvoraScreen(app->app(), org.baseUrl()));
        EXPECT_TRUE(waitUntil([&] { return top<RedEvoraSetupScreen>() != nullptr; }));
        return top<RedEvoraSetupScreen>();
    }
    EmailConfirmationScreen *toCodeStep() {
        // The policy is chosen before the address is sent, so that the request for access is
        // answered with an e-mailed code and not with an authorisation. The check for nullptr
        // below keeps a failure of the earlier step from being dereferenced here.
        org.standIn().setAccessPolicy(testing::OrgAccessPolicy::MailSent);
        RedEvoraSetupScreen *setup = toEmailStep();
        if (!setup) {
            return nullptr;
        }
        type(setup->emailField(), kAnn);
        EXPECT_TRUE(waitUntil([&] { return top<EmailConfirmationScreen>() != nullptr; }));
        return top<EmailConfirmationScreen>();
    }
    // Back on the vault list, which opened the new vault once: its first master password is
    // asked.
    bool choosingMasterPassword() {
        // Two pages are the vault list and the password screen. The exact number shows that the
        // enrolment screens were removed and that the vault was opened once: a second opening
        // would add a third page.
        return waitUntil([&] {
            return navigator().pages().size() == 2 &&
                   navigator().current()->objectName() == QStringLiteral("createPasswordScreen");
        });
    }
    QString deviceId(std::int64_t index) {
        return TrelvaneCore::instance(app->core).redEvora(index)->description().deviceId();
    }
    // The latest validation code sent to this device, or nullopt when none was sent. Mails of
    // other kinds are left out.
    std::optional<QString> mailedCode(std::int64_t index) {
        return org.standIn().lastMailedCode(kAnn, deviceId(index),
                                            testing::OrgServerMail::Kind::DeviceValidationCode);
    }

    testing::PersonalSyncStandIn sync;
    testing::OrgServerHttp org;
    testing::RecordingToastSink toasts;
    QStringList overlays;
    std::unique_ptr<EnrolApp> app;
};

TEST(ProEnrolmentChecks, AddressAndEmailFields) {
    const QString required = QStringLiteral("This field is required");
    const QString invalidUrl = QStringLiteral("Invalid url");
    const std::pair<QString, std::optional<QString>> addresses[] = {
        {QString(), required},
        {QStringLiteral("notaurl"), invalidUrl},
        {QStringLiteral("https://"), invalidUrl},
        {QStringLiteral("ftp://org.example"), invalidUrl},
        {QStringLiteral("https://org.example"), std::nullopt},
        {QStringLiteral("http://127.0.0.1:8080/org"), std::nullopt},
    };
    for (const auto &[text, expected] : addresses) {
        EXPECT_EQ(CreateRedEvoraScreen::urlValidator(text), expected) << text.toStdString();
    }
    const std::pair<QString, std::optional<QString>> emails[] = {
        {QString(), required},
        {QStringLiteral("ann"), QStringLiteral("Invalid email")},
        {QStringLiteral("ann@example"), QStringLiteral("Invalid email")},
        {kAnn, std::nullopt},
    };
    for (const auto &[text, expected] : emails) {
        EXPECT_EQ(RedEvoraSetupScreen::emailValidator(text), expected) << text.toStdString();
    }
}

TEST_F(EnrolFixture, ALinksAddressContinuesByItselfToTheEmailStep) {
    RedEvoraSetupScreen *setup = toEmailStep();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->config().bankName(), QStringLiteral("Acme"));
    EXPECT_EQ(setup->url(), org.baseUrl());
    // Looked up in the record, since the overlay itself is no longer needed once the e-mail step
    // has been reached.
    EXPECT_TRUE(overlays.contains(QStringLiteral("Verifying Acme...")));
    EXPECT_EQ(checkIsProCalls(), 1);
    EXPECT_TRUE(waitUntil([&] { return setup->emailField()->hasFocus(); }));

    // "Back" returns to the address, which stays filled in.
    setup->scaffold()->backButton()->click();
    // Read without waiting: the button returns to the previous page at once, and it is the same
    // screen with its field intact.
    auto *address = top<CreateRedEvoraScreen>();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->urlField()->text(), org.baseUrl());
}

TEST_F(EnrolFixture, AnInvalidAddressSendsNothing) {
    navigator().push(new CreateRedEvoraScreen(app->app(), QStringLiteral("notaurl")));
    auto *screen = top<CreateRedEvoraScreen>();
    // Nothing has been typed: an address handed to the screen is checked as if it had been
    // submitted, so the error appears by itself.
    ASSERT_TRUE(waitUntil([&] { return !screen->fieldError()->isHidden(); }));
    EXPECT_EQ(screen->fieldError()->text(), QStringLiteral("Invalid url"));
    type(screen->urlField(), QString());
    EXPECT_EQ(screen->fieldError()->text(), QStringLiteral("This field is required"));
    // Leaves time for a request to go out by mistake before the logs are found empty.
    QTest::qWait(50);
    EXPECT_EQ(configCalls(), 0);
    EXPECT_EQ(checkIsProCalls(), 0);
    EXPECT_EQ(top<CreateRedEvoraScreen>(), screen);
}

TEST_F(EnrolFixture, RefusalsShowUnderTheAddress) {
    navigator().push(new CreateRedEvoraScreen(app->app()));
    auto *screen = top<CreateRedEvoraScreen>();
    // An address the personal-sync server does not know as an organisation's.
    org.addPrefix(QStringLiteral("/other"));
    type(screen->urlField(), org.baseUrl(QStringLiteral("/other")));
    ASSERT_TRUE(waitUntil([&] { return !screen->errorText()->isHidden() && !screen->isBusy(); }));
    EXPECT_EQ(checkIsProCalls(), 1);
    EXPECT_EQ(top<CreateRedEvoraScreen>(), screen);
    // No organisation server there at all.
    type(screen->urlField(), QStringLiteral("http://127.0.0.1:9"));
    // The busy state is part of the condition because the first refusal also set the error text,
    // and the text alone might not tell the two attempts apart. The count of checks then stays at
    // 1: with no configuration to read, the personal-sync server is not asked.
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->errorText()->isHidden(); }));
    EXPECT_EQ(checkIsProCalls(), 1);
    EXPECT_TRUE(toasts.all.isEmpty()) << "the address screen says it inline";
}

TEST_F(EnrolFixture, AMovedOrganisationIsFollowedAFewTimesAtMost) {
    org.addPrefix(QStringLiteral("/moved"));
    const QString moved = org.baseUrl(QStringLiteral("/moved"));
    sync.model().allowProUrl(moved);
    org.standIn().setBankConfig(QStringLiteral("Acme"), moved);
    RedEvoraSetupScreen *setup = toEmailStep();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->url(), moved);
    // Asked at the old address, then at the new one (which names itself), then checked there.
    EXPECT_EQ(configCalls(), 2);
    // One check for two configuration requests: the old address is followed without being checked,
    // and the check is made at the address where the move ends.
    EXPECT_EQ(sync.requestLog(QStringLiteral("/api/checkIsPro")).size(), 1);
    navigator().popToRoot();

    // Two addresses naming each other: the screen gives up instead of asking for ever.
    testing::OrgServerHttp other;
    ASSERT_TRUE(other.start());
    // From here each server names the other as the organisation's address, so following them would
    // never come to an end.
    other.standIn().setBankConfig(QStringLiteral("Acme"), org.baseUrl());
    org.standIn().setBankConfig(QStringLiteral("Acme"), other.baseUrl());
    org.standIn().clearRequestLog();
    navigator().push(new CreateRedEvoraScreen(app->app(), org.baseUrl()));
    auto *screen = top<CreateRedEvoraScreen>();
    ASSERT_TRUE(waitUntil([&] { return !screen->errorText()->isHidden() && !screen->isBusy(); }));
    // Four requests over both servers: this one, the other, this one again, the other again. Then
    // the screen gives up and shows the error.
    EXPECT_EQ(configCalls() + other.standIn().requestsFor(QStringLiteral("bank-config")).size(), 4);
    // The fourth address asked is the other server's, and the field is left showing it.
    EXPECT_EQ(screen->urlField()->text(), other.baseUrl());
    // Still the one check from the first half of the test: this log was not cleared, and an
    // address that never settles is not checked at all.
    EXPECT_EQ(checkIsProCalls(), 1);
}

TEST_F(EnrolFixture, TheMachinePolicyGoesStraightToTheEmailStep) {
    // Writes the policy file where the application looks for it, a JSON object with the address
    // under "proConfigUrl". Truncating replaces the policy of the previous step, so the test can
    // go through several in a row.
    auto writePolicy = [&](const QString &url) {
        const QString path =
            await(TrelvaneFiles::getV6File(app->core, QStringLiteral("gpo-configuration.json")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("{\"proConfigUrl\":\"%1\"}").arg(url).toUtf8());
    };
    // Pushes the screen offering the kinds of vault and starts the professional choice on it. The
    // task runs detached so that the test can wait for what it leads to, and the screen is
    // returned to check later whether it is still on top.
    auto choosePro = [&] {
        auto *kinds = new CreateVaultScreen(app->app());
        navigator().push(kinds);
        runDetached(app->core, CreateVaultScreen::onChooseCreateRedEvora(app->app(), kinds));
        return kinds;
    };

    writePolicy(org.baseUrl());
    choosePro();
    ASSERT_TRUE(waitUntil([&] { return top<RedEvoraSetupScreen>() != nullptr; }));
    EXPECT_EQ(top<RedEvoraSetupScreen>()->config().bankName(), QStringLiteral("Acme"));
    EXPECT_TRUE(overlays.contains(QStringLiteral("Verifying Acme...")));
    navigator().popToRoot();

    // A configuration that cannot be read: the error, then the address screen, empty.
    writePolicy(QStringLiteral("http://127.0.0.1:9"));
    choosePro();
    ASSERT_TRUE(waitUntil([&] { return top<CreateRedEvoraScreen>() != nullptr; }));
    // The unreadable configuration gives exactly one toast. The earlier successful path left none,
    // so this also covers that part.
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all.first().type, NotificationType::error);
    // The address that failed is not carried over into the field.
    EXPECT_TRUE(top<CreateRedEvoraScreen>()->urlField()->text().isEmpty());
    navigator().popToRoot();

    // An organisation the personal-sync server does not know: the error, and the choice stays.
    org.addPrefix(QStringLiteral("/other"));
    writePolicy(org.baseUrl(QStringLiteral("/other")));
    CreateVaultScreen *kinds = choosePro();
    // The toasts add up over the test: the first is from the unreadable configuration, the second
    // from this refusal.
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() == 2; }));
    // A change of page could follow the toast, so the current page is read a little later.
    QTest::qWait(20);
    EXPECT_EQ(navigator().current(), kinds);
}

TEST_F(EnrolFixture, AnAuthorisedDeviceReturnsToTheVaultList) {
    org.standIn().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
    RedEvoraSetupScreen *setup = toEmailStep();
    ASSERT_TRUE(setup);
    type(setup->emailField(), QStringLiteral("ann"));
    EXPECT_EQ(setup->fieldError()->text(), QStringLiteral("Invalid email"));
    // Not a user of the organisation: refused, inline.
    type(setup->emailField(), QStringLiteral("zoe@example.org"));
    // The address is well formed, so it passes the field's check and the refusal comes from the
    // server. It is shown in the error text, while the message under the field from the attempt
    // before is hidden again.
    ASSERT_TRUE(waitUntil([&] { return !setup->errorText()->isHidden(); }));
    EXPECT_TRUE(setup->fieldError()->isHidden());
    // The refused attempt must not leave a vault behind in the list.
    EXPECT_TRUE(app->registry().value().isEmpty());

    type(setup->emailField(), kAnn);
    ASSERT_TRUE(choosingMasterPassword());
    // Exactly one vault after three attempts on the same screen: the invalid address and the
    // refused one have added nothing.
    ASSERT_EQ(app->registry().value().size(), 1);
    EXPECT_TRUE(toasts.all.isEmpty());
    navigator().popToRoot();
}

TEST_F(EnrolFixture, TheMailedCodeConfirmsTheDevice) {
    EmailConfirmationScreen *confirmation = toCodeStep();
    ASSERT_TRUE(confirmation);
    // Kept for later, since the screen is gone once the code has been accepted while the index
    // still leads to the vault and its device.
    const std::int64_t index = confirmation->vaultIndex();
    EXPECT_EQ(confirmation->titleLabel()->text(), QStringLiteral("Email verification"));
    EXPECT_EQ(confirmation->bankNameLabel()->text(), QStringLiteral("Acme"));
    EXPECT_EQ(confirmation->instructions()->text(),
              QStringLiteral("Type here the code you received by email at ") + kAnn);
    EXPECT_TRUE(waitUntil([&] { return confirmation->codeField()->hasFocus(); }));
    ASSERT_TRUE(mailedCode(index));

    // A wrong code: said under the field.
    type(confirmation->codeField(), QStringLiteral("000000x"));
    // The error is shown and the screen stays, so the code can be typed again.
    ASSERT_TRUE(waitUntil([&] { return !confirmation->errorText()->isHidden(); }));
    EXPECT_EQ(navigator().current(), confirmation);

    // Another e-mail: a new code, the field emptied and focused again, the error gone.
    const QString first = *mailedCode(index);
    // Text is put into the field so that finding it empty after the new e-mail shows that it was
    // cleared.
    confirmation->codeField()->setText(QStringLiteral("typed"));
    confirmation->resendButton()->click();
    // The toast is the signal that the new e-mail was sent. The checks that follow are immediate,
    // so the field has to be cleared and focused by then.
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("Email sent"));
    EXPECT_EQ(toasts.all.last().type, NotificationType::info);
    EXPECT_TRUE(confirmation->codeField()->text().isEmpty());
    EXPECT_TRUE(confirmation->codeField()->hasFocus());
    EXPECT_TRUE(confirmation->errorText()->isHidden());
    ASSERT_TRUE(mailedCode(index));
    // The new request has to produce another code; the one typed next is read afresh and not taken
    // from the copy.
    EXPECT_NE(*mailedCode(index), first);

    type(confirmation->codeField(), *mailedCode(index));
    ASSERT_TRUE(choosingMasterPassword());
    navigator().popToRoot();
    EXPECT_EQ(app->registry().value().size(), 1);
    // The server's view of the device: accepting the code has changed its status there, beyond the
    // vault appearing in the list.
    EXPECT_EQ(org.standIn().device(kAnn, deviceId(index))->status,
              testing::OrgDeviceStatus::Authorized);
}

TEST_F(EnrolFixture, ARevokedDeviceLeavesAndItsVaultGoes) {
    EmailConfirmationScreen *confirmation = toCodeStep();
    ASSERT_TRUE(confirmation);
    const std::int64_t index = confirmation->vaultIndex();
    // The device is revoked while it waits for its code, so the correct code typed next is refused
    // because of the device and not because of the code.
    ASSERT_TRUE(org.standIn().revokeDevice(kAnn, deviceId(index), true));
    type(confirmation->codeField(), *mailedCode(index));
    // One page is the vault list alone: unlike a wrong code, this answer closes the enrolment
    // screens.
    ASSERT_TRUE(waitUntil([&] { return navigator().pages().size() == 1; }));
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.first().type, NotificationType::error);
    // Waited for separately, because the vault may leave the registry after the screens have
    // closed.
    EXPECT_TRUE(waitUntil([&] { return app->registry().value().isEmpty(); }));
}

} // namespace
} // namespace trelvane::app::pro_enrolment_test
