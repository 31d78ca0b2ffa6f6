// The common JSON reader: nesting limits, repeated names in large objects, deep equality.

#include "utils/strict_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace trelvane;

namespace {

// `depth` arrays (or objects) nested in one another around `core`.
std::string nested(std::size_t depth, const std::string &core = "1", bool objects = false) {
    std::string text;
    text.reserve(depth * 6 + core.size());
    for (std::size_t i = 0; i < depth; ++i) {
        text += objects ? R"({"a":)" : "[";
    }
    text += core;
    for (std::size_t i = 0; i < depth; ++i) {
        text += objects ? "}" : "]";
    }
    return text;
}

constexpr std::size_t kBomb = 60'000;

TEST(StrictJsonDepth, TextsNestedBeyondTheLimitAreRefusedWhole) {
    EXPECT_EQ(json::parse(nested(json::kMaxDepth)).dump().size(), nested(json::kMaxDepth).size());
    EXPECT_NO_THROW((void)json::parse(nested(json::kMaxDepth, "1", true)));
    for (const std::string &text :
         {nested(json::kMaxDepth + 1), nested(json::kMaxDepth + 1, "{}"),
          nested(json::kMaxDepth, "[]"), nested(kBomb), nested(kBomb, "1", true),
          R"({"error":)" + nested(kBomb) + "}"}) {
        EXPECT_THROW((void)json::parse(text), JsonDepthError) << text.substr(0, 40);
    }
    // A format problem, not a malformed text: callers that repair malformed texts by cutting
    // them do not loop on it.
    try {
        (void)json::parse(nested(kBomb));
        ADD_FAILURE();
    } catch (const FormatError &e) {
        EXPECT_STREQ(e.what(), "JSON nested deeper than 256 levels");
    }
    // Malformed texts still raise the library's error, even past the limit.
    EXPECT_THROW((void)json::parse(nested(10) + "]"), Json::parse_error);
}

TEST(StrictJsonDepth, BoundedReadingLeavesOutOnlyWhatLiesTooDeep) {
    const auto bounded = json::parseBounded(R"({"a":[[1],2],"b":{"c":{}},"d":3})", 2);
    EXPECT_TRUE(bounded.truncated);
    EXPECT_EQ(bounded.value.dump(), R"({"a":[2],"b":{},"d":3})");
    EXPECT_FALSE(json::parseBounded(R"({"a":[[1],2]})", 3).truncated);

    const auto bomb = json::parseBounded(R"({"T":"x","c":)" + nested(kBomb) + R"(,"z":1})", 4);
    EXPECT_TRUE(bomb.truncated);
    EXPECT_EQ(bomb.value.dump(), R"({"T":"x","c":[[[]]],"z":1})");

    // Members are bounded from their own level, the enclosing object not counted.
    std::vector<std::string> seen;
    EXPECT_TRUE(json::forEachMember(
        R"({"flat":1,"two":[[1]],"three":[[[1]]],"bomb":)" + nested(kBomb) + "}", 2,
        [&](std::string &&name, json::BoundedValue &&value) {
            seen.push_back(name + "=" + value.value.dump() + (value.truncated ? " cut" : ""));
        }));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"flat=1", "two=[[1]]", "three=[[]] cut", "bomb=[[]] cut"}));

    EXPECT_FALSE(json::nestsDeeperThan(Json(1), 0));
    EXPECT_TRUE(json::nestsDeeperThan(Json::array(), 0));
    EXPECT_FALSE(json::nestsDeeperThan(Json::parse(R"([{"a":[1]},{"b":2}])"), 3));
    EXPECT_TRUE(json::nestsDeeperThan(Json::parse(R"([{"a":1},{"b":[{}]}])"), 3));
    EXPECT_FALSE(json::nestsDeeperThan(json::parse(nested(json::kMaxDepth)), json::kMaxDepth));
    EXPECT_TRUE(json::nestsDeeperThan(json::parse(nested(json::kMaxDepth)), json::kMaxDepth - 1));
}

