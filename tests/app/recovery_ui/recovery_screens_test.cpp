// Getting back into a personal vault through a trusted contact, over the real engine and the
// personal-sync stand-in: "Family" (with a master password) entrusted its data and a backup of
// its password to "Work", which makes the recovery codes; Family's side then restores the vault
// from one code, or replaces its forgotten password with another.
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_recovery/recovery_screens.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/physical_data_transfer/physical_data_transfer.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"
#include "utils/trelvane_connectivity.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace trelvane::app::recovery_ui_test {
namespace {

using test_support::waitUntil;
using testing::await;

const QString kPassword = QStringLiteral("c0rrect Horse battery");
// Both flows, the restored vault and the forgotten password, are expected to show this same text
// for a spent transfer.
const QString kConsumed = QStringLiteral(
    "This code has already been used. Ask your trusted contact to generate a new one.");
// Checking a code fetches its transfer through this path, so the request log for it tells whether
// a code was sent. The last test delays the same path.
const QString kFetch = QStringLiteral("/api/getEncryptedDataForOneTimeSync");

// start() does nothing, so this source reports no change of the network to the engine during a
// test.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// One core holds both sides, the owner's vault and the trusted contact's, so a test can make a
// code as one and type it as the other.
struct RecoveryTest : ::testing::Test {
    // Each step rests on the one before: the password exists before its backup, the two vaults are
    // paired before any backup is made, and each side synchronises before it reads what the other
    // one did.
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
        await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        family = await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = await(registry.createPersoVault(QStringLiteral("Work"))).index();
        await(vault(family)->authWithoutPassword());
        await(vault(work)->authWithoutPassword());
        // Without a password there would be nothing for the master password backup below to keep.
        await(vault(family)->registerPassword(kPassword));
        ASSERT_TRUE(vault(family)->hasPassword());
        const auto invitation = await(vault(family)->generateTrustedContactInvitation(
            QStringLiteral("Me"), QStringLiteral("Friend"), false));
        // Pairing uses the same kind of code as recovery: Family makes the invitation, and Work
        // fetches what it stands for through the sync server.
        const auto data = await(
            vault(work)->retrieveContactDataFromPairingCode(invitation.physicalTransferCodes()));
        await(vault(work)->acceptTrustedContactRelationship(data, QStringLiteral("Family")));
        // Family learns of the acceptance by synchronising. Only then is the contact's identifier
        // read from its state.
        await(vault(family)->launchFullSynchro());
        const QString relationship = contactOf(family);
        // Two separate backups: dataCode() later draws on this one and passwordCode() on the next.
        await(vault(family)->initDataBackupWithTrustedContact(relationship));
        await(vault(family)->initMasterPasswordBackupWithTrustedContact(relationship));
        // Work has to take in the backups before it can hand them out. The checks below stop the
        // setup if either one is missing, instead of letting every test fail later for an unclear
        // reason.
        await(vault(work)->launchFullSynchro());
        const auto held = vault(work)->value().unlocked()->trustedContacts();
        ASSERT_EQ(held.size(), 1);
        ASSERT_TRUE(held.first().iHaveHisDataBackup);
        ASSERT_TRUE(held.first().iHaveHisMasterPasswordBackup);
        // Attached last, so nothing shown while the vaults were being prepared counts in the tests
        // that expect no toast.
        context().setToastSink(&toasts);
    }
    // A failed test may leave a dialog open, so the layers are closed first. The sink is then
    // detached because `toasts`, declared after `app`, is destroyed before it.
    void TearDown() override {
        app.layers().closeAll();
        context().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    // Needs an unlocked vault, because the contacts are read from its open state. Each vault here
    // has one contact, so the first is the right one, and an empty text means none.
    QString contactOf(std::int64_t index) {
        const auto contacts = vault(index)->value().unlocked()->trustedContacts();
        return contacts.isEmpty() ? QString() : contacts.first().id;
    }
    // The holder's recovery codes for Family.
    QString dataCode() {
        return await(vault(work)->sendContactDataBackupToRestore(contactOf(work)))
            .physicalTransferCodes();
    }
    QString passwordCode() {
        return await(vault(work)->sendContactMasterPasswordBackup(contactOf(work), true))
            .physicalTransferCodes();
    }
    // Compare the value before and after a step: no difference means that the step sent no code.
    int fetches() const { return static_cast<int>(sync.requestLog(kFetch).size()); }
    // The list can hold vaults of another kind too, and those are left out of the count.
    int personalVaults() {
        int count = 0;
        for (const VaultDescription &description :
             TrelvaneCore::instance(app.core).vaultList().value()) {
            count += std::holds_alternative<PersoVaultPublicDescription>(description) ? 1 : 0;
        }
        return count;
    }

    // Gives null when the parent is null or has no child of this type and name, so the helpers
    // built on it can report a missing widget instead of using it.
    template <typename W = QWidget> W *part(QWidget *in, const char *name) {
        return in ? in->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    void type(QLineEdit *field, const QString &text) {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
    }
    // An empty text means that no error is shown, whether the label is missing or hidden.
    // isVisibleTo() judges the label relative to the screen, so the answer doesn't depend on the
    // screen itself being visible.
    QString errorOf(QWidget *screen, const char *name) {
        auto *label = part<QLabel>(screen, name);
        return label && label->isVisibleTo(screen) ? label->text() : QString();
    }
    // Waits for a password dialog to come on top, and gives null if none does in time. Callers
    // check for that before they use it.
    PasswordDialog *passwordDialog() {
        waitUntil([this] { return qobject_cast<PasswordDialog *>(app.layers().top()); });
        return qobject_cast<PasswordDialog *>(app.layers().top());
    }
    // The title is found by its text among the labels, so a dialog with another title gives an
    // empty string.
    QString dialogTitle(PasswordDialog *dialog) {
        for (auto *label : dialog->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("New password") ||
                label->text() == QStringLiteral("Type your master password to continue")) {
                return label->text();
            }
        }
        return {};
    }
    // No value presses Cancel; a value, even an empty one, is typed and confirmed.
    void answer(PasswordDialog *dialog, const std::optional<QString> &password) {
        ASSERT_NE(dialog, nullptr);
        QPointer<PasswordDialog> shown = dialog;
        if (!password) {
            QTest::mouseClick(part<QPushButton>(dialog, "passwordCancel"), Qt::LeftButton);
        } else {
            type(part<QLineEdit>(dialog, "passwordField"), *password);
            QTest::mouseClick(part<QPushButton>(dialog, "passwordContinue"), Qt::LeftButton);
        }
        // Waits until the dialog is destroyed. Otherwise the next passwordDialog() could return
        // the one just answered instead of a new one.
        EXPECT_TRUE(waitUntil([&] { return !shown; }));
    }
    // Whether a flow of the screen is still running (the overlay, a dialog or the engine).
    template <typename S> bool settled(S *screen) {
        // Null counts as settled, but the pointer doesn't notice a deleted screen. Use this where
        // the screen stays, and wait on a QPointer where success closes it.
        return waitUntil([&] { return !screen || !screen->isRunning(); }, 10000);
    }
    QString lastToast() const { return toasts.all.isEmpty() ? QString() : toasts.all.last().text; }

    RecoverVaultScreen *openRecovery() {
        auto *screen = new RecoverVaultScreen(context());
        app.navigator().push(screen);
        return screen;
    }
    // Family is locked first, since a person who forgot the password can't have it open. From here
    // on its contacts can't be read through contactOf().
    ForgottenPasswordScreen *openForgotten() {
        vault(family)->lock();
        auto *screen = new ForgottenPasswordScreen(context(), family);
        app.navigator().push(screen);
        return screen;
    }
    void finish(RecoverVaultScreen *screen) {
        QTest::mouseClick(screen->scaffold()->continueButton(), Qt::LeftButton);
    }
    void validate(ForgottenPasswordScreen *screen) {
        QTest::mouseClick(part<QPushButton>(screen, "forgottenPasswordValidate"), Qt::LeftButton);
    }

    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::int64_t family = -1;
    std::int64_t work = -1;
};

TEST_F(RecoveryTest, TheFormsCheckTheirFieldsBeforeAnythingIsSent) {
    struct Case {
        // An empty `error` marks the code that passes the check and so is sent.
        const char *typed;
        const char *error;
    };
    // What a person types, through the field's mask, and the check's answer.
    const Case cases[] = {
        {"", "This field is required"},
        {"ABCDEFGH12345678abcdefgh", ""},
        {"ABCDEFGH12345678abcdefg", "Wrong format"}, // a short last group
        {"ABCDEFGH12345678", "Wrong format"},        // two groups
        {"AB-CD", "Wrong format"},                   // the mask drops the dash
    };
    auto *recovery = openRecovery();
    // A valid name is filled in first, so the code is the only thing that can stop the form.
    type(part<QLineEdit>(recovery, "recoverVaultName"), QStringLiteral("Restored"));
    // A code has three groups of eight. 24 characters pass, 23 leave seven in the last group, and
    // 16 fill just two groups.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        type(part<QLineEdit>(recovery, "recoveryCodeField"), QString::fromLatin1(c.typed));
        if (*c.error == '\0') {
            // A well-formed code is sent: an unknown one then comes back refused.
            finish(recovery);
            ASSERT_TRUE(settled(recovery));
            // The server's refusal is not shown as a format error under the field.
            EXPECT_EQ(errorOf(recovery, "recoveryCodeError"), QString());
            continue;
        }
        const int before = fetches();
        finish(recovery);
        EXPECT_EQ(errorOf(recovery, "recoveryCodeError"), QString::fromLatin1(c.error));
        // The format check answers during the click itself, so the count can be compared without
        // waiting.
        EXPECT_EQ(fetches(), before);
    }
    // The name is required too; Enter in a field checks both.
    type(part<QLineEdit>(recovery, "recoverVaultName"), QString());
    type(part<QLineEdit>(recovery, "recoveryCodeField"), QString());
    QTest::keyClick(part<QLineEdit>(recovery, "recoveryCodeField"), Qt::Key_Return);
    EXPECT_EQ(errorOf(recovery, "recoverVaultNameError"), QStringLiteral("This field is required"));
    // Both messages appear after one press, so the first error found doesn't hide the second.
    EXPECT_EQ(errorOf(recovery, "recoveryCodeError"), QStringLiteral("This field is required"));

