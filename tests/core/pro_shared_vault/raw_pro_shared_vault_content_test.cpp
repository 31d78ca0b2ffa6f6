// A professional shared vault's content: its JSON, the password-history backfill, the
// duplicate-id repair, the public summary sent with uploads and the display state.
#include "features/pro_shared_vault/pro_shared_vault_state.h"
#include "features/pro_shared_vault/raw_pro_shared_vault_content.h"

#include <gtest/gtest.h>

using namespace trelvane;

namespace {

Json parse(const char *text) {
    return Json::parse(text);
}

QString q(const char *text) {
    return QString::fromUtf8(text);
}

QStringList historyOf(const RawProSharedVaultContent &content) {
    QStringList out;
    for (const PasswordHistoryEntry &entry : content.passwordHistory) {
        out.append(entry.elementID() + u'=' + entry.password() + u'@' + entry.date().toString());
    }
    return out;
}

TEST(RawProSharedVaultContent, EmptyAndUnknownMembers) {
    EXPECT_EQ(RawProSharedVaultContent::empty().toJson().dump(),
              R"({"lastElementID":0,"folderList":[],"internetAccountList":[],)"
              R"("connectorAccountList":[],"secureCodeList":[],"passwordHistory":[],)"
              R"("isOneElementVault":false})");
    EXPECT_EQ(RawProSharedVaultContent::empty(true).toJson()["isOneElementVault"], true);

    // Another version's member stays in its place; a missing flag reads as absent and is
    // written as null after the stored members.
    const char *stored = R"({"secureCodeList":[],"lastElementID":3,"folderList":[],
        "future":{"a":[1]},"internetAccountList":[],"connectorAccountList":[],
        "passwordHistory":[]})";
    RawProSharedVaultContent content = RawProSharedVaultContent::fromJson(parse(stored));
    EXPECT_FALSE(content.isOneElementVault.has_value());
    EXPECT_FALSE(ProSharedVaultState::fromRawContent(12, content, q("Team")).isOneElementVault());
    EXPECT_EQ(content.nextElementID(), q("4"));
    Json expected = parse(stored);
    expected["lastElementID"] = 4;
    expected["isOneElementVault"] = nullptr;
    EXPECT_EQ(content.toJson().dump(), expected.dump());

    for (const char *bad : {R"({"lastElementID":"3","folderList":[],"internetAccountList":[],
                                 "connectorAccountList":[],"secureCodeList":[],
                                 "passwordHistory":[]})",
                            R"({"lastElementID":3,"folderList":[],"internetAccountList":[],
                                 "connectorAccountList":[],"secureCodeList":[]})"}) {
        EXPECT_THROW((void)RawProSharedVaultContent::fromJson(parse(bad)), JsonReadError);
    }
}

TEST(RawProSharedVaultContent, AccountsWithoutHistoryAreBackfilledInFront) {
    const char *text = R"({"lastElementID":12,"folderList":[],"internetAccountList":[
        {"id":"1","parentID":"0_0","name":"A","urls":[],"login":"","password":"a","note":null,
         "totpV2":null},
        {"id":"2","parentID":"0_0","name":"B","urls":[],"login":"","password":"b","note":null,
         "totpV2":null},
        {"id":"3","parentID":"0_0","name":"C","urls":[],"login":"","password":"c","note":null,
         "totpV2":null}],
        "connectorAccountList":[],"secureCodeList":[],"passwordHistory":[
        {"elementID":"2","password":"b","date":"2024-05-01T08:00:00.000Z"},
        {"elementID":"1","password":"old","date":"2024-04-01T08:00:00.000Z"}],
        "isOneElementVault":null})";
    const RawProSharedVaultContent content = RawProSharedVaultContent::fromJson(parse(text));
    EXPECT_EQ(
        historyOf(content),
        QStringList({q("3=c@2023-07-12T00:00:00.000"), q("1=a@2023-07-12T00:00:00.000"),
                     q("2=b@2024-05-01T08:00:00.000Z"), q("1=old@2024-04-01T08:00:00.000Z")}));
    EXPECT_EQ(content.lastElementID, 12);

    // Read again: every account has its entry now, so nothing changes.
    const RawProSharedVaultContent again = RawProSharedVaultContent::fromJson(content.toJson());
    EXPECT_EQ(again, content);
}

