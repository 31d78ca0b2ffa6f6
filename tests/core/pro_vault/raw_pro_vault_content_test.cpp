// The professional vault's content: reading, writing back through the merge that keeps unknown
// members in place, new contents, the element counter and the duplicate-id repair.
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/model/raw_pro_vault_content_merger.h"

#include <gtest/gtest.h>

#include <string>

using namespace trelvane;

namespace {

Json parse(const std::string &text) {
    return Json::parse(text);
}

QString qs(const char *text) {
    return QString::fromUtf8(text);
}

// A stored content with `lists` spliced in after "ibanList" (members, each followed by ",").
std::string stored(const std::string &codes, const std::string &accounts,
                   const std::string &between = {}, const std::string &tail = {},
                   int counter = 12) {
    // `tail` follows the last member, so it has to bring its own leading comma, the reverse of
    // `between`. `codes` and `accounts` are pasted between the brackets as raw JSON: several
    // records need commas between them, and an entry need not be a record at all, which
    // ReadingIsStrict uses to plant a bare 7. The text has no sharedVaultParentMap unless `tail`
    // supplies one.
    return R"({"sharingKeyPair":{"public":"cHVi","private":"cHJpdg=="},"lastElementIndex":)" +
           std::to_string(counter) +
           R"(,"devicePasswordBackupPublicKeyList":[],"creditCardList":[],"ibanList":[],)" +
           between + R"("folderList":[],"secureCodeList":[)" + codes +
           R"(],"internetAccountList":[)" + accounts +
           R"(],"connectorAccountList":[],"passwordHistory":[])" + tail + "}";
}

// Only the id and the name vary, so two calls with the same arguments give equal records. The
// duplicate repair rows depend on that. Both are pasted without JSON escaping.
std::string code(const char *id, const char *name) {
    return std::string(R"({"id":")") + id + R"(","parentID":"0_0","name":")" + name +
           R"(","code":"1234","note":null})";
}

// `urls` is the text of a JSON array, brackets included, while the id and the name are put inside
// quotes here.
std::string account(const char *id, const char *name, const char *urls) {
    return std::string(R"({"id":")") + id + R"(","parentID":"0_0","name":")" + name +
           R"(","urls":)" + urls + R"(,"login":"l","password":"p","note":null,"totpV2":null})";
}

TEST(RawRedEvoraContent, EmptyWritesTheElevenMembersInOrder) {
    RawRedEvoraContent content = RawRedEvoraContent::empty(
        qs("device-1"), qs("cHVia2V5"), Base64KeyPair(qs("c2hhcmU="), qs("c2VjcmV0")));
    // Comparing the dumped text rather than the parsed value makes the member order part of the
    // check. A new content writes its placement map as {}, whereas a stored one that lacked the
    // map writes null, as the next test shows.
    EXPECT_EQ(
        content.toJson().dump(),
        R"({"sharingKeyPair":{"public":"c2hhcmU=","private":"c2VjcmV0"},)"
        R"("lastElementIndex":0,)"
        R"("devicePasswordBackupPublicKeyList":[{"deviceId":"device-1","publicKey":"cHVia2V5"}],)"
        R"("creditCardList":[],"ibanList":[],"folderList":[],"secureCodeList":[],)"
        R"("internetAccountList":[],"connectorAccountList":[],"passwordHistory":[],)"
        R"("sharedVaultParentMap":{}})");

    // The counter holds the last id handed out, not the next free one. It is raised first and then
    // returned, so a counter of 0 gives "1" and three calls leave it at 3.
    EXPECT_EQ(content.nextElementID(), qs("1"));
    EXPECT_EQ(content.nextElementID(), qs("2"));
    EXPECT_EQ(content.nextElementID(), qs("3"));
    EXPECT_EQ(content.lastElementIndex, 3);
    EXPECT_EQ(RawRedEvoraContent::fromJson(content.toJson()), content);
}

TEST(RawRedEvoraContent, UnknownMembersStayInTheirPlaces) {
    // One unknown member sits between two known lists and the other after the last known member,
    // so both a middle and a tail position are covered. The nested value with 2.5 and null has to
    // come back untouched as well.
    const std::string text =
        stored(code("4", "Door"), account("5", "Mail", R"(["https://a.example"])"),
               R"("laterMember":{"kept":[1,2.5,null]},)", R"(,"lastMember":"x")");
    RawRedEvoraContent content = RawRedEvoraContent::fromJson(parse(text));
    // A missing map is read as no value, which is kept distinct from a map without entries.
    EXPECT_FALSE(content.sharedVaultParentMap.has_value());

    // Written back unchanged apart from the placement map, written as null at the end.
    Json expected = parse(text);
    // The key is new to `expected`, so it lands at the very end, after "lastMember".
    expected["sharedVaultParentMap"] = nullptr;
    EXPECT_EQ(content.toJson().dump(), expected.dump());

    // A change of a known member is written in its place.
    content.applyEvent(
        TrelvaneEvent::createFolder({.elId = qs("13"), .name = qs("F"), .parentID = qs("0_0")}));
    // Vault 3 is placed in folder 13, which the event before has just created.
    content.applyEvent(
        TrelvaneEvent::moveSharedVaultIntoFolder({.sharedVaultId = qs("3"), .elId = qs("13")}));
    // Assigning to a key that exists keeps its position, so the list stays behind "laterMember".
    // The event gave no isSharedVault, yet the written folder carries it as false.
    expected["folderList"] = parse(R"([{"id":"13","name":"F","parentID":"0_0",
                                         "isSharedVault":false}])");
    expected["sharedVaultParentMap"] = parse(R"({"3":"13"})");
    EXPECT_EQ(content.toJson().dump(), expected.dump());

    // Stored members come first in stored order, then the members only the fresh side has.
    EXPECT_EQ(rawRedEvoraContentMergeMaps(parse(R"({"b":1,"z":{"k":1},"a":2})"),
                                          parse(R"({"a":3,"c":4,"b":5})"))
                  .dump(),
              R"({"b":5,"z":{"k":1},"a":3,"c":4})");
}

