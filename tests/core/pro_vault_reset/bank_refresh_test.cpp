// The organisation's name and address refreshed at start-up, against the organisation stand-in
// over loopback HTTP: what the vault list keeps for the next start and what the controller uses
// now.
#include "../pro_vault_controller/pro_controller_test_support.h"

#include "features/vault_list/vault_list_orchestrator.h"

namespace trelvane::pro_controller_test {
namespace {

class ProBankRefreshTest : public OrganisationSuite {};

TEST_F(ProBankRefreshTest, FollowsNewNamesAndSafeMovesOnly) {
    s_org->addPrefix(q("/moved"));
    const QString home = s_org->baseUrl();
    const QString moved = s_org->baseUrl(q("/moved"));
    const QString deadHttps = q("https://127.0.0.1:9");
    struct Case {
        const char *name;
        QString serverUrl; // where the vault's server is
        QString bankName;  // the server's answer
        std::optional<QString> newUrl;
        bool changed;
        QString listUrl, listName; // the vault list afterwards
        QString url, bankNameNow;  // the controller afterwards
    };
    const Case cases[] = {
        {"nothing new", home, q("Acme"), std::nullopt, false, home, q("Acme"), home, q("Acme")},
        {"renamed, empty address", home, q("Beta"), q(""), true, home, q("Beta"), home, q("Beta")},
        {"the same address", home, q("Acme"), home + u'/', false, home, q("Acme"), home, q("Acme")},
        {"moved to a loopback server", home, q("Gamma"), moved, true, moved, q("Acme"), moved,
         q("Gamma")},
        // Written for the next start before its own check fails; this run stays put.
        {"moved to a server that does not answer", home, q("Acme"), deadHttps, false, deadHttps,
         q("Acme"), home, q("Acme")},
        {"moved to plain http elsewhere", home, q("Delta"), q("http://org.example"), true, home,
         q("Delta"), home, q("Delta")},
        {"server unreachable", q("http://127.0.0.1:9"), q("Beta"), std::nullopt, false,
         q("http://127.0.0.1:9"), q("Acme"), q("http://127.0.0.1:9"), q("Acme")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server().setBankConfig(c.bankName, c.newUrl);
        Device device(c.serverUrl, m_email);
        auto vault = std::make_shared<RedEvoraOrchestrator>(
            *device.context, proDescription(c.serverUrl, m_email, q("device-1"), 1));
        VaultListOrchestrator vaultList(*device.context);
        await(vaultList.fetchVaultList());
        await(vaultList._addRedEvora(vault));

        EXPECT_EQ(await(vault->updateBankNameAndUrl(vaultList)), c.changed);
        const RedEvoraPublicDescription listed = vaultList._rawVaultList().redEvoraList().at(0);
        EXPECT_EQ(listed.serverUrl(), c.listUrl);
        EXPECT_EQ(listed.config().bankName(), c.listName);
        EXPECT_EQ(vault->description().serverUrl(), c.url);
        EXPECT_EQ(vault->description().config().bankName(), c.bankNameNow);
        EXPECT_EQ(vault->proApi().vaultDescription().serverUrl(), c.url);
        // What the list holds is what the next start reads.
        VaultListOrchestrator nextStart(*device.context);
        await(nextStart.fetchVaultList());
        EXPECT_EQ(nextStart._rawVaultList().redEvoraList().at(0).serverUrl(), c.listUrl);
    }
    server().setBankConfig(q("Acme"));
}

} // namespace
} // namespace trelvane::pro_controller_test
