// The legacy professional vaults of the migration screen against the organisation stand-in's
// legacy endpoints over loopback HTTP and a real engine: migration through the password dialog,
// the read-only opening, the deletion and a server that knows no such device; and the data-only
// migration of a vault enrolled in this version whose server data is still legacy.
#include "app/features/migration/red_evora_migration_view.h"
#include "app/features/vault/migrate_and_unlock_on_newly_enrolled_device.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "linux/legacy_cipher.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "platform_interface/method_channel.h"
#include "testing/app/awaited_answer.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/org_server/org_server_http.h"
#include "testing/silent_connectivity.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/core/migration_v5_pro_auth/legacy_pro_device_support.h"
#include "trelvane_core.h"
#include "utils/strict_json.h"
#include "utils/trelvane_files.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>

namespace trelvane::app::migration_pro_test {
namespace {

using test_support::waitUntil;
using testing::OrgLegacyAccount;
using testing::OrgServerFault;

// The label shown for a vault is the bank name and the email joined by a dash, so kLabel has to
// stay in step with kAnn and with the "Acme" that SetUp gives the server; the toasts and the
// accessible descriptions are compared with it in full.
const QString kAnn = QStringLiteral("ann@example.org");
const QString kDevice = QStringLiteral("device-4");
const QString kPassword = QStringLiteral("legacy password");
const QString kSalt = QStringLiteral("c2FsdC1vZi10aGUtdXNlcg==");
const QString kLabel = QStringLiteral("Acme - ann@example.org");
// Tied to the "user4" prefix of the device files and to the read-only opening, where the vault is
// expected under -4. Changing it alone breaks those tests.
constexpr std::int64_t kLegacyId = 4;

using testing::SilentConnectivity;

// A device the previous version left with one professional vault (user 4 of "Acme"), the legacy
// account of that device on the organisation stand-in, and the engine started over both.
struct LegacyProFixture : ::testing::Test {
    // RSA key generation is slow: one of each for the whole suite.
    static void SetUpTestSuite() {
        // The halves of each pair are split between the two sides. The device key's private half
        // goes into the device files and its public half into the server account; the backup key's
        // private half stays on the device while the public one encrypts the password backup; the
        // sharing private key travels inside the encrypted content.
        s_deviceKeys = testing::LegacyRsaKeyPair::generate();
        s_backupKeys = testing::LegacyRsaKeyPair::generate();
        s_sharingKeys = testing::LegacyRsaKeyPair::generate();
    }

    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        testing::await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(org.start());
        server().setBankConfig(QStringLiteral("Acme"));
        server().setAccessPolicy(testing::OrgAccessPolicy::Authorized);
        server().addUser(kAnn);
        setLegacyAccount(kDevice, s_deviceKeys.publicKey);
        // The engine reads the legacy list once, when it starts.
        folder = testing::await(TrelvaneFiles::filesDir(app.core));
        ASSERT_TRUE(QDir().mkpath(folder));
        legacy_pro_test::writeLegacyProDevice(folder, kAnn, kDevice, org.baseUrl(),
                                              s_deviceKeys.privateKey.toUtf8(),
                                              s_backupKeys.privateKey.toUtf8());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        testing::await(TrelvaneCore::initialize(app.core, engine));
        context().setToastSink(&toasts);
        // Records the object name of each page pushed from here on, in order. Tests that compare
        // the whole list rely on nothing being pushed beforehand, or clear it first.
        QObject::connect(&app.navigator(), &Navigator::pushed, &app.navigator(),
                         [this](Screen *page) { pushes.append(page->objectName()); });
    }
    void TearDown() override {
        EXPECT_EQ(server().protocolViolations(), QStringList());
        // The clock is reached through a reference that outlives the fixture, so it is set back to
        // the system time for whatever test runs next in the process.
        passwordDialogClock() = [] { return QDateTime::currentDateTimeUtc(); };
    }

