/*
 * Checks the reading of a version 5 personal content from JSON, where faults have three outcomes.
 * A misshapen optional part is treated as absent, a faulty entry loses its slot or just its value
 * while reading goes on, and a structural fault raises JsonReadError for the whole content. Entry
 * faults go to the report sink, though some tolerated shapes pass without a report. Slots keep
 * their positions, so an index in a report matches the index in the source list. Neither reports
 * nor error messages may quote stored values.
 */
#include "migrations/from_v5_to_v6/legacy_perso_content.h"

#include "tests/core/migration_v5_content/legacy_content_test_support.h"

#include <gtest/gtest.h>

namespace trelvane::legacy_content_test {

namespace {

// Every tolerated shape of a personal content in one read; secrets are spelled "SECRET-…" so
// that a report quoting a value is caught.
const char *const kRichContent = R"({
  "documents": "not a list",
  "categories": [{"id": 7, "value": "Work"}, {"id": "c2"}],
  "singleCodes": [
    {"id": "s1", "value": {"categoryId": 5, "displayedName": "Door", "code": "SECRET-1", "note": null}},
    {"id": "s2", "value": {"categoryId": true, "code": "SECRET-2"}},
    {"id": "s3", "value": "SECRET-3"},
    {"id": "s4", "value": {"code": 4242}}
  ],
  "accounts": [
    {"id": 12, "value": {"displayedName": "Mail", "url": "https://m.example", "login": "me",
                         "password": "SECRET-4", "note": "n", "categoryId": "7"}},
    {"value": {"login": "x", "password": "SECRET-5"}},
    {"id": "a3", "value": {"categoryId": 5, "password": "SECRET-6"}},
    {"id": "a4", "value": {"isPartnerAccount": true,
                           "data": [{"type": "email", "key": "mail", "value": "e1"}]}},
    {"id": "a5", "value": {"isPartnerAccount": null, "data": "none"}},
    {"id": "a6", "value": 3},
    {"id": "a7", "value": {"data": [{"type": "email"}, "SECRET-7"]}}
  ],
  "bigStuffAesKey": "QUJD",
  "syncMaterials": {"syncId": "sid", "syncCode": "SECRET-8", "syncSecretKey": "SECRET-9",
                    "thisDeviceId": 2, "nextId": 40},
  "bankCards": [
    {"id": "b1", "value": {"cardTitle": "Visa", "number": "SECRET-10", "expiryDate": "07 / 25"}},
    {"id": "b2", "value": {"number": 4111111111111111}}
  ],
  "ibans": [{"id": "i1", "value": {"title": "Main", "IBAN": "SECRET-11", "BIC": "AGRIFRPP",
                                   "holderName": "Ann"}},
            {"id": "i2"}],
  "devices": [
    {"id": 1, "value": {"name": "PC", "appVersion": 512, "revocationDate": ""}},
    {"id": "3", "value": {"name": "Phone"}},
    {"id": 4, "value": {"appVersion": 1.5, "revocationDate": "2022-01-01"}}
  ],
  "firstnames": [{"id": "f1", "value": "Ann"}, {"id": 2, "value": "Bea"}],
  "lastnames": [{"id": "l1"}],
  "emails": [{"id": "e1", "value": {"address": "ann@example.com"}}, {"id": "e2", "value": "x"}],
  "phoneNumbers": [{"id": "p1", "value": {"number": "+33 1"}}],
  "dateOfBirths": [{"id": "d1", "value": "2000-01-01"}],
  "postalAddresses": [{"id": "pa1", "value": {"streetAddress": "1 rue", "city": "Paris"}}],
  "toSyncQueue": {
    "add": [{"l": "accounts", "i": "a9", "v": "text"}, {}],
    "edit": [{"l": "singleCodes", "i": "s1", "v": {"note": "n"}, "t": 1689120000000}],
    "acc": [{"k": "login", "i": "a1", "v": {"login": "new"}}, {"k": "password", "i": "a1", "v": null}]
  },
  "trustedContacts": [
    {"id": "t1", "value": {"name": "Bob", "myRole": "OWNER",
                           "syncMaterials": {"syncId": "x", "syncCode": "y", "syncSecretKey": "z"}}},
    {"id": "t2", "value": {"name": "Eve", "myRole": 1}},
    {"id": "t3", "value": {"syncMaterials": "none"}}
  ],
  "backups": [{"id": "k1", "value": {"type": "MY_DATA", "contactId": "t1"}},
              {"id": 5, "value": {"type": "MY_PASSWORD"}},
              {"id": "k3", "value": {"type": 3}}]
})";

} // namespace

