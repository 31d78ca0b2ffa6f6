/*
 * Checks the layout of dash-separated encrypted texts without decrypting them. Both password
 * checks share one parser, which accepts a text with or without challenge, and each then keeps
 * only its own kind. Base64 fields go through the strict decoder, and where a field has a fixed
 * size the decoded bytes are measured, not the text.
 */
#include "testing/encrypted_text_shapes.h"

#include <QRegularExpression>
#include <QStringList>

#include <sodium.h>

namespace trelvane::testing {

namespace {

// A negative size accepts any length; callers then check the minimum themselves.
std::optional<QByteArray> decodeField(const QString &field, qsizetype size) {
    auto bytes = decodeStrictBase64(field);
    if (!bytes || (size >= 0 && bytes->size() != size)) {
        return std::nullopt;
    }
    return bytes;
}

bool isDecimal(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Any "formatP003" text: with both challenge fields filled, or both empty.
std::optional<PasswordTextFields> parsePasswordText(const QString &text) {
    const QStringList fields = text.split(QLatin1Char('-'));
    if (fields.size() != 9 || fields[0] != QLatin1String("formatP003") || fields[1].isEmpty() ||
        !isDecimal(fields[2]) || !isDecimal(fields[3])) {
        return std::nullopt;
    }
    // One filled field is enough to demand both, because the strict decoder refuses an empty text.
    // Callers can therefore tell the two kinds apart by passwordChallenge alone.
    const bool withChallenge = !fields[5].isEmpty() || !fields[6].isEmpty();
    if (withChallenge &&
        (!decodeField(fields[5], 16) || !decodeField(fields[6], crypto_auth_BYTES))) {
        return std::nullopt;
    }
    if (!decodeField(fields[4], crypto_pwhash_SALTBYTES) ||
        !decodeField(fields[7], crypto_secretbox_NONCEBYTES)) {
        return std::nullopt;
    }
    auto cipher = decodeField(fields[8], -1);
    if (!cipher || cipher->size() < static_cast<qsizetype>(crypto_secretbox_MACBYTES)) {
        return std::nullopt;
    }
    bool cpuOk = false;
    bool memoryOk = false;
    PasswordTextFields result{fields[1],
                              fields[2].toLongLong(&cpuOk),
                              fields[3].toLongLong(&memoryOk),
                              fields[4],
                              fields[5],
                              fields[6]};
    // Digits alone can still overflow: 9223372036854775808 is one more than a qint64 holds.
    if (!cpuOk || !memoryOk) {
        return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<QByteArray> decodeStrictBase64(const QString &text) {
    const QByteArray ascii = text.toLatin1();
    // toLatin1 replaces characters it cannot represent, so the round trip shows whether any were
    // lost.
    if (ascii.isEmpty() || QString::fromLatin1(ascii) != text) {
        return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // Different texts can decode to the same bytes: QR== and QQ== both stand for the single byte
    // A, which encodes to QQ==, so only QQ== passes.
    if (!decoded || decoded.decoded.toBase64() != ascii) {
        return std::nullopt;
    }
    return decoded.decoded;
}

std::optional<PasswordTextFields> parsePasswordTextWithChallenge(const QString &text) {
    auto fields = parsePasswordText(text);
    if (!fields || fields->passwordChallenge.isEmpty()) {
        return std::nullopt;
    }
    return fields;
}

bool isPasswordTextWithoutChallenge(const QString &text) {
    const auto fields = parsePasswordText(text);
    return fields && fields->passwordChallenge.isEmpty();
}

bool isSecretKeyText(const QString &text) {
    const QStringList fields = text.split(QLatin1Char('-'));
    if (fields.size() < 3 || fields[0] != QLatin1String("formatK002")) {
        return false;
    }
    auto cipher = decodeField(fields[2], -1);
    return decodeField(fields[1], crypto_secretbox_NONCEBYTES) && cipher &&
           cipher->size() >= static_cast<qsizetype>(crypto_secretbox_MACBYTES);
}

} // namespace trelvane::testing
