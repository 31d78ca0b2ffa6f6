/*
 * Reads otpauth links into TOTP parameters and computes codes from such parameters. A link is
 * validated, its members are parsed, and digits and period are range-checked, so a link that can
 * give no code is refused when it is read. Code generation repeats the range check, because a
 * descriptor need not come from a link. The secret becomes a key by Base32 decoding or, failing
 * that, from its own bytes. The key then goes to liboath for 6 to 8 digits and to Qt's HMAC for 9
 * and 10.
 */
#include "utils/totp_extension.h"

#include "utils/text_conversions.h"
#include "utils/text_format_error.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QTime>

#include <liboath/oath.h>
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <mutex>

namespace trelvane::TotpExtension {

namespace {

enum class Hash { sha1, sha256, sha512 };

// The match is exact and case-sensitive, so "sha256" or a null algorithm yields `otherwise`. That
// fallback differs by caller: SHA-1 for a Base32 secret, SHA-256 for one used as raw bytes.
Hash hashOf(const std::optional<QString> &algorithm, Hash otherwise) {
    if (algorithm == u"SHA256") {
        return Hash::sha256;
    }
    if (algorithm == u"SHA512") {
        return Hash::sha512;
    }
    if (algorithm == u"SHA1") {
        return Hash::sha1;
    }
    return otherwise;
}

void ensureOathInitialized() {
    // The flag lets each liboath user call this first without ordering between them; one call runs
    // oath_init, even with several threads.
    static std::once_flag once;
    std::call_once(once, [] { oath_init(); });
}

// Wipes the key bytes it holds when it goes away.
struct KeyBytes {
    QByteArray bytes;
    ~KeyBytes() {
        if (!bytes.isEmpty()) {
            sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        }
    }
};

// liboath's Base32 reading: upper-cases, ignores blanks, tolerates missing padding.
bool decodeBase32(const QString &secret, KeyBytes &key) {
    ensureOathInitialized();
    KeyBytes text{secret.toUtf8()};
    char *decoded = nullptr;
    std::size_t decodedLength = 0;
    const int rc =
        oath_base32_decode(text.bytes.constData(), static_cast<std::size_t>(text.bytes.size()),
                           &decoded, &decodedLength);
    // A false return is not an error to the caller: generateTotp takes it as the sign to use the
    // secret's own bytes.
    if (rc != OATH_OK) {
        return false;
    }
    // The key is copied out because the buffer liboath allocated belongs to this function, which
    // must wipe it before freeing it.
    key.bytes = QByteArray(decoded, static_cast<qsizetype>(decodedLength));
    if (decoded) {
        sodium_memzero(decoded, decodedLength);
        std::free(decoded);
    }
    return true;
}

// RFC 4226 dynamic truncation for the digit counts liboath does not offer (9 and 10).
QString hotpWithQt(const QByteArray &key, quint64 counter, int digits, Hash hash) {
    // The counter is hashed as eight big-endian bytes, so counter 1 becomes seven zero bytes
    // followed by 01.
    std::array<char, 8> message{};
    for (int i = 7; i >= 0; --i) {
        message[static_cast<std::size_t>(i)] = static_cast<char>(counter & 0xFF);
        counter >>= 8;
    }
    const auto algorithm = hash == Hash::sha512   ? QCryptographicHash::Sha512
                           : hash == Hash::sha256 ? QCryptographicHash::Sha256
                                                  : QCryptographicHash::Sha1;
    KeyBytes mac{QMessageAuthenticationCode::hash(QByteArray(message.data(), 8), key, algorithm)};
    const auto *m = reinterpret_cast<const unsigned char *>(mac.bytes.constData());
    // The low four bits of the last MAC byte give an offset of 0 to 15. Even the shortest MAC,
    // SHA-1 with 20 bytes, therefore has the four bytes read from there. Masking the first byte
    // keeps the value within 31 bits.
    const int offset = m[mac.bytes.size() - 1] & 0x0F;
    const quint64 value = (quint64{m[offset] & 0x7Fu} << 24) | (quint64{m[offset + 1]} << 16) |
                          (quint64{m[offset + 2]} << 8) | quint64{m[offset + 3]};
    // 64 bits are needed because 10 digits make the modulus 10000000000. A value of 1234567890
    // gives "234567890" with 9 digits and stays whole with 10; a value of 42 is padded to
    // "000000042".
    quint64 modulus = 1;
    for (int i = 0; i < digits; ++i) {
        modulus *= 10;
    }
    return QString::number(value % modulus).rightJustified(digits, u'0');
}

QString totpCode(const QByteArray &key, qint64 nowMs, int period, int digits, Hash hash) {
    const qint64 nowSeconds = nowMs / 1000;
    // The counter is the number of full periods since the epoch: 59999 ms is second 59, which with
    // a period of 30 gives counter 1. liboath gets the seconds instead and divides them itself,
    // from start offset 0.
    if (digits > 8) {
        return hotpWithQt(key, static_cast<quint64>(nowSeconds / period), digits, hash);
    }
    ensureOathInitialized();
    // In liboath no flag means HMAC-SHA1.
    const int flags = hash == Hash::sha512   ? OATH_TOTP_HMAC_SHA512
                      : hash == Hash::sha256 ? OATH_TOTP_HMAC_SHA256
                                             : 0;
    // At most 8 digits and the closing NUL are written here, since longer codes have already
    // returned.
    std::array<char, 16> out{};
    const int rc = oath_totp_generate2(
        key.constData(), static_cast<std::size_t>(key.size()), static_cast<time_t>(nowSeconds),
        static_cast<unsigned>(period), 0, static_cast<unsigned>(digits), flags, out.data());
    if (rc != OATH_OK) {
        throw InvalidTotpKeyError(std::string("TOTP computation failed: ") + oath_strerror(rc));
    }
    return QString::fromLatin1(out.data());
}

// Must run before totpCode, which divides by the period.
void checkComputable(int digits, int period) {
    if (period <= 0) {
        throw InvalidTotpKeyError("invalid TOTP key: the period must be positive");
    }
    if (digits < kMinDigits || digits > kMaxDigits) {
        throw InvalidTotpKeyError("invalid TOTP key: the code must have 6 to 10 digits");
    }
}

std::optional<int> decimalMember(const Uri &link, const QString &name) {
    const std::optional<QString> text = link.queryParameter(name);
    if (!text) {
        return std::nullopt;
    }
    // A member that is present but empty, or too large for an int, fails in toInt and throws; only
    // an absent member counts as null. "+6" is read as 6.
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    // toInt tolerates surrounding blanks; an integer is digits with an optional sign only.
    if (!ok || text->trimmed() != *text) {
        throw TextFormatError("the otpauth member \"" + name.toStdString() +
                              "\" is not an integer");
    }
    return value;
}

// The link as it may appear in an error text: its query, which holds the secret, left out.
QString linkWithoutSecret(const Uri &link) {
    QString text = link.toString();
    const qsizetype query = text.indexOf(u'?');
    if (query >= 0) {
        text.truncate(query);
    }
    const qsizetype fragment = text.indexOf(u'#');
    if (fragment >= 0) {
        text.truncate(fragment);
    }
    return text;
}

} // namespace

bool validateTotpUri(const Uri &link) {
    return link.scheme().compare(u"otpauth", Qt::CaseInsensitive) == 0 &&
           link.host().compare(u"totp", Qt::CaseInsensitive) == 0 &&
           link.queryParameter(QStringLiteral("secret")).has_value();
}

TotpParameters totpParametersFromValidatedUri(const Uri &link) {
    TotpParameters parameters;
    parameters.secret = link.queryParameter(QStringLiteral("secret")).value_or(QString());
    parameters.algorithm = link.queryParameter(QStringLiteral("algorithm"));
    parameters.digits = decimalMember(link, QStringLiteral("digits"));
    parameters.period = decimalMember(link, QStringLiteral("period"));
    return parameters;
}

TotpLinkData extractDataFromUri(const Uri &link) {
    if (!validateTotpUri(link)) {
        throw std::invalid_argument(("Uri " + linkWithoutSecret(link) +
                                     " should be validated before calling [extractDataFromUri]")
                                        .toStdString());
    }
    TotpLinkData data;
    const QStringList segments = link.pathSegments();
    const QString label = segments.isEmpty() ? QString() : segments.first();
    // Only the first path segment is read: "a:b:c" gives issuer "a" and user name "b". The query's
    // issuer is consulted only when the label is empty, so a label wins over it.
    if (label.contains(u':')) {
        const QStringList parts = label.split(u':');
        data.issuer = parts[0];
        data.userName = parts[1];
    } else if (!label.isEmpty()) {
        data.issuer = label;
    } else {
        data.issuer = link.queryParameter(QStringLiteral("issuer")).value_or(QString());
    }
    data.descriptor = totpParametersFromValidatedUri(link);
    // The defaults stand in for this check only; members missing from the link stay null in the
    // returned descriptor.
    checkComputable(data.descriptor.digits.value_or(kMinDigits),
                    data.descriptor.period.value_or(30));
    return data;
}

QString generateTotp(const TotpParameters &descriptor, qint64 nowMsSinceEpoch) {
    const int digits = descriptor.digits.value_or(6);
    const int period = descriptor.period.value_or(30);
    checkComputable(digits, period);

    KeyBytes key;
    if (decodeBase32(descriptor.secret, key)) {
        return totpCode(key.bytes, nowMsSinceEpoch, period, digits,
                        hashOf(descriptor.algorithm, Hash::sha1));
    }
    // Not Base32: the text's own bytes, stretched to the hash's block of key material.
    const Hash hash = hashOf(descriptor.algorithm, Hash::sha256);
    const qsizetype wanted = hash == Hash::sha512 ? 64 : hash == Hash::sha256 ? 32 : 20;
    KeyBytes text{descriptor.secret.toUtf8()};
    // A 10-byte secret with SHA-256 is repeated three times and completed with its first 2 bytes
    // to reach 32. A longer secret is used whole. An empty one must skip the loop, which would
    // never grow the key.
    if (!text.bytes.isEmpty() && text.bytes.size() < wanted) {
        key.bytes.reserve(wanted);
        while (key.bytes.size() < wanted) {
            key.bytes.append(text.bytes.left(wanted - key.bytes.size()));
        }
    } else {
        key.bytes = text.bytes;
    }
    return totpCode(key.bytes, nowMsSinceEpoch, period, digits, hash);
}

QString generateTotp(const TotpParameters &descriptor) {
    return generateTotp(descriptor, QDateTime::currentMSecsSinceEpoch());
}

// Seconds 15, 31 and 59 give 15, 1 and 29, while 0 and 30 both give 30, so the result is never 0.
// The half-minute is fixed; a descriptor's own period plays no part.
int remainingTotpSeconds(int secondOfMinute) {
    if (secondOfMinute <= 0) {
        return 30;
    }
    return secondOfMinute <= 30 ? secondOfMinute : secondOfMinute - 30;
}

int remainingTotpSeconds() {
    return remainingTotpSeconds(QTime::currentTime().second());
}

} // namespace trelvane::TotpExtension
