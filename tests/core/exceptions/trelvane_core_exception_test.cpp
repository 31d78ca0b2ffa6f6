/*
 * Builds exceptions directly and checks what a handler can read from them: their text, their type
 * name and the extra values they carry.
 */
#include "exceptions/trelvane_core_exception.h"

#include <gtest/gtest.h>

using namespace trelvane;

TEST(TrelvaneCoreExceptionTest, TextFormIsTheAttachedError) {
    // With no text attached, the text form is the word "null", not an empty string.
    EXPECT_EQ(BadCryptoFormatException().toString(), "null");
    EXPECT_EQ(CorruptedVaultDataException(QStringLiteral("Decryption unsuccessful.")).toString(),
              "Decryption unsuccessful.");
    EXPECT_STREQ(OtherAPIException(QStringLiteral("some_code")).what(), "some_code");
    EXPECT_STREQ(VaultLockedException().typeName(), "VaultLockedException");
}

TEST(TrelvaneCoreExceptionTest, CaughtAsTheBaseAndByCause) {
    try {
        throw ContactMessageDecryptionException(QStringLiteral("Alice"));
    } catch (const TrelvaneCoreException &e) {
        // Catching by reference keeps the thrown object whole, so the cast can find its real type;
        // a copy of the base would have lost the name.
        auto *byCause = dynamic_cast<const ContactMessageDecryptionException *>(&e);
        ASSERT_NE(byCause, nullptr);
        EXPECT_EQ(byCause->name(), "Alice");
    }
    EXPECT_EQ(ConnectorAccountConnectionRefusedException(403).status(), 403);
}

TEST(TrelvaneCoreExceptionTest, AuthBlockedSecondsTruncateTowardZero) {
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(AuthBlockedException(now.addMSecs(90900)).secondsFrom(now), 90);
    EXPECT_EQ(AuthBlockedException(now.addMSecs(-5000)).secondsFrom(now), -5);
    // -5.9 seconds becomes -5; rounding down would give -6. Sharing one now keeps the clock out of
    // the result.
    EXPECT_EQ(AuthBlockedException(now.addMSecs(-5900)).secondsFrom(now), -5);
}

TEST(TrelvaneCoreExceptionTest, FileNameIsTheLastSegmentOfAWindowsPath) {
    struct Case {
        const char *path;
        const char *name;
    } cases[] = {{"C:\\Users\\me\\AppData\\userABC.data", "userABC.data"},
                 {"folder/file.txt", "file.txt"},
                 {"plain", "plain"}};
    // Both slash and backslash separate segments, and a path with neither is returned whole.
    for (const auto &c : cases) {
        EXPECT_EQ(ReadFileException(QString::fromUtf8(c.path)).filename(), c.name) << c.path;
        EXPECT_EQ(FileDoesNotExistException(QString::fromUtf8(c.path)).filename(), c.name);
    }
}
