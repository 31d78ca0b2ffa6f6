// The ten requests and their error answers, on a vault list with real personal controllers and
// recorded saving operations; then every request end to end from the reference extension.
#include "browser_channel_test_support.h"

#include "tests/core/perso_vault/perso_vault_test_support.h"
#include "tests/core/utils/manual_timer_source.h"
#include "utils/lenient_uri.h"
#include "utils/uri.h"

namespace trelvane::browser_channel_test {

namespace {

struct RequestBench {
    perso_vault_test::Device device;
    std::shared_ptr<ScriptedVaults> vaults = std::make_shared<ScriptedVaults>();
    std::shared_ptr<BrowserExtensionEventStream> events =
        std::make_shared<BrowserExtensionEventStream>();
    BrowserExtensionRequestHandler handler{*device.context, vaults, events};
    std::shared_ptr<trelvane::testing::ManualTimerSource> clock =
        std::make_shared<trelvane::testing::ManualTimerSource>();
    int refreshes = 0;

    // Vault 1 unlocked with two accounts (auto-lock armed on the manual clock), vault 2 locked.
    RequestBench() {
        auto unlocked = std::make_unique<PersoVaultOrchestrator>(
            *device.context, PersoVaultPublicDescription({.index = 1, .name = "Perso"}), clock);
        unlocked->_loadContent(perso_vault_test::Device::registeredContent(), "pa55word", "b");
        unlocked->_queueEvent(perso_vault_test::account(
            "1_1", "Mail", "0_0", {"https://mail.example"}, "p@evil.example/"));
        unlocked->_queueEvent(perso_vault_test::account("1_2", "Bank"));
        unlocked->initWithEvents();
        unlocked->setAutolockTimer(60, [] {});
        vaults->persoVaults.push_back(std::move(unlocked));
        vaults->persoVaults.push_back(device.vault(2));
    }
    PersoVaultOrchestrator &vault1() { return *vaults->persoVaults[0]; }

    Json ask(const std::string &text) {
        return await(
            handler.handleBrowserExtensionMessages(Json::parse(text), [this] { ++refreshes; }));
    }
};

} // namespace

TEST(BrowserExtensionRequests, ErrorAnswersAndTheAutoLockReset) {
    RequestBench bench;
    const struct {
        std::string request;
        std::string answer;
        bool resetsAutolock;
    } cases[] = {
        {R"({"vaultId":1})", R"({"error":"missing_request"})", false},
        {R"({"request":"fly"})", R"({"error":"unknwown_request"})", true},
        {R"({"request":"verifySetupCode","code":"123456"})", R"({"error":"unknwown_request"})",
         true},
        {R"({"request":7})", R"({"error":"contract_error"})", true},
        {R"({"request":"getAccountCredentials","vaultId":2,"accountId":"1_1"})",
         R"({"error":"contract_error"})", true},
        {R"({"request":"getAccountCredentials","vaultId":1,"accountId":"9_9"})",
         R"({"error":"contract_error"})", true},
        {R"({"request":"getAccountCredentials","vaultId":1.0,"accountId":"1_1"})",
         R"({"error":"contract_error"})", true},
        {R"({"request":"getAccountCredentials","vaultId":1,"accountId":11})",
         R"({"error":"contract_error"})", true},
        {R"({"request":"getHttpBasicAuthenticatedUrl","vaultId":1,"accountId":"1_1"})",
         R"({"error":"contract_error"})", true},
    };
    for (const auto &row : cases) {
        if (bench.vault1().value().isLocked()) {
            bench.vault1()._loadContent(perso_vault_test::Device::registeredContent(), "pa55word",
                                        "b");
            bench.vault1().initWithEvents();
        }
        bench.vault1().setAutolockTimer(60, [] {});
        bench.clock->advance(std::chrono::seconds(30));
        EXPECT_EQ(bench.ask(row.request).dump(), row.answer) << row.request;
        bench.clock->advance(std::chrono::seconds(30));
        // A reset timer still has 30 s to go; one not reset has fired.
        EXPECT_EQ(bench.vault1().value().isLocked(), !row.resetsAutolock) << row.request;
    }
}

TEST(BrowserExtensionRequests, ReadingRequests) {
    RequestBench bench;
    const Json credentials =
        bench.ask(R"({"request":"getAccountCredentials","vaultId":1,"accountId":"1_1"})");
    EXPECT_EQ(credentials["login"], "login");
    EXPECT_EQ(credentials["password"], "p@evil.example/");
    EXPECT_EQ(credentials["passwordShield"],
              strengthName(getAccountStatePasswordStrength(
                               *bench.device.context,
                               bench.vault1().value().unlocked()->internetAccounts()[0]))
                  .toStdString());

    // Login and password are user information of the given address: they cannot move its host.
    const Json basic = bench.ask(R"({"request":"getHttpBasicAuthenticatedUrl","vaultId":1,
        "accountId":"1_1","url":"https://real.example/path?q=1"})");
    const std::optional<Uri> url = Uri::tryParse(QString::fromStdString(basic["authenticatedUrl"]));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "real.example");
    EXPECT_EQ(url->userInfo(), "login:p@evil.example/");

    const Json first = bench.ask(R"({"request":"generateStrongPassword"})");
    const Json second = bench.ask(R"({"request":"generateStrongPassword"})");
    EXPECT_EQ(first["generatedPassword"].get<std::string>().size(), 18u);
    EXPECT_NE(first, second);

    const Json content = bench.ask(R"({"request":"getVaultListContent"})");
    EXPECT_EQ(content["persoVaults"].size(), 2u);
    EXPECT_EQ(content["persoVaults"][0]["children"].size(), 2u);
}