    app.navigator().pop();
    auto *forgotten = openForgotten();
    const int before = fetches();
    // Twelve characters make one group and a half, which this form must refuse in the same way.
    type(part<QLineEdit>(forgotten, "recoveryCodeField"), QStringLiteral("ABCDEFGH1234"));
    QTest::keyClick(part<QLineEdit>(forgotten, "recoveryCodeField"), Qt::Key_Return);
    EXPECT_EQ(errorOf(forgotten, "recoveryCodeError"), QStringLiteral("Wrong format"));
    EXPECT_EQ(fetches(), before);
    EXPECT_EQ(app.layers().top(), nullptr);
}

TEST_F(RecoveryTest, RestoresTheVaultAskingThePasswordAgainWithoutANewCodeCheck) {
    auto *recovery = openRecovery();
    // A restored vault closes this screen and deletes it. The QPointer then turns null, which is
    // the sign waited for below.
    QPointer<RecoverVaultScreen> screen = recovery;
    type(part<QLineEdit>(recovery, "recoverVaultName"), QStringLiteral("Restored"));
    type(part<QLineEdit>(recovery, "recoveryCodeField"), dataCode());
    const int vaults = personalVaults();

    // Cancelling the password leaves the screen as it was.
    finish(recovery);
    // The dialog comes up after the code has been checked, so cancelling it leaves a transfer that
    // is already spent.
    PasswordDialog *asked = passwordDialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(dialogTitle(asked), QStringLiteral("Type your master password to continue"));
    answer(asked, std::nullopt);
    ASSERT_TRUE(settled(recovery));
    EXPECT_EQ(app.navigator().current(), recovery);
    EXPECT_EQ(part<QLineEdit>(recovery, "recoverVaultName")->text(), QStringLiteral("Restored"));
    EXPECT_FALSE(part<QLineEdit>(recovery, "recoveryCodeField")->text().isEmpty());
    EXPECT_TRUE(toasts.all.isEmpty());
    EXPECT_EQ(personalVaults(), vaults);

    // Finish again checks the code again: that transfer is spent, and the person is told plainly.
    finish(recovery);
    ASSERT_TRUE(settled(recovery));
    EXPECT_EQ(lastToast(), kConsumed);
    EXPECT_EQ(app.layers().top(), nullptr);

    // A new code: a wrong password is told and asked again, the right one restores the vault.
    type(part<QLineEdit>(recovery, "recoveryCodeField"), dataCode());
    // Taken after the new code was made and before it is checked, so the difference below belongs
    // to this one attempt.
    const int checks = fetches();
    finish(recovery);
    answer(passwordDialog(), QStringLiteral("not the password"));
    // A new dialog, since answer() returned only once the first was gone.
    asked = passwordDialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(lastToast(),
              QStringLiteral("Cannot decrypt backup data. Please contact our support."));
    answer(asked, kPassword);
    ASSERT_TRUE(waitUntil([&] { return !screen; }, 10000));
    // Two passwords were tried but the transfer was fetched once: what came with the code is kept
    // between attempts. A second fetch would be refused as used.
    EXPECT_EQ(fetches(), checks + 1);
    EXPECT_EQ(lastToast(), QStringLiteral("Vault Restored created"));
    ASSERT_EQ(personalVaults(), vaults + 1);
    const std::int64_t restored = context().currentVault().index;
    EXPECT_FALSE(context().currentVault().isPro);
    // The backup becomes a vault of its own beside Family and doesn't replace it, which the count
    // above also shows.
    EXPECT_NE(restored, family);
    const QList<Screen *> pages = app.navigator().pages();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_NE(qobject_cast<VaultScreen *>(pages.last()), nullptr);
    ASSERT_TRUE(vault(restored)->value().unlocked());
    // The restored vault opens with the password Family had when the backup was made; no new one
    // is chosen.
    EXPECT_TRUE(vault(restored)->checkPassword(kPassword));
}

