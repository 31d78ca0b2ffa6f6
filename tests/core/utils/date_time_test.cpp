#include "utils/date_time.h"
#include "utils/strict_json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using trelvane::DateTime;

namespace {

// Local times are checked in a zone with clock changes; the process zone is restored after.
class DateTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (m_hadTz) {
            m_oldTz = tz;
        }
        setenv("TZ", "Europe/Paris", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz) {
            setenv("TZ", m_oldTz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

DateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return *DateTime::utc(y, mo, d, h, mi, s, us);
}
DateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return *DateTime::local(y, mo, d, h, mi, s, us);
}

TEST_F(DateTimeTest, WritesTheProfile) {
    const struct {
        DateTime value;
        const char *text;
    } cases[] = {
        {local(2024, 3, 5, 14, 7, 9, 120458), "2024-03-05T14:07:09.120458"},
        {utc(2024, 3, 5, 13, 7, 9, 120000), "2024-03-05T13:07:09.120Z"},
        {utc(2024, 3, 5, 13, 7, 9, 1), "2024-03-05T13:07:09.000001Z"},
        {local(2024, 1, 31), "2024-01-31T00:00:00.000"},
        {utc(1, 1, 1), "0001-01-01T00:00:00.000Z"},
        {utc(-1, 12, 31, 23, 59, 59), "-0001-12-31T23:59:59.000Z"},
        {utc(9999, 12, 31), "9999-12-31T00:00:00.000Z"},
        {utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
        {utc(-10000, 1, 1), "-010000-01-01T00:00:00.000Z"},
        {utc(1969, 12, 31, 23, 59, 59, 999999), "1969-12-31T23:59:59.999999Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.toIsoString(), c.text);
        const auto back = DateTime::parse(std::string_view(c.text));
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(*back, c.value) << c.text;
    }
}

TEST_F(DateTimeTest, ReadsTheLenientGrammar) {
    const struct {
        const char *text;
        DateTime expected;
    } cases[] = {
        {"2024-01-31", local(2024, 1, 31)},
        {"20240131", local(2024, 1, 31)},
        {"2024-0131", local(2024, 1, 31)},
        {"202401-31", local(2024, 1, 31)},
        {"+2024-01-31", local(2024, 1, 31)},
        {"+002024-01-31", local(2024, 1, 31)},
        {"-0001-01-01", local(-1, 1, 1)},
        {"2024-01-31T10", local(2024, 1, 31, 10)},
        {"2024-01-31 10:05", local(2024, 1, 31, 10, 5)},
        {"2024-01-31T1005", local(2024, 1, 31, 10, 5)},
        {"2024-01-31T100509", local(2024, 1, 31, 10, 5, 9)},
        {"2024-01-31T10:05:09,5", local(2024, 1, 31, 10, 5, 9, 500000)},
        // Only the first six digits of a fraction count.
        {"2024-01-31T10:05:09.1234569", local(2024, 1, 31, 10, 5, 9, 123456)},
        {"2024-01-31T10:00:00Z", utc(2024, 1, 31, 10)},
        {"2024-01-31T10:00:00z", utc(2024, 1, 31, 10)},
        {"2024-01-31T10:00:00 Z", utc(2024, 1, 31, 10)},
        {"2024-01-31T10:00+01", utc(2024, 1, 31, 9)},
        {"2024-01-31T10:00+0130", utc(2024, 1, 31, 8, 30)},
        {"2024-01-31T10:00:00.5-02:30", utc(2024, 1, 31, 12, 30, 0, 500000)},
        {"2024-01-31T10 +01:00", utc(2024, 1, 31, 9)},
        {"2024-02-29T00:00", local(2024, 2, 29)},
        // Leap years: every fourth, except centuries not divisible by 400.
        {"2000-02-29", local(2000, 2, 29)},
        {"1600-02-29T12:00Z", utc(1600, 2, 29, 12)},
    };
    for (const auto &c : cases) {
        const auto value = DateTime::parse(std::string_view(c.text));
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text << " read as " << value->toIsoString();
    }
}

TEST_F(DateTimeTest, RefusesTextsOutsideTheProfileAndOutOfRangeComponents) {
    const char *refused[] = {
        "",
        "2024",
        "2024-01",
        "24-01-31",
        "1234567-01-31",
        "2024-1-31",
        "2024-01-31T",
        "2024-01-31T1",
        "2024-01-31T10:",
        "2024-01-31T10:00:00.",
        "2024-01-31Z",
        "2024-01-31T10:00:00ZZ",
        "2024-01-31T10:00:00+1",
        "2024-01-31T10:00:00+01:0",
        "2024-01-31X10:00",
        " 2024-01-31",
        "2024-01-31T10:00:00 ",
        "２０２４-01-31",
        // Out of range: refused, never carried into the next unit.
        "2024-13-01",
        "2024-00-10",
        "2024-01-32",
        "2023-02-29",
        "1900-02-29",
        "2100-02-29",
        "1700-02-29T00:00Z",
        "2024-04-31",
        "2024-01-31T24:00",
        "2024-01-31T25:00",
        "2024-01-31T10:60",
        "2024-01-31T10:00:60",
        "2024-01-31T10:00+24:00",
        "2024-01-31T10:00+01:60",
        "999999-01-01",
        "-999999-01-01",
    };
    for (const char *text : refused) {
        EXPECT_FALSE(DateTime::parse(std::string_view(text)).has_value()) << text;
    }
    EXPECT_FALSE(DateTime::utc(2024, 2, 30).has_value());
    EXPECT_FALSE(DateTime::local(2024, 1, 1, 0, 0, 0, 1000000).has_value());
}

TEST_F(DateTimeTest, EqualityNeedsTheSameInstantAndTheSameFlag) {
    const DateTime asLocal = local(2024, 1, 31, 11);
    const DateTime asUtc = utc(2024, 1, 31, 10);
    EXPECT_EQ(asLocal.microsecondsSinceEpoch(), asUtc.microsecondsSinceEpoch());
    EXPECT_NE(asLocal, asUtc);
    EXPECT_EQ(asLocal.toUtc(), asUtc);
    EXPECT_EQ(asUtc.toLocal().toIsoString(), "2024-01-31T11:00:00.000");
}

TEST_F(DateTimeTest, ClockChanges) {
    // Spring gap: 02:30 does not exist in Paris and lands after the gap.
    EXPECT_EQ(DateTime::parse(std::string_view("2024-03-31T02:30"))->toUtc().toIsoString(),
              "2024-03-31T01:30:00.000Z");
    // Autumn overlap: the first of the two instants.
    EXPECT_EQ(DateTime::parse(std::string_view("2024-10-27T02:30"))->toUtc().toIsoString(),
              "2024-10-27T00:30:00.000Z");
    EXPECT_EQ(local(2024, 7, 1, 12).toUtc().toIsoString(), "2024-07-01T10:00:00.000Z");
}

TEST_F(DateTimeTest, QDateTimeConversions) {
    const DateTime value = utc(2024, 3, 5, 13, 7, 9, 120458);
    const QDateTime q = value.toQDateTime();
    EXPECT_EQ(q.timeSpec(), Qt::UTC);
    EXPECT_EQ(q.toMSecsSinceEpoch(), value.microsecondsSinceEpoch() / 1000);
    EXPECT_EQ(DateTime::fromQDateTime(q), utc(2024, 3, 5, 13, 7, 9, 120000));
    const DateTime now = DateTime::now();
    EXPECT_FALSE(now.isUtc());
    EXPECT_FALSE(DateTime::fromQDateTime(now.toQDateTime()).isUtc());
    EXPECT_EQ(DateTime::parse(QStringLiteral("2024-01-31T10:00:00Z")), utc(2024, 1, 31, 10));
    EXPECT_FALSE(DateTime::parse(QStringLiteral("2024-01-31T10:00:00é")).has_value());
}

TEST(StrictJson, MembersAreReadStrictly) {
    using namespace trelvane;
    const Json object = Json::parse(R"({"i":1,"f":1.0,"big":18446744073709551615,"s":"x",)"
                                    R"("n":null,"l":["a",2],"d":"2024-13-01"})");
    EXPECT_EQ(json::requireInt(object, "i"), 1);
    EXPECT_EQ(json::requireText(object, "s"), QStringLiteral("x"));
    EXPECT_EQ(json::optionalText(object, "n"), std::nullopt);
    EXPECT_EQ(json::optionalText(object, "absent"), std::nullopt);
    const struct {
        const char *member;
        std::function<void()> read;
    } failures[] = {
        {"f", [&] { (void)json::requireInt(object, "f"); }},
        {"big", [&] { (void)json::requireInt(object, "big"); }},
        {"n", [&] { (void)json::requireText(object, "n"); }},
        {"absent", [&] { (void)json::requireText(object, "absent"); }},
        {"i", [&] { (void)json::requireText(object, "i"); }},
        {"s", [&] { (void)json::optionalInt(object, "s"); }},
        {"l", [&] { (void)json::requireTextList(object, "l"); }},
        {"d", [&] { (void)json::requireDateTime(object, "d"); }},
        {"s", [&] { (void)json::requireBool(object, "s"); }},
    };
    for (const auto &f : failures) {
        try {
            f.read();
            ADD_FAILURE() << "read " << f.member;
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.member(), f.member);
        }
    }
}

TEST(StrictJson, LinearParseMatchesTheLibrary) {
    using namespace trelvane;
    std::string big = "{";
    for (int i = 0; i < 40; ++i) {
        big += "\"k" + std::to_string(i % 30) + "\":[" + std::to_string(i) + ",{\"a\":1,\"a\":2}],";
    }
    big += "\"z\":null}";
    for (const std::string &text :
         {big, std::string(R"({"b":1,"a":{"y":[1,2.5,"s",true],"x":{}},"b":3})"),
          std::string(R"([1,{"a":1}])"), std::string("\"text\""), std::string("7")}) {
        EXPECT_EQ(json::parse(text).dump(), Json::parse(text).dump()) << text;
    }
    EXPECT_THROW((void)json::parse(R"({"a":)"), Json::parse_error);
    EXPECT_THROW((void)json::parse("{} x"), Json::parse_error);

    std::vector<std::string> names;
    EXPECT_TRUE(json::forEachMember(R"({"b":{"x":[1]},"a":2,"b":3})", json::kMaxDepth,
                                    [&](std::string &&name, json::BoundedValue &&value) {
                                        names.push_back(name + "=" + value.value.dump());
                                    }));
    EXPECT_EQ(names, (std::vector<std::string>{R"(b={"x":[1]})", "a=2", "b=3"}));
    EXPECT_FALSE(json::forEachMember("[1]", json::kMaxDepth,
                                     [](std::string &&, json::BoundedValue &&) { FAIL(); }));
}

TEST(StrictJson, DeepEqualityIgnoresMemberOrderOnly) {
    using namespace trelvane;
    const Json a = Json::parse(R"({"x":1,"y":[1,{"p":1,"q":2}]})");
    const Json b = Json::parse(R"({"y":[1,{"q":2,"p":1}],"x":1})");
    const Json c = Json::parse(R"({"y":[{"q":2,"p":1},1],"x":1})");
    EXPECT_TRUE(json::deepEqual(a, b));
    EXPECT_EQ(json::deepHash(a), json::deepHash(b));
    EXPECT_FALSE(json::deepEqual(a, c));
    EXPECT_FALSE(json::deepEqual(Json::parse("{}"), Json::parse("[]")));
}

} // namespace
