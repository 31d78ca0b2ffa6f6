// The channel wired into a real engine: the facade starts the server, the registry's personal
// vault answers the reference extension, and the saving requests reach the vault's file and the
// personal-sync server.

#include "api/local_persistors/file_io.h"
#include "api/local_persistors/local_storage.h"
#include "browser_channel_test_support.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "trelvane_core.h"
#include "utils/trelvane_files.h"

#include <QFile>

namespace trelvane::browser_channel_test {
namespace {

class SilentConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// One engine started as the application starts it, with the server on a free port.
struct WiredDevice {
    trelvane::testing::PersonalSyncStandIn sync;
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::shared_ptr<trelvane::testing::RecordingReporter> reporter;
    TrelvaneCore *core = nullptr;
    std::shared_ptr<TrelvaneSocketServer> server;

    WiredDevice()
        : context(std::make_unique<CoreContext>(AppFlavor::prod, root.path())),
          host(host::registerLinuxHost(*context)),
          reporter(std::make_shared<trelvane::testing::RecordingReporter>()) {
        EXPECT_TRUE(sync.start());
        context->useMinimumDerivationLimitsForTests();
        context->registry().registerSingleton<ErrorReporter>(reporter);
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        options.syncServerUrl = sync.baseUrl();
        options.browserExtensionServer = browserExtensionServerFactory(ChannelDevice::onFreePort());
        await(TrelvaneCore::initialize(*context, options));
        core = &TrelvaneCore::instance(*context);
        server = TrelvaneCoreBrowserExtension::socketServer(*context);
        // The start is not awaited by the facade: wait for the port here.
        for (int i = 0; i < 500 && !server->value().usedPort; ++i) {
            trelvane::testing::processEventsFor(std::chrono::milliseconds(10));
        }
    }

    // A new vault without password in the registry, unlocked.
    std::shared_ptr<PersoVaultOrchestrator> addVault() {
        VaultListOrchestrator &registry = core->vaultList();
        const std::int64_t index = await(registry.getNextVaultIndex());
        std::shared_ptr<PersoVaultOrchestrator> vault =
            await(PersoVaultOrchestrator::createViriginVault(
                *context, PersoVaultPublicDescription({.index = index, .name = "Perso"})));
        await(registry._addPersoVault(vault));
        return vault;
    }

    // The application's side of unlock and lock requests.
    void answerApplicationRequests() {
        TrelvaneCoreBrowserExtension::browserExtensionEventStream(*context)->listen(
            [this](BrowserExtensionEvent event) {
                [](std::shared_ptr<PersoVaultOrchestrator> vault,
                   BrowserExtensionEvent event) -> QCoro::Task<void> {
                    std::exception_ptr failure;
                    try {
                        if (event.kind == BrowserExtensionEvent::Kind::unlockVaultRequest) {
                            co_await vault->authWithoutPassword();
                        } else {
                            vault->lock();
                        }
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (failure) {
                        event.unlockCompleter->completeWithError(failure);
                    } else {
                        event.unlockCompleter->complete();
                    }
                }(core->personalVault(event.vaultIndex), std::move(event));
            });
    }

    Json pair(NodeExtension &extension, std::int64_t vaultIndex) {
        return pairThroughCore(*context, extension, vaultIndex);
    }
};

TEST(BrowserExtensionFacade, TheTenRequestsOnARealUnlockedVault) {
    WiredDevice device;
    ASSERT_TRUE(device.server->value().usedPort);
    std::shared_ptr<PersoVaultOrchestrator> vault = device.addVault();
    const std::int64_t index = vault->vaultIndex();
    device.answerApplicationRequests();
    NodeExtension extension;
    ASSERT_EQ(extension.discover(*device.server->value().usedPort)["port"],
              *device.server->value().usedPort);
    ASSERT_EQ(device.pair(extension, index)["response"]["isVerified"], true);
    int requestId = 10;
    const auto ask = [&](Json body) {
        body["vaultId"] = index;
        return extension.request(std::move(body), ++requestId)["response"];
    };

    // Saving a page's account twice creates it once, named after the host, at the root.
    const Json create = {{"request", "createAccountInVault"},
                         {"url", "https://shop.example/cart?item=1"},
                         {"login", "me"},
                         {"password", "pw1"}};
    EXPECT_EQ(ask(create), Json({{"success", true}}));
    EXPECT_EQ(ask(create), Json({{"success", true}}));
    const InternetAccountState *account = onlyAccount(*vault);
    ASSERT_TRUE(account);
    const QString accountId = account->id();
    EXPECT_EQ(account->name(), "shop.example");
    EXPECT_EQ(account->urls(), QStringList({"https://shop.example"}));
    EXPECT_EQ(account->parentID(), "0_0");
    const Json content = ask({{"request", "getVaultListContent"}});
    ASSERT_EQ(content["persoVaults"].size(), 1u) << content.dump();
    EXPECT_EQ(content["persoVaults"][0]["id"], index);
    EXPECT_EQ(content["persoVaults"][0]["isLocked"], false);
    EXPECT_EQ(content["redEvoras"], Json::array());

    const auto forAccount = [&](Json body) {
        body["accountId"] = accountId.toStdString();
        return ask(std::move(body));
    };
    // Edits with an empty login change only the password.
    EXPECT_EQ(
        forAccount({{"request", "updateAccountInVault"}, {"newLogin", ""}, {"newPassword", "pw2"}}),
        Json({{"success", true}}));
    EXPECT_EQ(forAccount({{"request", "addUrlToAccount"}, {"url", "https://shop.example/pay?q#f"}}),
              Json({{"success", true}}));
    account = onlyAccount(*vault);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->login(), "me");
    EXPECT_EQ(account->password(), "pw2");
    EXPECT_EQ(account->urls(), QStringList({"https://shop.example", "https://shop.example/pay"}));