TEST(BrowserExtensionRequests, SavingRequests) {
    RequestBench bench;
    const struct {
        std::string request;
        std::string answer;
        QStringList calls;
    } cases[] = {
        {R"({"request":"createAccountInVault","vaultId":1,"url":"https://Shop.Example:443/a/b?c=d",
            "login":"me","password":"pw"})",
         R"({"success":true})",
         {"exists https://shop.example:443/a/b?c=d me",
          "create 1 shop.example me pw 0_0 https://shop.example"}},
        {R"({"request":"createAccountInVault","vaultId":1,"url":"https://shop.example:443/a","login":"me"})",
         R"({"success":true})",
         {"exists https://shop.example:443/a me"}},
        {R"({"request":"createAccountInVault","vaultId":2,"url":"https://shop.example"})",
         R"({"success":true})",
         {}},
        {R"({"request":"createAccountInVault","vaultId":9,"url":"https://shop.example"})",
         R"({"success":true})",
         {}},
        {R"({"request":"createAccountInVault","vaultId":1,"url":"ftp://files.example"})",
         R"({"error":"contract_error"})",
         {}},
        {R"({"request":"createAccountInVault","vaultId":1})", R"({"error":"contract_error"})", {}},
        {R"({"request":"updateAccountInVault","vaultId":1,"accountId":"1_1","newLogin":"",
            "newPassword":"n3w"})",
         R"({"success":true})",
         {"password 1_1 n3w"}},
        {R"({"request":"updateAccountInVault","vaultId":2,"accountId":"1_1","newLogin":"x"})",
         R"({"success":true})",
         {}},
        {R"({"request":"addUrlToAccount","vaultId":1,"accountId":"1_1",
            "url":"https://mail.example/in?x=1#top"})",
         R"({"success":true})",
         {"url 1_1 https://mail.example/in"}},
        {R"({"request":"addUrlToAccount","vaultId":1,"url":"https://mail.example"})",
         R"({"success":false})",
         {}},
        {R"({"request":"addUrlToAccount","vaultId":1,"accountId":"1_1","url":""})",
         R"({"success":false})",
         {}},
        {R"({"request":"addUrlToAccount","vaultId":2,"accountId":"1_1","url":"https://a.example"})",
         R"({"success":true})",
         {}},
    };
    for (const auto &row : cases) {
        bench.vaults->calls.clear();
        EXPECT_EQ(bench.ask(row.request).dump(), row.answer) << row.request;
        EXPECT_EQ(bench.vaults->calls, row.calls) << row.request;
    }

    // A failed edit is reported through the synchronisation indicator, not to the extension.
    bench.vaults->failEdits = true;
    EXPECT_EQ(bench
                  .ask(R"({"request":"updateAccountInVault","vaultId":1,"accountId":"1_1",
        "newLogin":"x","newPassword":"y"})")
                  .dump(),
              R"({"success":true})");
}

TEST(BrowserExtensionRequests, WebOrigins) {
    const struct {
        const char *address;
        const char *origin;
    } cases[] = {
        {"https://Shop.Example/path?q#f", "https://shop.example"},
        {"http://shop.example:80/", "http://shop.example"},
        {"https://shop.example:8443", "https://shop.example:8443"},
        {"https://user:pw@shop.example/", "https://shop.example"},
        {"https://bücher.de/", "https://xn--bcher-kva.de"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"ftp://files.example/", nullptr},
        {"mailto:me@example.org", nullptr},
    };
    for (const auto &row : cases) {
        const std::optional<QString> origin = webOriginOf(parseUnsafeUri(row.address));
        if (row.origin) {
            EXPECT_EQ(origin, QString(row.origin)) << row.address;
        } else {
            EXPECT_EQ(origin, std::nullopt) << row.address;
        }
    }
    EXPECT_EQ(cutQueryAndFragment("https://a.example/p#f?q"), "https://a.example/p");
    EXPECT_EQ(cutQueryAndFragment("https://a.example/p?q#f"), "https://a.example/p");
}

