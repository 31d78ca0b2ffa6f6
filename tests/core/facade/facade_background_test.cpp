// What the facade does for professional vaults on its own: the organisation's name and address
// refreshed at start, and offline changes pushed when the network comes back.
#include "tests/core/vault_list/vault_list_test_support.h"

#include "testing/org_server/org_server_http.h"

#include <QPointer>

namespace trelvane::vault_list_test {
namespace {

using namespace trelvane::testing;
using Json = nlohmann::ordered_json;

const QString kUser = QStringLiteral("ann@example.org");
const QString kUserPassword = QStringLiteral("c0rrect h0rse");

// Connectivity reports that the test sends.
class DrivenConnectivity : public ConnectivitySource {
  public:
    // Reports a connection as soon as the source is started, so the reports a test sends later are
    // changes from online.
    void start() override { emit connectivityChanged(ConnectivityResult::ethernet); }
    void report(ConnectivityResult result) { emit connectivityChanged(result); }
};

// The result points into the list, so it is valid only while that list lives unchanged. It is null
// when no professional vault has the index.
const RedEvoraPublicDescription *proEntry(const QList<VaultDescription> &list, std::int64_t index) {
    for (const auto &entry : list) {
        const auto *pro = std::get_if<RedEvoraPublicDescription>(&entry);
        if (pro && pro->index() == index) {
            return pro;
        }
    }
    return nullptr;
}

TEST(FacadeBackground, TheOrganisationsNewNameOrAddressIsPublishedBeforeTheMetadataIsSent) {
    struct Case {
        const char *name;
        bool moves;
    };
    for (const Case &c : {Case{"renamed", false}, Case{"moved", true}}) {
        SCOPED_TRACE(c.name);
        OrgServerHttp org;
        ASSERT_TRUE(org.start());
        // The same server also answers under this prefix, so the new address works without a
        // second server and each request shows which address it was sent to.
        org.addPrefix("/moved");
        const QString oldUrl = org.baseUrl();
        const QString newUrl = org.baseUrl("/moved");
        if (c.moves) {
            org.standIn().setBankConfig("Acme", newUrl);
        } else {
            org.standIn().setBankConfig("Acme Group");
        }
        const QString expectedName = c.moves ? "Acme" : "Acme Group";
        const QString expectedUrl = c.moves ? newUrl : oldUrl;

        Device device;
        // Written before the core is created and started, so the vault is known from storage with
        // its old address. The next index, 3, lies above the stored vault's 2.
        device.write("vaults.json",
                     QByteArray::fromStdString(
                         Json{{"nextVaultIndex", 3},
                              {"persoVaultList", Json::array()},
                              {"redEvoraList", Json::array({proDescription(2, oldUrl).toJson()})}}
                             .dump()));
        // Each publication of the list, with whether the organisation had heard of this device
        // by then.
        QList<std::pair<RedEvoraPublicDescription, bool>> published;
        TrelvaneCore &core = device.core();
        // Connected before start(), so that no publication made during the start is missed.
        QObject::connect(
            &core.vaultList(), &VaultListOrchestrator::valueChanged,
            [&](const QList<VaultDescription> &value) {
                // The entry is copied, as the list belongs to the signal's sender. The request log
                // is read at this very moment, because later it could no longer tell which came
                // first.
                if (const auto *entry = proEntry(value, 2)) {
                    published.append(
                        {*entry, !org.standIn().requestsFor("update-device-metadata").isEmpty()});
                }
            });
        device.start();
        device.waitForBackgroundTasks();

        // Both name and address must match. Each case changes just one of them, so an entry with
        // the new value but a damaged other one does not count.
        const auto changed =
            std::find_if(published.begin(), published.end(), [&](const auto &entry) {
                return entry.first.config().bankName() == expectedName &&
                       entry.first.serverUrl() == expectedUrl;
            });
        ASSERT_NE(changed, published.end());
        EXPECT_FALSE(changed->second) << "published only after the metadata was sent";
        // The vault's own controller and the stored list must show the change too, not just the
        // published list.
        const RedEvoraPublicDescription &controller = core.redEvora(2)->description();
        EXPECT_EQ(controller.config().bankName(), expectedName);
        EXPECT_EQ(controller.serverUrl(), expectedUrl);
        const auto stored = core.vaultList()._rawVaultList().redEvoraList();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].serverUrl(), expectedUrl);
        // The metadata goes to the address the organisation uses now.
        const auto sent = org.standIn().requestsFor("update-device-metadata");
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.first().prefix, c.moves ? "/moved" : "");
        EXPECT_EQ(org.standIn().protocolViolations(), QStringList());
    }
}

