// The whole way of an extension's unlock and lock requests: the reference extension (run by
// Node) asks over the loopback channel, the vault list carries the request out with the
// password dialog, and the extension gets its answer only then.
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/features/vault_selection/password_dialog.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/core/browser_extension_channel/browser_channel_test_support.h"
#include "trelvane_core.h"

#include <QLineEdit>
#include <QPushButton>

namespace trelvane::app::extension_channel_test {
namespace {

using browser_channel_test::ChannelDevice;
using browser_channel_test::NodeExtension;
using test_support::waitUntil;

const QString kPassword = QStringLiteral("c0rrect Horse battery");

// Its `start` does nothing, so the engine begins no watch on the machine's network during the
// test.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

TEST(ExtensionChannel, TheReferenceExtensionWaitsForThePersonThenGetsItsAnswer) {
    test_support::HostedApp app;
    // Lowers the cost of key derivation, and must come before the password is registered and
    // typed.
    app.core.useMinimumDerivationLimitsForTests();
    testing::await(TrelvaneCryptographyV2::init());
    TrelvaneCore::Options options;
    options.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
    // A loopback address, so requests for synchronisation stay on this machine.
    options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    options.browserExtensionServer = browserExtensionServerFactory(ChannelDevice::onFreePort());
    testing::await(TrelvaneCore::initialize(app.core, options));
    auto server = TrelvaneCoreBrowserExtension::socketServer(app.core);
    // The server takes a free port, so its number is known only once it listens, and the extension
    // needs it below.
    ASSERT_TRUE(waitUntil([&] { return server->value().usedPort.has_value(); }));

    VaultListOrchestrator &registry = TrelvaneCore::instance(app.core).vaultList();
    const std::int64_t work = testing::await(registry.createPersoVault("Work")).index();
    auto vault = TrelvaneCore::instance(app.core).personalVault(work);
    // The new vault has no password yet and opens without one. Once `kPassword` is set and
    // everything is locked, an unlock has to go through the dialog.
    testing::await(vault->authWithoutPassword());
    testing::await(vault->registerPassword(kPassword));
    testing::await(registry.lockAll());
    auto *vaultList = new VaultListScreen(registry);
    app.navigator().push(vaultList);

    NodeExtension extension;
    ASSERT_EQ(extension.discover(*server->value().usedPort)["port"], *server->value().usedPort);
    ASSERT_EQ(
        browser_channel_test::pairThroughCore(app.core, extension, work)["response"]["isVerified"],
        true);

    // The person at the window: cancels the first dialog, types the password in the second.
    int dialogs = 0;
    // A request of the extension returns only with its answer, so the person has to act from a
    // timer that fires while the test waits.
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, &person, [&] {
        auto *dialog = qobject_cast<PasswordDialog *>(app.layers().top());
        // Nothing happens while no password dialog is on top or while one is checking. The
        // "answered" mark keeps a dialog that is still there at the next tick from being answered
        // or counted twice.
        if (!dialog || dialog->isChecking() || dialog->property("answered").toBool()) {
            return;
        }
        dialog->setProperty("answered", true);
        if (++dialogs == 1) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("passwordCancel")),
                              Qt::LeftButton);
            return;
        }
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        field->setFocus();
        QTest::keyClicks(field, kPassword);
        QTest::keyClick(field, Qt::Key_Return);
    });
    person.start(20);

    const Json unlock = {{"request", "unlockVault"}, {"vaultId", work}};
    // The first dialog is cancelled: the extension gets an error and the vault stays locked.
    EXPECT_EQ(extension.request(unlock, 2)["response"], Json({{"error", "contract_error"}}));
    EXPECT_TRUE(vault->value().isLocked());
    // An empty object is the answer of success. It comes after the second dialog, one for each
    // request, with the vault already unlocked.
    EXPECT_EQ(extension.request(unlock, 3)["response"], Json::object());
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(vault->value().isLocked());
    // The vault's screen may follow the answer, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return app.navigator().find<VaultScreen>() != nullptr; }));

    const Json lock = {{"request", "lockVault"}, {"vaultId", work}};
    // The vault is locked by the time the answer arrives, while the return to the same list page
    // is waited for.
    EXPECT_EQ(extension.request(lock, 4)["response"], Json::object());
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_TRUE(waitUntil([&] { return app.navigator().current() == vaultList; }));
    person.stop();
}

} // namespace
} // namespace trelvane::app::extension_channel_test
