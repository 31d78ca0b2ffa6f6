/*
 * Checks how the data details of a connector account are turned into self-contained ones. A detail
 * names an identity list by its type and an entry of that list by its id, and the migration puts
 * the entry's value in place of the id. The identities come from a personal or professional
 * content read from JSON, the details go through convert, and the resulting JSON text is compared.
 * A detail that can't be resolved vanishes from the output.
 */
#include "migrations/from_v5_to_v6/legacy_partner_data.h"

#include "migrations/from_v5_to_v6/legacy_pro_content.h"
#include "tests/core/migration_v5_content/legacy_content_test_support.h"

#include <gtest/gtest.h>

namespace trelvane::legacy_content_test {

namespace {

// The emails carry the awkward cases: "bad" has a numeric address, "e2" never gets a usable value,
// "e1" occurs twice with two good values, and "e3" gets its value only in its second entry. The
// first name's id is the text "3", so that a detail holding the number 3 can be tried against it.
const char *const kIdentities = R"({
  "firstnames": [{"id": "3", "value": "Ann"}],
  "lastnames": [{"id": "l1", "value": "Smith"}],
  "emails": [
    {"id": "bad", "value": {"address": 1}},
    {"id": "e2", "value": "no value"},
    {"id": "e1", "value": {"address": "first@example.com"}},
    {"id": "e1", "value": {"address": "second@example.com"}},
    {"id": "e3", "value": "no value"},
    {"id": "e3", "value": {"address": "later@example.com"}}
  ],
  "phoneNumbers": [{"id": "p1", "value": {"number": "+33 1"}}],
  "dateOfBirths": [{"id": "d1", "value": "2000-01-31"}],
  "postalAddresses": [{"id": "a1", "value": {"city": "Paris", "streetAddress": "1 rue"}}]
})";

// Takes the details as a JSON array and gives the migrated ones back as compact text. Comparing
// text rather than parsed JSON also fixes the order in which members are written.
std::string convert(const char *details, const ConnnectorAccountData &content) {
    JsonObjectList data;
    for (const Json &detail : parseJson(details)) {
        data.append(detail);
    }
    Json out = Json::array();
    for (const Json &detail : migrateConnectorAccountData(data, content)) {
        out.push_back(detail);
    }
    return out.dump();
}

} // namespace

TEST(LegacyPartnerDataTest, DetailsResolveAgainstTheIdentityListsOrAreDropped) {
    const PersoDataV5Json content = PersoDataV5Json::fromMap(parseJson(kIdentities), {});
    struct Case {
        const char *label;
        const char *details;
        const char *expected;
    } cases[] = {
        {"email", R"([{"type": "email", "key": "mail", "value": "e1"}])",
         R"([{"type":"email","key":"mail","value":{"address":"first@example.com"}}])"},
        {"first entry with a value wins", R"([{"type": "email", "key": "m", "value": "e3"}])",
         R"([{"type":"email","key":"m","value":{"address":"later@example.com"}}])"},
        {"unknown id, entry without value, failed entry",
         R"([{"type": "email", "value": "nope"}, {"type": "email", "value": "e2"},
             {"type": "email", "value": "bad"}])",
         "[]"},
        {"number never matches a text id", R"([{"type": "firstname", "key": "f", "value": 3}])",
         "[]"},
        {"text id", R"([{"type": "firstname", "key": "f", "value": "3"}])",
         R"([{"type":"firstname","key":"f","value":"Ann"}])"},
        {"missing key is null", R"([{"type": "lastname", "value": "l1"}])",
         R"([{"type":"lastname","key":null,"value":"Smith"}])"},
        {"key passes through", R"([{"type": "dateOfBirth", "key": {"k": [1]}, "value": "d1"}])",
         R"([{"type":"dateOfBirth","key":{"k":[1]},"value":"2000-01-31"}])"},
        {"phone number", R"([{"value": "p1", "key": "tel", "type": "phoneNumber"}])",
         R"([{"type":"phoneNumber","key":"tel","value":{"number":"+33 1"}}])"},
        {"postal address", R"([{"type": "postalAddress", "key": "addr", "value": "a1"}])",
         R"([{"type":"postalAddress","key":"addr","value":{"streetAddress":"1 rue",)"
         R"("postalCode":null,"city":"Paris","country":null,"otherInfo":null}}])"},
        {"bad types dropped, others kept in order",
         R"([{"type": "nickname", "value": "3"}, {"type": 4, "value": "3"},
             {"type": "firstname", "key": "a", "value": "3"}, "not an object", {"value": "3"},
             {"type": "firstname", "key": "b", "value": "3"}])",
         R"([{"type":"firstname","key":"a","value":"Ann"},)"
         R"({"type":"firstname","key":"b","value":"Ann"}])"},
    };
    for (const Case &c : cases) {
        // The label tells which row failed, since all rows share this one line.
        EXPECT_EQ(convert(c.details, content), c.expected) << c.label;
    }
}

TEST(LegacyPartnerDataTest, NoDataOrNoListGivesNothing) {
    const PersoDataV5Json perso = PersoDataV5Json::fromMap(parseJson(kIdentities), {});
    EXPECT_TRUE(migrateConnectorAccountData(std::nullopt, perso).isEmpty());

    // A professional content resolves the same way; an absent list resolves nothing.
    const ProDataV5Json pro =
        ProDataV5Json::fromMap(parseJson(R"({"lastnames": [{"id": "l1", "value": "Doe"}]})"), {});
    // Only the last name survives: this content has no emails list, so the "e1" detail is dropped
    // and the details before it are unaffected.
    EXPECT_EQ(convert(R"([{"type": "lastname", "key": "n", "value": "l1"},
                          {"type": "email", "key": "m", "value": "e1"}])",
                      pro),
              R"([{"type":"lastname","key":"n","value":"Doe"}])");
}

} // namespace trelvane::legacy_content_test
