/*
 * Seals and opens texts with a 64-byte key, with a password or with RSA keys, and signs
 * challenges, all through OpenSSL. The symmetric paths meet in sealWithKey() and openWithKey();
 * the password paths first derive their key with pbkdf2() and then use the same pair. RSA paths
 * load and check the DER key before building a context. Symmetric text that cannot be opened comes
 * back as nothing, while unusable keys, RSA failures and failures while sealing throw
 * LegacyCipherError. The methods share no state between calls.
 */
#include "linux/legacy_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace trelvane::host {

namespace {

// These deleters let unique_ptr release the OpenSSL objects when fail() throws halfway through a
// function.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Key material that is wiped when it goes out of scope.
class WipedBytes {
  public:
    explicit WipedBytes(qsizetype size) : m_bytes(size, '\0') {}
    explicit WipedBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    // OPENSSL_cleanse is used because a compiler may drop an ordinary memset on a buffer that is
    // about to die.
    ~WipedBytes() { OPENSSL_cleanse(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;
    // The pointer is valid just as long as this object; callers pass it straight to OpenSSL and do
    // not keep it.
    unsigned char *data() { return reinterpret_cast<unsigned char *>(m_bytes.data()); }
    const unsigned char *data() const {
        return reinterpret_cast<const unsigned char *>(m_bytes.constData());
    }
    int size() const { return static_cast<int>(m_bytes.size()); }

  private:
    QByteArray m_bytes;
};

const unsigned char *bytes(const QByteArray &array) {
    return reinterpret_cast<const unsigned char *>(array.constData());
}

[[noreturn]] void fail(const char *what) {
    throw LegacyCipherError(what);
}

// The buffer starts uninitialized, so anything but a result of 1 must throw before it can be
// returned as an IV or a salt.
QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1) {
        fail("no random bytes available");
    }
    return out;
}

// The key is a pointer with a length, not a QByteArray, so callers can pass the second half of a
// 64-byte key without copying it.
QByteArray hmacSha256(const unsigned char *key, int keyLength, const QByteArray &message) {
    QByteArray tag(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key, keyLength, bytes(message), static_cast<size_t>(message.size()),
              reinterpret_cast<unsigned char *>(tag.data()), &length) ||
        length != 32) {
        fail("HMAC failed");
    }
    return tag;
}

// Reads 64 bytes at key without checking: the first 32 encrypt, the last 32 authenticate. Callers
// guarantee the size through checkKey() or a WipedBytes of kKeyLength.
QByteArray sealWithKey(const QByteArray &plain, const unsigned char *key) {
    const QByteArray iv = randomBytes(LegacyCipher::kIvLength);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so one extra block is always enough room: 16 plain bytes become
    // 32.
    QByteArray cipher(plain.size() + LegacyCipher::kIvLength, Qt::Uninitialized);
    int produced = 0;
    int last = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, bytes(iv)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &produced,
                          bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + produced,
                            &last) != 1) {
        fail("encryption failed");
    }
    // For 20 plain bytes the buffer holds 36; the update step produces 16 and the final step 16,
    // so it is cut to 32.
    cipher.truncate(produced + last);
    // The tag covers the IV as well, because a changed IV would otherwise alter the first plain
    // block unnoticed.
    const QByteArray authenticated = iv + cipher;
    return authenticated + hmacSha256(key + 32, 32, authenticated);
}

// The plain bytes, or nothing when the sealed bytes are not authentic under the key.
std::optional<QByteArray> openWithKey(const QByteArray &sealed, const unsigned char *key) {
    // Even an empty message is padded to one block, so the shortest sealed form is 16 + 16 + 32 =
    // 64 bytes.
    const qsizetype minimum = LegacyCipher::kIvLength + 16 + LegacyCipher::kTagLength;
    const qsizetype cipherLength =
        sealed.size() - LegacyCipher::kIvLength - LegacyCipher::kTagLength;
    // cipherLength may be negative for short input, but the size test rejects that first. A length
    // of 70 leaves 22 cipher bytes, which is no whole number of blocks.
    if (sealed.size() < minimum || cipherLength % 16 != 0) {
        return std::nullopt;
    }
    const QByteArray authenticated = sealed.left(sealed.size() - LegacyCipher::kTagLength);
    const QByteArray expected = hmacSha256(key + 32, 32, authenticated);
    // The comparison takes the same time wherever the bytes differ. Checking before decryption
    // also means that altered text never reaches the padding check, whose outcome could reveal
    // something about the plain text.
    if (CRYPTO_memcmp(expected.constData(), sealed.constData() + authenticated.size(),
                      LegacyCipher::kTagLength) != 0) {
        return std::nullopt;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    QByteArray plain(cipherLength, Qt::Uninitialized);
    int produced = 0;
    int last = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, bytes(sealed)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &produced,
                          bytes(sealed) + LegacyCipher::kIvLength,
                          static_cast<int>(cipherLength)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + produced,
                            &last) != 1) {
        // A decryption failure gives the same answer as a wrong tag, so callers have one case to
        // handle.
        return std::nullopt;
    }
    // The final step strips the padding: 32 cipher bytes holding a 20-byte message give 16 and
    // then 4.
    plain.truncate(produced + last);
    return plain;
}

