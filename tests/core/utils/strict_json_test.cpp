// The common JSON reader: nesting limits, repeated names in large objects, deep equality.

#include "model/event_list_serializer.h"
#include "utils/strict_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace trelvane;

namespace {

// `depth` arrays (or objects) nested in one another around `core`.
std::string nested(std::size_t depth, const std::string &core = "1", bool objects = false) {
    std::string text;
    // An object level adds six characters, five to open and one to close; an array level adds two,
    // so the reserve covers both forms.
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

// Far beyond the limit of 256 levels that the error message names.
constexpr std::size_t kBomb = 60'000;

TEST(StrictJsonDepth, TextsNestedBeyondTheLimitAreRefusedWhole) {
    // The dump has no whitespace, like the input, so equal sizes show that nothing was cut at
    // exactly the limit.
    EXPECT_EQ(json::parse(nested(json::kMaxDepth)).dump().size(), nested(json::kMaxDepth).size());
    EXPECT_NO_THROW((void)json::parse(nested(json::kMaxDepth, "1", true)));
    // An empty container counts as a level of its own: kMaxDepth arrays around [] are one level
    // too many, although kMaxDepth arrays around 1 are accepted.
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
    // The outer object is level 1, and the values of a and b are level 2. The inner [1] and the
    // object under c would be level 3, so they are left out, the latter together with its name,
    // while the 2 beside [1] stays.
    const auto bounded = json::parseBounded(R"({"a":[[1],2],"b":{"c":{}},"d":3})", 2);
    EXPECT_TRUE(bounded.truncated);
    EXPECT_EQ(bounded.value.dump(), R"({"a":[2],"b":{},"d":3})");
    EXPECT_FALSE(json::parseBounded(R"({"a":[[1],2]})", 3).truncated);

    const auto bomb = json::parseBounded(R"({"T":"x","c":)" + nested(kBomb) + R"(,"z":1})", 4);
    EXPECT_TRUE(bomb.truncated);
    // The object takes one of the four levels, leaving three arrays of the bomb. Reading goes on
    // after the cut, so z is still there.
    EXPECT_EQ(bomb.value.dump(), R"({"T":"x","c":[[[]]],"z":1})");

    // Members are bounded from their own level, the enclosing object not counted.
    std::vector<std::string> seen;
    EXPECT_TRUE(json::forEachMember(
        R"({"flat":1,"two":[[1]],"three":[[[1]]],"bomb":)" + nested(kBomb) + "}", 2,
        [&](std::string &&name, json::BoundedValue &&value) {
            seen.push_back(name + "=" + value.value.dump() + (value.truncated ? " cut" : ""));
        }));
    // With a limit of 2 a member may hold two levels itself: [[1]] arrives whole and [[[1]]] loses
    // its innermost array. The cut flag belongs to each member, so flat and two are not marked by
    // their neighbours.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"flat=1", "two=[[1]]", "three=[[]] cut", "bomb=[[]] cut"}));

    // A plain value has depth 0 and an empty array depth 1. In the mixed texts the deepest branch
    // decides: array, object, array makes 3, and the {} inside that array makes 4.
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
    // k3 was first seen before the index starts and k18 after it; k18 comes back twice, to show
    // that the last of several values wins. k19 changes from a number to an object, and k20 is the
    // only new name, which gives 21 members.
    text += R"("k18":"last18","k3":"last3","k19":{"x":1},"k18":"final18","k20":20})";
    const Json parsed = json::parse(text);
    ASSERT_EQ(parsed.size(), 21u);
    std::vector<std::string> names;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        names.push_back(it.key());
    }
    EXPECT_EQ(names.front(), "k0");
    // A repeated name keeps the position where it first appeared and only its value changes, so
    // k18 is still the member at index 18.
    EXPECT_EQ(names[18], "k18");
    EXPECT_EQ(names.back(), "k20");
    EXPECT_EQ(parsed["k18"], "final18");
    EXPECT_EQ(parsed["k3"], "last3");
    EXPECT_EQ(parsed["k19"].dump(), R"({"x":1})");
    EXPECT_EQ(parsed.dump(), Json::parse(text).dump());
}

TEST(StrictJson, ObjectsDifferingByOneMemberAreNotEqual) {
    const Json smaller = Json::parse(R"({"x":1,"y":{"p":1}})");
    // The extra member is null in one text, so a missing name must not be taken for a null value.
    // Another text changes the member order, and the last one hides the difference a level down.
    for (const char *larger : {R"({"x":1,"y":{"p":1},"z":null})", R"({"y":{"p":1},"x":1,"z":2})",
                               R"({"x":1,"y":{"p":1,"q":2}})"}) {
        SCOPED_TRACE(larger);
        EXPECT_FALSE(json::deepEqual(smaller, Json::parse(larger)));
        // Compared both ways, because a check that walks only the members of its first argument
        // would find the smaller object equal to the larger.
        EXPECT_FALSE(json::deepEqual(Json::parse(larger), smaller));
    }
}

TEST(StrictJson, SignedAndUnsignedIntegersCompareByValue) {
    struct Row {
        const char *a;
        const char *b;
        bool equal;
    };
    // The unequal pairs share their 64 bits: -1 has the same pattern as 18446744073709551615, and
    // the lowest signed value the same as 9223372036854775808. Comparing after a plain cast would
    // call them equal.
    for (const Row &row :
         {Row{"-1", "18446744073709551615", false}, Row{"[-1]", "[18446744073709551615]", false},
          Row{"5", "5", true}, Row{"1", "1.0", true},
          Row{"-9223372036854775808", "9223372036854775808", false}}) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        const Json a = Json::parse(row.a);
        const Json b = Json::parse(row.b);
        EXPECT_EQ(json::deepEqual(a, b), row.equal);
        EXPECT_EQ(json::deepEqual(b, a), row.equal);
        // Equal values must hash alike, even 1 and 1.0. Unequal values may collide, so nothing is
        // asked of their hashes.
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
    // Offsets count bytes from 1 and point at the byte where reading stopped. The first text has
    // 19 bytes and ends too early, hence 20; in the second, the stray word starts at byte 22. For
    // the number it is the last digit, byte 18.
    const Case cases[] = {
        {"cut inside a text", R"({"password":"s3cret)", 20},
        {"garbage after a text", R"({"password":"s3cret" s3cret})", 22},
        {"bare word", R"(["s3cret", s3cret])", 12},
        {"number out of range", R"({"s3cret":1e999999})", 18},
        {"invalid UTF-8", "{\"s3cret\":\"\xff s3cret\"}", 12},
    };
    using Read = std::function<void(const std::string &)>;
    // The texts nest one level deep, so the limit of 4 plays no part. One of them is an array, for
    // which forEachMember() must raise the error too, although it has no members to hand over.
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

namespace {

// The value's JSON types, depth first: integers of either sign and floats are told apart.
std::string typesOf(const Json &value) {
    // Writes each type's enum value as one digit, a container before its children, so [1,-1,1.5]
    // gives 2657. This is needed beside ==, which treats 1 and 1.0 as equal.
    std::string out(1, static_cast<char>('0' + static_cast<int>(value.type())));
    if (value.is_structured()) {
        for (const Json &child : value) {
            out += typesOf(child);
        }
    }
    return out;
}

} // namespace

// Every reader builds what the library's own parser builds, and refuses what it refuses, with
// the same error at the same place.
TEST(StrictJson, ReadersAgreeWithTheLibraryOnTrickyTexts) {
    // Besides ordinary texts, these include integers too large for 64 bits, which become floats, a
    // number so small that it reads as zero, repeated names, roots that are not objects and a
    // leading byte order mark.
    const std::string accepted[] = {
        R"({"T":"x","b":{"c":[1,{"d":null}]},"a":true,"z":false})",
        R"(  {"a" : [ 1 , 2 ] } )",
        "{\n\t\"a\":\r\n1}",
        R"({"e":"\"\\\/\b\f\n\r\t","u":"\u00e9\u20AC\u0000x"})",
        R"({"pair":"\ud83d\ude00","raw":"😀é€"})",
        R"({"i":[0,-0,7,-7,123456789012345678,-123456789012345678]})",
        R"({"big":[1234567890123456789,18446744073709551615,-9223372036854775808]})",
        R"({"huge":[18446744073709551616,-9223372036854775809,99999999999999999999999]})",
        R"({"f":[1.0,-0.0,0.5,1e3,1E-3,2.5e+10,-1.7976931348623157e308,4.9e-324,1e-400]})",
        R"({"f":[0.1,3.141592653589793,1.00000000000000011102230246251565404236316680908203125]})",
        R"({"dup":1,"x":2,"dup":{"y":3}})",
        R"({"":"","a":{},"b":[],"c":[[]],"d":[{}]})",
        R"([1,"two",[3],{"four":4}])",
        R"("just a text")",
        "17",
        "null",
        "\xEF\xBB\xBF{\"bom\":1}",
    };
    // Each text breaks a rule of the grammar, of escapes or of UTF-8, or is cut short. 1e999 is
    // the exception: it is well formed but too large for a double, and the library reports it with
    // another error type.
    const std::string refused[] = {
        "",
        "   ",
        R"({"a":1,})",
        R"({"a":1)",
        R"({"a" 1})",
        R"({a:1})",
        R"([1,2,])",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":1e})",
        R"({"a":+1})",
        R"({"a":-})",
        R"({"a":1e999})",
        R"({"a":tru})",
        R"({"a":nul})",
        R"({"a":"\x"})",
        R"({"a":"\u12G4"})",
        R"({"a":"\ud83d"})",
        R"({"a":"\ud83dx"})",
        R"({"a":"\ude00"})",
        R"({"a":"\ud83d\u0041"})",
        "{\"a\":\"tab\there\"}",
        "{\"a\":\"\xC0\xAF\"}",
        "{\"a\":\"\xED\xA0\x80\"}",
        "{\"a\":\"\xF4\x90\x80\x80\"}",
        "{\"a\":\"\xE2\x82\"}",
        "{\"a\":\"\x80\"}",
        R"({"a":1} x)",
        R"({"a":1}{})",
        R"({"a":"cut)",
        "\xEF\xBB{}",
    };
    for (const std::string &text : accepted) {
        SCOPED_TRACE(text);
        const Json expected = Json::parse(text);
        for (const Json &read : {json::parse(text), json::parseDecrypted(text),
                                 json::parseBounded(text, json::kMaxDepth).value}) {
            EXPECT_EQ(read, expected);
            EXPECT_EQ(read.dump(), expected.dump());
            EXPECT_EQ(typesOf(read), typesOf(expected));
        }
        std::vector<std::pair<std::string, Json>> members;
        const bool isObject = json::forEachMember(
            text, json::kMaxDepth, [&](std::string &&name, json::BoundedValue &&v) {
                members.emplace_back(std::move(name), std::move(v.value));
            });
        // forEachMember() returns false for a root that is not an object and then hands over
        // nothing, but the text still has to be read without error.
        EXPECT_EQ(isObject, expected.is_object());
        if (expected.is_object()) {
            // Repeated names are handed over as written.
            Json rebuilt = Json::object();
            for (auto &[name, value] : members) {
                // Assigning by name repeats the parser's rule: in the dup text the second value
                // replaces the first, at the first one's position.
                rebuilt[name] = value;
            }
            EXPECT_EQ(rebuilt.dump(), expected.dump());
            EXPECT_EQ(typesOf(rebuilt), typesOf(expected));
        } else {
            EXPECT_TRUE(members.empty());
        }
    }
    for (const std::string &text : refused) {
        SCOPED_TRACE(text);
        // Stays empty when the library reports a number out of range, since that error carries no
        // byte to compare.
        std::optional<std::size_t> place;
        try {
            const Json read = Json::parse(text);
            ADD_FAILURE() << "the library reads " << read.dump();
        } catch (const Json::parse_error &e) {
            place = e.byte;
        } catch (const Json::out_of_range &) {
        }
        // A number out of range is the library's out_of_range; the readers of decrypted text
        // raise a parse error in its place.
        const auto sameError = [&](const std::function<void()> &read, bool decrypted) {
            try {
                read();
                ADD_FAILURE() << "read";
            } catch (const Json::parse_error &e) {
                // For 1e999 place is empty: a parse error is then right only for the decrypted
                // readers, and json::parse() must end in the out_of_range branch below. For the
                // other refused texts every reader must stop at the library's byte.
                EXPECT_TRUE(place || decrypted);
                if (place) {
                    EXPECT_EQ(e.byte, *place);
                }
            } catch (const Json::out_of_range &) {
                EXPECT_TRUE(!place && !decrypted);
            }
        };
        sameError([&] { (void)json::parse(text); }, false);
        sameError([&] { (void)json::parseDecrypted(text); }, true);
        sameError([&] { (void)json::parseBounded(text, json::kMaxDepth); }, true);
        sameError(
            [&] {
                (void)json::forEachMember(text, json::kMaxDepth,
                                          [](std::string &&, json::BoundedValue &&) {});
            },
            true);
    }

    // The event log's reader, which reads flat events straight from the text, agrees with the
    // library's reading of the same log, each text standing as an event, and as a member of one.
    std::vector<std::string> all(std::begin(accepted), std::end(accepted));
    all.insert(all.end(), std::begin(refused), std::end(refused));
    for (const std::string &text : all) {
        for (const std::string &log :
             {R"({"1":)" + text + "}",
              R"({"1":{"elId":"a","T":"deleteFolder","x":)" + text + R"(},"2":{"T":"x"}})"}) {
            SCOPED_TRACE(log);
            std::optional<EventLog> expected;
            // The library decides anew whether each log is readable, not the table the text came
            // from: the one with a byte order mark is accepted alone but refused in the middle of
            // a log.
            std::optional<std::size_t> place;
            QStringList expectedReports;
            try {
                expected = EventListSerializer::fromJson(
                    Json::parse(log), [&](const QString &m) { expectedReports.append(m); });
            } catch (const Json::parse_error &e) {
                place = e.byte;
            } catch (const Json::out_of_range &) {
            }
            QStringList reports;
            try {
                const EventLog read = EventListSerializer::fromText(
                    log, [&](const QString &m) { reports.append(m); });
                // Reading a log that the library refused counts as a failure too, not only a
                // difference in the events.
                ASSERT_TRUE(expected.has_value()) << "read";
                ASSERT_EQ(read.size(), expected->size());
                for (const auto &[index, event] : read) {
                    EXPECT_EQ(event.toJsonSafe().dump(), expected->at(index).toJsonSafe().dump());
                    EXPECT_EQ(event.is<UnknownEvent>(), expected->at(index).is<UnknownEvent>());
                }
                // Messages must match in number, order and wording, as both readers should
                // complain about the same events.
                EXPECT_EQ(reports, expectedReports);
            } catch (const Json::parse_error &e) {
                EXPECT_FALSE(expected.has_value());
                if (place) {
                    EXPECT_EQ(e.byte, *place);
                }
                // Nothing may be reported for a log that is then refused, even if the fault comes
                // after events already read.
                EXPECT_TRUE(reports.isEmpty());
            }
        }
    }
}

