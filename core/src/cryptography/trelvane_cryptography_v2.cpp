/*
 * Implements the operations that need no password. A text becomes UTF-8, passes through one
 * libsodium call and leaves as Base64 or as a tagged, dash-joined string; opening checks the
 * lengths and then reverses this. init() has to complete first, because the other operations of
 * the class begin with requireInstance(). The secret-key overloads meet in sealWithKey and
 * openWithKey and differ only in whether the guarded key is made for the call or held by a
 * HeldSecretKey. A box that does not open is a result for secret keys but an exception for sealed
 * boxes.
 */
#include "cryptography/trelvane_cryptography_v2.h"
#include "utils/secret_wipe.h"

#include "cryptography/crypto_codec.h"
#include "cryptography/crypto_errors.h"
#include "cryptography/secure_bytes.h"
#include "exceptions/trelvane_core_exception.h"

#include <QList>
#include <QStringView>
#include <sodium.h>

#include <optional>
#include <stdexcept>

namespace trelvane {

using namespace crypto_detail;

namespace {
const QLatin1String kSecretKeyTag("formatK002");

// The caller's key, copied into guarded memory and readable only while this operation runs.
SecureBytes guardedSecretBoxKey(const QByteArray &key) {
    // libsodium receives the key as a bare pointer without a length, so a shorter key would be
    // read past its end.
    if (static_cast<std::size_t>(key.size()) != crypto_secretbox_keybytes()) {
        throw std::invalid_argument("a secret key must be 32 bytes");
    }
    SecureBytes guarded = SecureBytes::fromByteArray(key);
    guarded.protectReadOnly();
    return guarded;
}

// The generator is not told any sizes, so publicBytes and secretBytes must be the ones that belong
// to it: 32 and 32 for encryption, 32 and 64 for signing. The secret half is written straight into
// guarded memory, while the public half needs only an ordinary array.
Base64KeyPair makeKeyPair(std::size_t publicBytes, std::size_t secretBytes,
                          int (*generate)(unsigned char *, unsigned char *)) {
    QByteArray publicKey(static_cast<qsizetype>(publicBytes), Qt::Uninitialized);
    SecureBytes secretKey(secretBytes);
    if (generate(reinterpret_cast<unsigned char *>(publicKey.data()), secretKey.data()) != 0) {
        throw SodiumError("key pair generation failed");
    }
    return Base64KeyPair(encodeBase64(publicKey), encodeBase64Secret(secretKey));
}
} // namespace

QCoro::Task<void> TrelvaneCryptographyV2::init() {
    if (!ensureSodiumInitialized()) {
        throw SodiumError("sodium_init failed");
    }
    // Comes after the check, so that a failed sodium_init leaves the other operations refused.
    markInstanceReady();
    co_return;
}

namespace {

QString sealWithKey(const QString &text, const SecureBytes &guardedKey) {
    // The UTF-8 copy of the text is the caller's secret too: wiped once sealed.
    QByteArray message = text.toUtf8();
    // A fresh random nonce for each text lets one key seal many texts: with 24 bytes a repeat by
    // chance is negligible. Sealing the same text twice therefore gives different results, and the
    // nonce travels in the clear beside the box because opening needs it.
    const QByteArray nonce = randomBytes(crypto_secretbox_noncebytes());
    QByteArray box(message.size() + static_cast<qsizetype>(crypto_secretbox_macbytes()),
                   Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(box.data()), bytesOf(message),
                          static_cast<unsigned long long>(message.size()), bytesOf(nonce),
                          guardedKey.data());
    secret::zeroStackBeneath();
    secret::wipe(message);
    // Written in place: a text can be large, and each intermediate copy would double it.
    QString encrypted;
    // The exact final length, so the appends do not reallocate. A 5-byte message gives a 21-byte
    // box with its 16-byte tag, hence 10 for the tag name, 2 dashes, 32 for the nonce and 28 for
    // the box: 72 characters.
    encrypted.reserve(kSecretKeyTag.size() + 2 + base64Length(std::size_t(nonce.size())) +
                      base64Length(std::size_t(box.size())));
    encrypted += kSecretKeyTag;
    encrypted += QLatin1Char('-');
    appendBase64(encrypted, nonce.constData(), std::size_t(nonce.size()));
    encrypted += QLatin1Char('-');
    appendBase64(encrypted, box.constData(), std::size_t(box.size()));
    return encrypted;
}

// The key is asked for only once the text has been read: a malformed text raises the same
// error whatever the key.
template <class GuardedKey>
DecryptionResult openWithKey(const QString &text, const GuardedKey &guardedKey) {
    if (!text.startsWith(kSecretKeyTag)) {
        throw BadCryptoFormatException();
    }
    const QList<QStringView> fields = QStringView(text).split(QLatin1Char('-'));
    // split keeps empty parts, so this only demands two dashes; whatever follows a third dash is
    // ignored.
    if (fields.size() < 3) {
        throw std::out_of_range("a formatK002 text has three fields");
    }
    const QByteArray nonce = decodeBase64(fields[1]);
    const QByteArray box = decodeBase64(fields[2]);
    if (static_cast<std::size_t>(nonce.size()) != crypto_secretbox_noncebytes()) {
        throw std::invalid_argument("a secret-box nonce must be 24 bytes");
    }
    // Exactly 16 bytes is valid and opens to an empty text. Anything shorter would make the
    // message size computed below negative.
    if (static_cast<std::size_t>(box.size()) < crypto_secretbox_macbytes()) {
        throw std::invalid_argument("a secret-box ciphertext is at least 16 bytes");
    }
    const SecureBytes &key = guardedKey();
    QByteArray message(box.size() - static_cast<qsizetype>(crypto_secretbox_macbytes()),
                       Qt::Uninitialized);
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(message.data()), bytesOf(box),
        static_cast<unsigned long long>(box.size()), bytesOf(nonce), key.data());
    secret::zeroStackBeneath();
    // A wrong key, a changed nonce and a changed box all fail the same tag check and cannot be
    // told apart. The message buffer was created uninitialised and is dropped here without being
    // read.
    if (opened != 0) {
        return DecryptionResult::error();
    }
    // The plaintext's UTF-8 bytes are wiped once read, whether they are text or not.
    secret::WipedOnExit<QByteArray> wiped(message);
    return DecryptionResult::success(decodeUtf8Strict(message));
}

} // namespace

