// The password settings of a vault over the real engine and the personal-sync stand-in: the
// layouts, changing and removing the master password behind its checks, the forgotten-password
// section with contacts made for the test, and the trusted-contact picker.
#include "app/features/master_password/create_password_screen.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/features/trusted_contacts/trusted_contact_picker.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_settings/vault_password_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "model/trelvane_event.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "testing/silent_connectivity.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/core/perso_vault_contacts/contacts_test_support.h"
#include "trelvane_core.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using test_support::waitUntil;
using testing::RecordingToastSink;

// SetUp registers this text on the "Work" vault. Tests type it as the right password and, after a
// change or a removal, check that it no longer opens the vault.
const QString kPassword = QStringLiteral("c0rrect Horse battery");

using testing::SilentConnectivity;

// A cancelled picker also finishes, but with an empty value, so the value alone cannot tell
// "cancelled" from "still open". The separate flag makes that difference.
struct PickerAnswer {
    bool resumed = false;
    std::optional<QString> value;
};

// Both parameters are taken by value so that they live in the coroutine's frame while it is
// suspended. The caller drops the returned task and passes a temporary as the call, and a
// reference to either argument could dangle after the first suspension.
QCoro::Task<void> keepPick(QCoro::Task<std::optional<QString>> call,
                           std::shared_ptr<PickerAnswer> into) {
    // The value is stored before the flag is raised, because the test waits on the flag and then
    // reads the value at once.
    into->value = co_await std::move(call);
    into->resumed = true;
}