TEST(RawProSharedVaultContent, DuplicateIdsTakeFreshIdsFromTheSharedCounter) {
    const char *text = R"({"lastElementID":12,"folderList":[],"internetAccountList":[
        {"id":"5","parentID":"0_0","name":"A","urls":[],"login":"l","password":"a","note":null,
         "totpV2":null},
        {"id":"5","parentID":"0_0","name":"B","urls":[],"login":"l","password":"b","note":null,
         "totpV2":null}],
        "connectorAccountList":[],"secureCodeList":[],"passwordHistory":[],
        "isOneElementVault":false})";
    RawProSharedVaultContent content = RawProSharedVaultContent::fromJson(parse(text));
    ASSERT_EQ(content.internetAccountList.size(), 2);
    EXPECT_EQ(content.internetAccountList[0].id(), q("5"));
    EXPECT_EQ(content.internetAccountList[1].id(), q("13"));
    EXPECT_EQ(content.lastElementID, 13);
    // The account that moved gets its own history entry at the next read.
    content = RawProSharedVaultContent::fromJson(content.toJson());
    EXPECT_TRUE(historyOf(content).contains(q("13=b@2023-07-12T00:00:00.000")));
}

TEST(RawProSharedVaultContent, ThePublicSummaryHoldsNoSecret) {
    RawProSharedVaultContent content = RawProSharedVaultContent::empty();
    content.connectorAccountList.append(ConnectorAccountDTO(
        {.id = q("2"),
         .parentID = q("0_0"),
         .name = q("Energy"),
         .url = q("https://user:secret-pass@partner.example:8443/login?token=secret-query#frag"),
         .login = q("secret-partner-login"),
         .password = q("secret-partner-password"),
         .note = q("secret-note"),
         .accountData = {parse(R"({"secret-data":1})")}}));
    content.internetAccountList.append(InternetAccountDTO(
        {.id = q("1"),
         .parentID = q("0_0"),
         .name = q("Mail"),
         .urls = {q("https://mail.example/inbox?secret-q=1"), q("http://mail2.example:8080/x#f")},
         .login = q("ann"),
         .password = q("secret-password"),
         .note = q("secret-note"),
         .totpV2 = TotpUrlDescriptor::fromSecret(q("SECRETSEED"))}));
    content.secureCodeList.append(SecureCodeDTO({.id = q("3"),
                                                 .parentID = q("0_0"),
                                                 .name = q("Door"),
                                                 .code = q("secret-code"),
                                                 .note = q("secret-note")}));
    const std::string details = content.getContentDetailsForServerView().toMap().dump();
    EXPECT_EQ(details,
              R"({"accounts":[{"id":"2","urls":["https://partner.example"],"name":"Energy",)"
              R"("login":null},{"id":"1","urls":["https://mail.example","http://mail2.example"],)"
              R"("name":"Mail","login":"ann"}],"codes":[{"id":"3","name":"Door"}]})");
    EXPECT_EQ(details.find("secret"), std::string::npos);
    EXPECT_EQ(details.find("SECRET"), std::string::npos);
}

TEST(ProSharedVaultState, PrefixesEveryIdWithTheSharedVaultAddress) {
    RawProSharedVaultContent content = RawProSharedVaultContent::empty(true);
    content.folderList.append(FolderDTO({.id = q("1"), .name = q("F"), .parentID = q("0_0")}));
    content.internetAccountList.append(
        InternetAccountDTO({.id = q("2"),
                            .parentID = q("1"),
                            .name = q("A"),
                            .urls = {q("https://"), q("x.example")}}));
    content.connectorAccountList.append(
        ConnectorAccountDTO({.id = q("3"), .parentID = q("0_0"), .name = q("C")}));
    content.secureCodeList.append(
        SecureCodeDTO({.id = q("4"), .parentID = q("1"), .name = q("S")}));

    const ProSharedVaultState state = ProSharedVaultState::fromRawContent(12, content, q("Team"));
    EXPECT_EQ(state.rootFolder(), FolderState(q("sv12/0_0"), q("Team"), q("0_0"), true));
    EXPECT_TRUE(state.rootFolder().isSharedVault());
    ASSERT_EQ(state.folders().size(), 1);
    EXPECT_EQ(state.folders()[0].id(), q("sv12/1"));
    EXPECT_EQ(state.folders()[0].parentID(), q("sv12/0_0"));
    ASSERT_EQ(state.internetAccounts().size(), 1);
    EXPECT_EQ(state.internetAccounts()[0].id(), q("sv12/2"));
    EXPECT_EQ(state.internetAccounts()[0].parentID(), q("sv12/1"));
    EXPECT_EQ(state.internetAccounts()[0].urls(), QStringList{q("x.example")});
    EXPECT_EQ(state.connectorAccounts()[0].parentID(), q("sv12/0_0"));
    EXPECT_EQ(state.secureCodes()[0].id(), q("sv12/4"));
    EXPECT_TRUE(state.isOneElementVault());
}

} // namespace
