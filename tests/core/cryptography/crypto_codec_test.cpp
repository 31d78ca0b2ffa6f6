#include "cryptography/crypto_codec.h"
#include "cryptography/crypto_errors.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace trelvane;
using namespace trelvane::crypto_detail;

namespace {

TEST(CryptoCodecTest, Base64MatchesTheStandardEncodingAtEveryLength) {
    ASSERT_TRUE(ensureSodiumInitialized());
    for (int length = 0; length <= 70; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        randombytes_buf(bytes.data(), static_cast<std::size_t>(length));
        const QString reference = QString::fromLatin1(bytes.toBase64());
        SCOPED_TRACE(reference.toStdString());
        EXPECT_EQ(encodeBase64(bytes), reference);
        EXPECT_EQ(decodeBase64(reference), bytes);
        EXPECT_EQ(decodeBase64Secret(reference).toByteArray(), bytes);
        EXPECT_EQ(encodeBase64Secret(SecureBytes::fromByteArray(bytes)), reference);
        // Encoded over themselves from the end of their text's room.
        QByteArray room(base64Length(static_cast<std::size_t>(length)), '?');
        room.replace(room.size() - length, length, bytes);
        encodeBase64InPlace(room.data(), static_cast<std::size_t>(length));
        EXPECT_EQ(QString::fromLatin1(room), reference);
    }
}

TEST(CryptoCodecTest, Base64RefusesEverythingButTheCanonicalPaddedForm) {
    const char16_t *refused[] = {
        u"A",          u"AAA",       u"AAAAA", // incomplete quads
        u"QUI",        u"QUJD\n",    u" QUJD", // missing padding, whitespace
        u"====",       u"A===",      u"AA=A",  // padding in the wrong place
        u"QQ==QUJD",   u"QR==",      u"QUJ=",  // padding inside, unused bits set
        u"QU-_",       u"QUJ\u00e9", u"QUJ.",  // other alphabets and characters
        u"QUJD\u0141", u"Q U=",                // beyond Latin-1, a blank
    };
    for (const char16_t *text : refused) {
        const QString field = QString::fromUtf16(text);
        SCOPED_TRACE(field.toStdString());
        EXPECT_THROW((void)decodeBase64(field), CryptoFormatError);
        EXPECT_THROW((void)decodeBase64Secret(field), CryptoFormatError);
    }
    EXPECT_EQ(decodeBase64(u"QQ=="), QByteArray("A"));
    EXPECT_EQ(decodeBase64(u"QUI="), QByteArray("AB"));
    EXPECT_TRUE(decodeBase64(u"").isEmpty());
}

} // namespace