// The harness's window over a started engine with two personal vaults, "Family" without master
// password and "Work" with one, both unlocked.
struct VaultPasswordTest : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        testing::await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        testing::await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        // The fixture keeps the index and not the orchestrator. The helpers look the vault up
        // again by index each time they need it.
        family = testing::await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = testing::await(registry.createPersoVault(QStringLiteral("Work"))).index();
        // A vault is created without a password, so both are first opened that way. "Work" is then
        // given its password while it is open, which is why the tests start with an open vault
        // that has one.
        testing::await(vault(family)->authWithoutPassword());
        testing::await(vault(work)->authWithoutPassword());
        testing::await(vault(work)->registerPassword(kPassword));
        ASSERT_TRUE(vault(work)->hasPassword());
        context().setToastSink(&toasts);
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    // The screen is built from the context alone, so the current vault has to be set before the
    // constructor runs. The navigator takes the screen over: use the returned pointer while the
    // screen is on the stack, and do not delete it.
    VaultPassword *open(bool isPro, std::int64_t index) {
        context().setCurrentVault({isPro, index});
        auto *screen = new VaultPassword(context());
        app.navigator().push(screen);
        return screen;
    }
    // Searches the whole subtree by object name and type. A null parent, an unknown name and a
    // widget of another type all give null, so a lookup in a dialog that is not open can be
    // written without a check of its own.
    template <typename W = QWidget> W *part(QWidget *in, const char *name) {
        return in ? in->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    // isVisibleTo() asks whether the part would show if the screen did, so the answer does not
    // depend on the window around the screen. A part that does not exist counts as not shown.
    bool shown(QWidget *screen, const char *name) {
        QWidget *widget = part(screen, name);
        return widget && widget->isVisibleTo(screen);
    }
    // Stricter than shown(): the button's ancestors have to be visible too, as they would for a
    // user. A failed ASSERT fails the test but returns from this helper only, so the calling test
    // still runs on to its next line.
    void press(QWidget *in, const char *name) {
        auto *button = part<QPushButton>(in, name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The tests read null as "no dialog is open" and wait for it after a cancel or a confirmation.
    Layer *top() { return app.layers().top(); }
    // Null both when nothing is open and when the top layer is some other dialog, such as the
    // removal warning. Waiting for non-null therefore waits for the password dialog itself.
    PasswordDialog *passwordDialog() { return qobject_cast<PasswordDialog *>(top()); }
    // Call this once a wait has found the password dialog, since the field is used without a null
    // check. The field is cleared first because key clicks add to its text, and a second try would
    // otherwise be appended to the first.
    void typePassword(const QString &text) {
        auto *field = part<QLineEdit>(passwordDialog(), "passwordField");
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
        QTest::mouseClick(part<QPushButton>(passwordDialog(), "passwordContinue"), Qt::LeftButton);
    }

    // Contacts as the vault's own events make them: added, then confirmed unless pending, then
    // given the password backup when asked.
    struct FixtureContact {
        const char *id;
        const char *name;
        bool pending;
        bool holdsBackup;
    };
    // The events of one contact are queued in the order in which they depend on each other. For
    // example {"r3", "Chloé", false, true} queues three events, namely added, confirmed and
    // backup, while {"r1", "Paula", true, false} queues just the first and so stays pending.
    void addContacts(std::int64_t index, const QList<FixtureContact> &contacts) {
        auto controller = vault(index);
        for (const FixtureContact &c : contacts) {
            const QString id = QString::fromLatin1(c.id);
            // The id is plain ASCII, but the name may hold accents, as in "Chloé", and has to be
            // decoded as UTF-8. Each contact gets a freshly generated key.
            controller->_queueEvent(TrelvaneEvent::addTrustedContact(
                {.contactRelationshipID = id,
                 .name = QString::fromUtf8(c.name),
                 .secretKey = QString::fromLatin1(
                     TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64())}));
            if (!c.pending) {
                // The server id is derived from the relationship id, "r2" giving "r2-vault", so
                // contacts with different ids never share one.
                controller->_queueEvent(TrelvaneEvent::confirmTrustedContact(
                    {.contactRelationshipID = id, .serverId = id + QStringLiteral("-vault")}));
            }
            if (c.holdsBackup) {
                controller->_queueEvent(
                    TrelvaneEvent::myPasswordBackup({.contactRelationshipID = id}));
            }
        }
        // Runs after the loop, when the events of the whole batch are queued. The tests read the
        // contacts or the screen right after this helper returns.
        controller->_refreshTrustedContactList();
        controller->initWithEvents();
    }

    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    RecordingToastSink toasts;
    // Stays -1 until SetUp has created the vault.
    std::int64_t family = -1;
    std::int64_t work = -1;
};

TEST_F(VaultPasswordTest, TheLayoutFollowsTheKindOfVaultAndItsPassword) {
    // The professional vault is described by hand and never enrolled, as the layout is all that is
    // looked at. The index 500 has to be the same here, in the map key and in the table below.
    RedEvoraPublicDescription description(
        {.index = 500,
         .deviceId = QStringLiteral("device-500"),
         .email = QStringLiteral("ann@example.org"),
         .config = RedEvoraConfig({.bankName = QStringLiteral("Acme")}),
         .serverUrl = QStringLiteral("http://127.0.0.1:9"),
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
    TrelvaneCore::instance(app.core).vaultList().redEvoraOrchestrators().insertOrAssign(
        500, std::make_shared<RedEvoraOrchestrator>(app.core, description));

    // Each row sorts the same eight parts into shown and hidden: 3 and 5, 5 and 3, then 2 and 6. A
    // part added to the screen belongs in one of the two lists of each row, or that layout leaves
    // it unchecked.
    const struct {
        const char *vault;
        bool isPro;
        std::int64_t index;
        QList<const char *> visible;
        QList<const char *> hidden;
    } cases[] = {
        {"personal without password",
         false,
         family,
         {"vaultPasswordPersoText", "vaultPasswordDeviceSpecific", "vaultPasswordDefine"},
         {"vaultPasswordProText", "vaultPasswordEdit", "vaultPasswordRemove",
          "vaultPasswordBiometry", "personalForgottenPassword"}},
        {"personal with password",
         false,
         work,
         {"vaultPasswordPersoText", "vaultPasswordDeviceSpecific", "vaultPasswordEdit",
          "vaultPasswordRemove", "personalForgottenPassword"},
         {"vaultPasswordProText", "vaultPasswordDefine", "vaultPasswordBiometry"}},
        {"professional",
         true,
         500,
         {"vaultPasswordProText", "vaultPasswordEdit"},
         {"vaultPasswordPersoText", "vaultPasswordDeviceSpecific", "vaultPasswordRemove",
          "vaultPasswordDefine", "vaultPasswordBiometry", "personalForgottenPassword"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vault);
        VaultPassword *screen = open(c.isPro, c.index);
        // Lets events posted while the screen opened run before the checks. A hidden part gives no
        // signal to wait for, so a short fixed wait stands in.
        QTest::qWait(20);
        EXPECT_EQ(part<QLabel>(screen, "vaultPasswordTitle")->text(),
                  QStringLiteral("Vault's password & biometry"));
        for (const char *name : c.visible) {
            EXPECT_TRUE(shown(screen, name)) << name;
        }
        for (const char *name : c.hidden) {
            EXPECT_FALSE(shown(screen, name)) << name;
        }
        app.navigator().pop();
    }
}

TEST_F(VaultPasswordTest, DefineAndEditAskForTheNewPasswordOnlyAfterTheCurrentOne) {
    // Without password: straight to the new one.
    VaultPassword *screen = open(false, family);
    press(screen, "vaultPasswordDefine");
    // The flow behind the button is asynchronous, so the new screen is waited for and not read
    // straight after the click.
    ASSERT_TRUE(waitUntil([&] {
        return app.navigator().current()->objectName() == QStringLiteral("createPasswordScreen");
    }));
    // The first pop leaves the create-password screen, the second the settings screen under it, so
    // that the "Work" part starts without either.
    app.navigator().pop();
    app.navigator().pop();

    screen = open(false, work);
    press(screen, "vaultPasswordEdit");
    ASSERT_TRUE(waitUntil([&] { return passwordDialog() != nullptr; }));
    EXPECT_EQ(part<QLabel>(passwordDialog(), "dialogTitle")->text(),
              QStringLiteral("Type your master password to continue"));
    // A wrong password keeps the dialog, with its line, and asks for nothing new.
    typePassword(QStringLiteral("not it"));
    // The label can be kept across the check because a wrong password leaves the same dialog open.
    auto *error = part<QLabel>(passwordDialog(), "passwordError");
    ASSERT_TRUE(waitUntil([&] { return error->text() == QStringLiteral("Wrong password"); }));
    EXPECT_EQ(app.navigator().current(), screen);
    // Cancelled: nothing follows.
    QTest::mouseClick(part<QPushButton>(passwordDialog(), "passwordCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
    // The dialog being closed does not yet mean that the flow behind it has ended. The wait gives
    // a flow that went on by mistake the time to push a screen, which the next line would then
    // catch.
    QTest::qWait(20);
    EXPECT_EQ(app.navigator().current(), screen);

    press(screen, "vaultPasswordEdit");
    ASSERT_TRUE(waitUntil([&] { return passwordDialog() != nullptr; }));
    typePassword(kPassword);
    ASSERT_TRUE(waitUntil([&] {
        return app.navigator().current()->objectName() == QStringLiteral("createPasswordScreen");
    }));
    // Typing the current password only opens the way to the next screen: its dialog is already
    // closed and the vault still has its password.
    EXPECT_EQ(top(), nullptr);
    EXPECT_TRUE(vault(work)->hasPassword());
    app.navigator().pop();
}

TEST_F(VaultPasswordTest, ChangingThePasswordOpensWithTheNewOneOnly) {
    // Works on the engine alone, without the screen. "Work" already has a password from SetUp, so
    // this registers a second one over it, and both are then tried against the vault.
    const QString next = QStringLiteral("an0ther Staple");
    testing::await(vault(work)->registerPassword(next));
    EXPECT_THROW(testing::await(vault(work)->authWithPassword(kPassword, true)),
                 WrongMasterPasswordException);
    EXPECT_NO_THROW(testing::await(vault(work)->authWithPassword(next, true)));
}

TEST_F(VaultPasswordTest, RemovingNeedsTheWarningAndTheCurrentPassword) {
    VaultPassword *screen = open(false, work);
    // The warning and the password dialog are both layers, so the warning is recognised by its
    // object name. A wait for just any layer could be met by the wrong one.
    auto confirmation = [&] {
        return top() && top()->objectName() == QStringLiteral("confirmationDialog");
    };

    // Cancel at the warning.
    press(screen, "vaultPasswordRemove");
    ASSERT_TRUE(waitUntil(confirmation));
    EXPECT_EQ(part<QLabel>(top(), "dialogTitle")->text(), QStringLiteral("Warning"));
    EXPECT_EQ(part<QLabel>(top(), "dialogMessage")->text(),
              QStringLiteral("You are about to remove the password that is used to encrypt your "
                             "data.\nThis decreases the protection of your data if your device is "
                             "lost or stolen.\nYou should not do that if your device is not "
                             "itself protected by a password."));
    QTest::mouseClick(part<QPushButton>(top(), "confirmationCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
    // Cancelling must not lead on to the password dialog. The wait leaves time for one to appear
    // before the layers are looked at again.
    QTest::qWait(20);
    EXPECT_EQ(top(), nullptr);

    // Cancel at the password, after a wrong one.
    press(screen, "vaultPasswordRemove");
    ASSERT_TRUE(waitUntil(confirmation));
    QTest::mouseClick(part<QPushButton>(top(), "confirmationConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return passwordDialog() != nullptr; }));
    typePassword(QStringLiteral("wrong"));
    auto *error = part<QLabel>(passwordDialog(), "passwordError");
    ASSERT_TRUE(waitUntil([&] { return error->text() == QStringLiteral("Wrong password"); }));
    QTest::mouseClick(part<QPushButton>(passwordDialog(), "passwordCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
    // A cancelled removal shows no toast, so there is nothing to wait for. The pause lets the flow
    // finish before the password, the toasts and the layout are checked.
    QTest::qWait(50);
    EXPECT_TRUE(vault(work)->hasPassword());
    EXPECT_TRUE(toasts.all.isEmpty());
    EXPECT_TRUE(shown(screen, "vaultPasswordRemove"));

    // Through both: the password goes, and the screen turns to its no-password layout.
    press(screen, "vaultPasswordRemove");
    ASSERT_TRUE(waitUntil(confirmation));
    QTest::mouseClick(part<QPushButton>(top(), "confirmationConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return passwordDialog() != nullptr; }));
    typePassword(kPassword);
    // The success toast is the sign that the removal is done. The state, the layout and the
    // loading overlay are then read without a further wait, so they have to be settled by the time
    // it is seen.
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }, 15000));
    EXPECT_EQ(toasts.all.first(), (RecordingToastSink::Toast{QStringLiteral("Password removed"),
                                                             NotificationType::success}));
    EXPECT_FALSE(vault(work)->hasPassword());
    // This is the same screen object as before the removal, not a reopened one, so the layout has
    // to change by itself.
    EXPECT_TRUE(shown(screen, "vaultPasswordDefine"));
    EXPECT_FALSE(shown(screen, "vaultPasswordRemove"));
    EXPECT_FALSE(shown(screen, "personalForgottenPassword"));
    EXPECT_FALSE(context().loading().isLoading());
    // The old password no longer opens the vault; the built-in one does.
    EXPECT_THROW(testing::await(vault(work)->authWithPassword(kPassword, true)),
                 WrongMasterPasswordException);
    EXPECT_NO_THROW(testing::await(vault(work)->authWithoutPassword(true)));
}

// The change is kept in the vault before it is synchronised: a synchronisation that fails after
// it (its failure goes to the synchronisation button) does not undo it, and the screen says so.
TEST_F(VaultPasswordTest, ARemovalKeptLocallyIsDoneEvenWhenTheServerFails) {
    VaultPassword *screen = open(false, work);
    // All operation paths of the server model are made to fail, so the test does not depend on
    // which request the synchronisation sends first. This comes after SetUp, whose vaults were
    // created against a working server.
    for (const QString &path : testing::SyncServerModel::operationPaths()) {
        sync.injectFault(path, testing::HttpFault::serverError(), 1000);
    }
    press(screen, "vaultPasswordRemove");
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    QTest::mouseClick(part<QPushButton>(top(), "confirmationConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return passwordDialog() != nullptr; }));
    typePassword(kPassword);
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }, 15000));
    // Gives a late second toast the time to arrive, so that the comparison of the whole list below
    // would catch it.
    QTest::qWait(50);
    // Shows that a synchronisation really ran and failed. Without this check the test would also
    // pass if none had been started.
    EXPECT_EQ(synchronizationState(app.core).value().kind(), SyncState::Kind::failure);
    EXPECT_FALSE(vault(work)->hasPassword());
    EXPECT_EQ(toasts.all, (QList<RecordingToastSink::Toast>{
                              {QStringLiteral("Password removed"), NotificationType::success}}));
    EXPECT_TRUE(shown(screen, "vaultPasswordDefine"));
}

TEST_F(VaultPasswordTest, TheForgottenPasswordSectionFollowsTheConfirmedContacts) {
    // One screen stays open through all the steps, and the contacts add up: a step starts from
    // what the earlier ones left in the vault.
    VaultPassword *screen = open(false, work);
    auto *section = part<PersonalForgottenPassword>(screen, "personalForgottenPassword");
    auto holderNames = [&] {
        QStringList names;
        for (const Contact &c : section->holders()) {
            names.append(c.name);
        }
        return names;
    };
    // The check below looks these names up with contains(), which compares the pointers and not
    // the characters. The rows have to use these variables, since the same text written again as a
    // literal may have another address.
    const char *noContact = "forgottenPasswordNoContact";
    const char *notActivated = "forgottenPasswordNotActivated";
    const char *activate = "forgottenPasswordActivate";
    const char *activated = "forgottenPasswordActivated";
    const char *list = "forgottenPasswordHolders";
    const char *addAnother = "forgottenPasswordAddAnother";

    const struct {
        const char *state;
        QList<FixtureContact> added;
        QList<const char *> visible;
        QStringList holders;
    } steps[] = {
        {"no contact", {}, {noContact}, {}},
        {"pending only", {{"r1", "Paula", true, false}}, {noContact}, {}},
        {"confirmed, no holder", {{"r2", "Bruno", false, false}}, {notActivated, activate}, {}},
        {"a holder and a candidate",
         {{"r3", "Chloé", false, true}},
         {activated, list, addAnother},
         {QStringLiteral("Chloé")}},
        {"every confirmed contact holds it",
         {{"r2", "Bruno", false, true}},
         {activated, list},
         {QStringLiteral("Chloé")}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.state);
        // The last step is recognised by its label, so renaming it means changing the table and
        // both comparisons. Bruno already exists as "r2" since the third step: going through
        // addContacts() would add him again, so just the backup event is queued.
        if (QString::fromLatin1(step.state) == QStringLiteral("every confirmed contact holds it")) {
            // Bruno is given the backup by his own event.
            vault(work)->_queueEvent(
                TrelvaneEvent::myPasswordBackup({.contactRelationshipID = QStringLiteral("r2")}));
            vault(work)->_refreshTrustedContactList();
            vault(work)->initWithEvents();
        } else if (!step.added.isEmpty()) {
            addContacts(work, step.added);
        }
        // Runs right after the rebuild with no wait, so the section has to follow the vault at
        // once. Comparing with contains() checks both directions: listed parts must show and the
        // others must not.
        for (const char *name : {noContact, notActivated, activate, activated, list, addAnother}) {
            EXPECT_EQ(shown(section, name), step.visible.contains(name)) << name;
        }
        if (QString::fromLatin1(step.state) == QStringLiteral("every confirmed contact holds it")) {
            // Bruno comes first although Chloé was given her backup a step earlier, so the holders
            // are not listed in the order of the handing over.
            EXPECT_EQ(holderNames(), (QStringList{"Bruno", "Chloé"}));
        } else {
            EXPECT_EQ(holderNames(), step.holders);
        }
    }
    auto *view = part<QListView>(section, list);
    // Two rows out of three contacts: Paula is still pending and holds nothing.
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Deactivate forgotten password procedure"));
}

TEST_F(VaultPasswordTest, ActivationOffersTheCandidatesAndNeverShowsAFailureAsDone) {
    addContacts(work, {{"r1", "Paula", true, false},
                       {"r2", "Bruno", false, false},
                       {"r3", "Chloé", false, false}});
    VaultPassword *screen = open(false, work);
    auto *section = part<PersonalForgottenPassword>(screen, "personalForgottenPassword");
    press(section, "forgottenPasswordActivate");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TrustedContactPicker *>(top()) != nullptr; }));
    auto *picker = qobject_cast<TrustedContactPicker *>(top());
    // The pending contact is not offered.
    ASSERT_EQ(picker->choices()->count(), 2);
    EXPECT_EQ(picker->choices()->itemText(0), QStringLiteral("Bruno"));
    EXPECT_EQ(picker->choices()->itemText(1), QStringLiteral("Chloé"));
    // Index 1 is Chloé, as checked just above.
    picker->choices()->setCurrentIndex(1);
    QTest::mouseClick(picker->okButton(), Qt::LeftButton);
    // These contacts were never really made on the server: the backup cannot be handed over.
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }, 15000));
    // The pause comes before the count so that a second toast, above all a success after the
    // error, would be seen.
    QTest::qWait(50);
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all.first().type, NotificationType::error);
    // Only the start is compared, because the text after the colon depends on how the handing over
    // failed.
    EXPECT_TRUE(toasts.all.first().text.startsWith(
        QStringLiteral("Cannot activate forgotten password procedure: ")))
        << toasts.all.first().text.toStdString();
    EXPECT_FALSE(context().loading().isLoading());
}

// A contact who really accepted the invitation: the backup is handed over, the contact joins the
// holders once the vault's state is rebuilt, and withdrawing it after the warning undoes that.
TEST_F(VaultPasswordTest, ActivatingAndDeactivatingWithARealContact) {
    contacts_test::User bruno(sync.baseUrl());
    auto mine = vault(work);
    const PhysicalDataTransferDTO code = testing::await(mine->generateTrustedContactInvitation(
        QStringLiteral("Ann"), QStringLiteral("Bruno"), false));
    const TrustedContactData data = testing::await(
        bruno.vault->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
    testing::await(bruno.vault->acceptTrustedContactRelationship(data, QStringLiteral("Ann")));
    // Bruno accepted on his own side, so this vault learns of it through the server. The two
    // assertions below make sure the contact is there and confirmed before the screen is tried.
    testing::await(mine->launchFullSynchro());
    ASSERT_EQ(contactsOf(mine->value()).size(), 1);
    ASSERT_FALSE(contactsOf(mine->value()).first().invitationPending);

    VaultPassword *screen = open(false, work);
    auto *section = part<PersonalForgottenPassword>(screen, "personalForgottenPassword");
    press(section, "forgottenPasswordActivate");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TrustedContactPicker *>(top()) != nullptr; }));
    auto *picker = qobject_cast<TrustedContactPicker *>(top());
    picker->choices()->setCurrentIndex(0);
    QTest::mouseClick(picker->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }, 15000));
    EXPECT_EQ(toasts.all, (QList<RecordingToastSink::Toast>{
                              {QStringLiteral("Forgotten password procedure activated"),
                               NotificationType::success}}));
    // Waited for separately from the toast, since the holders follow the rebuilt state and may
    // come later.
    ASSERT_TRUE(waitUntil([&] { return section->holders().size() == 1; }));
    EXPECT_EQ(section->holders().first().name, QStringLiteral("Bruno"));
    // The one contact now holds the backup, so no candidate is left to add.
    EXPECT_FALSE(shown(section, "forgottenPasswordAddAnother"));

    auto *view = part<QListView>(section, "forgottenPasswordHolders");
    // The row's rectangle comes from the view's layout, so the view has to be visible and have a
    // width before a click position can be worked out.
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->width() > 0; }));
    // The delete button is not a widget that could be found by name: the delegate gives its place
    // inside the row. visualRect() is in viewport coordinates, which is why the click goes to the
    // viewport and not to the view.
    const QRect row = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      BackupHolderDelegate::deleteButtonRect(row).center());
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    QTest::mouseClick(part<QPushButton>(top(), "confirmationConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() == 2; }, 15000));
    EXPECT_EQ(toasts.all.last(),
              (RecordingToastSink::Toast{QStringLiteral("Forgotten password procedure deactivated"),
                                         NotificationType::success}));
    ASSERT_TRUE(waitUntil([&] { return section->holders().isEmpty(); }));
    EXPECT_TRUE(shown(section, "forgottenPasswordActivate"));
}

// The screen leaves while its dialog is open: the dialog closes and the flow ends, changing
// nothing.
TEST_F(VaultPasswordTest, LeavingTheScreenMidFlowChangesNothing) {
    // The first round leaves while the warning is open. The second confirms the warning first and
    // leaves at the password dialog.
    for (const char *at : {"warning", "password"}) {
        SCOPED_TRACE(at);
        VaultPassword *screen = open(false, work);
        press(screen, "vaultPasswordRemove");
        ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
        if (QString::fromLatin1(at) == QStringLiteral("password")) {
            QTest::mouseClick(part<QPushButton>(top(), "confirmationConfirm"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return passwordDialog() != nullptr; }));
        }
        // Nothing in the dialog is clicked: popping the screen has to close it. The screen pointer
        // must not be used from here on.
        app.navigator().pop();
        ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
        QTest::qWait(50);
        EXPECT_TRUE(vault(work)->hasPassword());
        EXPECT_TRUE(toasts.all.isEmpty());
    }
}

