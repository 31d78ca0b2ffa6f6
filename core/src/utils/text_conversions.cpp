/*
 * Converts UTF-16 text to UTF-8 bytes, bare digits or decoded Base64. The signed encoder runs the
 * unsigned one and only remaps its bytes, so both agree on length and order. Base64 input is
 * filtered first, then checked for length, then decoded by libsodium, and a failure at either
 * check ends in TextFormatError. The functions keep no state of their own between calls.
 */
#include "utils/text_conversions.h"

#include "cryptography/secure_bytes.h"
#include "utils/text_format_error.h"

#include <sodium.h>

namespace trelvane {

std::vector<std::uint8_t> utf8EncodedUnsignedBytes(QStringView text) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // U+D83D followed by U+DE00 is one code point, U+1F600, written as F0 9F 98 80. The extra
        // step of `i` keeps the low half from being read again as a lone surrogate.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::vector<std::int8_t> utf8EncodedSignedBytes(QStringView text) {
    const std::vector<std::uint8_t> bytes = utf8EncodedUnsignedBytes(text);
    std::vector<std::int8_t> out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        out.push_back(static_cast<std::int8_t>(b >= 128 ? static_cast<int>(b) - 256 : b));
    }
    return out;
}

QString removeNonNumericCharacters(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            out.append(c);
        }
    }
    return out;
}

QByteArray safeBase64Decode(QStringView text) {
    QByteArray kept;
    kept.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
            c == u'+' || c == u'/' || c == u'=') {
            // Only ASCII gets past the test, so narrowing to char loses nothing.
            kept.append(static_cast<char>(c));
        }
    }
    // Padding is required: "TWE=" passes and "TWE" throws. Text with nothing kept has length 0,
    // passes and decodes to an empty array.
    if (kept.size() % 4 != 0) {
        throw TextFormatError("invalid Base64: the length is not a multiple of four");
    }
    ensureSodiumInitialized();
    // Three bytes per four characters is an upper bound. "TWE=" reserves 3 bytes but yields 2,
    // hence the truncation to `written` at the end.
    QByteArray out(kept.size() / 4 * 3, Qt::Uninitialized);
    std::size_t written = 0;
    const char *end = nullptr;
    // Given an end pointer, libsodium may stop early and still return 0, so the end is compared
    // too; "TQ==TQ==" stops after four characters and is refused.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()),
                          static_cast<std::size_t>(out.size()), kept.constData(),
                          static_cast<std::size_t>(kept.size()), nullptr, &written, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != kept.constData() + kept.size()) {
        throw TextFormatError("invalid Base64");
    }
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

} // namespace trelvane
