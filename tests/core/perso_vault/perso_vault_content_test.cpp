/*
 * Reads and writes the two layers of a personal vault's storage: the JSON content with its event
 * log, event queue and metadata, and the outer file of two lines that holds the encrypted content
 * and the encrypted master password backup. Content is parsed from text and written back, and the
 * result has to match character for character, unknown event kinds included. Absent members get
 * defaults, wrong shapes raise, and a bad log entry is skipped and named to a callback. The outer
 * file can be read as text or as bytes, and both ways must agree.
 */
#include "features/perso_vault/raw_perso_vault_content.h"
#include "features/perso_vault/utils/perso_data_file.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trelvane;

TEST(PersoVaultContentTest, ContentRoundTripsMemberForMember) {
    // Unknown kinds keep their own "T" and members; an unregistered vault keeps "syncID": null.
    const std::string unregistered =
        R"({"eventList":{"0":{"passwordBackupKey":"a2V5","T":"generatePasswordBackupKey"},)"
        R"("3":{"elId":"1_1","future":[1,{"x":null}],"T":"someLaterKind"},)"
        R"("12":{"deviceIndex":1,"name":"PC","appVersion":"6.0.0","date":"2024-03-05T14:07:09.120458","T":"addDevice"}},)"
        R"("eventQueue":[{"elId":"1_2","name":"Mail","parentID":"0_0","T":"createFolder"},)"
        R"({"T":"laterQueued","n":1.5}],)"
        R"("metadata":{"currentDeviceIndex":1,"syncID":null,"syncAuthCode":"auth","syncKey":"a2V5","lastElementIndex":2}})";
    const RawPersoVaultContent content = RawPersoVaultContent::fromJsonString(unregistered, {});
    // Log indexes may have gaps; here they are 0, 3 and 12. They are written in numeric order,
    // since sorting them as text would put "12" before "3" and break the exact comparison below.
    EXPECT_EQ(content.eventList.size(), 3u);
    EXPECT_TRUE(content.eventList.at(3).is<UnknownEvent>());
    ASSERT_EQ(content.eventQueue.size(), 2);
    EXPECT_TRUE(content.eventQueue[1].is<UnknownEvent>());
    EXPECT_EQ(content.metadata.syncID(), std::nullopt);
    EXPECT_EQ(content.toJsonString(), unregistered);

    std::string registered = unregistered;
    // 13 is the length of "syncID":null with its quotes, so exactly that member is replaced and
    // the rest of the text stays the same.
    registered.replace(registered.find("\"syncID\":null"), 13, "\"syncID\":\"v-42\"");
    const RawPersoVaultContent withId = RawPersoVaultContent::fromJsonString(registered, {});
    EXPECT_EQ(withId.metadata.syncID(), QStringLiteral("v-42"));
    EXPECT_EQ(withId.toJsonString(), registered);
}

TEST(PersoVaultContentTest, AbsentMembersTakeTheirDefaults) {
    const auto onlyMetadata = RawPersoVaultContent::fromJsonString(
        R"({"metadata":{"currentDeviceIndex":2,"syncID":"s","syncAuthCode":"a","syncKey":"k","lastElementIndex":16}})",
        {});
    EXPECT_TRUE(onlyMetadata.eventList.empty());
    EXPECT_TRUE(onlyMetadata.eventQueue.isEmpty());
    EXPECT_EQ(onlyMetadata.metadata.lastElementIndex(), 16);

    const auto noMetadata = RawPersoVaultContent::fromJsonString(R"({"eventList":{}})", {});
    // Metadata that is absent altogether gets the defaults, with -1 for both indexes. Metadata
    // that is present but lacks a member such as syncKey is refused, as the next test shows.
    EXPECT_EQ(noMetadata.metadata, PersoVaultMetadata::defaults());
    EXPECT_EQ(noMetadata.metadata.currentDeviceIndex(), -1);
    EXPECT_EQ(noMetadata.metadata.lastElementIndex(), -1);
    EXPECT_EQ(noMetadata.metadata.syncAuthCode(), QString());
    EXPECT_EQ(noMetadata.metadata.syncKey(), QString());
    // A new vault writes out all its members, even the empty ones and the null syncID.
    EXPECT_EQ(
        RawPersoVaultContent::virgin().toJsonString(),
        R"({"eventList":{},"eventQueue":[],"metadata":{"currentDeviceIndex":-1,"syncID":null,"syncAuthCode":"","syncKey":"","lastElementIndex":-1}})");
}

