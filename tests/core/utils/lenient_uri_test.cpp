#include "utils/lenient_uri.h"
#include "utils/text_conversions.h"
#include "utils/text_format_error.h"
#include "utils/uri.h"

#include <gtest/gtest.h>

using namespace trelvane;

namespace {
QString q(const char *text) {
    return QString::fromUtf8(text);
}
} // namespace

TEST(Uri, ReadsEveryComponent) {
    const auto uri =
        Uri::tryParse(q("HTTPS://us%20er:p%40ss@Example.COM:8443/a/b%2Fc?x=1&y=a+b#frag"));
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme(), q("https"));
    EXPECT_EQ(uri->userInfo(), q("us er:p@ss"));
    EXPECT_EQ(uri->host(), q("example.com"));
    EXPECT_EQ(uri->port(), 8443);
    EXPECT_EQ(uri->encodedPath(), q("/a/b%2Fc"));
    EXPECT_EQ(uri->pathSegments(), QStringList({q("a"), q("b/c")}));
    EXPECT_EQ(uri->queryParameter(q("y")), q("a b"));
    EXPECT_EQ(uri->toString(), q("https://us%20er:p%40ss@example.com:8443/a/b%2Fc?x=1&y=a+b#frag"));

    const auto v6 = Uri::tryParse(q("http://[2001:DB8::1]:8080/x"));
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), q("2001:db8::1"));
    EXPECT_EQ(v6->port(), 8080);
    EXPECT_EQ(v6->toString(), q("http://[2001:db8::1]:8080/x"));
}

TEST(Uri, DefaultPortsOfSchemes) {
    EXPECT_EQ(Uri::tryParse(q("https://a"))->port(), 443);
    EXPECT_EQ(Uri::tryParse(q("http://a/"))->port(), 80);
    EXPECT_EQ(Uri::tryParse(q("ftp://a/"))->port(), 0);
    EXPECT_EQ(Uri::tryParse(q("https://a:443"))->port(), 443);
    EXPECT_TRUE(Uri::tryParse(q("https://a:443"))->hasPort());
}

TEST(Uri, AcceptsOnlyUriReferences) {
    const char *valid[] = {
        "",
        "example.com/path",
        "/abs/path",
        "?q",
        "#f",
        "mailto:a@b",
        "https://",
        "https://h:",
        "a/b:c",
        "urn:isbn:1",
        "http://[::]",
        "http://[::ffff:1.2.3.4]/",
        "http://[v7.a:b]/",
        "http://1.2.3.4:1/",
        "https://bücher.de/é?ß#ü",
        "http://h/%41",
    };
    for (const char *text : valid) {
        EXPECT_TRUE(Uri::tryParse(q(text))) << text;
    }
    const char *invalid[] = {
        "http://exa mple.com",
        "://x",
        ":x",
        "1http://x",
        "http://h:port",
        "http://h:99999",
        "a%zz",
        "http://[2001:db8::1",
        "http://[1::2::3]/",
        "http://[12345::]/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://2001:db8::1/p",
        "http://h/a b",
        "http://h/#a#b",
        "http://h/%4",
        "http://[::256.1.1.1]/",
        "http://a@b@c/",
        "http://h/\x7f",
    };
    for (const char *text : invalid) {
        EXPECT_FALSE(Uri::tryParse(q(text))) << text;
    }
}

TEST(ParseUnsafeUri, RepairsTypedAddresses) {
    struct Case {
        const char *text;
        const char *uri;
        const char *host;
    };
    const Case cases[] = {
        {"  https://example.com/a?b=c \t", "https://example.com/a?b=c", "example.com"},
        {"example.com/login", "https://example.com/login", "example.com"},
        {"://example.com/login", "https://example.com/login", "example.com"},
        {":example.com", "https://example.com", "example.com"},
        {"http://2001:db8::1/path/x", "http://[2001:db8::1]/path/x", "2001:db8::1"},
        {"https://2001:db8::1", "https://[2001:db8::1]", "2001:db8::1"},
        {"exa mple:com", "http://localhost", "localhost"},
        {"https://", "https://", ""},
        {"", "https://", ""},
        {"   ", "https://", ""},
        {"https://example.com:8443", "https://example.com:8443", "example.com"},
        {"https://bücher.de", "https://bücher.de", "bücher.de"},
        {"mailto:a@b.c", "mailto:a@b.c", ""},
        // A host and port without scheme reads the host as a scheme, as the algorithm does.
        {"localhost:8080", "localhost:8080", ""},
    };
    for (const Case &c : cases) {
        const Uri uri = parseUnsafeUri(q(c.text));
        EXPECT_EQ(uri.toString(), q(c.uri)) << c.text;
        EXPECT_EQ(uri.host(), q(c.host)) << c.text;
    }
    const Uri v6 = parseUnsafeUri(q("http://2001:db8::1/path"));
    EXPECT_EQ(v6.path(), q("/path"));
    EXPECT_EQ(parseUnsafeUri(q("http://2001:db8::1")).path(), QString());
    const Uri fallback = parseUnsafeUri(q("exa mple:com"));
    EXPECT_EQ(fallback.scheme(), q("http"));
    EXPECT_EQ(fallback.path(), QString());
    EXPECT_FALSE(fallback.hasQuery());
}