TEST(StrictJson, RepeatedNamesInLargeObjectsKeepOneMemberWithTheLastValue) {
    // From the 16th member on, names are found through an index: a name repeated before and after
    // that point, and one first seen after it, must each still give one member.
    std::string text = "{";
    for (int i = 0; i < 20; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    text += R"("k18":"last18","k3":"last3","k19":{"x":1},"k18":"final18","k20":20})";
    const Json parsed = json::parse(text);
    ASSERT_EQ(parsed.size(), 21u);
    std::vector<std::string> names;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        names.push_back(it.key());
    }
    EXPECT_EQ(names.front(), "k0");
    EXPECT_EQ(names[18], "k18");
    EXPECT_EQ(names.back(), "k20");
    EXPECT_EQ(parsed["k18"], "final18");
    EXPECT_EQ(parsed["k3"], "last3");
    EXPECT_EQ(parsed["k19"].dump(), R"({"x":1})");
    EXPECT_EQ(parsed.dump(), Json::parse(text).dump());
}

TEST(StrictJson, ObjectsDifferingByOneMemberAreNotEqual) {
    const Json smaller = Json::parse(R"({"x":1,"y":{"p":1}})");
    for (const char *larger : {R"({"x":1,"y":{"p":1},"z":null})", R"({"y":{"p":1},"x":1,"z":2})",
                               R"({"x":1,"y":{"p":1,"q":2}})"}) {
        SCOPED_TRACE(larger);
        EXPECT_FALSE(json::deepEqual(smaller, Json::parse(larger)));
        EXPECT_FALSE(json::deepEqual(Json::parse(larger), smaller));
    }
}

TEST(StrictJson, SignedAndUnsignedIntegersCompareByValue) {
    struct Row {
        const char *a;
        const char *b;
        bool equal;
    };
    for (const Row &row :
         {Row{"-1", "18446744073709551615", false}, Row{"[-1]", "[18446744073709551615]", false},
          Row{"5", "5", true}, Row{"1", "1.0", true},
          Row{"-9223372036854775808", "9223372036854775808", false}}) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        const Json a = Json::parse(row.a);
        const Json b = Json::parse(row.b);
        EXPECT_EQ(json::deepEqual(a, b), row.equal);
        EXPECT_EQ(json::deepEqual(b, a), row.equal);
        if (row.equal) {
            EXPECT_EQ(json::deepHash(a), json::deepHash(b));
        }
    }
}

} // namespace

// Decrypted texts hold the user's secrets; the library's own message quotes the bytes where it
// stopped, and errors reach logs and reports.
TEST(StrictJsonDecrypted, ErrorsKeepTheOffsetAndNothingOfTheText) {
    struct Case {
        const char *name;
        std::string text;
        std::size_t byte;
    };
    const Case cases[] = {
        {"cut inside a text", R"({"password":"s3cret)", 20},
        {"garbage after a text", R"({"password":"s3cret" s3cret})", 22},
        {"bare word", R"(["s3cret", s3cret])", 12},
        {"number out of range", R"({"s3cret":1e999999})", 18},
        {"invalid UTF-8", "{\"s3cret\":\"\xff s3cret\"}", 12},
    };
    using Read = std::function<void(const std::string &)>;
    const std::pair<const char *, Read> readers[] = {
        {"parseDecrypted", [](const std::string &t) { (void)json::parseDecrypted(t); }},
        {"parseBounded", [](const std::string &t) { (void)json::parseBounded(t, 4); }},
        {"forEachMember",
         [](const std::string &t) {
             (void)json::forEachMember(t, 4, [](std::string &&, json::BoundedValue &&) {});
         }},
    };
    for (const Case &c : cases) {
        for (const auto &[reader, read] : readers) {
            SCOPED_TRACE(std::string(c.name) + " / " + reader);
            try {
                read(c.text);
                ADD_FAILURE() << "no error";
            } catch (const Json::parse_error &e) {
                EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
                EXPECT_EQ(e.byte, c.byte);
            }
        }
    }
    // The plain reader keeps the library's message for texts that hold no secret.
    EXPECT_THROW((void)json::parse(R"({"a":)"), Json::parse_error);
    EXPECT_EQ(json::parseDecrypted(R"({"a":[1,"b"]})").dump(), R"({"a":[1,"b"]})");
}