TEST(BrowserExtensionRequests, UnlockAndLockWaitForTheApplication) {
    RequestBench bench;
    const auto refresh = [&bench] { ++bench.refreshes; };
    QCoro::Task<Json> unlock = bench.handler.handleBrowserExtensionMessages(
        Json::parse(R"({"request":"unlockVault","vaultId":5})"), refresh);
    QCoro::Task<Json> lock = bench.handler.handleBrowserExtensionMessages(
        Json::parse(R"({"request":"lockVault","vaultId":6})"), refresh);

    // The events wait for the application's listener.
    std::vector<BrowserExtensionEvent> received;
    bench.events->listen(
        [&received](BrowserExtensionEvent event) { received.push_back(std::move(event)); });
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].kind, BrowserExtensionEvent::Kind::unlockVaultRequest);
    EXPECT_EQ(received[0].vaultIndex, 5);
    EXPECT_EQ(received[1].kind, BrowserExtensionEvent::Kind::lockVaultRequest);
    EXPECT_EQ(received[1].vaultIndex, 6);
    EXPECT_FALSE(unlock.isReady());
    EXPECT_EQ(bench.refreshes, 0);

    received[0].unlockCompleter->completeWithError(
        std::make_exception_ptr(std::runtime_error("cancelled by the user")));
    received[1].unlockCompleter->complete();
    EXPECT_EQ(await(std::move(unlock)).dump(), R"({"error":"contract_error"})");
    EXPECT_EQ(await(std::move(lock)).dump(), "{}");
    EXPECT_EQ(bench.refreshes, 2); // after a failed unlock too
}

TEST(BrowserExtensionRequests, EveryRequestFromTheReferenceExtension) {
    ChannelDevice device;
    auto vault = std::make_unique<PersoVaultOrchestrator>(
        *device.context, PersoVaultPublicDescription({.index = 1, .name = "Perso"}));
    vault->_loadContent(perso_vault_test::Device::registeredContent(), "pa55word", "b");
    vault->_queueEvent(perso_vault_test::account("1_1", "Mail", "0_0", {"https://mail.example"},
                                                 QString::fromUtf8("s3cret✓")));
    vault->initWithEvents();
    device.vaults->persoVaults.push_back(std::move(vault));
    device.events->listen([](BrowserExtensionEvent event) { event.unlockCompleter->complete(); });
    device.start();
    NodeExtension extension;
    extension.discover(device.port());
    ASSERT_EQ(device.pair(extension)["response"]["isVerified"], true);

    const struct {
        Json request;
        std::vector<std::string> members; // of the decrypted answer
    } cases[] = {
        {{{"request", "unlockVault"}, {"vaultId", 1}}, {}},
        {{{"request", "lockVault"}, {"vaultId", 1}}, {}},
        {{{"request", "getVaultListContent"}}, {"persoVaults", "redEvoras"}},
        {{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "1_1"}},
         {"login", "password", "passwordShield"}},
        {{{"request", "getHttpBasicAuthenticatedUrl"},
          {"vaultId", 1},
          {"accountId", "1_1"},
          {"url", "https://mail.example/"}},
         {"authenticatedUrl"}},
        {{{"request", "copyPassword"}, {"vaultId", 1}, {"accountId", "1_1"}}, {}},
        {{{"request", "generateStrongPassword"}}, {"generatedPassword"}},
        {{{"request", "createAccountInVault"}, {"vaultId", 1}, {"url", "https://new.example/x"}},
         {"success"}},
        {{{"request", "updateAccountInVault"},
          {"vaultId", 1},
          {"accountId", "1_1"},
          {"newPassword", "n3w"}},
         {"success"}},
        {{{"request", "addUrlToAccount"},
          {"vaultId", 1},
          {"accountId", "1_1"},
          {"url", "https://mail.example/b?c"}},
         {"success"}},
        {{{"request", "nonsense"}}, {"error"}},
    };
    int requestId = 10;
    for (const auto &row : cases) {
        const Json answered = extension.request(row.request, ++requestId);
        ASSERT_TRUE(answered["response"].is_object()) << answered.dump();
        std::vector<std::string> members;
        for (const auto &member : answered["response"].items()) {
            members.push_back(member.key());
        }
        EXPECT_EQ(members, row.members) << row.request.dump();
    }
    const Json credentials = extension.request(
        {{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "1_1"}},
        50)["response"];
    EXPECT_EQ(credentials["password"], "s3cret✓");
    EXPECT_EQ(device.vaults->calls,
              QStringList({"exists https://new.example/x -",
                           "create 1 new.example   0_0 https://new.example", "password 1_1 n3w",
                           "url 1_1 https://mail.example/b"}));
    // Both application requests told every extension to refresh.
    trelvane::testing::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(extension.pushes(),
              Json::array({{{"msgFromApp", "forceRefresh"}}, {{"msgFromApp", "forceRefresh"}}}));
}

