// The new device's pairing page over the real engine, with the vault's device as a second engine
// on the same personal-sync stand-in: the code field's checks, a link's code checked at once, the
// password asked only of a vault that has one, the vault named, created and opened, and a code
// used up by an attempt that stopped short.

#include "app/features/devices/vault_pairing_screen.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_creation/create_vault_scaffold.h"
#include "app/features/vault_selection/password_dialog.h"
#include "tests/app/devices_ui/devices_ui_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace trelvane::app::new_device_test {
namespace {

using devices_ui_test::OtherDevice;
using test_support::waitUntil;
using testing::await;

const QString kPassword = QStringLiteral("c0rrect h0rse");

// This window is the new device; "Family" of the window's engine is only there to be in the
// vault list. The source device holds "Home".
struct NewDeviceTest : devices_ui_test::WindowDevice {
    void SetUp() override {
        WindowDevice::SetUp();
        source = std::make_unique<OtherDevice>(sync.baseUrl());
        home = await(source->engine().vaultList().createPersoVault(QStringLiteral("Home"))).index();
        await(source->vault(home)->authWithoutPassword());
        await(source->vault(home)->launchFullSynchro());
    }
    QString makeCode() {
        return await(source->vault(home)->generateDevicePairingCode()).physicalTransferCodes();
    }
    VaultPairingScreen *open(std::optional<QString> code = std::nullopt) {
        auto *screen = new VaultPairingScreen(context(), std::move(code));
        app.navigator().push(screen);
        return screen;
    }
    void type(VaultPairingScreen *screen, const QString &code) {
        screen->codeField()->setText(code);
        app.clickAt(screen->scaffold()->continueButton());
    }
    // Types into the password dialog, once it is there, and continues.
    void givePassword(const QString &password) {
        Layer *dialog = layerNamed("passwordDialog");
        ASSERT_TRUE(dialog);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        field->setFocus();
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void giveName(const QString &name) {
        Layer *dialog = layerNamed("textEditionDialog");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Name of your vault"));
        dialog->findChild<QLineEdit *>(QStringLiteral("textEditionField"))->setText(name);
        press(dialog, "textEditionSave");
    }

    std::unique_ptr<OtherDevice> source;
    std::int64_t home = -1;
};

TEST_F(NewDeviceTest, TheCodeIsCheckedForItsFormatBeforeAnyRequest) {
    VaultPairingScreen *screen = open();
    const struct {
        const char *code;
        const char *message;
    } cases[] = {
        {"", "This field is required"},
        {"ABCDEFGH-12345678", "Wrong format"},
        {"ABCDEFG-12345678-abcdefgh", "Wrong format"},
    };
    for (const auto &c : cases) {
        type(screen, QString::fromLatin1(c.code));
        EXPECT_TRUE(screen->codeError()->isVisible()) << c.code;
        EXPECT_EQ(screen->codeError()->text(), QString::fromLatin1(c.message)) << c.code;
    }
    QTest::qWait(50);
    EXPECT_EQ(requests("/api/getEncryptedDataForOneTimeSync"), 0);

    // Typed, the code takes its dashes from the mask; a well-formed unknown code is asked for.
    screen->codeField()->clear();
    screen->codeField()->setFocus();
    QTest::keyClicks(screen->codeField(), QStringLiteral("abcdefgh12345678ABCDEFGH"));
    EXPECT_EQ(screen->codeField()->text(), QStringLiteral("abcdefgh-12345678-ABCDEFGH"));
    QTest::keyClick(screen->codeField(), Qt::Key_Return);
    EXPECT_FALSE(screen->codeError()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(requests("/api/getEncryptedDataForOneTimeSync"), 1);
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);
    EXPECT_EQ(app.navigator().current(), screen);
}

TEST_F(NewDeviceTest, ALinksCodeIsCheckedAtOnceAndAVaultWithoutPasswordOpensAsNamed) {
    // A link's code enters as it came; a malformed one only shows the field's message.
    VaultPairingScreen *wrong = open(QStringLiteral("abc"));
    ASSERT_TRUE(waitUntil([&] { return wrong->codeError()->isVisible(); }));
    EXPECT_EQ(wrong->codeField()->text(), QStringLiteral("abc"));
    EXPECT_EQ(wrong->codeError()->text(), QStringLiteral("Wrong format"));
    EXPECT_EQ(requests("/api/getEncryptedDataForOneTimeSync"), 0);
    app.navigator().pop();

    // Without a press; no password asked of a vault without one.
    open(makeCode());
    ASSERT_TRUE(layerNamed("textEditionDialog"));
    EXPECT_FALSE(passwordDialogMarkedShown());
    giveName(QStringLiteral("Home here"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<VaultScreen *>(app.navigator().current()); }))
        << toastTexts().join(" | ").toStdString();
    EXPECT_EQ(toasts.all.first(),
              (testing::RecordingToastSink::Toast{QStringLiteral("Vault Home here created"),
                                                  NotificationType::success}));
    // The vault list, then the new vault's screen only.
    const QList<Screen *> pages = app.navigator().pages();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], app.home);
    EXPECT_TRUE(qobject_cast<VaultScreen *>(pages[1]));
    const CurrentVault current = context().currentVault();
    EXPECT_FALSE(current.isPro);
    EXPECT_NE(current.index, family);
    const auto paired = vault(current.index);
    ASSERT_TRUE(paired->value().unlocked());
    EXPECT_EQ(paired->value().unlocked()->devices().size(), 2);
    EXPECT_FALSE(paired->hasPassword());
}