TEST_F(RecoveryTest, ADataRecoveryPayloadThatIsNoBackupIsToldAndMakesNoVault) {
    // What an application of another kind could hand over under a data-recovery code.
    for (const char *payload : {"not json at all", "[\"a\", \"b\"]", "{\"contactSyncID\": 1}"}) {
        SCOPED_TRACE(payload);
        // The transfer is a real one of the right type, so the code check succeeds and just its
        // content is wrong: no JSON, then a list where an object belongs, then an object that is
        // no backup.
        const QString code =
            await(vault(work)->_generatePhysicalDataTransferDTO(
                      QString::fromLatin1(payload), PhysicalDataTransferType::dataRecovery))
                .physicalTransferCodes();
        // The rounds expect the same text, so a toast from the round before has to go or it could
        // pass for this one's.
        toasts.all.clear();
        const int vaults = personalVaults();
        const auto reports = app.reporter->count();
        auto *recovery = openRecovery();
        type(part<QLineEdit>(recovery, "recoverVaultName"), QStringLiteral("Restored"));
        type(part<QLineEdit>(recovery, "recoveryCodeField"), code);
        finish(recovery);
        // The password is asked before the content is found unusable, so every round has a dialog
        // to answer.
        answer(passwordDialog(), kPassword);
        ASSERT_TRUE(settled(recovery));
        EXPECT_EQ(lastToast(), QStringLiteral("The format of the encrypted data was not the "
                                              "expected one. Please update your application."));
        EXPECT_EQ(personalVaults(), vaults);
        EXPECT_EQ(app.navigator().current(), recovery);
        // The report may come after the screen has settled, so it is waited for, not read at once.
        EXPECT_TRUE(waitUntil([&] { return app.reporter->count() > reports; }));
        app.navigator().pop();
    }
}