// fromUtf8() replaces invalid sequences instead of failing, so the text is encoded again and
// compared. A lone byte FF becomes U+FFFD, which encodes as EF BF BD and so differs.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        return std::nullopt;
    }
    return text;
}

// Must run before the key pointer reaches sealWithKey() or openWithKey(), which read all 64 bytes.
// A wrong size is a caller's mistake and throws, unlike a wrong key of the right size.
void checkKey(const QByteArray &key) {
    if (key.size() != LegacyCipher::kKeyLength) {
        fail("the key must be 64 bytes");
    }
}

// The size of out decides how many bytes are derived, so the caller allocates it first.
void pbkdf2(const QString &password, const QByteArray &salt, int iterations, WipedBytes &out) {
    const QByteArray secret = password.toUtf8();
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                                     bytes(salt), static_cast<int>(salt.size()), iterations,
                                     EVP_sha512(), out.size(), out.data());
    // The password bytes are wiped before the result is checked, so the failure path clears them
    // too.
    OPENSSL_cleanse(const_cast<char *>(secret.constData()), static_cast<size_t>(secret.size()));
    if (ok != 1) {
        fail("key derivation failed");
    }
}

Pkey rsaKey(const QByteArray &der, bool isPrivate) {
    const unsigned char *cursor = bytes(der);
    EVP_PKEY *key = isPrivate ? d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size()))
                              : d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size()));
    Pkey owned(key);
    // OpenSSL moves the cursor past what it parsed. Requiring it to stop exactly at the end
    // refuses a valid key followed by extra bytes.
    if (!owned || cursor != bytes(der) + der.size()) {
        fail(isPrivate ? "the private key is not a PKCS#8 RSA key"
                       : "the public key is not an SPKI RSA key");
    }
    // Both DER readers accept other key types, such as elliptic curve keys, so the type is checked
    // separately from the parsing.
    if (!EVP_PKEY_is_a(owned.get(), "RSA") ||
        EVP_PKEY_get_bits(owned.get()) < LegacyCipher::kMinimumRsaBits) {
        fail("the key is not an RSA key of at least 2048 bits");
    }
    return owned;
}

// Call it after the encrypt or decrypt init, which sets the operation these settings belong to.
// Both sides must use the same two digests or the block will not open.
void useOaepSha256(EVP_PKEY_CTX *ctx) {
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) <= 0) {
        fail("RSA-OAEP is not available");
    }
}

} // namespace

std::optional<QByteArray> LegacyCipher::fromBase64(const QString &text) {
    // Padding is required: "QQ==" decodes to one byte, while "QQ" is refused for its length. Empty
    // text passes and decodes to an empty array.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The URL-safe characters "-" and "_" are refused here, as are spaces and line breaks. "="
        // is let through at any place and left to the decoder to judge.
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=';
        if (!ok) {
            return std::nullopt;
        }
    }
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

// The result grows in steps of a block: "hello" gives 16 + 16 + 32 = 64 bytes, or 88 Base64
// characters.
QString LegacyCipher::encryptWithKey(const QString &message, const QByteArray &key) {
    checkKey(key);
    return QString::fromLatin1(sealWithKey(message.toUtf8(), bytes(key)).toBase64());
}

std::optional<QString> LegacyCipher::decryptWithKey(const QString &text, const QByteArray &key) {
    checkKey(key);
    const std::optional<QByteArray> sealed = fromBase64(text);
    if (!sealed) {
        return std::nullopt;
    }
    const std::optional<QByteArray> plain = openWithKey(*sealed, bytes(key));
    // Authentic bytes can still fail here if whoever sealed them did not seal UTF-8.
    return plain ? strictUtf8(*plain) : std::nullopt;
}

QByteArray LegacyCipher::deriveBits(const QString &password, const QByteArray &salt, int iterations,
                                    int length) {
    // The bounds are checked before the buffer is allocated, so a zero, negative or oversized
    // length never reaches OpenSSL.
    if (iterations < 1 || length < 1 || length > 1024) {
        fail("unusable key derivation parameters");
    }
    WipedBytes out(length);
    pbkdf2(password, salt, iterations, out);
    return QByteArray(reinterpret_cast<const char *>(out.data()), out.size());
}

