/*
 * Checks the reading of a version 5 professional content, which shares its entry types and its
 * slot and report scheme with the personal one. The parts of its own are the sharing key pair,
 * where a faulty object is reported and left out, and the private data of shared items, whose
 * faulty values are dropped silently. A list element that isn't an object still raises
 * JsonReadError for the whole content.
 */
#include "migrations/from_v5_to_v6/legacy_pro_content.h"

#include "tests/core/migration_v5_content/legacy_content_test_support.h"

#include <gtest/gtest.h>

namespace trelvane::legacy_content_test {

// The lists stand in the JSON in another order than the expected reports: first names come first
// in the text but last in the reports. The order is the reader's own, not that of the source.
TEST(LegacyProContentTest, ContentFillsSlotsAndReportsInReadingOrder) {
    Reports reports;
    const ProDataV5Json c = ProDataV5Json::fromMap(parseJson(R"({
      "firstnames": [{"id": "f1", "value": "Ann"}, {"value": "SECRET-1"}],
      "accounts": [{"id": 9, "value": {"login": "me", "password": "SECRET-2"}}, {"id": "a2"}],
      "singleCodes": [{"id": "s1", "value": "SECRET-3"}],
      "sharingKeyPair": {"publicKey": "PUB"},
      "categories": [{"id": "c1", "value": "Team"}, {"id": "c2", "value": 4}],
      "proSharedItemsPrivateData": [
        {"value": {"remoteId": 7, "categoryId": "c1"}},
        {"value": {"remoteId": 8, "categoryId": ""}},
        {"value": {"categoryId": 5}},
        {"value": {"remoteId": "7", "categoryId": "c1"}},
        {"value": "x"},
        {}
      ],
      "emails": "none"
    })"),
                                                   reports.sink());

    EXPECT_EQ(c.categories, (LegacySlots<NCategorie>{NCategorie{"c1", "Team"}, std::nullopt}));
    // An object without its private key yields no pair at all; the public key alone is not kept.
    EXPECT_FALSE(c.sharingKeyPair.has_value());
    // The list is present and holds one empty slot, which differs from an absent list.
    EXPECT_EQ(c.singleCodes, LegacySlots<NSingleCode>{std::nullopt});
    EXPECT_EQ(c.accounts, (LegacySlots<NAccount>{
                              NAccount{"9", NAccountValue{.login = "me", .password = "SECRET-2"}},
                              NAccount{"a2", std::nullopt}}));
    using Shared = NProSharedItemPrivateData;
    using Value = NProSharedItemPrivateDataValue;
    // These entries are never empty slots; only their value can be missing. An empty or numeric
    // categoryId is dropped while the value stays, so {"categoryId": 5} gives a value with both
    // members absent. A remoteId of the wrong type, the text "7", costs the whole value, including
    // its good "c1".
    EXPECT_EQ(c.proSharedItemsPrivateData, (QList<Shared>{
                                               Shared{Value{7, "c1"}},
                                               Shared{Value{8, std::nullopt}},
                                               Shared{Value{std::nullopt, std::nullopt}},
                                               Shared{std::nullopt},
                                               Shared{std::nullopt},
                                               Shared{std::nullopt},
                                           }));
    EXPECT_EQ(c.firstnames, (LegacySlots<NFirstname>{NFirstname{"f1", "Ann"}, std::nullopt}));
    EXPECT_FALSE(c.emails.has_value());

    // The shared-item values that failed are not reported.
    const QStringList expected{
        R"(Unreadable legacy entry categories[1]: expected a text (member "value"))",
        R"(Unreadable legacy entry sharingKeyPair: required member absent (member "privateKey"))",
        R"(Unreadable legacy entry singleCodes[0]: expected an object (member "value"))",
        R"(Unreadable legacy entry firstnames[1]: required member absent (member "id"))",
    };
    EXPECT_EQ(reports.texts, expected);
}

TEST(LegacyProContentTest, SharingKeyPairAndStructuralFaults) {
    Reports reports;
    // The private key is enough; no public key is needed for a pair.
    EXPECT_EQ(ProDataV5Json::fromMap(parseJson(R"({"sharingKeyPair": {"privateKey": "K"}})"),
                                     reports.sink())
                  .sharingKeyPair,
              V5SharingKeyPair{"K"});
    // A key pair that isn't an object counts as absent and, unlike an object lacking its private
    // key, isn't reported.
    EXPECT_FALSE(ProDataV5Json::fromMap(parseJson(R"({"sharingKeyPair": "K"})"), reports.sink())
                     .sharingKeyPair.has_value());
    EXPECT_FALSE(
        ProDataV5Json::fromMap(parseJson("{}"), reports.sink()).sharingKeyPair.has_value());
    EXPECT_TRUE(reports.texts.isEmpty());

    // An entry with an empty value object is accepted, so the error names index 1, the first
    // element that isn't an object.
    EXPECT_EQ(failingMember([&] {
                  (void)ProDataV5Json::fromMap(
                      parseJson(R"({"proSharedItemsPrivateData": [{"value": {}}, "SECRET"]})"),
                      reports.sink());
              }),
              "proSharedItemsPrivateData[1]");
    // A null element is a structural fault too and does not become an empty slot.
    EXPECT_EQ(failingMember([&] {
                  (void)ProDataV5Json::fromMap(parseJson(R"({"dateOfBirths": [null]})"),
                                               reports.sink());
              }),
              "dateOfBirths[0]");
}

} // namespace trelvane::legacy_content_test