TEST(RawRedEvoraContent, ReadingIsStrict) {
    // The unmodified text has to be accepted first. Otherwise the rows below could throw because
    // of a mistake in `stored` and still pass.
    const std::string good = stored("", "");
    EXPECT_NO_THROW((void)RawRedEvoraContent::fromJson(parse(good)));
    const struct {
        const char *what;
        std::string text;
    } bad[] = {
        {"no history",
         [&] {
             Json j = parse(good);
             j.erase("passwordHistory");
             return j.dump();
         }()},
        {"counter as text",
         [&] {
             Json j = parse(good);
             j["lastElementIndex"] = "12";
             return j.dump();
         }()},
        {"list item not an object", stored("7", "")},
        {"record without a member", stored(R"({"id":"1","name":"n"})", "")},
        {"placement not a text", stored("", "", "", R"(,"sharedVaultParentMap":{"1":2})")},
        {"key pair member not a text",
         [&] {
             Json j = parse(good);
             j["sharingKeyPair"]["private"] = 3;
             return j.dump();
         }()},
    };
    for (const auto &row : bad) {
        SCOPED_TRACE(row.what);
        // Every row is well-formed JSON, so parsing succeeds and the error comes from reading the
        // content. A syntax slip in a row would raise another exception type and fail here.
        EXPECT_THROW((void)RawRedEvoraContent::fromJson(parse(row.text)), JsonReadError);
    }
    EXPECT_THROW((void)RawRedEvoraContent::fromJson(parse("[]")), JsonReadError);
}

TEST(RawRedEvoraContent, DuplicateIdsAreRepaired) {
    const struct {
        const char *what;
        std::string codes;
        std::string accounts;
        QStringList codeIds;
        QStringList accountIds;
        // The text starts at the default counter of 12, so 12 means no fresh id was taken. With
        // two repairs, Gate takes 13 and account B takes 14, which leaves 14; that result also
        // fixes that codes are repaired before accounts.
        std::int64_t counter;
    } rows[] = {
        {"a different code under a taken id gets a fresh one",
         code("7", "Door") + "," + code("7", "Gate"),
         "",
         {qs("7"), qs("13")},
         {},
         13},
        {"an equal code under a taken id is dropped",
         code("7", "Door") + "," + code("7", "Door"),
         "",
         {qs("7")},
         {},
         12},
        {"codes take the lower fresh ids",
         code("7", "Door") + "," + code("7", "Gate"),
         account("9", "A", "[]") + "," + account("9", "B", "[]"),
         {qs("7"), qs("13")},
         {qs("9"), qs("14")},
         14},
        {"addresses compare in any order",
         "",
         account("9", "A", R"(["x","y"])") + "," + account("9", "A", R"(["y","x"])"),
         {},
         {qs("9")},
         12},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const RawRedEvoraContent content =
            RawRedEvoraContent::fromJson(parse(stored(row.codes, row.accounts)));
        // The ids are gathered in list order, so the comparison also shows that the first holder
        // keeps the id and that a repaired record stays in its position.
        QStringList codeIds;
        for (const SecureCodeDTO &c : content.secureCodeList) {
            codeIds.append(c.id());
        }
        QStringList accountIds;
        for (const InternetAccountDTO &a : content.internetAccountList) {
            accountIds.append(a.id());
        }
        EXPECT_EQ(codeIds, row.codeIds);
        EXPECT_EQ(accountIds, row.accountIds);
        EXPECT_EQ(content.lastElementIndex, row.counter);
        // The repair reaches the next write.
        EXPECT_EQ(content.toJson()["lastElementIndex"], row.counter);
    }
}

TEST(DevicePasswordBackupPublicKey, ValueRecord) {
    const DevicePasswordBackupPublicKey key(qs("device-1"), qs("a2V5"));
    EXPECT_EQ(key.toString(),
              qs("DevicePasswordBackupPublicKey(deviceId: device-1, publicKey: a2V5)"));
    EXPECT_EQ(key.toJson().dump(), R"({"deviceId":"device-1","publicKey":"a2V5"})");
    EXPECT_EQ(DevicePasswordBackupPublicKey::fromJson(key.toJson()), key);
    EXPECT_EQ(DevicePasswordBackupPublicKey::fromJson(key.toJson()).hash(), key.hash());
    // The device id is the same on both sides, so the difference in the public key alone must make
    // them unequal.
    EXPECT_FALSE(key == DevicePasswordBackupPublicKey(qs("device-1"), qs("b3RoZXI=")));
    // A record without its publicKey is refused instead of being filled with an empty text.
    EXPECT_THROW((void)DevicePasswordBackupPublicKey::fromJson(parse(R"({"deviceId":"d"})")),
                 JsonReadError);
}

} // namespace