    // The legacy account of `deviceId` with a small legacy content under the legacy password.
    void setLegacyAccount(const QString &deviceId, const QString &devicePublicKey) {
        // The account refers to its category by id: "a1" names "c1", which is the entry called
        // "Work". Keep the two ids equal when editing this content.
        Json content{{"categories", Json::array({{{"id", "c1"}, {"value", "Work"}}})},
                     {"accounts", Json::array({{{"id", "a1"},
                                                {"value",
                                                 {{"categoryId", "c1"},
                                                  {"displayedName", "Mail"},
                                                  {"url", "https://mail.example.org"},
                                                  {"login", "ann"},
                                                  {"password", "pw"}}}}})}};
        content["sharingKeyPair"] = {{"privateKey", s_sharingKeys.privateKey.toStdString()}};
        OrgLegacyAccount account;
        account.email = kAnn;
        account.deviceId = deviceId;
        // Left empty by the enrolled-vault fixture, which passes a null string here; the legacy
        // device fixture passes the public half of the key written to the device files.
        account.devicePublicKey = devicePublicKey;
        account.password = kPassword;
        account.passwordDerivationSalt = kSalt;
        // The content is encrypted from the password alone. The salt above is a separate field and
        // plays no part in this call, so changing kSalt does not change how this data is
        // decrypted.
        account.encryptedData = host::LegacyCipher::encryptWithPassword(
            QString::fromStdString(content.dump()), kPassword);
        account.lastUpdateDate = QStringLiteral("2023-07-01T10:00:00Z");
        // Encrypted with the public backup key, so recovering the password takes the private half
        // that SetUp wrote into the device files.
        account.encryptedPasswordBackup =
            testing::await(TrelvaneRSA::rsaEncrypt(app.core, kPassword, s_backupKeys.publicKey));
        account.sharedItems = Json::array();
        server().legacy().setAccount(account);
    }

    testing::OrgServerStandIn &server() { return org.standIn(); }
    AppContext &context() { return app.window->app(); }
    TrelvaneCore &engine() { return TrelvaneCore::instance(app.core); }
    VaultListV5 &legacyList() { return engine().vaultListV5(); }
    const RedEvoraPublicDescriptionV5 &legacyVault() {
        // Needs a non-empty list whose first entry is a professional vault: std::get throws on any
        // other alternative. Tests in which the entry might have gone check the list size before
        // calling this.
        return std::get<RedEvoraPublicDescriptionV5>(legacyList().value().at(0));
    }
    qsizetype sent(const char *operation) {
        return server().requestsFor(QLatin1String(operation)).size();
    }
    bool overlayShown() { return context().loading().isLoading(); }

