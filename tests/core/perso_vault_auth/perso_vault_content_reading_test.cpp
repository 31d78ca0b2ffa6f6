// The vault content is read member by member, its log entry by entry; whatever the layout of
// the text, the result and the errors are those of reading it whole.
#include "features/perso_vault/raw_perso_vault_content.h"

#include <gtest/gtest.h>

#include <string>

using namespace trelvane;

namespace {

const std::string kFolder = R"({"elId":"1_1","name":"a}\"{[","parentID":"0_0","T":"createFolder"})";
const std::string kMetadata =
    R"({"currentDeviceIndex":1,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1})";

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
    const std::string deep = std::string(300, '[') + std::string(300, ']');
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