TEST_F(NewDeviceTest, APasswordIsAskedAgainUntilItOpensTheVault) {
    await(source->vault(home)->registerPassword(kPassword));
    VaultPairingScreen *screen = open();
    type(screen, makeCode());

    givePassword(QStringLiteral("not it"));
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);
    givePassword(kPassword);
    giveName(QStringLiteral("Home"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<VaultScreen *>(app.navigator().current()); }));
    const auto paired = vault(context().currentVault().index);
    EXPECT_TRUE(paired->hasPassword());
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("Vault Home created"));
}

TEST_F(NewDeviceTest, AnAttemptThatStopsShortTellsToStartThePairingAgain) {
    const QString consumed = QStringLiteral("This code can no longer be used. Generate a new code "
                                            "on your other device and start the pairing again.");
    // The name dialog cancelled: the page stays with its code, which is used up.
    VaultPairingScreen *screen = open();
    const QString code = makeCode();
    type(screen, code);
    press(layerNamed("textEditionDialog"), "textEditionCancel");
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.last(),
              (testing::RecordingToastSink::Toast{consumed, NotificationType::error}));
    EXPECT_EQ(app.navigator().current(), screen);
    EXPECT_EQ(screen->codeField()->text(), code);

    // Trying it again: the server's refusal reads the same.
    toasts.all.clear();
    app.clickAt(screen->scaffold()->continueButton());
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.last(),
              (testing::RecordingToastSink::Toast{consumed, NotificationType::error}));

    // A name already taken: the engine's message, then the same advice.
    toasts.all.clear();
    type(screen, makeCode());
    giveName(QStringLiteral("Family"));
    ASSERT_TRUE(waitUntil([&] { return toasts.all.size() >= 2; }));
    EXPECT_EQ(toasts.all.last(),
              (testing::RecordingToastSink::Toast{consumed, NotificationType::error}));
    EXPECT_EQ(toasts.all.first().text.toStdString(), "Name \"Family\" is already used.");
    EXPECT_EQ(app.navigator().current(), screen);

    // Taken away while it asks for the name: no vault is made.
    const qsizetype vaults = engine().vaultList().value().size();
    type(screen, makeCode());
    ASSERT_TRUE(layerNamed("textEditionDialog"));
    QPointer<VaultPairingScreen> gone = screen;
    app.navigator().popToRoot();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    QTest::qWait(50);
    EXPECT_EQ(engine().vaultList().value().size(), vaults);
}

} // namespace
} // namespace trelvane::app::new_device_test