// One read covers all lists, so the test also shows that a fault in one entry leaves its
// neighbours and the later lists intact.
TEST(LegacyPersoContentTest, RichContentFillsSlotsAndReportsEachBadEntryInReadingOrder) {
    Reports reports;
    const PersoDataV5Json c = PersoDataV5Json::fromMap(parseJson(kRichContent), reports.sink());

    // A text where a list belongs makes the list absent, and the expected reports below have no
    // line for it.
    EXPECT_FALSE(c.documents.has_value());
    // The numeric id 7 becomes the text "7". A category needs its value, so "c2" leaves an empty
    // slot rather than an entry without a value.
    EXPECT_EQ(c.categories, (LegacySlots<NCategorie>{NCategorie{"7", "Work"}, std::nullopt}));
    // Faults differ in how much they cost. In s1 the numeric categoryId 5 becomes "5"; in s2 the
    // boolean one is dropped and the code stays; in s3 a value that isn't an object empties the
    // slot; in s4 the numeric code loses the value but keeps the id.
    EXPECT_EQ(c.singleCodes, (LegacySlots<NSingleCode>{
                                 NSingleCode{"s1", NSingleCodeValue{.categoryId = "5",
                                                                    .displayedName = "Door",
                                                                    .code = "SECRET-1"}},
                                 NSingleCode{"s2", NSingleCodeValue{.code = "SECRET-2"}},
                                 std::nullopt,
                                 NSingleCode{"s4", std::nullopt},
                             }));

    // The size is asserted first because the lines below index into the list; a shorter list has
    // to end the test here.
    ASSERT_TRUE(c.accounts.has_value());
    ASSERT_EQ(c.accounts->size(), 7);
    EXPECT_EQ(c.accounts->at(0), (NAccount{"12", NAccountValue{.displayedName = "Mail",
                                                               .url = "https://m.example",
                                                               .login = "me",
                                                               .password = "SECRET-4",
                                                               .note = "n",
                                                               .categoryId = "7"}}));
    // Without an id the account can't be kept at all, even though its value is readable.
    EXPECT_FALSE(c.accounts->at(1).has_value());
    // Accounts are stricter than single codes here: the numeric categoryId 5 is an error that
    // discards the value, and the password with it, while the id remains.
    EXPECT_EQ(c.accounts->at(2), (NAccount{"a3", std::nullopt}));
    // The details are kept as raw JSON objects, with "e1" still an unresolved id; looking it up in
    // the emails is not part of this read.
    const NAccountValue partner = *c.accounts->at(3)->value;
    EXPECT_TRUE(partner.isPartnerAccount);
    EXPECT_EQ(partner.data,
              (JsonObjectList{parseJson(R"({"type": "email", "key": "mail", "value": "e1"})")}));
    // A null isPartnerAccount counts as false and data that isn't a list counts as absent, so the
    // value equals a default one and nothing is reported.
    EXPECT_EQ(c.accounts->at(4), (NAccount{"a5", NAccountValue{}}));
    // A value that isn't an object just goes missing here, without a report, whereas the same
    // fault in single code s3 empties the slot and is reported.
    EXPECT_EQ(c.accounts->at(5), (NAccount{"a6", std::nullopt}));
    // One element of data that isn't an object discards the account's whole value, including the
    // good element before it.
    EXPECT_EQ(c.accounts->at(6), (NAccount{"a7", std::nullopt}));

    EXPECT_EQ(c.bigStuffAesKey, "QUJD");
    EXPECT_EQ(c.syncMaterials, (NSyncMaterials{"sid", "SECRET-8", "SECRET-9", 2, 40}));
    // A numeric card number empties the slot, id included, unlike the numeric code of s4, which
    // costs only the value.
    EXPECT_EQ(c.bankCards, (LegacySlots<NBankCard>{
                               NBankCard{"b1", BankCardValue{.cardTitle = "Visa",
                                                             .number = "SECRET-10",
                                                             .expiryDate = "07 / 25"}},
                               std::nullopt,
                           }));
    // An IBAN entry without a value keeps its id and is not reported.
    EXPECT_EQ(c.ibans,
              (LegacySlots<NIban>{NIban{"i1", IbanValue{"Main", "SECRET-11", "AGRIFRPP", "Ann"}},
                                  NIban{"i2", std::nullopt}}));
    // Device ids must be integers, so the text "3" empties the slot. The integer appVersion 512
    // becomes "512", while 1.5 is dropped without a report. An empty revocationDate stays an empty
    // text and is not turned into an absent one.
    EXPECT_EQ(c.devices, (LegacySlots<NDevice>{
                             NDevice{1, DeviceValue{"PC", "512", ""}},
                             std::nullopt,
                             NDevice{4, DeviceValue{std::nullopt, std::nullopt, "2022-01-01"}},
                         }));
    // Unlike category and account ids, a first name's id is not converted from a number, so the id
    // 2 costs the entry its slot.
    EXPECT_EQ(c.firstnames, (LegacySlots<NFirstname>{NFirstname{"f1", "Ann"}, std::nullopt}));
    EXPECT_EQ(c.lastnames, (LegacySlots<NLastname>{NLastname{"l1", std::nullopt}}));
    // An email whose value isn't an object keeps its id without a value, again unreported.
    EXPECT_EQ(c.emails, (LegacySlots<NEmail>{NEmail{"e1", NEmailValue{"ann@example.com"}},
                                             NEmail{"e2", std::nullopt}}));
    EXPECT_EQ(c.phoneNumbers,
              (LegacySlots<NPhoneNumber>{NPhoneNumber{"p1", NPhoneNumberValue{"+33 1"}}}));
    EXPECT_EQ(c.dateOfBirths, (LegacySlots<NDateOfBirth>{NDateOfBirth{"d1", "2000-01-01"}}));
    EXPECT_EQ(c.postalAddresses,
              (LegacySlots<NPostalAddress>{NPostalAddress{
                  "pa1", NPostalAddressValue{.streetAddress = "1 rue", .city = "Paris"}}}));

    ASSERT_TRUE(c.toSyncQueue.has_value());
    // An added value may be any text, not just an object, and an empty event is accepted with its
    // members left at their defaults.
    EXPECT_EQ(c.toSyncQueue->add,
              (QList<AddEvent>{AddEvent{"accounts", "a9", Json("text")}, AddEvent{}}));
    EXPECT_EQ(c.toSyncQueue->edit,
              (QList<EditEvent>{
                  EditEvent{"singleCodes", "s1", parseJson(R"({"note": "n"})"), 1689120000000}}));
    // A null value in an account event reads as absent, not as a JSON null.
    EXPECT_EQ(c.toSyncQueue->acc,
              (QList<AccEvent>{AccEvent{"login", "a1", parseJson(R"({"login": "new"})")},
                               AccEvent{"password", "a1", std::nullopt}}));

    // A numeric myRole empties the slot of t2, although the expected value of t1 holds only the
    // name and the sync material. For t3, sync material of another shape is simply absent.
    EXPECT_EQ(c.trustedContacts,
              (LegacySlots<NTrustedContact>{
                  NTrustedContact{
                      "t1", NTrustedContactValue{"Bob", TrustedContactSyncMaterial{"x", "y", "z"}}},
                  std::nullopt,
                  NTrustedContact{"t3", NTrustedContactValue{}},
              }));
    ASSERT_TRUE(c.backups.has_value());
    ASSERT_EQ(c.backups->size(), 3);
    EXPECT_EQ(c.backups->at(0)->type(), "MY_DATA");
    EXPECT_EQ(c.backups->at(0)->contactId(), "t1");
    EXPECT_FALSE(c.backups->at(1).has_value());
    // A backup's value is kept as raw JSON and its type is judged only when asked for: the entry
    // with type 3 survives unreported, and type() then yields nothing.
    EXPECT_EQ(c.backups->at(2)->value, parseJson(R"({"type": 3})"));
    EXPECT_FALSE(c.backups->at(2)->type().has_value());

    // The path before the colon is the place being read and the member is relative to it. For
    // accounts[6].value the member is "data[1]", while for bankCards[1] the fault belongs to the
    // entry, so the member is "value.number".
    const QStringList expected{
        R"(Unreadable legacy entry categories[1]: required member absent (member "value"))",
        R"(Unreadable legacy entry singleCodes[2]: expected an object (member "value"))",
        R"(Unreadable legacy entry singleCodes[3].value: expected a text (member "code"))",
        R"(Unreadable legacy entry accounts[1]: required member absent or null (member "id"))",
        R"(Unreadable legacy entry accounts[2].value: expected a text (member "categoryId"))",
        R"(Unreadable legacy entry accounts[6].value: expected an object (member "data[1]"))",
        R"(Unreadable legacy entry bankCards[1]: expected a text (member "value.number"))",
        R"(Unreadable legacy entry devices[1]: expected an integer (member "id"))",
        R"(Unreadable legacy entry firstnames[1]: expected a text (member "id"))",
        R"(Unreadable legacy entry trustedContacts[1]: expected a text (member "value.myRole"))",
        R"(Unreadable legacy entry backups[1]: expected a text (member "id"))",
    };
    EXPECT_EQ(reports.texts, expected);
    // The numeric card number can't carry the SECRET marker, so its leading digits are searched
    // for as well.
    for (const QString &text : reports.texts) {
        EXPECT_FALSE(text.contains(u"SECRET") || text.contains(u"4111")) << text.toStdString();
    }
}