TEST(PersoVaultContentTest, WrongShapesRaiseAndBadLogEntriesAreSkippedByName) {
    // Among the less obvious cases, 1.0 is refused as a device index because it is not written as
    // an integer, and a single bad queue entry refuses the whole content, unlike a bad log entry.
    const char *refused[] = {
        "not json",
        "[1,2]",
        R"({"eventList":[]})",
        R"({"eventQueue":{}})",
        R"({"eventQueue":[1]})",
        R"({"metadata":3})",
        R"({"metadata":{"currentDeviceIndex":1,"syncID":null,"syncAuthCode":"a","lastElementIndex":1}})",
        R"({"metadata":{"currentDeviceIndex":1.0,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})",
        R"({"metadata":{"currentDeviceIndex":1,"syncID":5,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW((void)RawPersoVaultContent::fromJsonString(text, {}));
    }

    QStringList problems;
    // "x1" is no number and the value at "2" is no object, so only entry 4 remains. The messages
    // give the key alone; the skipped value could hold a password and must not appear in them.
    const auto content = RawPersoVaultContent::fromJsonString(
        R"({"eventList":{"x1":{"T":"deleteFolder","elId":"1_1"},"2":"pwd-in-clear","4":{"elId":"1_4","T":"deleteFolder"}}})",
        [&](const QString &problem) { problems << problem; });
    EXPECT_EQ(content.eventList.size(), 1u);
    EXPECT_EQ(problems, (QStringList{"Event parsing failed for x1", "Event parsing failed for 2"}));
}

TEST(PersoVaultContentTest, MetadataCopyAndTextForm) {
    const PersoVaultMetadata metadata({.currentDeviceIndex = 2,
                                       .syncID = QStringLiteral("s"),
                                       .syncAuthCode = QStringLiteral("secret-auth"),
                                       .syncKey = QStringLiteral("secret-key"),
                                       .lastElementIndex = 4});
    // A member set to an empty OptionalText becomes null, while a member left out of the call
    // keeps its value, as the copy with no members shows.
    EXPECT_EQ(metadata.copyWith({.syncID = OptionalText()}).syncID(), std::nullopt);
    EXPECT_EQ(metadata.copyWith({.lastElementIndex = 5}).lastElementIndex(), 5);
    EXPECT_EQ(metadata.copyWith({}), metadata);
    // Both the auth code and the key contain "secret", so this fails if either of them gets into
    // the text form.
    EXPECT_FALSE(metadata.toString().contains("secret"));
}

TEST(PersoVaultContentTest, VaultFileIsExactlyTwoLines) {
    // Exactly one line feed is required, and either side of it may be empty. A trailing line feed
    // after the second line already counts as a third line and is refused, and a carriage return
    // stays part of the first line.
    struct Case {
        const char *text;
        bool readable;
        const char *first;
        const char *second;
    } cases[] = {
        {"formatP003-a\nformatK002-b", true, "formatP003-a", "formatK002-b"},
        {"formatP003-a\n", true, "formatP003-a", ""},
        {"formatP003-a\nformatK002-b\n", false, "", ""},
        {"formatP003-a", false, "", ""},
        {"a\nb\nc", false, "", ""},
        {"", false, "", ""},
        {"\nformatK002-b", true, "", "formatK002-b"},
        {"formatP003-a\r\nformatK002-b", true, "formatP003-a\r", "formatK002-b"},
        // Malformed UTF-8 reads as when the whole file is decoded at once.
        {"formatP003-\xc3\nformatK002-\xff\xe2\x82", true, "formatP003-\xef\xbf\xbd",
         "formatK002-\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.readable) {
            // Both readers are wrapped as functions so that the same check covers them: each must
            // raise StateError with the same message.
            for (const auto &read : std::initializer_list<std::function<void()>>{
                     [&] { (void)PersoDataFileContent::fromString(QString::fromUtf8(c.text)); },
                     [&] { (void)PersoDataFileBytes::fromBytes(c.text); }}) {
                try {
                    read();
                    // Reached only when the reader accepted the text, which is the failure looked
                    // for here.
                    ADD_FAILURE() << "read";
                } catch (const StateError &e) {
                    EXPECT_STREQ(e.what(), "Pattern matching error");
                }
            }
            continue;
        }
        const auto file = PersoDataFileContent::fromString(QString::fromUtf8(c.text));
        EXPECT_EQ(file.encryptedContent, QString::fromUtf8(c.first));
        EXPECT_EQ(file.encryptedMasterPasswordBackup, QString::fromUtf8(c.second));
        // The bytes read as an unlock reads them give the same lines.
        const auto bytes = PersoDataFileBytes::fromBytes(c.text);
        EXPECT_EQ(bytes.toContent().encryptedContent, file.encryptedContent);
        EXPECT_EQ(bytes.toContent().encryptedMasterPasswordBackup,
                  file.encryptedMasterPasswordBackup);
        // Joining the two byte lines with a line feed gives back the original file, malformed
        // bytes included, because nothing has been decoded yet.
        EXPECT_EQ(bytes.encryptedContent + '\n' + bytes.encryptedMasterPasswordBackup,
                  QByteArray(c.text));
        // Decoding replaces malformed bytes, so the text form can match the original only if the
        // text survives a trip through UTF-8 unchanged. The malformed case is left out for that
        // reason.
        if (QString::fromUtf8(c.text).toUtf8() == QByteArray(c.text)) {
            EXPECT_EQ(file.toString(), QString::fromUtf8(c.text));
        }
    }
}
