/*
 * Checks the event union that carries vault changes as JSON: reading, writing, equality, text form
 * and dispatch. kinds() describes the expected JSON of each known kind, sampleEvent() turns a row
 * into an object, and the round-trip and text-form tests loop over those rows. fromJson throws on
 * an object it cannot read, while fromJsonSafe wraps it in an UnknownEvent that gives the same
 * object back. A new kind needs a row here, and a new member name may also need a case in
 * isOptional() or sample().
 */
#include "model/trelvane_event.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace trelvane;

namespace {

Json parse(const std::string &text) {
    return Json::parse(text);
}

// Every written kind with its JSON members in declared order and its interface marks, written
// out independently of the code's table so that a wrong name, order or mark shows.
struct KindRow {
    // The text expected in the "T" member of the JSON object.
    const char *kind;
    // "T" is not listed, because sampleEvent() adds it after these members.
    std::vector<const char *> members;
    // E stands for EditionEvent, H for InternetAccountHistoryEvent and C for CreationEvent. A row
    // can have several marks, as "HC" does, or none.
    const char *marks; // E, H, C
};
const std::vector<KindRow> &kinds() {
    // The order within a row is the order toJson must write, even where neighbouring rows differ:
    // editCreditCardCvv has date before cvv. Marks do not follow from names either:
    // editInternetAccountPassword has H but not E, and editConnectorAccountData has none.
    static const std::vector<KindRow> rows = {
        {"createSecureCode", {"elId", "name", "code", "parentID", "note"}, "C"},
        {"deleteSecureCode", {"elId"}, ""},
        {"editSecureCodeName", {"elId", "name", "date"}, "E"},
        {"editSecureCodeCode", {"elId", "code", "date"}, "E"},
        {"editSecureCodeNote", {"elId", "note", "date"}, "E"},
        {"moveSecureCode", {"elId", "parentID", "date"}, "E"},
        {"createInternetAccount",
         {"elId", "name", "urls", "login", "pwd", "note", "totp", "parentID", "date"},
         "HC"},
        {"deleteInternetAccount", {"elId"}, ""},
        {"editInternetAccountName", {"elId", "name", "date"}, "E"},
        {"editInternetAccountLogin", {"elId", "login", "date"}, "E"},
        {"editInternetAccountPassword", {"elId", "pwd", "date"}, "H"},
        {"editInternetAccountUrls", {"elId", "urls", "date"}, "E"},
        {"editInternetAccountNote", {"elId", "note", "date"}, "E"},
        {"editInternetAccountTotp", {"elId", "totp", "date"}, "E"},
        {"moveInternetAccount", {"elId", "parentID", "date"}, "E"},
        {"createConnectorAccount",
         {"elId", "name", "url", "login", "pwd", "note", "parentID", "date", "accountData"},
         "C"},
        {"deleteConnectorAccount", {"elId"}, ""},
        {"editConnectorAccountName", {"elId", "name", "date"}, "E"},
        {"editConnectorAccountNote", {"elId", "note", "date"}, "E"},
        {"editConnectorAccountData", {"elId", "accountData", "date"}, ""},
        {"moveConnectorAccount", {"elId", "parentID", "date"}, "E"},
        {"createFolder", {"elId", "name", "parentID"}, "C"},
        {"deleteFolder", {"elId"}, ""},
        {"editFolder", {"elId", "name", "date"}, "E"},
        {"moveFolder", {"elId", "parentID", "date"}, "E"},
        {"createIban", {"elId", "ibanTitle", "ibanNumber", "bic", "holderName"}, "C"},
        {"deleteIban", {"elId"}, ""},
        {"editIbanTitle", {"elId", "ibanTitle", "date"}, "E"},
        {"editIbanNumber", {"elId", "ibanNumber", "date"}, "E"},
        {"editIbanBic", {"elId", "bic", "date"}, "E"},
        {"editIbanHolderName", {"elId", "holderName", "date"}, "E"},
        {"createCreditCard",
         {"elId", "cardTitle", "cardNumber", "nameOnCard", "expiryDate", "postalCode", "cvv"},
         "C"},
        {"deleteCreditCard", {"elId"}, ""},
        {"editCreditCardTitle", {"elId", "cardTitle", "date"}, "E"},
        {"editCreditCardNumber", {"elId", "cardNumber", "date"}, "E"},
        {"editCreditCardNameOnCard", {"elId", "nameOnCard", "date"}, "E"},
        {"editCreditCardExpiryDate", {"elId", "expiryDate", "date"}, "E"},
        {"editCreditCardCvv", {"elId", "date", "cvv"}, "E"},
        {"editCreditCardPostalCode", {"elId", "postalCode", "date"}, "E"},
        {"generatePasswordBackupKey", {"passwordBackupKey"}, ""},
        {"addDevice", {"deviceIndex", "name", "appVersion", "date"}, ""},
        {"updateMasterPassword", {"deviceIndex", "masterPwd", "date"}, ""},
        {"removeDevice", {"index"}, ""},
        {"addTrustedContact", {"contactRelationshipID", "name", "secretKey"}, ""},
        {"editTrustedContactName", {"contactRelationshipID", "name"}, ""},
        {"confirmTrustedContact", {"contactRelationshipID", "serverId"}, ""},
        {"dropTrustedContact", {"contactRelationshipID"}, ""},
        {"myDataBackup", {"contactRelationshipID"}, ""},
        {"cancelMyDataBackup", {"contactRelationshipID"}, ""},
        {"contactDataBackup", {"contactRelationshipID"}, ""},
        {"cancelContactDataBackup", {"contactRelationshipID"}, ""},
        {"myPasswordBackup", {"contactRelationshipID"}, ""},
        {"cancelMyPasswordBackup", {"contactRelationshipID"}, ""},
        {"contactPasswordBackup", {"contactRelationshipID", "passwordBackupKey"}, ""},
        {"cancelContactPasswordBackup", {"contactRelationshipID"}, ""},
        {"createSharedVault", {"elId", "serverId", "secretKey"}, ""},
        {"sharedVaultSetUniqueElement", {}, ""},
        {"sharedVaultEditName", {"name"}, ""},
        {"sharedVaultAddRecipient", {"idx", "serverId", "name"}, ""},
        {"sharedVaultRemoveRecipient", {"idx"}, ""},
        {"dropSharedVault", {"elId"}, ""},
        {"giveSharedVaultOwnership", {"idx"}, ""},
        {"removeSharedVaultOwnership", {"idx"}, ""},
        {"moveSharedVaultIntoFolder", {"sharedVaultId", "elId"}, ""},
    };
    return rows;
}

// The name alone decides, so a member is optional in every kind that has it: note may be absent
// both when an element is created and when its note is edited.
bool isOptional(const std::string &member) {
    return member == "note" || member == "cvv" || member == "totp";
}

// A sample value for a member, by the type its name has in every kind.
Json sample(const std::string &member, int seed) {
    // An odd seed gives a local time with microseconds, an even one a UTC time with milliseconds.
    // Both are already in the form toJson writes, so a round trip can be compared as text.
    if (member == "date" || member == "expiryDate") {
        return seed % 2 ? "2024-03-05T14:07:09.120458" : "2024-03-05T13:07:09.120Z";
    }
    if (member == "deviceIndex" || member == "index" || member == "idx") {
        return seed;
    }
    if (member == "urls") {
        return parse(R"(["https://a.example","https://"])");
    }
    // Member z comes before a, and the list mixes a fraction, a null, a nested object and an empty
    // one, so sorting or normalising this free-form data would change the dump.
    if (member == "accountData") {
        return parse(R"([{"z":1,"a":[1.5,null,{"k":"v"}]},{}])");
    }
    if (member == "totp") {
        return parse(R"({"s":"JBSWY3DPEHPK3PXP","a":"SHA256","d":8,"p":60})");
    }
    // Text values contain the member name, so two swapped members show up: seed 1 gives "pwd-1"
    // and "login-1".
    return member + "-" + std::to_string(seed);
}

// The default for without is an empty name, which matches no member, so nothing is left out.
Json sampleEvent(const KindRow &row, int seed, const std::string &without = {}) {
    Json object = Json::object();
    for (const char *member : row.members) {
        if (member != without) {
            object[member] = sample(member, seed);
        }
    }
    // "T" goes in last because that is where toJson writes it, and the dumps are compared with
    // their order.
    object["T"] = row.kind;
    return object;
}

TEST(TrelvaneEvent, EveryKindRoundTripsInDeclaredOrder) {
    // The extra one is unknownEvent, which has no row. Adding a kind without adding its row stops
    // the test here.
    ASSERT_EQ(kinds().size() + 1, eventKindCount);
    int seed = 1;
    for (const KindRow &row : kinds()) {
        SCOPED_TRACE(row.kind);
        // The seed is raised after use, so neighbouring rows get different date forms. The partial
        // and wrongly typed objects further down use the raised seed and so take the other form
        // for the same row.
        const Json object = sampleEvent(row, seed++);
        const TrelvaneEvent event = TrelvaneEvent::fromJson(object);
        EXPECT_EQ(event.kindName(), QLatin1String(row.kind));
        EXPECT_EQ(event.toJson().dump(), object.dump());
        EXPECT_EQ(event.toJsonSafe().dump(), object.dump());
        const TrelvaneEvent again = TrelvaneEvent::fromJsonSafe(event.toJson());
        EXPECT_EQ(again, event);
        EXPECT_EQ(again.hash(), event.hash());
        // The seed is already one higher here, so the first row compares seed 1 with 1002. Each
        // row that has members includes at least one whose sample depends on the seed, so only a
        // kind without members may compare equal.
        EXPECT_EQ(TrelvaneEvent::fromJson(sampleEvent(row, seed + 1000)) == event,
                  row.members.empty());

        // Interfaces.
        const std::string marks = row.marks;
        EXPECT_EQ(EditionEvent::of(event).has_value(), marks.find('E') != std::string::npos);
        EXPECT_EQ(InternetAccountHistoryEvent::of(event).has_value(),
                  marks.find('H') != std::string::npos);
        EXPECT_EQ(CreationEvent::of(event).has_value(), marks.find('C') != std::string::npos);

        // A missing member: optional ones read as null and are written as null, any other one
        // makes the object unreadable and it comes back untouched.
        for (const char *member : row.members) {
            SCOPED_TRACE(member);
            // Exactly one member is missing at a time, so a failure points to that member through
            // the trace.
            const Json partial = sampleEvent(row, seed, member);
            const TrelvaneEvent read = TrelvaneEvent::fromJsonSafe(partial);
            if (isOptional(member)) {
                Json expected = sampleEvent(row, seed);
                // Assigning to an existing member keeps its position, so the null is expected at
                // its declared place and not at the end.
                expected[member] = nullptr;
                EXPECT_EQ(read.toJson().dump(), expected.dump());
            } else {
                EXPECT_TRUE(read.is<UnknownEvent>());
                EXPECT_EQ(read.toJsonSafe().dump(), partial.dump());
            }
            // A wrongly typed value is never accepted.
            Json wrong = sampleEvent(row, seed);
            // Text becomes true, and numbers, lists and objects become "x", so the type is wrong
            // in either case. This holds for optional members too: they accept null but not
            // another type.
            wrong[member] = sample(member, seed).is_string() ? Json(true) : Json("x");
            EXPECT_TRUE(TrelvaneEvent::fromJsonSafe(wrong).is<UnknownEvent>());
        }
    }
}

TEST(TrelvaneEvent, UnreadableObjectsAreKeptAsTheyCame) {
    // The rows cover a missing code, a "T" that is absent, null, a number, in the wrong case or
    // not known, an index written as 2.0, month 13, hour 25, a number among the addresses and a
    // TOTP object without "s". The last two name unknownEvent itself, but with no content or with
    // a list in place of an object.
    const std::string cases[] = {
        R"({"T":"createSecureCode","elId":"1","name":"n","parentID":"0_0"})",
        R"({"zeta":1,"alpha":{"y":2,"x":[3,{"b":1,"a":2}]},"elId":"1"})",
        R"({"elId":"1","T":null})",
        R"({"elId":"1","T":5})",
        R"({"T":"CreateSecureCode","elId":"1"})",
        R"({"T":"someFutureKind","payload":{"b":1,"a":2}})",
        R"({"T":"addDevice","deviceIndex":2.0,"name":"n","appVersion":"6","date":"2024-01-31"})",
        R"({"T":"addDevice","deviceIndex":2,"name":"n","appVersion":"6","date":"2024-13-31"})",
        R"({"T":"editFolder","elId":"1","name":"n","date":"2024-01-31T25:00"})",
        R"({"T":"editInternetAccountUrls","elId":"1","urls":["a",1],"date":"2024-01-31"})",
        R"({"T":"editInternetAccountTotp","elId":"1","totp":{"d":6},"date":"2024-01-31"})",
        R"({"T":"unknownEvent"})",
        R"({"T":"unknownEvent","content":[1]})",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        const TrelvaneEvent event = TrelvaneEvent::fromJsonSafe(parse(text));
        ASSERT_TRUE(event.is<UnknownEvent>());
        EXPECT_EQ(event.toJsonSafe().dump(), parse(text).dump());
        // toJson puts the whole original object under "content", whereas toJsonSafe returns it
        // bare. An object that already says unknownEvent but has no usable content is wrapped like
        // the others.
        EXPECT_EQ(event.toJson().dump(),
                  R"({"content":)" + parse(text).dump() + R"(,"T":"unknownEvent"})");
        EXPECT_EQ(event.kindName(), QLatin1String("unknownEvent"));
    }
}

TEST(TrelvaneEvent, StrictReaderNamesTheKindMember) {
    // The message quotes the value of "T". A missing member and an explicit null both read as
    // "null", and text appears with a single pair of quotes.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {R"({"elId":"1"})", R"(Invalid union type "null"!)"},
        {R"({"T":null})", R"(Invalid union type "null"!)"},
        {R"({"T":5})", R"(Invalid union type "5"!)"},
        {R"({"T":"nope"})", R"(Invalid union type "nope"!)"},
    };
    for (const auto &c : cases) {
        // The exception is caught by hand because its member and message are checked as well.
        // ADD_FAILURE reports the case where nothing is thrown.
        try {
            (void)TrelvaneEvent::fromJson(parse(c.text));
            ADD_FAILURE() << c.text;
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.member(), "T");
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(TrelvaneEvent, WrappedUnknownEventAndUndeclaredMembers) {
    const Json wrapper = parse(R"({"content":{"b":1,"a":2,"T":"x"},"T":"unknownEvent"})");
    // A wrapper whose content is an object is opened on reading, and toJson builds the same
    // wrapper again. Without this, each round of writing and reading would add another layer.
    const TrelvaneEvent unwrapped = TrelvaneEvent::fromJsonSafe(wrapper);
    ASSERT_TRUE(unwrapped.is<UnknownEvent>());
    EXPECT_EQ(unwrapped.toJsonSafe().dump(), R"({"b":1,"a":2,"T":"x"})");
    EXPECT_EQ(unwrapped.toJson().dump(), wrapper.dump());
    // Content compares by value, member order aside.
    EXPECT_EQ(unwrapped, TrelvaneEvent::fromJsonSafe(parse(R"({"a":2,"b":1,"T":"x"})")));

    // Only unreadable objects keep everything. A known kind drops members it does not declare and
    // writes the rest in declared order, so "extra" disappears here.
    const TrelvaneEvent extra =
        TrelvaneEvent::fromJsonSafe(parse(R"({"extra":1,"elId":"7","T":"deleteFolder"})"));
    EXPECT_EQ(extra.toJsonSafe().dump(), R"({"elId":"7","T":"deleteFolder"})");
}

TEST(TrelvaneEvent, DatesKeepTheirZoneFlag) {
    const auto read = [](const char *date) {
        return TrelvaneEvent::fromJson(parse(std::string(R"({"elId":"1","name":"n","date":")") +
                                             date + R"(","T":"editFolder"})"));
    };
    // A date without a time reads as local midnight. It is written with three decimals and no Z,
    // which marks it as local.
    const TrelvaneEvent local = read("2024-01-31");
    EXPECT_EQ(local.toJson()["date"], "2024-01-31T00:00:00.000");
    const TrelvaneEvent utc = read("2024-01-31T10:00:00Z");
    EXPECT_EQ(utc.toJson()["date"], "2024-01-31T10:00:00.000Z");
    // Both events refer to the same instant, so only the zone flag sets them apart, and that must
    // be enough to make them unequal. The result of as() needs no test because read() always
    // builds an editFolder event.
    const auto sameInstantLocal = TrelvaneEvent::editFolder(
        {.elId = "1", .name = "n", .date = utc.as<FolderEditionEvent>()->date().toLocal()});
    EXPECT_NE(utc, sameInstantLocal);
}

TEST(TrelvaneEvent, EqualityAcrossKindsAndTotpByValue) {
    // Both hold the same single value, "1", so the kind has to take part in the comparison.
    EXPECT_NE(TrelvaneEvent::deleteSecureCode({.elId = "1"}),
              TrelvaneEvent::deleteFolder({.elId = "1"}));
    EXPECT_EQ(TrelvaneEvent::sharedVaultSetUniqueElement({}),
              TrelvaneEvent::sharedVaultSetUniqueElement({}));
    // The same TOTP key sent back by the server is recognised as the device's own event.
    const std::string text =
        R"({"elId":"1","totp":{"s":"A","d":6},"date":"2024-01-31","T":"editInternetAccountTotp"})";
    // Each side is parsed separately and holds its own TOTP object, so this passes only if TOTP
    // values are compared by content and not by address.
    EXPECT_EQ(TrelvaneEvent::fromJson(parse(text)), TrelvaneEvent::fromJson(parse(text)));
    EXPECT_EQ(TrelvaneEvent::fromJson(parse(text)).hash(),
              TrelvaneEvent::fromJson(parse(text)).hash());
    // Only "d" differs, 8 here against 6 above, so matching secrets are not enough for equality.
    const std::string other =
        R"({"elId":"1","totp":{"s":"A","d":8},"date":"2024-01-31","T":"editInternetAccountTotp"})";
    EXPECT_NE(TrelvaneEvent::fromJson(parse(text)), TrelvaneEvent::fromJson(parse(other)));
}

TEST(TrelvaneEvent, HeldObjectsWithOneMoreMemberAreNotEqual) {
    const auto connector = [](const char *data) {
        return TrelvaneEvent::fromJson(
            parse(std::string(R"({"elId":"1","accountData":)") + data +
                  R"(,"date":"2024-01-31","T":"editConnectorAccountData"})"));
    };
    const auto unknown = [](const char *content) {
        return TrelvaneEvent::fromJsonSafe(parse(content));
    };
    // Each pair differs by one additional member, at the top level or nested. In the second pair
    // that member is null, which must still count as different from an absent one.
    const struct {
        TrelvaneEvent smaller;
        TrelvaneEvent larger;
    } cases[] = {
        {connector(R"([{"k":"v"}])"), connector(R"([{"k":"v","extra":1}])")},
        {connector(R"([{"k":{"a":1}}])"), connector(R"([{"k":{"a":1,"b":null}}])")},
        {unknown(R"({"T":"later","a":1})"), unknown(R"({"T":"later","a":1,"b":2})")},
        {unknown(R"({"T":"later","a":{"x":1}})"), unknown(R"({"T":"later","a":{"x":1,"y":1}})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.larger.toJsonSafe().dump());
        // Both directions are needed. A comparison that walks only the members of its left side
        // would find them all in the larger object and call the two equal.
        EXPECT_NE(c.smaller, c.larger);
        EXPECT_NE(c.larger, c.smaller);
    }
}

TEST(TrelvaneEvent, TextFormHidesSecrets) {
    EXPECT_EQ(TrelvaneEvent::deleteSecureCode({.elId = "1_4"}).toString(),
              "TrelvaneEvent.deleteSecureCode(elId: 1_4)");
    EXPECT_EQ(TrelvaneEvent::sharedVaultSetUniqueElement({}).toString(),
              "TrelvaneEvent.sharedVaultSetUniqueElement()");
    const TrelvaneEvent account =
        TrelvaneEvent::createInternetAccount({.elId = "1_4",
                                              .name = "Bank",
                                              .urls = {"https://bank.example"},
                                              .login = "me",
                                              .pwd = "hunter2",
                                              .note = std::nullopt,
                                              .totp = TotpUrlDescriptor::fromSecret("JBSWY3DP"),
                                              .parentID = "0_0",
                                              .date = *DateTime::utc(2024, 1, 31)});
    // A missing note prints as null, so the text shows whether a value exists. The password and
    // the TOTP secret print as ***, while the name, login and addresses stay readable.
    EXPECT_EQ(account.toString(),
              "TrelvaneEvent.createInternetAccount(elId: 1_4, name: Bank, "
              "urls: [https://bank.example], login: me, pwd: ***, note: null, "
              "totp: TotpUrlDescriptor(secret: ***, algorithm: null, digits: null, period: null), "
              "parentID: 0_0, date: 2024-01-31T00:00:00.000Z)");
    // Every secret-bearing kind, and unreadable objects that may hold any of them.
    int seed = 1;
    // The seed stays at 1 for all rows, so the values searched for below are exactly those placed
    // in the event, such as "pwd-1" or "cardNumber-1".
    for (const KindRow &row : kinds()) {
        const QString text = TrelvaneEvent::fromJson(sampleEvent(row, seed)).toString();
        for (const char *secret :
             {"pwd", "code", "cardNumber", "cvv", "masterPwd", "secretKey", "passwordBackupKey"}) {
            EXPECT_FALSE(
                text.contains(QString::fromStdString(sample(secret, seed).get<std::string>())))
                << text.toStdString();
        }
        // The TOTP sample does not follow the name-and-seed pattern, so its secret needs a search
        // of its own.
        EXPECT_FALSE(text.contains("JBSWY3DPEHPK3PXP")) << text.toStdString();
    }
    // The kind is known but required members are missing, so this becomes an UnknownEvent that
    // still contains the password. Its text form must not print the content.
    const TrelvaneEvent unknown =
        TrelvaneEvent::fromJsonSafe(parse(R"({"T":"createInternetAccount","pwd":"hunter2"})"));
    EXPECT_FALSE(unknown.toString().contains("hunter2"));
}

TEST(TrelvaneEvent, WhenDispatchesToTheKindHandler) {
    const auto describe = [](const TrelvaneEvent &event) {
        // The handlers for a named type win over the generic one, because overload resolution
        // prefers an exact non-template match. The generic handler takes the remaining kinds, and
        // it builds its string from a bare pointer, so the kind name must end with a zero byte.
        return event.when(
            [](const DeviceAdditionEvent &e) {
                return "device " + std::to_string(e.deviceIndex());
            },
            [](const UnknownEvent &e) { return "unknown " + e.content().dump(); },
            [](const auto &e) { return std::string(eventKindName(e.eventKind).data()); });
    };
    EXPECT_EQ(
        describe(TrelvaneEvent::addDevice(
            {.deviceIndex = 3, .name = "pc", .appVersion = "6.0.0", .date = DateTime::now()})),
        "device 3");
    // An object without "T" reaches the unknown handler, which sees the original content and not
    // the wrapper that toJson would write.
    EXPECT_EQ(describe(TrelvaneEvent::fromJsonSafe(parse(R"({"x":1})"))), R"(unknown {"x":1})");
    EXPECT_EQ(describe(TrelvaneEvent::deleteIban({.elId = "1"})), "deleteIban");
}

} // namespace