TEST_F(RecoveryTest, ReplacesAForgottenPasswordAndOpensTheVault) {
    auto *forgotten = openForgotten();
    QPointer<ForgottenPasswordScreen> screen = forgotten;
    EXPECT_EQ(forgotten->titleLabel()->text(), QStringLiteral("Forgotten password"));
    type(part<QLineEdit>(forgotten, "recoveryCodeField"), passwordCode());
    validate(forgotten);
    PasswordDialog *asked = passwordDialog();
    ASSERT_NE(asked, nullptr);
    // This title shows that the code was accepted: a new password is asked for, not the forgotten
    // one.
    EXPECT_EQ(dialogTitle(asked), QStringLiteral("New password"));
    const QString next = QStringLiteral("n3w pa55phrase");
    answer(asked, next);
    ASSERT_TRUE(waitUntil([&] { return !screen; }, 10000));
    EXPECT_EQ(lastToast(), QStringLiteral("Password updated"));
    EXPECT_EQ(context().currentVault().index, family);
    EXPECT_FALSE(context().currentVault().isPro);
    const QList<Screen *> pages = app.navigator().pages();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_NE(qobject_cast<VaultScreen *>(pages.last()), nullptr);
    ASSERT_TRUE(vault(family)->value().unlocked());

    // Later the vault opens with the new password only.
    app.navigator().popToRoot();
    vault(family)->lock();
    // The old password must be refused first. The next line then shows that the failed attempt
    // doesn't keep the new one from opening the vault.
    EXPECT_ANY_THROW(await(vault(family)->authWithPassword(kPassword)));
    EXPECT_NO_THROW(await(vault(family)->authWithPassword(next)));
    EXPECT_TRUE(vault(family)->value().unlocked());
}

