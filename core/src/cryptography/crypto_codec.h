#pragma once
// Helpers shared by the cryptography's text formats: strict Base64 and UTF-8, and the check that
// the library has been initialised. Internal to the cryptography.

#include "cryptography/secure_bytes.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

namespace trelvane::crypto_detail {

// Raises std::logic_error until TrelvaneCryptographyV2::init has completed.
void requireInstance();
void markInstanceReady();

// Standard alphabet, "=" padding required, unused bits zero, nothing else allowed;
// CryptoFormatError otherwise. For public data (nonces, ciphertexts, public keys): fast, not
// constant-time.
[[nodiscard]] QByteArray decodeBase64(QStringView text);
[[nodiscard]] QByteArray decodeBase64(std::string_view text);
// The same written at `out`, which may be the text's own first byte (decoding in place); the
// decoded length.
std::size_t decodeBase64Into(std::string_view text, unsigned char *out);
// The same rules, decoded in constant time straight into guarded memory (for secret keys).
[[nodiscard]] SecureBytes decodeBase64Secret(QStringView text);

[[nodiscard]] qsizetype base64Length(std::size_t size);
// Appends the Base64 of public data to `out`, which should have room reserved for it.
void appendBase64(QString &out, const void *data, std::size_t size);
// The same as ASCII bytes.
void appendBase64(QByteArray &out, const void *data, std::size_t size);
// The `size` bytes of public data that end `text`'s base64Length(size) bytes, replaced by their
// Base64 over those bytes from the front: a large ciphertext needs no second buffer.
void encodeBase64InPlace(char *text, std::size_t size);
[[nodiscard]] QString encodeBase64(const void *data, std::size_t size);
inline QString encodeBase64(const QByteArray &bytes) {
    return encodeBase64(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
// The bytes as libsodium takes them.
inline const unsigned char *bytesOf(const QByteArray &bytes) {
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// Constant-time encoding of a secret key.
[[nodiscard]] QString encodeBase64Secret(const SecureBytes &secret);

// Malformed sequences raise CryptoFormatError; a leading byte-order mark is kept as a character.
[[nodiscard]] QString decodeUtf8Strict(const QByteArray &bytes);
// Whether decodeUtf8Strict would take the bytes, without decoding them.
[[nodiscard]] bool isStrictUtf8(std::string_view bytes);
// The UTF-8 form of a secret text (a password), in guarded memory.
[[nodiscard]] SecureBytes utf8Secret(const QString &text);

[[nodiscard]] QByteArray randomBytes(std::size_t count);

} // namespace trelvane::crypto_detail