TEST_F(VaultPasswordTest, CancellingADeactivationChangesNothing) {
    addContacts(work, {{"r3", "Chloé", false, true}});
    VaultPassword *screen = open(false, work);
    auto *view = part<QListView>(screen, "forgottenPasswordHolders");
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->width() > 0; }));
    // By the keyboard: Delete on the focused row.
    view->setFocus();
    // Delete acts on the current row, so the key is sent once the focus has made a row current.
    ASSERT_TRUE(waitUntil([&] { return view->currentIndex().isValid(); }));
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
    EXPECT_EQ(part<QLabel>(top(), "dialogTitle")->text(),
              QStringLiteral("Forgotten password procedure deactivation"));
    EXPECT_EQ(part<QLabel>(top(), "dialogMessage")->text(),
              QStringLiteral("You will not be able to recover your master password from Chloé Do "
                             "you want to proceed?"));
    QTest::mouseClick(part<QPushButton>(top(), "confirmationCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top() == nullptr; }));
    QTest::qWait(50);
    EXPECT_TRUE(toasts.all.isEmpty());
    // Read from the vault's contacts and not from the screen, so it shows that the backup itself
    // is untouched.
    EXPECT_EQ(contactList(context()).first().hasMyMasterPasswordBackup, true);
}

TEST_F(VaultPasswordTest, ThePickerEnablesOkOnceAContactIsChosenAndAnswersItsId) {
    // No screen is opened in this test to set the current vault, and contactList() at the end
    // reads the contacts through the context.
    context().setCurrentVault({false, work});
    const QList<Contact> contacts = {
        {.id = QStringLiteral("a"), .name = QStringLiteral("Ann"), .invitationPending = false},
        {.id = QStringLiteral("b"), .name = QStringLiteral("Bob"), .invitationPending = false}};
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen" : "cancelled");
        // A new answer for each round: with a shared one, the second round would start with the
        // flag already raised by the first.
        auto answer = std::make_shared<PickerAnswer>();
        keepPick(showTrustedContactPicker(app.home, contacts), answer);
        ASSERT_TRUE(waitUntil([&] { return top() != nullptr; }));
        auto *picker = qobject_cast<TrustedContactPicker *>(top());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(part<QLabel>(picker, "dialogTitle")->text(), QStringLiteral("Select a contact"));
        EXPECT_FALSE(picker->okButton()->isEnabled());
        // A click on the disabled button must do nothing. The short wait gives a picker that
        // answered by mistake the time to raise the flag.
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTest::qWait(20);
        EXPECT_FALSE(answer->resumed);
        if (choose) {
            picker->choices()->setCurrentIndex(1);
            EXPECT_TRUE(picker->okButton()->isEnabled());
            QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(part<QPushButton>(picker, "trustedContactCancel"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return answer->resumed; }));
        // Index 1 is Bob, so the choice answers his id "b" and not his name, while a cancel
        // answers an empty optional.
        EXPECT_EQ(answer->value,
                  choose ? std::optional<QString>(QStringLiteral("b")) : std::optional<QString>());
    }
    // A locked vault has no contacts.
    vault(work)->lock();
    EXPECT_TRUE(contactList(context()).isEmpty());
}

} // namespace
} // namespace trelvane::app