TEST_F(RecoveryTest, AWrongOrUsedCodeIsToldAndTheScreenStays) {
    const QString good = passwordCode();
    // The groups play different parts. Another first group names a transfer the server doesn't
    // know, while another last group still finds the transfer but can't decrypt it.
    const QStringList parts = good.split(u'-');
    // This transfer decrypts properly and has the right type, but it carries a newly generated key
    // that has nothing to do with Family.
    const QString foreignKeyCode =
        await(vault(work)->_generatePhysicalDataTransferDTO(
                  QString::fromLatin1(
                      TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64()),
                  PhysicalDataTransferType::passwordRecovery))
            .physicalTransferCodes();
    struct Case {
        QString name;
        QString code;
        QString toast;
    };
    // The rows share one screen and run in order. The first leaves the good transfer untouched and
    // the second spends it, which the third relies on. No two neighbours expect the same toast, so
    // a leftover one can't pass.
    const Case cases[] = {
        {QStringLiteral("unknown transfer"),
         QStringLiteral("ZZZZZZZZ-") + parts[1] + u'-' + parts[2],
         QStringLiteral("Network error: bad_physical_transfer_id")},
        {QStringLiteral("wrong last group"),
         parts[0] + u'-' + parts[1] + QStringLiteral("-ZZZZZZZZ"),
         QStringLiteral("Cannot decrypt data.")},
        // The case above fetched (and so spent) the transfer.
        {QStringLiteral("used code"), good, kConsumed},
        // A sound code whose key opens nothing of this vault.
        {QStringLiteral("key of another vault"), foreignKeyCode,
         QStringLiteral("Cannot decrypt data.")},
    };
    auto *forgotten = openForgotten();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto reports = app.reporter->count();
        type(part<QLineEdit>(forgotten, "recoveryCodeField"), c.code);
        validate(forgotten);
        ASSERT_TRUE(settled(forgotten));
        EXPECT_EQ(lastToast(), c.toast);
        EXPECT_EQ(app.navigator().current(), forgotten);
        // A refused code must not lead on to the dialog for the new password.
        EXPECT_EQ(app.layers().top(), nullptr);
        EXPECT_FALSE(context().loading().isLoading());
        EXPECT_TRUE(waitUntil([&] { return app.reporter->count() > reports; }));
    }
    EXPECT_FALSE(vault(family)->value().unlocked());
    // The code opens the backup: no report or log line ever carries it.
    for (const QString &line : app.reporter->reports + app.reporter->logs) {
        // The complete code was typed in the "used code" row, so if that check had written it
        // anywhere, its last group would be found here.
        EXPECT_FALSE(line.contains(parts[2])) << line.toStdString();
    }
}

TEST_F(RecoveryTest, LeavingTheForgottenPasswordScreenStopsBeforeTheNewPassword) {
    const QString code = passwordCode();
    auto *forgotten = openForgotten();
    QPointer<ForgottenPasswordScreen> screen = forgotten;
    // Holds the answer back for 300 ms, so that the screen is left while the check is still under
    // way.
    sync.injectFault(kFetch, testing::HttpFault::delayed(std::chrono::milliseconds(300)));
    const int before = fetches();
    type(part<QLineEdit>(forgotten, "recoveryCodeField"), code);
    validate(forgotten);
    ASSERT_TRUE(context().loading().isLoading());
    // The vault list comes back while the code is being checked (a desktop lock does this).
    app.navigator().popToRoot();
    // Both are needed: the request really went out, and the screen that sent it is gone.
    ASSERT_TRUE(waitUntil([&] { return fetches() > before && !screen; }));
    // Longer than the 300 ms delay, so the answer has had time to arrive. Had the flow gone on
    // without its screen, a dialog or a toast would be there by now.
    QTest::qWait(500);
    EXPECT_EQ(app.layers().top(), nullptr);
    EXPECT_TRUE(toasts.all.isEmpty());
    // The overlay belongs to the application, not to the screen, so it has to be taken down even
    // though the screen that raised it no longer exists.
    EXPECT_FALSE(context().loading().isLoading());
    EXPECT_FALSE(vault(family)->value().unlocked());
    EXPECT_EQ(app.navigator().pages().size(), 1);
}

} // namespace
} // namespace trelvane::app::recovery_ui_test
