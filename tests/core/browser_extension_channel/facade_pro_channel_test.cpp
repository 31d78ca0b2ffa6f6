// The channel on a real engine's professional vault: the reference extension saves and fetches
// accounts of an unlocked vault enrolled with the organisation server stand-in, and what it saves
// reaches the vault's state and the organisation's copy.

#include "browser_channel_test_support.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "testing/org_server/org_server_http.h"
#include "trelvane_core.h"

namespace trelvane::browser_channel_test {
namespace {

using trelvane::testing::OrgAccessPolicy;
using trelvane::testing::OrgServerHttp;

const QString kAnn = QStringLiteral("ann@example.org");
const QString kPassword = QStringLiteral("c0rrect h0rse");

class QuietNetwork : public ConnectivitySource {
  public:
    void start() override {}
};

// One engine started as the application starts it, with its server on a free port and one
// professional vault enrolled and unlocked.
struct ProDevice {
    OrgServerHttp org;
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    host::RegisteredLinuxHost host;
    std::shared_ptr<trelvane::testing::RecordingReporter> reporter;
    TrelvaneCore *core = nullptr;
    std::shared_ptr<TrelvaneSocketServer> server;
    std::shared_ptr<RedEvoraOrchestrator> vault;

    ProDevice()
        : context(std::make_unique<CoreContext>(AppFlavor::prod, root.path())),
          host(host::registerLinuxHost(*context)),
          reporter(std::make_shared<trelvane::testing::RecordingReporter>()) {
        EXPECT_TRUE(org.start());
        org.standIn().setBankConfig("Acme");
        org.standIn().setAccessPolicy(OrgAccessPolicy::Authorized);
        org.standIn().addUser(kAnn);
        context->useMinimumDerivationLimitsForTests();
        context->registry().registerSingleton<ErrorReporter>(reporter);
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<QuietNetwork>(); };
        options.browserExtensionServer = browserExtensionServerFactory(ChannelDevice::onFreePort());
        await(TrelvaneCore::initialize(*context, options));
        core = &TrelvaneCore::instance(*context);
        server = TrelvaneCoreBrowserExtension::socketServer(*context);
        for (int i = 0; i < 500 && !server->value().usedPort; ++i) {
            trelvane::testing::processEventsFor(std::chrono::milliseconds(10));
        }

        VaultListOrchestrator &registry = core->vaultList();
        const auto [result, index] = await(registry.initNonValidatedRedEvora(
            kAnn, org.baseUrl(), RedEvoraConfig({.bankName = "Acme"})));
        EXPECT_EQ(result, DeviceAccessRequestResult::authorized);
        const auto challenges = await(registry.getRedEvoraChallenges(index));
        if (!challenges || !std::holds_alternative<DeviceChallenge>(*challenges)) {
            ADD_FAILURE() << "no device challenge";
            return;
        }
        await(
            registry.createRedEvoraData(index, kPassword, std::get<DeviceChallenge>(*challenges)));
        vault = core->redEvora(index);
    }

    Json pair(NodeExtension &extension) {
        return pairThroughCore(*context, extension, vault->vaultIndex());
    }
};

TEST(BrowserExtensionProfessionalVault, SavedAccountsReachTheVaultAndTheOrganisation) {
    ProDevice device;
    ASSERT_TRUE(device.server->value().usedPort);
    ASSERT_TRUE(device.vault && !device.vault->value().isLocked());
    const std::int64_t index = device.vault->vaultIndex();
    NodeExtension extension;
    extension.discover(*device.server->value().usedPort);
    ASSERT_EQ(device.pair(extension)["response"]["isVerified"], true);
    int requestId = 10;
    const auto ask = [&](Json body) {
        body["vaultId"] = index;
        return extension.request(std::move(body), ++requestId)["response"];
    };
    const qsizetype uploadsBefore = device.org.standIn().requestsFor("update-vault-data").size();

    // Saved twice, created once: named after the host, at the root, under its origin.
    const Json create = {{"request", "createAccountInVault"},
                         {"url", "https://Shop.example:443/cart?item=1"},
                         {"login", "me"},
                         {"password", "pw1"}};
    EXPECT_EQ(ask(create), Json({{"success", true}}));
    EXPECT_EQ(ask(create), Json({{"success", true}}));
    const InternetAccountState *account = onlyAccount(*device.vault);
    ASSERT_TRUE(account);
    const QString accountId = account->id();
    EXPECT_EQ(account->name(), "shop.example");
    EXPECT_EQ(account->urls(), QStringList({"https://shop.example"}));
    EXPECT_EQ(account->parentID(), "0_0");

    const auto forAccount = [&](Json body) {
        body["accountId"] = accountId.toStdString();
        return ask(std::move(body));
    };
    EXPECT_EQ(
        forAccount({{"request", "updateAccountInVault"}, {"newLogin", ""}, {"newPassword", "pw2"}}),
        Json({{"success", true}}));
    EXPECT_EQ(forAccount({{"request", "addUrlToAccount"}, {"url", "https://shop.example/pay?q#f"}}),
              Json({{"success", true}}));

    // Fetched back as the extension shows it.
    const Json content = ask({{"request", "getVaultListContent"}});
    ASSERT_EQ(content["redEvoras"].size(), 1u) << content.dump();
    const Json &entry = content["redEvoras"][0];
    EXPECT_EQ(entry["id"], index);
    EXPECT_EQ(entry["bankName"], "Acme");
    EXPECT_EQ(entry["userEmail"], kAnn.toStdString());
    EXPECT_EQ(entry["isLocked"], false);
    ASSERT_EQ(entry["children"].size(), 1u) << entry.dump();
    EXPECT_EQ(entry["children"][0]["id"], accountId.toStdString());
    EXPECT_EQ(entry["children"][0]["login"], "me");
    const Json credentials = forAccount({{"request", "getAccountCredentials"}});
    EXPECT_EQ(credentials["login"], "me");
    EXPECT_EQ(credentials["password"], "pw2");

    // Every save was pushed at once: nothing waits in the queue, and each reached the
    // organisation (the second creation sent nothing).
    account = onlyAccount(*device.vault);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->login(), "me");
    EXPECT_EQ(account->password(), "pw2");
    EXPECT_EQ(account->urls(), QStringList({"https://shop.example", "https://shop.example/pay"}));
    EXPECT_TRUE(device.vault->eventQueue().isEmpty());
    EXPECT_EQ(device.org.standIn().requestsFor("update-vault-data").size(), uploadsBefore + 3);

    // Locked, it holds nothing for extensions; loaded again from the organisation, it holds
    // what the extension saved.
    await(device.vault->lock());
    EXPECT_EQ(forAccount({{"request", "getAccountCredentials"}}),
              Json({{"error", "contract_error"}}));
    await(device.core->vaultList().unlockRedEvoraWithPassword(index, kPassword));
    account = onlyAccount(*device.vault);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->id(), accountId);
    EXPECT_EQ(account->password(), "pw2");
    EXPECT_EQ(account->urls(), QStringList({"https://shop.example", "https://shop.example/pay"}));
    EXPECT_EQ(device.org.standIn().protocolViolations(), QStringList());
}

} // namespace
} // namespace trelvane::browser_channel_test