// A list element that isn't an object fails the read, in contrast to an object with faulty
// members. Faults inside syncMaterials are both reported and raised, hence their count of 1; the
// other rows raise without a report. In the accounts row, the entry "a1" without a value is fine
// and only index 1 fails.
TEST(LegacyPersoContentTest, StructuralFaultsFailTheWholeReadNamingThePlace) {
    struct Case {
        const char *content;
        const char *member;
        int reports;
    } cases[] = {
        {R"(["SECRET"])", "", 0},
        {R"({"accounts": [{"id": "a1"}, "SECRET"]})", "accounts[1]", 0},
        {R"({"postalAddresses": [7]})", "postalAddresses[0]", 0},
        {R"({"bigStuffAesKey": 12})", "bigStuffAesKey", 0},
        {R"({"syncMaterials": {"syncId": "s", "thisDeviceId": 1}})", "syncMaterials.nextId", 1},
        {R"({"syncMaterials": {"thisDeviceId": "1", "nextId": 2}})", "syncMaterials.thisDeviceId",
         1},
        {R"({"syncMaterials": {"syncCode": 5, "thisDeviceId": 1, "nextId": 2}})",
         "syncMaterials.syncCode", 1},
        {R"({"toSyncQueue": {"edit": [{"l": "accounts", "i": "a", "v": {}}]}})",
         "toSyncQueue.edit[0].t", 0},
        {R"({"toSyncQueue": {"add": [{"l": 3}]}})", "toSyncQueue.add[0].l", 0},
        {R"({"toSyncQueue": {"add": ["SECRET"]}})", "toSyncQueue.add[0]", 0},
        {R"({"toSyncQueue": {"acc": [{"k": "password", "v": "SECRET"}]}})", "toSyncQueue.acc[0].v",
         0},
        {R"({"toSyncQueue": {"acc": [{"k": 1}]}})", "toSyncQueue.acc[0].k", 0},
    };
    for (const Case &c : cases) {
        Reports reports;
        std::string message;
        const std::string member = failingMember([&] {
            try {
                (void)PersoDataV5Json::fromMap(parseJson(c.content), reports.sink());
            } catch (const JsonReadError &error) {
                message = error.what();
                throw;
            }
        });
        EXPECT_EQ(member, c.member) << c.content;
        EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
        EXPECT_EQ(reports.texts.size(), c.reports) << c.content;
    }
}

