// The vault content is read member by member, its log entry by entry; whatever the layout of
// the text, the result and the errors are those of reading it whole.
#include "features/perso_vault/raw_perso_vault_content.h"
#include "features/perso_vault/utils/event_log_members.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace trelvane;

namespace {

// The name holds a closing brace, an escaped quote and two opening brackets, so a reader that
// counts brackets without following strings and escapes would cut this entry in the wrong place.
const std::string kFolder = R"({"elId":"1_1","name":"a}\"{[","parentID":"0_0","T":"createFolder"})";
// The members stand here in the order the output has them, because results are compared as text.
const std::string kMetadata =
    R"({"currentDeviceIndex":1,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1})";

// Builds the exact output text for a given log. The queue is fixed as empty, so this fits only
// inputs that queue nothing, including those that leave the member out.
std::string canonical(const std::string &log) {
    return R"({"eventList":)" + log + R"(,"eventQueue":[],"metadata":)" + kMetadata + "}";
}

} // namespace

TEST(PersoVaultContentReadingTest, AnyLayoutReadsAsTheWholeText) {
    struct Case {
        const char *name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"blanks and another order",
         " \n{ \"metadata\" :\t" + kMetadata +
             " , \"eventQueue\" : [ ] ,\r\n \"eventList\" : { \"1\" : " + kFolder + " } } \n",
         canonical(R"({"1":)" + kFolder + "}")},
        {"a repeated log: the last one counts",
         R"({"eventList":{"1":)" + kFolder + R"(},"metadata":)" + kMetadata +
             R"(,"eventList":{"2":)" + kFolder + "}}",
         canonical(R"({"2":)" + kFolder + "}")},
        {"an escaped member name",
         R"({"event\u004cist":{"1":)" + kFolder + R"(},"metadata":)" + kMetadata + "}",
         canonical(R"({"1":)" + kFolder + "}")},
        {"a member of a later version",
         R"({"later":{"x":[1,"]"]},"eventList":{},"metadata":)" + kMetadata + "}", canonical("{}")},
        {"a null log", R"({"eventList":null,"metadata":)" + kMetadata + "}", canonical("{}")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawPersoVaultContent::fromJsonString(c.text, {}).toJsonString(), c.expected);
    }
}

TEST(PersoVaultContentReadingTest, FaultsAnywhereInTheTextRaise) {
    // The brackets are balanced, so this text is refused for its depth and not for a syntax error.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // Faults count even where the value would not be used: "tru" sits in a member the content does
    // not know, and [1,,] in a first log that a later one replaces. A sound first log does not
    // excuse a broken second one either.
    const std::string refused[] = {
        R"({"eventList":{"1":{"T":"deleteFolder","elId":"1_1"}})",
        R"({"eventList":{}} x)",
        R"({"eventList":{},"later":tru})",
        R"({"eventList":{},})",
        R"({"eventList" {}})",
        R"({"eventList":"text"})",
        R"({"eventList":nul})",
        R"({"eventList":[1,,],"eventList":{}})",
        R"({"eventList":{"1":{"T":"deleteFolder","elId":"1_1"}},"eventList":[})",
        // A control character inside a text.
        R"({"eventList":{"1":{"T":"deleteFolder","elId":"1_)"
        "\x01"
        R"(1"}}})",
        R"({"later":)" + deep + "}",
    };
    for (const std::string &text : refused) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_ANY_THROW((void)RawPersoVaultContent::fromJsonString(text, {}));
    }
}

// Damaged texts read as they would whole: the same content, or an error in both readings.
TEST(PersoVaultContentReadingTest, DamagedTextsReadAsTheyWouldWhole) {
    // Mixes what a reader can stumble over: a gap in the entry numbers, an entry of an unknown
    // kind with nested values, and a queued name with an escaped backslash and quote.
    const std::string valid =
        R"({"eventList":{"0":{"passwordBackupKey":"a2V5","T":"generatePasswordBackupKey"},"1":)" +
        kFolder + R"(,"3":{"elId":"1_1","future":[1,{"x":null}],"T":"someLaterKind"}},)" +
        R"("eventQueue":[{"elId":"1_2","name":"M\\a\"il","parentID":"0_0","T":"createFolder"}],)" +
        R"("metadata":)" + kMetadata + "}";
    // The reading of the whole text, as the content was read before its log was streamed.
    const auto whole = [](const std::string &text) -> std::string {
        try {
            Json object = json::parse(text);
            if (!object.is_object()) {
                return "refused";
            }
            RawPersoVaultContent content;
            content.eventList = vault_json::takeEventList(object, {});
            content.eventQueue = vault_json::takeEventQueue(object);
            if (Json *metadata = vault_json::presentMember(object, "metadata")) {
                if (!metadata->is_object()) {
                    return "refused";
                }
                content.metadata = PersoVaultMetadata::fromJson(*metadata);
            }
            return content.toJsonString();
        } catch (...) {
            // Every exception becomes the same word, so the two readings must agree on refusing a
            // text but not on the type of error.
            return "refused";
        }
    };
    const auto streamed = [](const std::string &text) -> std::string {
        try {
            return RawPersoVaultContent::fromJsonString(text, {}).toJsonString();
        } catch (...) {
            return "refused";
        }
    };
    ASSERT_EQ(streamed(valid), whole(valid));

    const unsigned seed = 20261214;
    // The fixed seed repeats the same number sequence on each run, so a failure can be reproduced.
    std::mt19937 random(seed);
    const std::string alphabet = "{}[]\",: \\\n0nx\x01";
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = valid;
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            // At most three characters are ever erased from a much longer text, so the size is
            // never zero here.
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text.erase(at, 1);
                break;
            case 1:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            default:
                // Copies a piece of 0 to 11 characters to another place, which can repeat whole
                // names or brackets.
                text.insert(at, text.substr(random() % text.size(), random() % 12));
                break;
            }
        }
        const std::string expected = whole(text);
        accepted += expected != "refused";
        ASSERT_EQ(streamed(text), expected) << "seed " << seed << ", text " << text;
    }
    // Without this check the test could pass with nearly all texts refused by both readings, which
    // would compare no content.
    EXPECT_GT(accepted, 100) << "the damage leaves enough texts readable to compare";
}
