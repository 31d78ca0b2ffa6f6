/*
 * Checks one-time code generation and the reading of otpauth links. Expected codes come from three
 * places: the RFC 6238 vectors, the full truncated value of RFC 4226 and the external oathtool
 * program, which must be installed for one test to pass. The tests build their input through
 * params, which leaves unset options absent so that the defaults are exercised, while base32 and
 * link supply encoded keys and parsed links. Times go into generateTotp in milliseconds although
 * the vectors are in seconds. The link tests then check which links are accepted, how issuer and
 * user are taken from the label, and which kind of error each bad value raises.
 */
#include "utils/text_format_error.h"
#include "utils/totp_extension.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>

#include <optional>
#include <stdexcept>

using namespace trelvane;
using namespace trelvane::TotpExtension;

namespace {

// RFC 6238 Appendix B seeds, as Base32.
const QString kSha1Seed = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// The ten digits 1234567890 encode to 16 characters. Three repeats give 30 bytes, and GEZA adds
// "12" for the 32 bytes of a SHA-256 key, padded from 52 to 56 characters.
const QString kSha256Seed =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
// Six repeats of the ten digits give 60 bytes, and GEZDGNA adds "1234" for the 64 bytes of a
// SHA-512 key.
const QString kSha512Seed = QStringLiteral(
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3T"
    "QOJQGEZDGNA=");

// The codes are kept as text because leading zeros count: 07081804 as a number would lose a digit.
struct RfcRow {
    qint64 seconds;
    const char *sha1;
    const char *sha256;
    const char *sha512;
};
// 1111111109 and 1111111111 are two seconds apart but fall in different 30-second steps, 37037036
// and 37037037. The last time does not fit in 32 bits, so a narrowed clock value would fail there.
const RfcRow kRfc6238[] = {
    {59, "94287082", "46119246", "90693936"},
    {1111111109, "07081804", "68084774", "25091201"},
    {1111111111, "14050471", "67062674", "99943326"},
    {1234567890, "89005924", "91819424", "93441116"},
    {2000000000, "69279037", "90698825", "38618901"},
    {20000000000, "65353130", "77737706", "47863826"},
};

// An omitted argument stays nullopt in the result, so the generator's own default is tested and
// not a value chosen here.
TotpParameters params(QString secret, std::optional<QString> algorithm = std::nullopt,
                      std::optional<int> digits = std::nullopt,
                      std::optional<int> period = std::nullopt) {
    return TotpParameters{std::move(secret), std::move(algorithm), digits, period};
}

// Encodes by shifting bytes into a bit buffer and taking five bits at a time from its top. The
// single byte 0x66 gives 01100 (M), then the remaining 110 filled up to 11000 (Y), so the result
// is "MY======". Empty input gives an empty string.
QString base32(const QByteArray &bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (char byte : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and overwrite the bits already waiting. Used bits are never cleared; they
        // shift out of the top and the mask of 31 hides them.
        buffer = (buffer << 8) | static_cast<quint8>(byte);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // One to four bits can be left over. They are moved to the top of the last group, with zeros
    // below.
    if (bits > 0) {
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    }
    while (out.size() % 8 != 0) {
        out += u'=';
    }
    return out;
}

// A link that does not parse marks the test as failed but lets it go on with the placeholder "x".
// That placeholder is parsed on each call, because value_or takes a ready value, so it must itself
// be a valid Uri.
Uri link(const char *text) {
    auto uri = Uri::tryParse(QString::fromUtf8(text));
    EXPECT_TRUE(uri.has_value()) << text;
    return uri.value_or(*Uri::tryParse(u"x"));
}

} // namespace

TEST(Totp, Rfc6238VectorsForEveryHash) {
    for (const RfcRow &row : kRfc6238) {
        // The factor needs 64 bits: the last row becomes 20000000000000 ms.
        const qint64 ms = row.seconds * 1000;
        EXPECT_EQ(generateTotp(params(kSha1Seed, QStringLiteral("SHA1"), 8), ms), row.sha1);
        // With a Base32 secret a missing algorithm means SHA-1, unlike the text secrets of the
        // next test.
        EXPECT_EQ(generateTotp(params(kSha1Seed, std::nullopt, 8), ms), row.sha1);
        EXPECT_EQ(generateTotp(params(kSha256Seed, QStringLiteral("SHA256"), 8), ms), row.sha256);
        EXPECT_EQ(generateTotp(params(kSha512Seed, QStringLiteral("SHA512"), 8), ms), row.sha512);
        // Any other algorithm text is SHA-1, lower case included.
        EXPECT_EQ(generateTotp(params(kSha1Seed, QStringLiteral("sha256"), 8), ms), row.sha1);
    }
}

TEST(Totp, TextSecretsAreStretchedToTheHashKeySize) {
    // "1" is not Base32, so the text's bytes are the key, repeated to 20, 32 or 64 bytes: exactly
    // the RFC seeds. Without an algorithm the fallback uses SHA-256.
    const QString text = QStringLiteral("12345678901234567890");
    for (const RfcRow &row : kRfc6238) {
        const qint64 ms = row.seconds * 1000;
        EXPECT_EQ(generateTotp(params(text, QStringLiteral("SHA1"), 8), ms), row.sha1);
        EXPECT_EQ(generateTotp(params(text, QStringLiteral("SHA256"), 8), ms), row.sha256);
        EXPECT_EQ(generateTotp(params(text, QStringLiteral("SHA512"), 8), ms), row.sha512);
        EXPECT_EQ(generateTotp(params(text, std::nullopt, 8), ms), row.sha256);
        // An unknown algorithm takes the same fallback as a missing one. For text secrets that is
        // SHA-256, where a Base32 secret would get SHA-1.
        EXPECT_EQ(generateTotp(params(text, QStringLiteral("MD5"), 8), ms), row.sha256);
    }
    // Secrets with other non-Base32 characters still give a code.
    for (const char *secret : {"JBRUF4RFHVWA9RB8", "JBSW-Y3DP", "mot de passe", "é", ""}) {
        // The point here is that no secret is refused, not even the empty one, so just the default
        // length of six is checked.
        const QString code = generateTotp(params(QString::fromUtf8(secret)), 59000);
        EXPECT_EQ(code.size(), 6) << secret;
    }
}

TEST(Totp, DefaultsAreSixDigitsEveryThirtySeconds) {
    const TotpParameters only = params(kSha1Seed);
    // 59 seconds lie in step 1, whose eight-digit code is 94287082; six digits keep its right-hand
    // end.
    EXPECT_EQ(generateTotp(only, 59000), QStringLiteral("287082"));
    // A step includes its first millisecond and excludes the next step's: 30000 to 59999 share
    // step 1, and 60000 opens step 2.
    EXPECT_EQ(generateTotp(only, 30000), generateTotp(only, 59999));
    EXPECT_NE(generateTotp(only, 59999), generateTotp(only, 60000));
    // A longer period keeps the code longer.
    EXPECT_EQ(generateTotp(params(kSha1Seed, std::nullopt, 6, 60), 0),
              generateTotp(params(kSha1Seed, std::nullopt, 6, 60), 59999));
}

TEST(Totp, NineAndTenDigitCodesExtendTheEightDigitOnes) {
    // RFC 4226 Appendix D: counter 1 truncates to 1094287082.
    EXPECT_EQ(generateTotp(params(kSha1Seed, std::nullopt, 10), 59000),
              QStringLiteral("1094287082"));
    // Nine digits drop the leading 1 of 1094287082 and keep the zero that follows it.
    EXPECT_EQ(generateTotp(params(kSha1Seed, std::nullopt, 9), 59000), QStringLiteral("094287082"));
    // The truncated value is a 31-bit number, at most 2147483647, so ten digits show it whole and
    // shorter codes must be its right-hand end.
    for (const RfcRow &row : kRfc6238) {
        const qint64 ms = row.seconds * 1000;
        const std::pair<QString, const char *> seeds[] = {
            {kSha1Seed, row.sha1}, {kSha256Seed, row.sha256}, {kSha512Seed, row.sha512}};
        const char *names[] = {"SHA1", "SHA256", "SHA512"};
        for (int i = 0; i < 3; ++i) {
            const QString ten =
                generateTotp(params(seeds[i].first, QString::fromLatin1(names[i]), 10), ms);
            const QString nine =
                generateTotp(params(seeds[i].first, QString::fromLatin1(names[i]), 9), ms);
            // Checked first because right() returns the whole string when it is too short, which
            // would hide a missing leading zero.
            ASSERT_EQ(ten.size(), 10);
            EXPECT_EQ(ten.right(8), seeds[i].second);
            EXPECT_EQ(nine, ten.right(9));
        }
    }
}

TEST(Totp, CodesAgreeWithOathtool) {
    // The fixed seed gives the same keys and times on each run, so a failure can be repeated.
    QRandomGenerator random(20240601);
    for (int round = 0; round < 12; ++round) {
        // Key lengths run from 10 to 49 bytes, so they fall on both sides of the 20 and 32 byte
        // sizes and many need Base32 padding.
        QByteArray key(10 + static_cast<int>(random.bounded(40)), Qt::Uninitialized);
        for (char &b : key) {
            b = static_cast<char>(random.bounded(256));
        }
        const QString secret = base32(key);
        const char *algorithms[] = {"SHA1", "SHA256", "SHA512"};
        const char *toolModes[] = {"--totp", "--totp=sha256", "--totp=sha512"};
        // The algorithm and the digit count move together (SHA1 with 6, SHA256 with 7, SHA512 with
        // 8) while the period alternates. Twelve rounds thus meet each of the six combinations
        // twice.
        const int which = round % 3;
        const int digits = 6 + round % 3;
        const int period = round % 2 ? 30 : 60;
        const qint64 seconds = 1000000000 + static_cast<qint64>(random.bounded(1000000000));

        QProcess oathtool;
        oathtool.start(QStringLiteral("oathtool"),
                       {QString::fromLatin1(toolModes[which]), QStringLiteral("-d"),
                        QString::number(digits), QStringLiteral("-s"), QString::number(period),
                        QStringLiteral("-b"), QStringLiteral("--now=@%1").arg(seconds), secret});
        // This also fails when the program could not be started, so a missing oathtool shows up
        // here and not as a wrong code.
        ASSERT_TRUE(oathtool.waitForFinished(30000));
        ASSERT_EQ(oathtool.exitCode(), 0) << oathtool.readAllStandardError().toStdString();
        const QString expected = QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();

        const TotpParameters p =
            params(secret, QString::fromLatin1(algorithms[which]), digits, period);
        // The extra 999 ms must be cut off, not rounded up: oathtool is given whole seconds.
        EXPECT_EQ(generateTotp(p, seconds * 1000 + 999), expected) << secret.toStdString();
        // Lower case and the usual grouping by four read as the same Base32 key.
        QString grouped = secret.toLower();
        // Working from the end keeps the positions still to come valid. Sixteen characters get
        // spaces at 12, 8 and 4, and stopping above 0 avoids a leading one.
        for (qsizetype i = grouped.size() - 4; i > 0; i -= 4) {
            grouped.insert(i, u' ');
        }
        EXPECT_EQ(
            generateTotp(params(grouped, QString::fromLatin1(algorithms[which]), digits, period),
                         seconds * 1000),
            expected)
            << grouped.toStdString();
    }
}

TEST(Totp, ParametersNoCodeCanBeMadeFromAreRefused) {
    for (int period : {0, -30}) {
        EXPECT_THROW((void)generateTotp(params(kSha1Seed, std::nullopt, 6, period), 59000),
                     InvalidTotpKeyError);
    }
    // Five and eleven lie just outside the accepted range of 6 to 10 digits.
    for (int digits : {-1, 0, 5, 11, 100}) {
        EXPECT_THROW((void)generateTotp(params(kSha1Seed, std::nullopt, digits), 59000),
                     InvalidTotpKeyError);
    }
}

TEST(Totp, RemainingSecondsFollowTheHalfMinute) {
    // The expected value is the second modulo 30, with 30 in place of 0: 31 gives 1 and 59 gives
    // 29.
    const std::pair<int, int> cases[] = {{0, 30}, {1, 1}, {29, 29}, {30, 30}, {31, 1}, {59, 29}};
    for (const auto &[second, expected] : cases) {
        EXPECT_EQ(remainingTotpSeconds(second), expected) << second;
    }
    // Without an argument the result depends on the clock, so just its range can be checked.
    const int now = remainingTotpSeconds();
    EXPECT_TRUE(now >= 1 && now <= 30);
}

TEST(TotpLink, Validation) {
    // Scheme and type are compared without regard to case. The secret parameter must be present
    // but may be empty or lack its equals sign, and the type must stand in the host position,
    // which "otpauth:totp" does not have.
    const std::pair<const char *, bool> cases[] = {
        {"otpauth://totp/Acme:alice?secret=JBSWY3DP", true},
        {"OTPAUTH://TOTP/Acme?secret=", true},
        {"otpauth://totp?secret", true},
        {"otpauth://hotp/Acme?secret=JBSWY3DP", false},
        {"otpauth://totp/Acme?issuer=Acme", false},
        {"https://totp/Acme?secret=JBSWY3DP", false},
        {"otpauth:totp?secret=JBSWY3DP", false},
    };
    for (const auto &[text, valid] : cases) {
        EXPECT_EQ(validateTotpUri(link(text)), valid) << text;
    }
}

TEST(TotpLink, IssuerUserAndDescriptor) {
    struct Case {
        const char *link;
        const char *issuer;
        const char *user;
    };
    // The label is percent-decoded and then split at colons: the first part is the issuer, the
    // second the user, and further parts are dropped. Spaces around the parts are kept. The issuer
    // parameter counts only when the label is empty, and a plus sign in it reads as a space.
    const Case cases[] = {
        {"otpauth://totp/Acme:alice?secret=S&issuer=Other", "Acme", "alice"},
        {"otpauth://totp/Acme:alice:x?secret=S", "Acme", "alice"},
        {"otpauth://totp/Acme%3Aalice%40example.com?secret=S", "Acme", "alice@example.com"},
        {"otpauth://totp/Acme%20Corp:%20bob?secret=S", "Acme Corp", " bob"},
        {"otpauth://totp/Solo?secret=S&issuer=Other", "Solo", ""},
        {"otpauth://totp?secret=S&issuer=Acme+Corp", "Acme Corp", ""},
        {"otpauth://totp/?secret=S&issuer=Acme", "Acme", ""},
        {"otpauth://totp?secret=S", "", ""},
    };
    for (const Case &c : cases) {
        const TotpLinkData data = extractDataFromUri(link(c.link));
        EXPECT_EQ(data.issuer, QString::fromUtf8(c.issuer)) << c.link;
        EXPECT_EQ(data.userName, QString::fromUtf8(c.user)) << c.link;
        EXPECT_EQ(data.descriptor.secret, QStringLiteral("S"));
        // Options missing from the link stay unset here; the defaults are not filled in while
        // reading.
        EXPECT_FALSE(data.descriptor.algorithm || data.descriptor.digits || data.descriptor.period);
    }

    const TotpLinkData full = extractDataFromUri(link(
        "otpauth://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV&algorithm=SHA256&digits=8&period=60"));
    EXPECT_EQ(full.issuer, QStringLiteral("Acme"));
    EXPECT_EQ(full.userName, QStringLiteral("alice"));
    EXPECT_EQ(full.descriptor.secret, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(full.descriptor.algorithm, QStringLiteral("SHA256"));
    EXPECT_EQ(full.descriptor.digits, 8);
    EXPECT_EQ(full.descriptor.period, 60);
}

TEST(TotpLink, ReadingFailures) {
    try {
        (void)extractDataFromUri(link("otpauth://hotp/Acme?secret=TOPSECRET"));
        FAIL() << "expected a failure";
    } catch (const std::invalid_argument &e) {
        // The query, which holds the secret, stays out of the message.
        EXPECT_STREQ(
            e.what(),
            "Uri otpauth://hotp/Acme should be validated before calling [extractDataFromUri]");
    }
    // These values are not whole numbers that fit an int, the last one being too large for 32
    // bits, and so they count as badly formed text.
    for (const char *text :
         {"otpauth://totp/A?secret=S&digits=eight", "otpauth://totp/A?secret=S&period=1.5",
          "otpauth://totp/A?secret=S&period=", "otpauth://totp/A?secret=S&digits=+6+",
          "otpauth://totp/A?secret=S&period=99999999999"}) {
        EXPECT_THROW((void)extractDataFromUri(link(text)), TextFormatError) << text;
    }
    // These are proper numbers outside the accepted range. They raise the other error type, and
    // already while the link is read, before a code is asked for.
    for (const char *text :
         {"otpauth://totp/A?secret=S&period=0", "otpauth://totp/A?secret=S&period=-30",
          "otpauth://totp/A?secret=S&digits=4", "otpauth://totp/A?secret=S&digits=12"}) {
        EXPECT_THROW((void)extractDataFromUri(link(text)), InvalidTotpKeyError) << text;
    }
}