TEST(LegacyPersoContentTest, OptionalPartsOfOtherShapesAreAbsent) {
    Reports reports;
    const PersoDataV5Json c = PersoDataV5Json::fromMap(
        parseJson(R"({"syncMaterials": "text", "toSyncQueue": [], "bigStuffAesKey": null,
                      "accounts": {"id": "a"}, "backups": null})"),
        reports.sink());
    // Equality with a default content shows that each of these parts is absent, not present but
    // empty. A null bigStuffAesKey belongs here, while a number in its place is a structural
    // fault.
    EXPECT_EQ(c, PersoDataV5Json{});
    EXPECT_TRUE(reports.texts.isEmpty());

    const PersoDataV5Json queue = PersoDataV5Json::fromMap(
        parseJson(R"({"toSyncQueue": {"add": {}, "edit": "x"}})"), reports.sink());
    // The queue itself is an object, so it is present; only its misshapen "add" and "edit" lists
    // come out empty.
    EXPECT_EQ(queue.toSyncQueue, ToSyncQueue{});
}

// Unset members are written as null instead of being left out, so the set of members doesn't
// depend on which ones are filled. The comparison is on text, which makes the member order part of
// the check.
TEST(LegacyPersoContentTest, IdentityValuesWriteTheirMembersInOrder) {
    EXPECT_EQ(NEmailValue{"a@example.com"}.toJson().dump(), R"({"address":"a@example.com"})");
    EXPECT_EQ(NPhoneNumberValue{}.toJson().dump(), R"({"number":null})");
    EXPECT_EQ((NPostalAddressValue{"1 rue", "75001", std::nullopt, "FR", "bis"}.toJson().dump()),
              R"({"streetAddress":"1 rue","postalCode":"75001","city":null,"country":"FR",)"
              R"("otherInfo":"bis"})");
}

} // namespace trelvane::legacy_content_test
