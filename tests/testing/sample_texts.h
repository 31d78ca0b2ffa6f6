#pragma once
// Encrypted texts of the right shape for the stand-ins' own tests. The servers never decrypt, so
// random bytes under the right layout are enough; the keys do not matter.

#include "cryptography/secure_bytes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sodium.h>

namespace trelvane::testing {

inline QString b64(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

inline QByteArray randomBytes(int size) {
    ensureSodiumInitialized();
    QByteArray bytes(size, '\0');
    randombytes_buf(bytes.data(), static_cast<std::size_t>(size));
    return bytes;
}

// The secret box of a text: the 16-byte tag, then the encrypted bytes.
inline QByteArray secretBox(const QString &plain, const QByteArray &nonce, const QByteArray &key) {
    const QByteArray message = plain.toUtf8();
    QByteArray cipher(message.size() + static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(cipher.data()),
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()),
                          reinterpret_cast<const unsigned char *>(nonce.constData()),
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return cipher;
}

// A "formatK002" text of a plain text (events, messages, backups, shared-vault data).
inline QString secretKeyText(const QString &plain) {
    const QByteArray nonce = randomBytes(crypto_secretbox_NONCEBYTES);
    return QStringLiteral("formatK002-") + b64(nonce) + QLatin1Char('-') +
           b64(secretBox(plain, nonce, randomBytes(crypto_secretbox_KEYBYTES)));
}

// A "formatP003" text of the shape the personal engine writes for contacts and transfers:
// without password challenge (fields 5 and 6 empty).
inline QString passwordTextWithoutChallenge(int plainSize = 32) {
    return QStringList{QStringLiteral("formatP003"),
                       QStringLiteral("argon2id13"),
                       QStringLiteral("2"),
                       QStringLiteral("67108864"),
                       b64(randomBytes(crypto_pwhash_SALTBYTES)),
                       QString(),
                       QString(),
                       b64(randomBytes(crypto_secretbox_NONCEBYTES)),
                       b64(randomBytes(plainSize + crypto_secretbox_MACBYTES))}
        .join(QLatin1Char('-'));
}

// The same with a challenge and its response filled in: the organisation's format.
inline QString passwordTextWithChallenge() {
    QStringList fields = passwordTextWithoutChallenge().split(QLatin1Char('-'));
    fields[5] = b64(randomBytes(16));
    fields[6] = b64(randomBytes(crypto_auth_BYTES));
    return fields.join(QLatin1Char('-'));
}

} // namespace trelvane::testing