    // The view on the home page, with the device's legacy vault and any others given.
    RedEvoraMigrationView *showView(QList<RedEvoraPublicDescriptionV5> others = {}) {
        // The device's own vault comes first, so it is row 0 and the extra ones follow from row 1.
        // The extra ones are only handed to the view and never enter the engine's legacy list.
        QList<RedEvoraPublicDescriptionV5> vaults{legacyVault()};
        vaults.append(others);
        auto *view = new RedEvoraMigrationView(context(), vaults, app.home);
        app.home->layout()->addWidget(view);
        view->show();
        // Runs the event loop briefly so that showing and layout are processed before a test reads
        // geometry or clicks.
        QTest::qWait(10);
        return view;
    }
    // Finds the real button, of which the view has one per action, not one per row. It acts on the
    // current row, so a test with several rows must know which row is current before clicking it.
    QPushButton *rowButton(RedEvoraMigrationView *view, const char *name) {
        return view->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    // Null both when no layer is open and when the top layer is something else, so waiting for
    // non-null waits for the password dialog itself.
    PasswordDialog *dialog() { return qobject_cast<PasswordDialog *>(app.layers().top()); }
    // Searches the top layer only and returns null when there is none or when no child has that
    // name and type. Waiting on it is therefore a way to wait for a particular dialog to open.
    template <typename W = QWidget> W *part(const char *name) {
        QWidget *top = app.layers().top();
        return top ? top->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    void submit(const QString &password) {
        // The password dialog must already be open, as the field is used without a null check.
        // Clearing it first matters on a second attempt, when the rejected text could otherwise be
        // joined to the new one.
        auto *field = part<QLineEdit>("passwordField");
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
    }
    bool toasted(const QString &text, NotificationType type) {
        return toasts.all.contains(testing::RecordingToastSink::Toast{text, type});
    }

    // Declared before the app on purpose or not, the order matters: members are destroyed in
    // reverse, so the app goes away while the server it talks to still exists.
    testing::OrgServerHttp org;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    QStringList pushes;
    QString folder;
    static inline testing::LegacyRsaKeyPair s_deviceKeys;
    static inline testing::LegacyRsaKeyPair s_backupKeys;
    static inline testing::LegacyRsaKeyPair s_sharingKeys;
};

TEST_F(LegacyProFixture, ListsTheVaultWithItsThreeActionsReachableByTheKeyboard) {
    RedEvoraMigrationView *view = showView();
    auto *list = view->findChild<QListView *>(QStringLiteral("redEvoraMigrationList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), kLabel);
    // The current row carries real buttons named for a person, describing their vault.
    const struct {
        const char *objectName;
        const char *accessibleName;
    } buttons[] = {{"redEvoraDeleteButton", "Delete"},
                   {"redEvoraReadOnlyButton", "Open (read only)"},
                   {"redEvoraMigrateButton", "Migrate"}};
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.objectName);
        QPushButton *button = rowButton(view, b.objectName);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        // An explicit accessible name wins and the visible text is the fallback. The read-only
        // button needs the former, since its visible text contains a line break that the expected
        // name does not.
        const QString name =
            button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        EXPECT_EQ(name, QString::fromLatin1(b.accessibleName));
        EXPECT_EQ(button->accessibleDescription(), kLabel);
    }
    EXPECT_EQ(rowButton(view, "redEvoraReadOnlyButton")->text(),
              QStringLiteral("Open\n(read only)"));
    // Tab goes from the list to the row's buttons in their order.
    list->setFocus();
    QWidget *next = list->nextInFocusChain();
    // The focus chain also holds widgets that do not accept focus, which Tab passes over, so the
    // walk skips them to find what Tab would really reach.
    while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
        next = next->nextInFocusChain();
    }
    EXPECT_EQ(next, rowButton(view, "redEvoraDeleteButton"));
}

// The rows' buttons are painted; a click on one acts on its own row, and the real buttons follow
// the current row for the keyboard.
TEST_F(LegacyProFixture, EachRowActsOnItsOwnVault) {
    RedEvoraPublicDescriptionV5::Fields fields = legacyVault().fields();
    fields.id = 9;
    fields.email = QStringLiteral("bob@example.org");
    RedEvoraMigrationView *view = showView({RedEvoraPublicDescriptionV5(fields)});
    auto *list = view->findChild<QListView *>(QStringLiteral("redEvoraMigrationList"));
    QPushButton *remove = rowButton(view, "redEvoraDeleteButton");
    EXPECT_EQ(remove->accessibleDescription(), kLabel);
    // The real buttons are the view's children; the rows are drawn in the list's viewport.
    const auto inViewport = [&](QWidget *button) {
        // The button's geometry is relative to the view while row rectangles are relative to the
        // viewport, so the corner is converted before the two can be compared.
        return QRect(list->viewport()->mapFrom(view, button->geometry().topLeft()), button->size());
    };

    // The painted "Delete" of the second row, where the real one is not.
    const QModelIndex second = list->model()->index(1, 0);
    const QRect row = list->visualRect(second);
    auto *rows = qobject_cast<RedEvoraToMigrate *>(list->itemDelegate());
    ASSERT_NE(rows, nullptr);
    const QPoint painted = rows->buttonRect(row, RedEvoraMigrationAction::remove).center();
    // Row 0 is still current, so the real button is elsewhere. Without this check the click below
    // might pass by way of the real button and say nothing about the painted one.
    EXPECT_FALSE(inViewport(remove).contains(painted));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, painted);
    ASSERT_TRUE(waitUntil([&] { return part("deletionCancel") != nullptr; }));
    QTest::mouseClick(part<QPushButton>("deletionCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.layers().count() == 0; }));
    // The click on the painted button also made its row current, and cancelling the deletion
    // leaves it so. The real button has followed: it describes the second vault and lies inside
    // that row's rectangle.
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(remove->accessibleDescription(), QStringLiteral("Acme - bob@example.org"));
    EXPECT_TRUE(row.contains(inViewport(remove)));

    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_EQ(remove->accessibleDescription(), kLabel);
    EXPECT_EQ(legacyList().value().size(), 1);
}

// A legacy vault opened by biometry in version 5: no password is asked and the first
// challenges serve the migration.
TEST_F(LegacyProFixture, ABiometricUnlockMigratesWithoutThePasswordDialog) {
    // The biometric opening is prepared in two places, a flag file beside the vault's other files
    // and the password in the host's secure store, both named after legacy user 4.
    legacy_pro_test::writeFile(folder, QStringLiteral("user4.BIOMETRICS"), "true");
    ChannelValue item = ChannelValue::object();
    item["itemKey"] = "user4.PASSWORD";
    item["itemValue"] = kPassword.toStdString();
    ASSERT_EQ(testing::await(app.linuxHost.channel->invokeMethod(
                                 QStringLiteral("upsertBiometricSecureItem"), item))
                  .value("status", ""),
              "ok");
    RedEvoraMigrationView *view = showView();
    int dialogs = 0;
    QTest::mouseClick(rowButton(view, "redEvoraMigrateButton"), Qt::LeftButton);
    const QString done =
        QStringLiteral("Vault ") + kLabel + QStringLiteral(" successfully migrated");
    ASSERT_TRUE(waitUntil(
        [&] {
            // Keeps the highest number of layers seen at each poll. Checking only at the end would
            // miss a dialog that had opened and closed by then.
            dialogs = std::max(dialogs, app.layers().count());
            return toasted(done, NotificationType::success);
        },
        20'000));
    EXPECT_EQ(dialogs, 0);
    // Exactly one request shows that the challenges obtained at the start were reused for the
    // migration and not asked for again.
    EXPECT_EQ(sent("v5/get-v5-or-v6-authentication-challenges"), 1);
    EXPECT_TRUE(legacyVault().hasBeenMigrated());
    EXPECT_FALSE(overlayShown());
}

TEST_F(LegacyProFixture, MigratesWithTheTypedPasswordAfterAWrongOne) {
    RedEvoraMigrationView *view = showView();
    QTest::mouseClick(rowButton(view, "redEvoraMigrateButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), QStringLiteral("Acme\n") + kAnn);
    submit(QStringLiteral("not it"));
    ASSERT_TRUE(waitUntil([&] { return !part<QLabel>("passwordError")->text().isEmpty(); }));
    // The wrong password was turned down before the device key migration was sent, so the server
    // account is still untouched and the same dialog can take a second attempt.
    EXPECT_EQ(sent("v5/migrate-device-authentication-key"), 0);
    submit(kPassword);
    const QString done =
        QStringLiteral("Vault ") + kLabel + QStringLiteral(" successfully migrated");
    // The conversion gets up to 20 seconds instead of the default wait. On a timeout the last
    // toast is printed, which is usually where the flow's own error shows.
    ASSERT_TRUE(waitUntil([&] { return toasted(done, NotificationType::success); }, 20'000))
        << (toasts.all.isEmpty() ? std::string() : toasts.all.last().text.toStdString());
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(app.layers().count(), 0);
    // The legacy entry is marked migrated (the migration screen drops it) and the professional
    // vault joined the vault list.
    EXPECT_TRUE(legacyVault().hasBeenMigrated());
    const auto pros = engine().vaultList()._rawVaultList().redEvoraList();
    ASSERT_EQ(pros.size(), 1);
    EXPECT_EQ(pros.at(0).email(), kAnn);
    EXPECT_EQ(toasts.all.size(), 1);
}

TEST_F(LegacyProFixture, ClosingThePasswordDialogMigratesNothing) {
    RedEvoraMigrationView *view = showView();
    QTest::mouseClick(rowButton(view, "redEvoraMigrateButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    QTest::mouseClick(part<QPushButton>("passwordCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app.layers().count() == 0; }));
    // The checks that follow assert that nothing happened, so a flow that wrongly carried on after
    // the dialog closed is given time to show itself.
    QTest::qWait(50);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(sent("v5/migrate-device-authentication-key"), 0);
    EXPECT_FALSE(legacyVault().hasBeenMigrated());
    EXPECT_TRUE(engine().vaultList()._rawVaultList().redEvoraList().isEmpty());
    EXPECT_TRUE(toasts.all.isEmpty());
}

// A server answering the challenge request with a bare 404 (a proxy, a moved server): the
// device's legacy vault, its only legacy key, stays; no password is asked.
TEST_F(LegacyProFixture, AServerWithoutChallengesKeepsTheLegacyVaultInBothFlows) {
    RedEvoraMigrationView *view = showView();
    // The two flows ask for their challenges through different operations, so each pass scripts
    // the fault on the operation its own button uses.
    const struct {
        const char *button;
        const char *operation;
    } flows[] = {{"redEvoraMigrateButton", "v5/get-v5-or-v6-authentication-challenges"},
                 {"redEvoraReadOnlyButton", "v5/get-authentication-challenges"}};
    for (const auto &flow : flows) {
        SCOPED_TRACE(flow.button);
        // The whole toast list is compared below, so the first flow's message must not be left
        // over when the second one runs.
        toasts.all.clear();
        server().script(QString::fromLatin1(flow.operation),
                        OrgServerFault::raw(404, QByteArray()));
        QTest::mouseClick(rowButton(view, flow.button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
        EXPECT_EQ(toasts.all,
                  (QList<testing::RecordingToastSink::Toast>{
                      {QStringLiteral("Unauthorized email address."), NotificationType::error}}));
        EXPECT_EQ(app.layers().count(), 0);
        EXPECT_FALSE(overlayShown());
        ASSERT_EQ(legacyList().value().size(), 1);
        EXPECT_FALSE(legacyVault().hasBeenMigrated());
    }
}

TEST_F(LegacyProFixture, OpensTheLegacyVaultReadOnlyUnderTheNegatedId) {
    RedEvoraMigrationView *view = showView();
    QTest::mouseClick(rowButton(view, "redEvoraReadOnlyButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    submit(QStringLiteral("not it"));
    ASSERT_TRUE(waitUntil([&] { return !part<QLabel>("passwordError")->text().isEmpty(); }));
    submit(kPassword);
    ASSERT_TRUE(waitUntil([&] { return pushes.contains(QStringLiteral("vaultScreen")); }, 20'000));
    EXPECT_EQ(context().currentVault().isPro, true);
    // The legacy id 4 becomes index -4, which sets this opening apart from the migrated vault of
    // the last test, whose index is the registry id unchanged.
    EXPECT_EQ(context().currentVault().index, -kLegacyId);
    auto *screen = qobject_cast<VaultScreen *>(app.navigator().current());
    ASSERT_NE(screen, nullptr);
    bool banner = false;
    // Looks for the text in any visible label instead of by object name; a hidden label with the
    // same text does not count.
    for (QLabel *label : screen->findChildren<QLabel *>()) {
        banner = banner ||
                 (label->isVisible() && label->text().contains(QStringLiteral("READ ONLY MODE")));
    }
    EXPECT_TRUE(banner);
    EXPECT_FALSE(overlayShown());
    // The legacy vault stays listed, unmigrated.
    ASSERT_EQ(legacyList().value().size(), 1);
    EXPECT_FALSE(legacyVault().hasBeenMigrated());
    app.navigator().popToRoot();
}

TEST_F(LegacyProFixture, DeletesTheLegacyVaultOnlyOnConfirmation) {
    RedEvoraMigrationView *view = showView();
    // Cancelling has to come first, because confirming removes the only entry and leaves no row
    // for a second pass.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        QTest::mouseClick(rowButton(view, "redEvoraDeleteButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return part("deletionConfirm") != nullptr; }));
        EXPECT_EQ(part<QLabel>("dialogMessage")->text(), QStringLiteral("Remove this vault?"));
        QTest::mouseClick(part<QPushButton>(confirm ? "deletionConfirm" : "deletionCancel"),
                          Qt::LeftButton);
        // The two answers end differently. Confirming is finished when its toast appears;
        // cancelling gives no toast, so the test waits for the dialog to close and then a little
        // longer for any unwanted effect.
        if (confirm) {
            ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return app.layers().count() == 0; }));
            QTest::qWait(20);
        }
        EXPECT_FALSE(overlayShown());
    }
    // The list is never cleared between the passes, so a single toast here also proves that the
    // cancelled pass reported nothing.
    EXPECT_EQ(toasts.all, (QList<testing::RecordingToastSink::Toast>{
                              {QStringLiteral("Vault and associated data deleted"),
                               NotificationType::success}}));
    EXPECT_TRUE(legacyList().value().isEmpty());
}

// Both flows offer the legacy reset from the password dialog, on the flow's own legacy vault;
// the dialog waits under the reset page for the password it gives back.
TEST_F(LegacyProFixture, TheForgottenPasswordOpensTheLegacyResetInBothFlows) {
    RedEvoraMigrationView *view = showView();
    for (const char *button : {"redEvoraMigrateButton", "redEvoraReadOnlyButton"}) {
        SCOPED_TRACE(button);
        pushes.clear();
        QTest::mouseClick(rowButton(view, button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        QTest::mouseClick(part<QPushButton>("passwordForgotten"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !pushes.isEmpty(); }));
        EXPECT_EQ(pushes, QStringList{QStringLiteral("redEvoraResetPasswordV5Screen")});
        // The reset page is pushed on the navigator while the dialog lives in the layer host, so
        // the dialog is still the top layer, both now and after the page is popped.
        EXPECT_NE(dialog(), nullptr);
        app.navigator().pop();
        ASSERT_NE(dialog(), nullptr);
        QTest::mouseClick(part<QPushButton>("passwordCancel"), Qt::LeftButton);
        // Waiting for the overlay as well as the layers makes sure the first flow has finished
        // before the loop clicks the second button.
        ASSERT_TRUE(waitUntil([&] { return app.layers().count() == 0 && !overlayShown(); }));
        EXPECT_FALSE(legacyVault().hasBeenMigrated());
        app.navigator().popToRoot();
    }
}

// The migration screen rebuilds its tabs when the legacy list changes: a flow outlives its view.
TEST_F(LegacyProFixture, AFlowWhoseViewWasDestroyedEndsQuietly) {
    QPointer<RedEvoraMigrationView> view = showView();
    // Shared with the running flow, so the flag stays valid for as long as either the test or the
    // flow still needs it.
    auto resumed = std::make_shared<bool>(false);
    testing::keepVoid(view->migrateRedEvora(legacyVault()), resumed);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // Destroyed while the flow is suspended on the dialog. The dialog belongs to the layer host
    // and survives, so cancelling it resumes a flow whose view no longer exists.
    delete view.data();
    QTest::mouseClick(part<QPushButton>("passwordCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *resumed; }));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(app.layers().count(), 0);
    EXPECT_FALSE(legacyVault().hasBeenMigrated());
}

// A vault enrolled in this version whose organisation still keeps the user's data in the legacy
// form: its challenge request answers legacy challenges.
struct EnrolledLegacyData : LegacyProFixture {
    void SetUp() override {
        LegacyProFixture::SetUp();
        auto &registry = engine().vaultList();
        // The engine is already running at this point, so the vault is enrolled through the live
        // registry, not through files. The second part of the result is the id by which the engine
        // finds it afterwards.
        pro = testing::await(registry.initNonValidatedRedEvora(
                                 kAnn, org.baseUrl(), RedEvoraConfig({.bankName = "Acme"})))
                  .second;
        // The device id is only known once the vault is enrolled, so the legacy account has to be
        // set up after it and under that id, not under kDevice.
        const QString deviceId = engine().redEvora(pro)->description().deviceId();
        setLegacyAccount(deviceId, QString());
        testing::OrgServerV5Data data;
        // The server receives the challenge as base64, but the expected response is computed from
        // the raw bytes. Both must come from this one value, together with the same password and
        // salt, or the right password would be refused.
        const QByteArray challenge = TrelvaneCryptographyV2::generateSecureRandomBytes(32);
        data.passwordChallenge = QString::fromLatin1(challenge.toBase64());
        data.passwordDerivationSalt = kSalt;
        data.passwordChallengeResponse = host::LegacyCipher::passwordChallengeResponse(
            kPassword, challenge, *host::LegacyCipher::fromBase64(kSalt));
        data.encryptedData = Json();
        data.sharedItems = Json::array();
        server().setUserV5Data(kAnn, data);
        server().setUserNeedsMigration(kAnn, true);
    }
    DeviceAndPasswordChallengeV5 legacyChallenge() {
        // Each call asks the server again, so a test gets its own challenge. The answer must be
        // the legacy alternative, which also confirms that the server data set up above is seen as
        // not yet migrated.
        const auto challenges = testing::await(engine().vaultList().getRedEvoraChallenges(pro));
        EXPECT_TRUE(challenges &&
                    std::holds_alternative<DeviceAndPasswordChallengeV5>(*challenges));
        return std::get<DeviceAndPasswordChallengeV5>(*challenges);
    }
    bool unlocked() { return engine().redEvora(pro)->value().unlocked() != nullptr; }

    std::int64_t pro = -1;
};

TEST_F(EnrolledLegacyData, ClosingThePasswordDialogYieldsFalse) {
    const QPointer<QWidget> from(app.home);
    auto answer =
        testing::start(migrateRedEvoraThenUnlock(context(), from, pro, legacyChallenge()));
    // No biometry on this host: straight to the dialog, without "Forgotten password".
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(part("passwordForgotten"), nullptr);
    EXPECT_FALSE(overlayShown());
    submit(QStringLiteral("not it"));
    ASSERT_TRUE(waitUntil([&] { return !part<QLabel>("passwordError")->text().isEmpty(); }));
    EXPECT_NE(dialog(), nullptr);
    QTest::mouseClick(part<QPushButton>("passwordCancel"), Qt::LeftButton);
    // The result is read only after the flow has resumed. False means the user gave up: the vault
    // stays locked and no toast is shown, even though a wrong password was tried first.
    ASSERT_TRUE(waitUntil([&] { return answer->resumed; }));
    EXPECT_FALSE(answer->value);
    EXPECT_FALSE(unlocked());
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(toasts.all.isEmpty());
}

// Through the vault list's selection: the warning, the password, then the vault screen.
TEST_F(EnrolledLegacyData, TheRightPasswordMigratesUnlocksAndOpensTheVault) {
    auto resumed = std::make_shared<bool>(false);
    testing::keepVoid(onVaultSelected(context(), app.home, pro, true), resumed);
    ASSERT_TRUE(waitUntil([&] { return part("migrationContinue") != nullptr; }));
    QTest::mouseClick(part<QPushButton>("migrationContinue"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // A challenge that expires during the conversion is asked again once, inside the migration.
    server().expireChallenges();
    // The dialog already holds its challenge when the server drops it, so the right password is
    // first sent against an expired one.
    submit(kPassword);
    ASSERT_TRUE(waitUntil([&] { return *resumed; }, 20'000));
    // One authentication against the expired challenge and one against its replacement. A count of
    // 1 would mean the expiry was never met, and 3 or more that the retry was repeated.
    EXPECT_EQ(sent("v5/authenticate"), 2);
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(pushes, QStringList{QStringLiteral("vaultScreen")});
    // Unlike the read-only opening, the migrated vault is current under its own registry id, not a
    // negated one.
    EXPECT_EQ(context().currentVault().index, pro);
    EXPECT_FALSE(overlayShown());
    // The next selection meets current-generation challenges.
    const auto challenges = testing::await(engine().vaultList().getRedEvoraChallenges(pro));
    ASSERT_TRUE(challenges.has_value());
    EXPECT_FALSE(std::holds_alternative<DeviceAndPasswordChallengeV5>(*challenges));
    app.navigator().popToRoot();
}

} // namespace
} // namespace trelvane::app::migration_pro_test
