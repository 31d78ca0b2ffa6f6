/*
 * Encodes and decodes strict Base64 and UTF-8, with separate paths for public and secret data.
 * Public Base64 goes through a lookup table and whole groups of four characters, directly into the
 * caller's buffer or over the text itself; secret keys go through libsodium's codec instead, and
 * the interim byte buffers are wiped. Decoders work out the exact length first and then check
 * every character, throwing CryptoFormatError on the first violation. A process-wide flag, set by
 * markInstanceReady, lets requireInstance refuse work before the library is initialised.
 */
#include "cryptography/crypto_codec.h"

#include "cryptography/crypto_errors.h"

#include <QStringDecoder>
#include <sodium.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace trelvane::crypto_detail {

namespace {
// The release store pairs with the acquire load in requireInstance: a thread that sees true also
// sees whatever was written before the flag was set.
std::atomic<bool> s_instanceReady{false};

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;
// Built at compile time: 'A' maps to 0, '/' to 63, and all else, '=' included, to kInvalid. Valid
// values stay below 64, so bit 0x80 alone marks a bad character.
constexpr std::array<std::uint8_t, 128> kValues = [] {
    std::array<std::uint8_t, 128> values{};
    values.fill(kInvalid);
    for (std::uint8_t i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return values;
}();

[[noreturn]] void invalidBase64() {
    throw CryptoFormatError("invalid Base64");
}

std::uint32_t valueOf(char16_t c) {
    return c < 128 ? kValues[c] : kInvalid;
}
std::uint32_t valueOf(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 128 ? kValues[byte] : kInvalid;
}

// The exact decoded length of padded Base64, or throws when the length cannot be right.
template <class View> std::size_t decodedLength(View text) {
    const auto size = static_cast<qsizetype>(text.size());
    if (size % 4 != 0) {
        invalidBase64();
    }
    std::size_t padding = 0;
    // Only the last two characters are looked at: "QUJD" gives 3 bytes, "QUI=" gives 2, "QQ=="
    // gives 1 and an empty text 0. A '=' anywhere else is left for the decoding to refuse.
    if (size >= 4 && text[size - 1] == '=') {
        padding = text[size - 2] == '=' ? 2 : 1;
    }
    return static_cast<std::size_t>(size / 4 * 3) - padding;
}

// The ASCII bytes of a Base64 field, for the library's decoder; wiped by the caller.
QByteArray asciiOf(QStringView text) {
    QByteArray ascii(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Without this check the narrowing below would turn a foreign character into a valid one:
        // U+0141 would become 0x41, 'A'.
        if (text[i].unicode() >= 0x80) {
            invalidBase64();
        }
        ascii[i] = static_cast<char>(text[i].unicode());
    }
    return ascii;
}
} // namespace

void requireInstance() {
    if (!s_instanceReady.load(std::memory_order_acquire)) {
        throw std::logic_error("cryptography used before TrelvaneCryptographyV2::init completed");
    }
}

void markInstanceReady() {
    s_instanceReady.store(true, std::memory_order_release);
}

namespace {

// Decodes into `o`, which may lie over the text itself as long as it does not start after it:
// each quad is read whole before its bytes are written, and they are never ahead of it.
template <class Char> std::size_t decodeBase64Of(const Char *in, qsizetype size, unsigned char *o) {
    const std::basic_string_view<Char> text(in, static_cast<std::size_t>(size));
    const std::size_t length = decodedLength(text);
    // Only an empty text gets here with length 0. It has no last quad, so the code below would
    // read past its end.
    if (length == 0) {
        return 0;
    }
    const qsizetype quads = size / 4;
    // Every quad but the last is four alphabet characters.
    for (qsizetype q = 0; q < quads - 1; ++q, in += 4, o += 3) {
        const std::uint32_t a = valueOf(in[0]), b = valueOf(in[1]), c = valueOf(in[2]),
                            d = valueOf(in[3]);
        // One test covers four characters, as a single kInvalid leaves bit 0x80 set in the
        // combined value.
        if ((a | b | c | d) & 0x80) {
            invalidBase64();
        }
        // Four six-bit values make 24 bits: "QUJD" is 16, 20, 9, 3, which gives 0x414243, the
        // bytes of "ABC".
        const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
    }
    // The last one may end in padding, and then its unused bits must be zero.
    const std::size_t tail = length - static_cast<std::size_t>(quads - 1) * 3;
    const std::uint32_t a = valueOf(in[0]), b = valueOf(in[1]);
    // Characters counted as padding are not looked up. In "QQ=A" the last character is no '=', so
    // nothing counts as padding, and the '=' in third place is refused.
    const std::uint32_t c = tail >= 2 ? valueOf(in[2]) : 0;
    const std::uint32_t d = tail == 3 ? valueOf(in[3]) : 0;
    if ((a | b | c | d) & 0x80) {
        invalidBase64();
    }
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    // Keeps the encoding unique: "QQ==" gives 0x410000 and passes, while "QR==" gives 0x411000,
    // whose stray bits would otherwise vanish and yield the same byte.
    if ((tail == 1 && (v & 0xffff)) || (tail == 2 && (v & 0xff))) {
        invalidBase64();
    }
    o[0] = static_cast<unsigned char>(v >> 16);
    if (tail >= 2) {
        o[1] = static_cast<unsigned char>(v >> 8);
    }
    if (tail == 3) {
        o[2] = static_cast<unsigned char>(v);
    }
    return length;
}

} // namespace

QByteArray decodeBase64(QStringView text) {
    QByteArray out(static_cast<qsizetype>(
                       decodedLength(std::u16string_view(text.utf16(), std::size_t(text.size())))),
                   Qt::Uninitialized);
    decodeBase64Of(text.utf16(), text.size(), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray decodeBase64(std::string_view text) {
    QByteArray out(static_cast<qsizetype>(decodedLength(text)), Qt::Uninitialized);
    decodeBase64Of(text.data(), static_cast<qsizetype>(text.size()),
                   reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

std::size_t decodeBase64Into(std::string_view text, unsigned char *out) {
    return decodeBase64Of(text.data(), static_cast<qsizetype>(text.size()), out);
}

SecureBytes decodeBase64Secret(QStringView text) {
    QByteArray ascii = asciiOf(text);
    // A destructor does the wiping so that the characters of the key are also cleared when a throw
    // leaves the function.
    struct Wipe {
        QByteArray &bytes;
        ~Wipe() { sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size())); }
    } wipe{ascii};
    const std::size_t length =
        decodedLength(std::u16string_view(text.utf16(), std::size_t(text.size())));
    SecureBytes out(length);
    unsigned char none = 0; // the library wants a buffer even for an empty result
    std::size_t written = 0;
    // No characters to ignore and no end pointer are passed, so libsodium must consume the whole
    // text. The length was computed without checking characters, hence the comparison with what
    // was really written.
    if (sodium_base642bin(length ? out.data() : &none, length, ascii.constData(),
                          static_cast<std::size_t>(ascii.size()), nullptr, &written, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        written != length) {
        invalidBase64();
    }
    return out;
}

qsizetype base64Length(std::size_t size) {
    // Rounds up to whole groups: 0 bytes need 0 characters, 1 to 3 need 4, and 4 need 8.
    return static_cast<qsizetype>((size + 2) / 3 * 4);
}

namespace {

template <class Char> void writeBase64(Char *o, const void *data, std::size_t size) {
    const auto *in = static_cast<const unsigned char *>(data);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3, o += 4) {
        const std::uint32_t v =
            std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    // One or two bytes are left over. The single byte 0x41 gives v = 0x410000, so "QQ" and two
    // '='; two bytes give three characters and one '='.
    if (i < size) {
        const bool two = i + 1 < size;
        const std::uint32_t v =
            std::uint32_t(in[i]) << 16 | (two ? std::uint32_t(in[i + 1]) << 8 : 0);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = two ? kAlphabet[(v >> 6) & 63] : Char('=');
        o[3] = Char('=');
    }
}

} // namespace

void appendBase64(QString &out, const void *data, std::size_t size) {
    // Kept as an offset, since resize may move the buffer. For the same reason `data` must not
    // point into `out`.
    const qsizetype start = out.size();
    out.resize(start + base64Length(size));
    writeBase64(reinterpret_cast<char16_t *>(out.data()) + start, data, size);
}

void appendBase64(QByteArray &out, const void *data, std::size_t size) {
    const qsizetype start = out.size();
    out.resize(start + base64Length(size));
    writeBase64(out.data() + start, data, size);
}

void encodeBase64InPlace(char *text, std::size_t size) {
    // Each group of three bytes read is written as four characters before the next is read, and
    // the writing never reaches bytes not read yet: the data start a third of their size (at
    // least) after the text does.
    writeBase64(text, text + (static_cast<std::size_t>(base64Length(size)) - size), size);
}

QString encodeBase64(const void *data, std::size_t size) {
    QString out;
    out.reserve(base64Length(size));
    appendBase64(out, data, size);
    return out;
}

QString encodeBase64Secret(const SecureBytes &secret) {
    // This length counts the terminating NUL that sodium_bin2base64 writes, so the buffer must
    // have room for it.
    const std::size_t length =
        sodium_base64_encoded_len(secret.size(), sodium_base64_VARIANT_ORIGINAL);
    QByteArray ascii(static_cast<qsizetype>(length), Qt::Uninitialized);
    sodium_bin2base64(ascii.data(), length, secret.data(), secret.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    QString text = QString::fromLatin1(ascii.constData(), ascii.size() - 1); // without the NUL
    sodium_memzero(ascii.data(), length);
    return text;
}

QString decodeUtf8Strict(const QByteArray &bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    // The conversion runs when the result is turned into a QString, so the type must be spelled
    // out and hasError asked afterwards. Being stateless, the decoder treats a sequence cut off at
    // the end as an error instead of waiting for more.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw CryptoFormatError("invalid UTF-8");
    }
    return text;
}

bool isStrictUtf8(std::string_view bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    const auto continuation = [](unsigned char c) { return (c & 0xc0) == 0x80; };
    while (p < end) {
        // Runs of ASCII, the bulk of a vault's text, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // A high bit in any of the eight bytes ends the fast run; the code below then steps
            // through that word byte by byte.
            if (word & 0x8080808080808080ULL) {
                break;
            }
            p += 8;
        }
        if (p == end) {
            break;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The well-formed sequences: no overlong form, no surrogate, nothing above U+10FFFF.
        std::size_t length;
        unsigned char low = 0x80, high = 0xbf; // the range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            // The second byte alone settles the special cases. After 0xe0 or 0xf0 a low value
            // would be overlong, after 0xed a value above 0x9f would be a surrogate (ED A0 80 is
            // U+D800), and after 0xf4 one above 0x8f would pass U+10FFFF.
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        // The length is tested first, so p[1] is not read when the text ends after the lead byte.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if (!continuation(p[i])) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

SecureBytes utf8Secret(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    SecureBytes secret = SecureBytes::fromByteArray(utf8);
    // Must come after the secret has been made from these bytes; it clears the interim UTF-8 form
    // only, not the caller's `text`.
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return secret;
}

QByteArray randomBytes(std::size_t count) {
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    if (count) {
        randombytes_buf(bytes.data(), count);
    }
    return bytes;
}

} // namespace trelvane::crypto_detail