TEST(BrowserExtensionRequests, ACapturedFrameRunsOnce) {
    ChannelDevice device;
    auto vault = std::make_unique<PersoVaultOrchestrator>(
        *device.context, PersoVaultPublicDescription({.index = 1, .name = "Perso"}));
    vault->_loadContent(perso_vault_test::Device::registeredContent(), "pa55word", "b");
    vault->_queueEvent(perso_vault_test::account("1_1", "Mail"));
    vault->initWithEvents();
    device.vaults->persoVaults.push_back(std::move(vault));
    device.start();
    NodeExtension extension;
    extension.discover(device.port());
    ASSERT_EQ(device.pair(extension)["response"]["isVerified"], true);
    const Json update = {{"request", "updateAccountInVault"},
                         {"vaultId", 1},
                         {"accountId", "1_1"},
                         {"newPassword", "0ld"}};
    // Blanks after the JSON give the ciphertext a length whose Base64 text ends with padding, so
    // that its last digit has unused bits: the same bytes can be spelled another way.
    std::string captured;
    for (int blanks = 0; captured.empty() || captured.back() != '='; ++blanks) {
        captured =
            extension
                .call({{"cmd", "seal"}, {"text", update.dump() + std::string(blanks, ' ')}})["text"]
                .get<std::string>();
    }
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string respelled = captured;
    char &lastDigit = respelled[respelled.find('=') - 1];
    lastDigit = digits[digits.find(lastDigit) ^ 1];
    const auto send = [&](NodeExtension &from, const std::string &ciphertext, int requestId) {
        return from.call({{"cmd", "request"},
                          {"requestId", requestId},
                          {"authorizationId", extension.authorizationId.toStdString()},
                          {"ciphertext", ciphertext}});
    };
    EXPECT_EQ(send(extension, captured, 2)["response"], Json({{"success", true}}));
    Json later = update;
    later["newPassword"] = "n3w";
    EXPECT_EQ(extension.request(later, 3)["response"], Json({{"success", true}}));

    // Sent again under another request id, on another connection or spelled another way, the
    // old password is not set back, and the other connection does not take over the pushes.
    NodeExtension replayer;
    replayer.discover(device.port());
    const struct {
        NodeExtension *from;
        std::string ciphertext;
        int requestId;
    } replays[] = {{&extension, captured, 2},
                   {&extension, captured, 4},
                   {&extension, respelled, 5},
                   {&replayer, captured, 6}};
    for (const auto &replay : replays) {
        EXPECT_EQ(send(*replay.from, replay.ciphertext, replay.requestId)["frame"],
                  Json({{"requestId", replay.requestId}, {"error", "decryption_failed"}}));
    }
    EXPECT_EQ(device.vaults->calls, QStringList({"password 1_1 0ld", "password 1_1 n3w"}));
    device.server->refreshAllVaultsInBrowserExtensions();
    trelvane::testing::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(replayer.pushes(), Json::array());
    EXPECT_EQ(extension.pushes(), Json::array({{{"msgFromApp", "forceRefresh"}}}));
}

TEST(BrowserExtensionRequests, AVaultWithoutControllerFailsOnlyTheVaultList) {
    perso_vault_test::Device device;
    struct Missing : ScriptedVaults {
        QList<BrowserExtensionVault> vaults() override {
            return {{std::make_shared<PersoVaultPublicDescription>(
                         PersoVaultPublicDescription({.index = 9, .name = "X"})),
                     nullptr, nullptr}};
        }
    };
    BrowserExtensionRequestHandler handler(*device.context, std::make_shared<Missing>(),
                                           std::make_shared<BrowserExtensionEventStream>());
    const auto ask = [&handler](const char *request) {
        return await(handler.handleBrowserExtensionMessages(Json::parse(request), [] {}));
    };
    EXPECT_TRUE(ask(R"({"request":"generateStrongPassword"})").contains("generatedPassword"));
    EXPECT_EQ(ask(R"({"request":"getVaultListContent"})").dump(), R"({"error":"contract_error"})");
}

} // namespace trelvane::browser_channel_test
