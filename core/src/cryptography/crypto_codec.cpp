#include "cryptography/crypto_codec.h"

#include "cryptography/crypto_errors.h"

#include <QStringDecoder>
#include <sodium.h>

#include <atomic>
#include <stdexcept>

namespace trelvane::crypto_detail {

namespace {
std::atomic<bool> s_instanceReady{false};

// The ASCII bytes of a Base64 field; other characters cannot be Base64.
QByteArray asciiOf(QStringView text) {
    QByteArray ascii(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            throw CryptoFormatError("invalid Base64");
        }
        ascii[i] = static_cast<char>(c);
    }
    return ascii;
}

// The exact decoded length of padded Base64, or throws when the length cannot be right.
std::size_t decodedLength(const QByteArray &ascii) {
    const auto size = static_cast<std::size_t>(ascii.size());
    if (size % 4 != 0) {
        throw CryptoFormatError("invalid Base64");
    }
    std::size_t padding = 0;
    if (size >= 1 && ascii[ascii.size() - 1] == '=') {
        ++padding;
        if (size >= 2 && ascii[ascii.size() - 2] == '=') {
            ++padding;
        }
    }
    return size / 4 * 3 - padding;
}

void decodeInto(const QByteArray &ascii, unsigned char *out, std::size_t expected) {
    unsigned char dummy = 0; // the library wants a buffer even for an empty result
    std::size_t written = 0;
    if (sodium_base642bin(expected ? out : &dummy, expected, ascii.constData(),
                          static_cast<std::size_t>(ascii.size()), nullptr, &written, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        written != expected) {
        throw CryptoFormatError("invalid Base64");
    }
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

QByteArray decodeBase64(QStringView text) {
    const QByteArray ascii = asciiOf(text);
    const std::size_t length = decodedLength(ascii);
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    decodeInto(ascii, reinterpret_cast<unsigned char *>(out.data()), length);
    return out;
}

SecureBytes decodeBase64Secret(QStringView text) {
    QByteArray ascii = asciiOf(text);
    struct Wipe {
        QByteArray &bytes;
        ~Wipe() { sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size())); }
    } wipe{ascii};
    const std::size_t length = decodedLength(ascii);
    SecureBytes out(length);
    decodeInto(ascii, out.data(), length);
    return out;
}

QString encodeBase64(const void *data, std::size_t size) {
    const std::size_t length = sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL);
    QByteArray ascii(static_cast<qsizetype>(length), Qt::Uninitialized);
    sodium_bin2base64(ascii.data(), length, static_cast<const unsigned char *>(data), size,
                      sodium_base64_VARIANT_ORIGINAL);
    ascii.chop(1); // the terminating zero the library writes
    return QString::fromLatin1(ascii);
}

QString decodeUtf8Strict(const QByteArray &bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw CryptoFormatError("invalid UTF-8");
    }
    return text;
}

SecureBytes utf8Secret(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    SecureBytes secret = SecureBytes::fromByteArray(utf8);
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