TEST(FacadeBackground, AReconnectionPushesWhatAnUnlockedProfessionalVaultQueuedOffline) {
    OrgServerHttp org;
    ASSERT_TRUE(org.start());
    org.standIn().setBankConfig("Acme");
    org.standIn().setAccessPolicy(OrgAccessPolicy::Authorized);
    org.standIn().addUser(kUser);

    Device device;
    // The core takes ownership of the source through the unique_ptr, so the test keeps a QPointer,
    // which turns null if the source is deleted.
    QPointer<DrivenConnectivity> network;
    TrelvaneCore::Options options = Device::options();
    options.connectivitySource = [&network] {
        auto source = std::make_unique<DrivenConnectivity>();
        network = source.get();
        return source;
    };
    await(TrelvaneCore::initialize(*device.context, options));
    ASSERT_TRUE(network);
    VaultListOrchestrator &registry = device.registry();
    // The steps build on each other: the access request gives the index, the index fetches the
    // challenge, and the challenge is needed to create the vault's data.
    const auto [result, index] = await(registry.initNonValidatedRedEvora(
        kUser, org.baseUrl(), RedEvoraConfig({.bankName = "Acme"})));
    ASSERT_EQ(result, DeviceAccessRequestResult::authorized);
    const auto challenges = await(registry.getRedEvoraChallenges(index));
    // The optional and the variant are both checked here, because std::get below throws on any
    // other kind of challenge.
    ASSERT_TRUE(challenges && std::holds_alternative<DeviceChallenge>(*challenges));
    await(
        registry.createRedEvoraData(index, kUserPassword, std::get<DeviceChallenge>(*challenges)));
    auto vault = device.core().redEvora(index);
    ASSERT_FALSE(vault->value().isLocked());

    // Offline: the new account stays queued.
    const quint16 port = org.listener().port();
    // The port is noted before closing, since the vault's address contains it and the server must
    // come back on the same one. With the listener closed, an upload tried now could not arrive.
    org.listener().close();
    network->report(ConnectivityResult::none);
    await(vault->createInternetAccount("me", "shop", std::nullopt, "0_0", "pw", std::nullopt,
                                       {"https://shop.example"}));
    ASSERT_EQ(vault->eventQueue().size(), 1);
    // The server listens again before the connection is reported, so that a push started by the
    // report finds it.
    ASSERT_TRUE(org.listener().listen(port));
    // Counted just before the reconnection, so the difference below covers that step alone.
    const qsizetype uploadsBefore = org.standIn().requestsFor("update-vault-data").size();

    network->report(ConnectivityResult::wifi);
    // Handles events in steps of 10 ms and stops as soon as the queue is empty, after 1000 steps,
    // about ten seconds, at the latest.
    for (int i = 0; i < 1000 && !vault->eventQueue().isEmpty(); ++i) {
        processEventsFor(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(vault->eventQueue().isEmpty());
    // One queued change must make exactly one upload: none would mean it was dropped, two that it
    // was sent again.
    EXPECT_EQ(org.standIn().requestsFor("update-vault-data").size(), uploadsBefore + 1);
    EXPECT_FALSE(vault->value().isLocked());
    EXPECT_EQ(org.standIn().protocolViolations(), QStringList());
}

} // namespace
} // namespace trelvane::vault_list_test