TEST(ParseUnsafeUri, TheTryingFormGivesNothingWhereTheLastResortWouldStandIn) {
    EXPECT_FALSE(tryParseUnsafeUri(q("exa mple:com")).has_value());
    for (const char *text : {"example.com/login", "  https://example.com ", "localhost:8080", ""}) {
        EXPECT_EQ(tryParseUnsafeUri(q(text)), parseUnsafeUri(q(text))) << text;
    }
}

TEST(LenientUri, CleanEndAndSensitiveData) {
    EXPECT_EQ(urlWithCleanEnd(q(" https://a.com// ")), q("https://a.com/"));
    EXPECT_EQ(urlWithCleanEnd(q("https://a.com/\n")), q("https://a.com"));
    EXPECT_EQ(urlWithCleanEnd(q("https://a.com")), q("https://a.com"));
    EXPECT_EQ(urlWithouSensitiveData(q("https://user:pw@a.com:8443/p/q?token=1#f")),
              q("https://a.com"));
    EXPECT_EQ(urlWithouSensitiveData(q("a.com/login")), q("https://a.com"));
}

TEST(LenientUri, HttpBasicUserInformationIsEncoded) {
    const Uri base = parseUnsafeUri(q("https://a.com/p?x=1"));
    const Uri withLogin = buildHttpBasicUrl(base, q("al ice@x"), q("p:w/d%é!"));
    EXPECT_EQ(withLogin.toString(), q("https://al%20ice%40x:p:w%2Fd%25%C3%A9!@a.com/p?x=1"));
    EXPECT_EQ(withLogin.userInfo(), q("al ice@x:p:w/d%é!"));
    EXPECT_TRUE(Uri::tryParse(withLogin.toString()));
    EXPECT_EQ(buildHttpBasicUrlString(q("intranet/app"), q("u"), q("p")),
              q("https://u:p@intranet/app"));
    EXPECT_EQ(buildHttpBasicUrlString(q("https://old:x@a.com"), q("u"), q("p")),
              q("https://u:p@a.com"));
}

TEST(LenientUri, NonEmptyName) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> urls;
        const char *expected;
    };
    const Case cases[] = {
        {q("Bank"), q("https://a.com"), "Bank"},
        {q(""), q("https://a.com:8443/x,https://b.com"), "a.com:8443"},
        {q(""), q("https://a.com:443/x"), "a.com"},
        {q(""), q("a.com/login,b.com"), "a.com"},
        {std::nullopt, q("http://a.com:8080"), "a.com:8080"},
        {std::nullopt, q("http://a.com:443"), "a.com:443"},
        {q(""), q("mailto:x@y.z"), "mailto:x@y.z"},
        {q(""), q(""), "Default"},
        {std::nullopt, std::nullopt, "Default"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getNonEmptyName(c.name, c.urls, q("Default")), q(c.expected)) << c.expected;
    }
}

TEST(TextConversions, Utf8Bytes) {
    const QString text = q("aé") + QChar(0xD83D) + QChar(0xDE00) + QChar(0xD800) + u'z';
    const std::vector<std::uint8_t> expected = {0x61, 0xC3, 0xA9, 0xF0, 0x9F, 0x98,
                                                0x80, 0xEF, 0xBF, 0xBD, 0x7A};
    EXPECT_EQ(utf8EncodedUnsignedBytes(text), expected);
    const std::vector<std::int8_t> signedBytes = utf8EncodedSignedBytes(text);
    ASSERT_EQ(signedBytes.size(), expected.size());
    EXPECT_EQ(signedBytes[0], 0x61);
    EXPECT_EQ(signedBytes[1], -61);
    EXPECT_EQ(signedBytes[9], -67);
    // A low surrogate alone at the end.
    EXPECT_EQ(utf8EncodedUnsignedBytes(QString(QChar(0xDC00))),
              (std::vector<std::uint8_t>{0xEF, 0xBF, 0xBD}));
}

TEST(TextConversions, RemoveNonNumericCharacters) {
    EXPECT_EQ(removeNonNumericCharacters(q("4970 1012-3456\t7890")), q("4970101234567890"));
    EXPECT_EQ(removeNonNumericCharacters(q("١٢٣ x ²")), QString());
}

TEST(TextConversions, SafeBase64Decode) {
    EXPECT_EQ(safeBase64Decode(q("SGVs\nbG8g\r\nV29y bGQ=")), QByteArray("Hello World"));
    EXPECT_EQ(safeBase64Decode(q("  SGk=  ")), QByteArray("Hi"));
    EXPECT_EQ(safeBase64Decode(q("")), QByteArray());
    EXPECT_EQ(safeBase64Decode(q("-_*AQID")), QByteArray("\x01\x02\x03"));
    for (const char *bad : {"SGVsbG8", "SG=sbG8=", "SGVsbG8===", "===="}) {
        EXPECT_THROW((void)safeBase64Decode(q(bad)), TextFormatError) << bad;
    }
}
