/*
 * Checks that the version and emergency message records survive the trip from JSON text to object
 * and back. Each test parses literal text, hands it to fromJson and compares accessors, toJson,
 * toString, equality or hash with exact expected values. The output is compared as text, so member
 * order and the form of numbers are pinned too. Malformed members have to end in JsonReadError.
 * The tests share no state and can run in any order.
 */
#include "features/app_update/app_version_informations_dto.h"
#include "features/emergency_message/emergency_message_dto.h"

#include <gtest/gtest.h>

using namespace trelvane;

namespace {

Json parse(const char *text) {
    return Json::parse(text);
}

TEST(AppVersionInformations, ReadsAnyNumberAsARealAndWritesItBack) {
    const auto whole = AppVersionInformationsDto::fromJson(parse(
        R"({"minimumAllowedAppVersion":"7.0.0","mostRecentVersionByPlatform":{"windows":"7.4.1","linux":null},"appVersionCheckIntervalInMinutes":60})"));
    // The interval is held as a real: the integer 60 is accepted here, and toJson below therefore
    // writes 60.0.
    EXPECT_EQ(whole.appVersionCheckIntervalInMinutes(), 60.0);
    EXPECT_EQ(whole.mostRecentVersionFor(PlatformName::windows), QString("7.4.1"));
    EXPECT_EQ(whole.mostRecentVersionFor(PlatformName::linux), std::nullopt);
    // iOS is absent from the map while linux is present with null. Both lookups give nullopt, but
    // the map keeps the difference: toJson writes linux as null and leaves iOS out.
    EXPECT_EQ(whole.mostRecentVersionFor(PlatformName::iOS), std::nullopt);
    EXPECT_EQ(
        whole.toJson().dump(),
        R"({"minimumAllowedAppVersion":"7.0.0","mostRecentVersionByPlatform":{"windows":"7.4.1","linux":null},"appVersionCheckIntervalInMinutes":60.0})");
    EXPECT_EQ(whole.toString(), "AppVersionInformationsDto(minimumAllowedAppVersion: 7.0.0, "
                                "mostRecentVersionByPlatform: {windows: 7.4.1, linux: null}, "
                                "appVersionCheckIntervalInMinutes: 60.0)");
    // The text written back holds 60.0 where the input held 60, so this also shows that the real
    // form reads to an equal object.
    EXPECT_EQ(AppVersionInformationsDto::fromJson(whole.toJson()), whole);

    const auto half = AppVersionInformationsDto::fromJson(parse(
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":{},"appVersionCheckIntervalInMinutes":0.5})"));
    EXPECT_EQ(half.appVersionCheckIntervalInMinutes(), 0.5);
    EXPECT_EQ(toString(PlatformName::macOS), "PlatformName.macOS");
}

TEST(AppVersionInformations, RefusesMembersOfTheWrongType) {
    // In order: no minimum version, a number as a platform's version, a list in place of the map,
    // a text interval, no interval.
    const char *bad[] = {
        R"({"mostRecentVersionByPlatform":{},"appVersionCheckIntervalInMinutes":1})",
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":{"windows":7},"appVersionCheckIntervalInMinutes":1})",
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":[],"appVersionCheckIntervalInMinutes":1})",
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":{},"appVersionCheckIntervalInMinutes":"60"})",
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":{}})",
    };
    for (const char *json : bad) {
        SCOPED_TRACE(json);
        // Every text is well-formed JSON, so the error has to come from fromJson and not from the
        // parser.
        EXPECT_THROW((void)AppVersionInformationsDto::fromJson(parse(json)), JsonReadError);
    }
}

TEST(AppVersionInformations, MapsCompareAndHashByContentInAnyOrder) {
    const AppVersionInformationsDto a("7", {{"windows", "7.1"}, {"linux", std::nullopt}}, 60);
    const AppVersionInformationsDto b("7", {{"linux", std::nullopt}, {"windows", "7.1"}}, 60.0);
    EXPECT_EQ(a, b);
    // Equal objects must have equal hashes, so the hash cannot depend on the order in which the
    // platforms were inserted.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, AppVersionInformationsDto("7", {{"windows", "7.1"}, {"linux", "7.1"}}, 60));
    // A platform listed with no version is not equal to a platform left out, although
    // mostRecentVersionFor answers nullopt for both.
    EXPECT_NE(a, AppVersionInformationsDto("7", {{"windows", "7.1"}}, 60));
    EXPECT_NE(a, AppVersionInformationsDto("7", {{"windows", "7.1"}, {"linux", std::nullopt}}, 61));
}

TEST(EmergencyMessage, ResponseReadsAnIntegerFrequencyAndAnOptionalMessage) {
    const auto none = EmergencyMessageResponseDto::fromJson(
        parse(R"({"emergencyMessage":null,"emergencyMessageCheckFrequencyMinutes":30})"));
    EXPECT_FALSE(none.emergencyMessageDto().has_value());
    EXPECT_EQ(none.emergencyMessageCheckFrequencyInMinutes(), 30.0);
    EXPECT_EQ(none.toString(), "EmergencyMessageResponseDto(emergencyMessageDto: null, "
                               "emergencyMessageCheckFrequencyInMinutes: 30.0)");
    // Leaving emergencyMessage out reads the same as null, but the frequency stays required, as
    // the third bad text below shows.
    EXPECT_EQ(EmergencyMessageResponseDto::fromJson(
                  parse(R"({"emergencyMessageCheckFrequencyMinutes":5})")),
              EmergencyMessageResponseDto(std::nullopt, 5));

    const auto some = EmergencyMessageResponseDto::fromJson(parse(
        R"({"emergencyMessage":{"en":"Update now","hideLinux":true,"link":"https://example.org"},"emergencyMessageCheckFrequencyMinutes":15})"));
    ASSERT_TRUE(some.emergencyMessageDto().has_value());
    EXPECT_EQ(some.emergencyMessageDto()->en, QString("Update now"));
    EXPECT_EQ(some.emergencyMessageDto()->hideLinux, true);
    // A missing flag stays absent and does not turn into false.
    EXPECT_EQ(some.emergencyMessageDto()->hideWindows, std::nullopt);

    // The frequency must be written as an integer: 30.0 is refused although it equals 30, unlike
    // the app version interval, which takes 0.5. Inside the message, a member of the wrong type
    // refuses the whole response.
    const char *bad[] = {
        R"({"emergencyMessage":null,"emergencyMessageCheckFrequencyMinutes":30.5})",
        R"({"emergencyMessage":null,"emergencyMessageCheckFrequencyMinutes":30.0})",
        R"({"emergencyMessage":null})",
        R"({"emergencyMessage":"text","emergencyMessageCheckFrequencyMinutes":30})",
        R"({"emergencyMessage":{"hideIOS":"yes"},"emergencyMessageCheckFrequencyMinutes":30})",
        R"({"emergencyMessage":{"fr":1},"emergencyMessageCheckFrequencyMinutes":30})",
    };
    for (const char *json : bad) {
        SCOPED_TRACE(json);
        EXPECT_THROW((void)EmergencyMessageResponseDto::fromJson(parse(json)), JsonReadError);
    }
}

TEST(EmergencyMessage, EmptyObjectGivesTwelveAbsentFieldsWrittenAsNull) {
    const auto empty = EmergencyMessageDto::fromJson(Json::object());
    EXPECT_EQ(empty, EmergencyMessageDto{});
    EXPECT_EQ(
        empty.toJson().dump(),
        R"({"publishDate":null,"maxDate":null,"minVersion":null,"maxVersion":null,"hideAndroid":null,"hideWindows":null,"hideIOS":null,"hideMacOS":null,"hideLinux":null,"link":null,"fr":null,"en":null})");
    EXPECT_EQ(empty.toString(),
              "EmergencyMessageDto(publishDate: null, maxDate: null, minVersion: null, "
              "maxVersion: null, hideAndroid: null, hideWindows: null, hideIOS: null, "
              "hideMacOS: null, hideLinux: null, link: null, fr: null, en: null)");

    EmergencyMessageDto full;
    full.publishDate = "2024-03-05T13:07:09.120Z";
    // An explicit false has to survive the round trip as a value distinct from absent.
    full.hideWindows = false;
    full.en = "Hello";
    const auto back = EmergencyMessageDto::fromJson(full.toJson());
    EXPECT_EQ(back, full);
    EXPECT_EQ(back.hash(), full.hash());
    EXPECT_NE(back, empty);
    // Unequal objects may share a hash in general; this pins that these two do not.
    EXPECT_NE(full.hash(), empty.hash());
}

} // namespace
