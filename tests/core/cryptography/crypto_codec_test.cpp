#include "cryptography/crypto_codec.h"
#include "cryptography/crypto_errors.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <string_view>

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
        // The same from the text's bytes, and decoded over them.
        QByteArray ascii = reference.toLatin1();
        EXPECT_EQ(decodeBase64(std::string_view(ascii.constData(), std::size_t(ascii.size()))),
                  bytes);
        const std::size_t decoded =
            decodeBase64Into(std::string_view(ascii.constData(), std::size_t(ascii.size())),
                             reinterpret_cast<unsigned char *>(ascii.data()));
        EXPECT_EQ(ascii.left(qsizetype(decoded)), bytes);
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
        const QByteArray utf8 = field.toUtf8();
        EXPECT_THROW(
            (void)decodeBase64(std::string_view(utf8.constData(), std::size_t(utf8.size()))),
            CryptoFormatError);
    }
    EXPECT_EQ(decodeBase64(u"QQ=="), QByteArray("A"));
    EXPECT_EQ(decodeBase64(u"QUI="), QByteArray("AB"));
    EXPECT_TRUE(decodeBase64(u"").isEmpty());
}

TEST(CryptoCodecTest, StrictUtf8CheckTakesWhatTheStrictDecoderTakes) {
    const std::string ascii(21, 'a'); // past the eight-byte runs
    const std::string cases[] = {
        "",
        ascii,
        std::string("a\0b", 3),
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xb4", // two, three and four bytes
        "\xef\xbb\xbf"
        "bom",                                          // a byte-order mark
        "\xef\xbf\xbe \xef\xb7\x90 \xf4\x8f\xbf\xbf",   // noncharacters, U+10FFFF
        "\xed\x9f\xbf \xee\x80\x80",                    // around the surrogates
        "\xc2\x80\xdf\xbf\xe0\xa0\x80\xf0\x90\x80\x80", // the smallest of each length
        "\xc0\x80",                                     // overlong
        "\xc1\xbf",
        "\xe0\x9f\xbf",
        "\xf0\x8f\xbf\xbf",
        "\xed\xa0\x80", // surrogates
        "\xed\xbf\xbf",
        "\xf4\x90\x80\x80", // beyond U+10FFFF
        "\xf5\x80\x80\x80",
        "\xff",
        "\x80",     // a lone continuation
        "\xe2\x82", // cut at the end
        "\xe2\x82"
        "a", // cut in the middle
        "\xf0\x9f\x90",
        "\xc3\xa9\xa9",
        ascii + "\xe9" + ascii, // Latin-1 amid ASCII runs
        ascii + "\xc3\xa9" + ascii,
    };
    for (const std::string &c : cases) {
        const QByteArray bytes = QByteArray::fromStdString(c);
        SCOPED_TRACE(bytes.toHex().toStdString());
        bool decoded = true;
        try {
            (void)decodeUtf8Strict(bytes);
        } catch (const CryptoFormatError &) {
            decoded = false;
        }
        EXPECT_EQ(isStrictUtf8(c), decoded);
    }
    EXPECT_TRUE(isStrictUtf8("caf\xc3\xa9"));
    EXPECT_FALSE(isStrictUtf8("\xc0\x80"));
    EXPECT_FALSE(isStrictUtf8("\xed\xa0\x80"));
}

} // namespace