// Members read before a fault, or before one nested too deep, are handed over once each, in
// order, whichever reader reads the rest.
TEST(StrictJson, MembersAreHandedOnceWhenTheReadingChangesReaderMidway) {
    struct Case {
        std::string text;
        std::vector<std::string> handed;
        bool fails;
    };
    // With a limit of 3, b in the second text just fits and deep in the third is cut. In the
    // failing texts the faulty member d is not handed over, nor is e after it. The repeated a
    // arrives twice, as merging names is left to the receiver. The expected form of big comes from
    // the library, because the integer turns into a float.
    const Case cases[] = {
        {R"({"a":1,"b":[2],"c":"x","d":{"e":tru}})", {"a=1", "b=[2]", "c=\"x\""}, true},
        {R"({"a":1,"b":{"c":[[9]]},"d":"\ud800","e":2})", {"a=1", "b={\"c\":[[9]]}"}, true},
        {R"({"a":{"b":1},"deep":[[[[1]]]],"c":"\u00e9","a":2})",
         {"a={\"b\":1}", "deep=[[[]]] cut", "c=\"é\"", "a=2"},
         false},
        {R"({"a":1,"big":123456789012345678901234,"c":{"d":[1.5]}})",
         {"a=1", "big=" + Json::parse("123456789012345678901234").dump(), "c={\"d\":[1.5]}"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> handed;
        const auto read = [&] {
            return json::forEachMember(c.text, 3, [&](std::string &&name, json::BoundedValue &&v) {
                handed.push_back(name + "=" + v.value.dump() + (v.truncated ? " cut" : ""));
            });
        };
        if (c.fails) {
            EXPECT_THROW(read(), Json::parse_error);
        } else {
            EXPECT_TRUE(read());
        }
        // Checked after a failure too: members handed over before the exception are not taken
        // back, so a receiver must expect a partial list.
        EXPECT_EQ(handed, c.handed);
    }
}