// Works before init() as well, since the SecureBytes constructor initialises the library itself.
HeldSecretKey::HeldSecretKey(const QByteArray &key) : m_key(guardedSecretBoxKey(key)) {}

QString TrelvaneCryptographyV2::encryptWithSecretKey(const QString &text, const QByteArray &key) {
    requireInstance();
    return sealWithKey(text, guardedSecretBoxKey(key));
}

QString TrelvaneCryptographyV2::encryptWithSecretKey(const QString &text,
                                                     const HeldSecretKey &key) {
    requireInstance();
    return sealWithKey(text, key.m_key);
}

DecryptionResult TrelvaneCryptographyV2::decryptWithSecretKey(const QString &text,
                                                              const QByteArray &key) {
    requireInstance();
    // Declared outside the callable because openWithKey keeps the returned reference until the box
    // has been opened; a key local to the callable would be gone by then.
    std::optional<SecureBytes> guarded;
    return openWithKey(text, [&]() -> const SecureBytes & {
        guarded = guardedSecretBoxKey(key);
        return *guarded;
    });
}

DecryptionResult TrelvaneCryptographyV2::decryptWithSecretKey(const QString &text,
                                                              const HeldSecretKey &key) {
    requireInstance();
    return openWithKey(text, [&]() -> const SecureBytes & { return key.m_key; });
}

QString TrelvaneCryptographyV2::encryptWithPublicKey(const QString &text,
                                                     const QString &publicKeyBase64) {
    requireInstance();
    const QByteArray message = text.toUtf8();
    const QByteArray publicKey = decodeBase64(publicKeyBase64);
    if (static_cast<std::size_t>(publicKey.size()) != crypto_box_publickeybytes()) {
        throw std::invalid_argument("a public key must be 32 bytes");
    }
    // Sealing adds 48 bytes, a 32-byte one-time public key and a 16-byte tag, so a 5-byte text
    // gives 53. The one-time private key is discarded inside the library, which means the sender
    // cannot reopen the box.
    QByteArray box(message.size() + static_cast<qsizetype>(crypto_box_sealbytes()),
                   Qt::Uninitialized);
    if (crypto_box_seal(reinterpret_cast<unsigned char *>(box.data()), bytesOf(message),
                        static_cast<unsigned long long>(message.size()), bytesOf(publicKey)) != 0) {
        throw SodiumError("crypto_box_seal failed");
    }
    return encodeBase64(box);
}