    const Json basic =
        forAccount({{"request", "getHttpBasicAuthenticatedUrl"}, {"url", "https://shop.example/"}});
    EXPECT_EQ(basic, Json({{"authenticatedUrl", "https://me:pw2@shop.example/"}}));
    EXPECT_EQ(forAccount({{"request", "copyPassword"}}), Json::object());
    const Json generated = ask({{"request", "generateStrongPassword"}});
    EXPECT_EQ(generated.value("generatedPassword", "").size(), 18u);

    // Locked, the vault holds nothing for extensions; unlocked again from its file, it holds
    // what the extension saved.
    EXPECT_EQ(ask({{"request", "lockVault"}}), Json::object());
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_EQ(forAccount({{"request", "getAccountCredentials"}}),
              Json({{"error", "contract_error"}}));
    EXPECT_EQ(ask({{"request", "unlockVault"}}), Json::object());
    const Json credentials = forAccount({{"request", "getAccountCredentials"}});
    EXPECT_EQ(credentials["login"], "me");
    EXPECT_EQ(credentials["password"], "pw2");
    EXPECT_TRUE(credentials.contains("passwordShield"));

    // The saving requests went through the vault's own operations: their events are the
    // vault's (logged or still queued).
    QStringList kinds;
    for (const TrelvaneEvent &event : vault->_allVaultEvents()) {
        kinds << QString(event.kindName());
    }
    for (const char *kind :
         {"createInternetAccount", "editInternetAccountPassword", "editInternetAccountUrls"}) {
        EXPECT_EQ(kinds.count(kind), 1) << kind << " in " << kinds.join(',').toStdString();
    }
    EXPECT_EQ(kinds.count("editInternetAccountLogin"), 0);
    EXPECT_EQ(device.sync.protocolViolations(), QStringList());
}

// A vault whose file cannot be written (here: no file descriptor left) answers the saving
// requests with an error, never with a success the extension would take for saved; nothing of
// the failed creation stays, and the same request succeeds once writes work again.
TEST(BrowserExtensionFacade, SavingRequestsThatCannotBeWrittenAnswerAnError) {
    WiredDevice device;
    std::shared_ptr<PersoVaultOrchestrator> vault = device.addVault();
    const std::int64_t index = vault->vaultIndex();
    NodeExtension extension;
    extension.discover(*device.server->value().usedPort);
    ASSERT_EQ(device.pair(extension, index)["response"]["isVerified"], true);
    int requestId = 10;
    const auto ask = [&](Json body) {
        body["vaultId"] = index;
        return extension.request(std::move(body), ++requestId)["response"];
    };
    const QString file = await(
        TrelvaneFiles::getV6File(*device.context, QStringLiteral("vault%1.DATA.txt").arg(index)));
    const auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray written = bytes();
    const Json create = {{"request", "createAccountInVault"},
                         {"url", "https://shop.example/cart"},
                         {"login", "me"},
                         {"password", "pw1"}};
    {
        const ScopedWriteFailure outOfDescriptors(device.root.path(), "Too many open files");
        EXPECT_EQ(ask(create), Json({{"error", "contract_error"}}));
    }
    ASSERT_TRUE(vault->value().unlocked());
    EXPECT_TRUE(vault->value().unlocked()->internetAccounts().isEmpty());
    EXPECT_EQ(bytes(), written);

    EXPECT_EQ(ask(create), Json({{"success", true}}));
    const InternetAccountState *account = onlyAccount(*vault);
    ASSERT_TRUE(account);
    const QString accountId = account->id();
    {
        const ScopedWriteFailure full(device.root.path());
        Json update = {{"request", "updateAccountInVault"},
                       {"accountId", accountId.toStdString()},
                       {"newPassword", "pw2"}};
        EXPECT_EQ(ask(std::move(update)), Json({{"error", "contract_error"}}));
        Json url = {{"request", "addUrlToAccount"},
                    {"accountId", accountId.toStdString()},
                    {"url", "https://shop.example/pay"}};
        EXPECT_EQ(ask(std::move(url)), Json({{"error", "contract_error"}}));
    }
}

TEST(BrowserExtensionFacade, ErasingAVaultForgetsItsExtensionsInTheRunningServer) {
    WiredDevice device;
    std::shared_ptr<PersoVaultOrchestrator> vault = device.addVault();
    NodeExtension extension;
    extension.discover(*device.server->value().usedPort);
    ASSERT_EQ(device.pair(extension, vault->vaultIndex())["response"]["isVerified"], true);
    ASSERT_EQ(device.server->value().authorizedSocketClients.size(), 1);

    await(device.core->clearAllLocalVaultData(vault->vaultIndex()));

    EXPECT_TRUE(device.server->value().authorizedSocketClients.isEmpty());
    const Json stored =
        await(LocalStorage::of(*device.context).settings->getJson(kAuthorizedSocketClientsKey))
            .value_or(Json::array());
    EXPECT_EQ(stored, Json::array());
    // The extension's key opens nothing any more.
    const Json answered = extension.request({{"request", "generateStrongPassword"}}, 20);
    EXPECT_TRUE(answered["response"].is_null()) << answered.dump();
}

} // namespace
} // namespace trelvane::browser_channel_test
