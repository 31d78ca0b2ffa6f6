#pragma once
// The legacy cipher of the host: the formats behind the channel methods "encryptToStringWithKey",
// "decryptStringWithKey", "decryptStringWithPassword", "computePasswordChallengeResponse",
// "deriveBitsFromPassword", "signChallenge", "encryptToStringWithPublicKey" and
// "decryptStringWithPrivateKey". Every piece is available in WebCrypto, so a browser extension
// can speak it with nothing else. Base64 is the standard alphabet with "=" padding throughout;
// texts are UTF-8 before encryption.
//
// Symmetric text (64-byte key K):
//   K[0..32) is an AES-256 key, K[32..64) an HMAC-SHA-256 key.
//   IV  = 16 random bytes
//   CT  = AES-256-CBC(K[0..32), IV, PKCS#7-padded UTF-8 message)
//   TAG = HMAC-SHA-256(K[32..64), IV || CT)
//   text = Base64(IV || CT || TAG)
//   Opening checks TAG in constant time before decrypting; a wrong key, an altered text or a
//   malformed one is "not authentic" (never an error), and so is a plain text that is not UTF-8.
//
// Password-derived key:
//   PBKDF2-HMAC-SHA-512(UTF-8 password, salt, iterations, length); the channel asks for 50,000
//   iterations and 64 bytes ("deriveBitsFromPassword" answers Base64 of the derived bytes).
//
// Password text (password P):
//   salt = 16 random bytes, K = PBKDF2-HMAC-SHA-512(P, salt, 50,000, 64)
//   text = Base64(salt || IV || CT || TAG), where IV, CT and TAG are as in the symmetric text
//   under K.
//
// Password challenge response (password P, challenge C and salt S given in Base64):
//   K = PBKDF2-HMAC-SHA-512(P, S, 50,000, 64); response = Base64(HMAC-SHA-256(K[32..64), C)).
//
// Public-key operations (RSA, modulus of at least 2048 bits):
//   public keys are SubjectPublicKeyInfo DER, private keys PKCS#8 DER, both in Base64;
//   encryption is RSA-OAEP with SHA-256 (and MGF1-SHA-256, empty label) of the UTF-8 message:
//   ciphertext = Base64 of the modulus-sized block (344 characters for 2048 bits);
//   signatures are RSA-PSS with SHA-256, MGF1-SHA-256 and a 32-byte salt over the Base64-decoded
//   challenge: signed challenge = Base64 of the signature.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace trelvane::host {

// Inputs the cipher cannot use (a key of the wrong size or encoding, a message too long for the
// RSA key, a ciphertext that does not open under the private key).
class LegacyCipherError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LegacyCipher {
  public:
    static constexpr int kKeyLength = 64;
    static constexpr int kIvLength = 16;
    static constexpr int kTagLength = 32;
    static constexpr int kSaltLength = 16;
    static constexpr int kPasswordIterations = 50000;
    static constexpr int kMinimumRsaBits = 2048;

    [[nodiscard]] static QString encryptWithKey(const QString &message, const QByteArray &key);
    // Nothing when the text is not authentic under the key.
    [[nodiscard]] static std::optional<QString> decryptWithKey(const QString &text,
                                                               const QByteArray &key);

    [[nodiscard]] static QByteArray deriveBits(const QString &password, const QByteArray &salt,
                                               int iterations, int length);
    [[nodiscard]] static QString encryptWithPassword(const QString &message,
                                                     const QString &password);
    [[nodiscard]] static std::optional<QString> decryptWithPassword(const QString &text,
                                                                    const QString &password);
    [[nodiscard]] static QString passwordChallengeResponse(const QString &password,
                                                           const QByteArray &challenge,
                                                           const QByteArray &salt);

    [[nodiscard]] static QString rsaEncrypt(const QString &message, const QByteArray &publicKeyDer);
    [[nodiscard]] static QString rsaDecrypt(const QByteArray &ciphertext,
                                            const QByteArray &privateKeyDer);
    [[nodiscard]] static QByteArray rsaSign(const QByteArray &message,
                                            const QByteArray &privateKeyDer);

    // Strict standard Base64 (padding required); nothing for any other text.
    [[nodiscard]] static std::optional<QByteArray> fromBase64(const QString &text);
};

} // namespace trelvane::host