// A fresh salt gives each call its own key, and it travels in front because decryption needs it.
// "hello" gives 16 + 64 = 80 bytes, or 108 characters.
QString LegacyCipher::encryptWithPassword(const QString &message, const QString &password) {
    const QByteArray salt = randomBytes(kSaltLength);
    WipedBytes key(kKeyLength);
    pbkdf2(password, salt, kPasswordIterations, key);
    return QString::fromLatin1((salt + sealWithKey(message.toUtf8(), key.data())).toBase64());
}

std::optional<QString> LegacyCipher::decryptWithPassword(const QString &text,
                                                         const QString &password) {
    const std::optional<QByteArray> whole = fromBase64(text);
    // Text with nothing after the salt is refused before the costly key derivation; openWithKey()
    // checks the length of the rest.
    if (!whole || whole->size() <= kSaltLength) {
        return std::nullopt;
    }
    WipedBytes key(kKeyLength);
    pbkdf2(password, whole->left(kSaltLength), kPasswordIterations, key);
    // The tag does not cover the salt, yet an altered salt still fails: it derives another key,
    // under which the tag does not match.
    const std::optional<QByteArray> plain = openWithKey(whole->mid(kSaltLength), key.data());
    return plain ? strictUtf8(*plain) : std::nullopt;
}

QString LegacyCipher::passwordChallengeResponse(const QString &password,
                                                const QByteArray &challenge,
                                                const QByteArray &salt) {
    WipedBytes key(kKeyLength);
    pbkdf2(password, salt, kPasswordIterations, key);
    // Uses the authentication half of the same 64-byte key that the password texts use. All 64
    // bytes are derived so that this half matches theirs.
    return QString::fromLatin1(hmacSha256(key.data() + 32, 32, challenge).toBase64());
}

QString LegacyCipher::rsaEncrypt(const QString &message, const QByteArray &publicKeyDer) {
    Pkey key = rsaKey(publicKeyDer, false);
    PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0) {
        fail("RSA encryption is not available");
    }
    useOaepSha256(ctx.get());
    const QByteArray plain = message.toUtf8();
    size_t length = 0;
    // With a null output the call just reports the space needed, 256 bytes for a 2048-bit key.
    // OAEP with SHA-256 takes 66 of them, leaving at most 190 bytes of UTF-8 for the message.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, bytes(plain),
                         static_cast<size_t>(plain.size())) <= 0) {
        fail("the message is too long for the RSA key");
    }
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                         bytes(plain), static_cast<size_t>(plain.size())) <= 0) {
        fail("the message is too long for the RSA key");
    }
    out.truncate(static_cast<qsizetype>(length));
    return QString::fromLatin1(out.toBase64());
}

// Takes raw ciphertext, whereas rsaEncrypt() returns Base64, so the caller decodes first. Failure
// throws here instead of returning nothing as the symmetric methods do.
QString LegacyCipher::rsaDecrypt(const QByteArray &ciphertext, const QByteArray &privateKeyDer) {
    Pkey key = rsaKey(privateKeyDer, true);
    PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0) {
        fail("RSA decryption is not available");
    }
    useOaepSha256(ctx.get());
    size_t length = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, bytes(ciphertext),
                         static_cast<size_t>(ciphertext.size())) <= 0) {
        fail("the ciphertext could not be decrypted");
    }
    // This size is an upper bound. The second call sets length to the real message size, say 5 for
    // "hello", so the text below must be cut by length and not by out.size().
    WipedBytes out(static_cast<qsizetype>(length));
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, bytes(ciphertext),
                         static_cast<size_t>(ciphertext.size())) <= 0) {
        fail("the ciphertext could not be decrypted");
    }
    const std::optional<QString> text = strictUtf8(
        QByteArray(reinterpret_cast<const char *>(out.data()), static_cast<qsizetype>(length)));
    if (!text) {
        fail("the decrypted message is not UTF-8 text");
    }
    return *text;
}

QByteArray LegacyCipher::rsaSign(const QByteArray &message, const QByteArray &privateKeyDer) {
    Pkey key = rsaKey(privateKeyDer, true);
    MdCtx md(EVP_MD_CTX_new());
    EVP_PKEY_CTX *pctx = nullptr; // owned by `md`
    // The init call fills pctx, so it has to come first in this chain; the padding mode is set
    // before the salt length and MGF1 digest that depend on it.
    if (!md || EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) <= 0) {
        fail("RSA-PSS signing is not available");
    }
    // As in rsaEncrypt(), the first call asks for the size and the second writes. The salt is
    // random, so signing the same message twice gives different signatures.
    size_t length = 0;
    if (EVP_DigestSign(md.get(), nullptr, &length, bytes(message),
                       static_cast<size_t>(message.size())) != 1) {
        fail("signing failed");
    }
    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       bytes(message), static_cast<size_t>(message.size())) != 1) {
        fail("signing failed");
    }
    signature.truncate(static_cast<qsizetype>(length));
    return signature;
}

} // namespace trelvane::host