QString TrelvaneCryptographyV2::decryptWithPrivateKey(const QString &sealedBoxBase64,
                                                      const Base64KeyPair &keyPair) {
    requireInstance();
    const QByteArray box = decodeBase64(sealedBoxBase64);
    // Opening needs the public half too: libsodium derives the nonce from the one-time key and the
    // recipient's public key, so a pair with mismatched halves fails even if the private key is
    // right.
    const QByteArray publicKey = decodeBase64(keyPair.publicKey());
    if (static_cast<std::size_t>(publicKey.size()) != crypto_box_publickeybytes()) {
        throw std::invalid_argument("a public key must be 32 bytes");
    }
    if (static_cast<std::size_t>(box.size()) < crypto_box_sealbytes()) {
        throw std::invalid_argument("a sealed box is at least 48 bytes");
    }
    // Decoded only once the box and the public key have passed their checks, so rejected input
    // never leads to a decoded private key.
    SecureBytes privateKey = decodeBase64Secret(keyPair.privateKey());
    if (privateKey.size() != crypto_box_secretkeybytes()) {
        throw std::invalid_argument("a private key must be 32 bytes");
    }
    privateKey.protectReadOnly();
    QByteArray message(box.size() - static_cast<qsizetype>(crypto_box_sealbytes()),
                       Qt::Uninitialized);
    const int opened = crypto_box_seal_open(
        reinterpret_cast<unsigned char *>(message.data()), bytesOf(box),
        static_cast<unsigned long long>(box.size()), bytesOf(publicKey), privateKey.data());
    privateKey = SecureBytes(); // released before anything else happens
    if (opened != 0) {
        throw SodiumError("the sealed box does not open with this key pair");
    }
    return decodeUtf8Strict(message);
}

// The signature covers the decoded bytes, not their Base64 text. The 64-byte key is libsodium's
// form, a 32-byte seed followed by the public key, so a bare seed is refused.
QString TrelvaneCryptographyV2::signWithPrivateKey(const QString &messageBase64,
                                                   const QString &secretKeyBase64) {
    requireInstance();
    const QByteArray message = decodeBase64(messageBase64);
    SecureBytes secretKey = decodeBase64Secret(secretKeyBase64);
    if (secretKey.size() != crypto_sign_secretkeybytes()) {
        throw std::invalid_argument("a signing key must be 64 bytes");
    }
    secretKey.protectReadOnly();
    QByteArray signedMessage(message.size() + static_cast<qsizetype>(crypto_sign_bytes()),
                             Qt::Uninitialized);
    unsigned long long signedLength = 0;
    crypto_sign(reinterpret_cast<unsigned char *>(signedMessage.data()), &signedLength,
                bytesOf(message), static_cast<unsigned long long>(message.size()),
                secretKey.data());
    secretKey = SecureBytes();
    // The library reports how much it wrote: a 32-byte message gives 64 + 32 = 96 bytes, which is
    // the whole buffer.
    signedMessage.truncate(static_cast<qsizetype>(signedLength));
    return encodeBase64(signedMessage);
}

Base64KeyPair TrelvaneCryptographyV2::generateEncryptionKeyPair() {
    requireInstance();
    return makeKeyPair(crypto_box_publickeybytes(), crypto_box_secretkeybytes(),
                       &crypto_box_keypair);
}

Base64KeyPair TrelvaneCryptographyV2::generateSigningKeyPair() {
    requireInstance();
    return makeKeyPair(crypto_sign_publickeybytes(), crypto_sign_secretkeybytes(),
                       &crypto_sign_keypair);
}

QByteArray TrelvaneCryptographyV2::generateSecretKeyForEncryption() {
    requireInstance();
    // The key is returned in ordinary memory; a guarded copy is made when it is passed to an
    // operation or to HeldSecretKey.
    return randomBytes(crypto_secretbox_keybytes());
}

QByteArray TrelvaneCryptographyV2::generateSecureRandomBytes(qsizetype count) {
    requireInstance();
    // Tested before the cast, which would turn -1 into the largest size_t. Zero passes.
    if (count < 0) {
        throw std::invalid_argument("a count of random bytes cannot be negative");
    }
    return randomBytes(static_cast<std::size_t>(count));
}

} // namespace trelvane
