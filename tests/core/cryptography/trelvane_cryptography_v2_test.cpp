/*
 * Exercises the operations that need no password: secret-key texts, sealed boxes for a public key,
 * signatures, key pairs as JSON and random bytes. Calls here return directly, with no task to
 * await, but the fixture must have initialised the library. A secret-key text that is well formed
 * but fails authentication gives an error result, while a malformed one raises an exception that
 * depends on what is wrong. Sealed boxes differ: there a failed opening raises as well.
 */
#include "crypto_test_support.h"

#include "../../linux/process_memory_scan.h"

#include "cryptography/crypto_errors.h"
#include "exceptions/trelvane_core_exception.h"

#include <sodium.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <thread>

namespace trelvane::crypto_test {

namespace {

using Crypto = TrelvaneCryptographyV2;

class SecretKeyTextTest : public CryptoTest {};

// A K002 text over arbitrary bytes, for payloads the engine itself would never encrypt.
QString secretBoxOver(const QByteArray &payload, const QByteArray &key) {
    // The nonce is fixed because the box just has to open under the given key. It must
    // authenticate, so that an error in the tests comes from the payload and not from the tag.
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\x07');
    QByteArray box(payload.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(box.data()),
                          reinterpret_cast<const unsigned char *>(payload.constData()),
                          payload.size(),
                          reinterpret_cast<const unsigned char *>(nonce.constData()),
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return QStringLiteral("formatK002-") + base64Of(nonce) + QLatin1Char('-') + base64Of(box);
}

TEST_F(SecretKeyTextTest, RoundTripsAndLaysOutItsFields) {
    const QByteArray key = Crypto::generateSecretKeyForEncryption();
    ASSERT_EQ(key.size(), 32);
    // The odd ones guard the conversion to UTF-8 and back: a leading byte-order mark must not be
    // swallowed, and a NUL must not end the text early.
    const QString texts[] = {
        QString(),
        QStringLiteral("hello"),
        QString::fromUtf8("é€ 😀 ünïcödé"),
        QString(QChar(0xFEFF)) + QStringLiteral("starts with a byte-order mark"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
        QString(5000, QLatin1Char('x')),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString encrypted = Crypto::encryptWithSecretKey(text, key);
        const QStringList fields = fieldsOf(encrypted);
        ASSERT_EQ(fields.size(), 3);
        EXPECT_EQ(fields[0], QStringLiteral("formatK002"));
        // 24 nonce bytes make 24 / 3 * 4 = 32 Base64 characters, with no padding.
        EXPECT_EQ(fields[1].size(), 32);
        // Counted in UTF-8 bytes and not in characters, plus the 16-byte tag: "hello" gives 5 + 16
        // = 21.
        EXPECT_EQ(bytesOf(fields[2]).size(), text.toUtf8().size() + 16);

        const DecryptionResult opened = Crypto::decryptWithSecretKey(encrypted, key);
        EXPECT_TRUE(opened.authenticationSuccess());
        EXPECT_EQ(opened.value(), text);
        // A fresh nonce every time.
        EXPECT_NE(Crypto::encryptWithSecretKey(text, key), encrypted);
    }
    // An empty text still carries its tag: 16 bytes fill six Base64 groups, which is 24
    // characters.
    EXPECT_EQ(fieldsOf(Crypto::encryptWithSecretKey(QString(), key))[2].size(), 24);
}

// A secret sealed and opened on a worker thread leaves no UTF-8 copy behind: not in the blocks
// the conversions freed, nor on the thread's stack, which outlives the thread in the C library's
// cache of stacks (the library's own buffers of the secret box lie there).
TEST_F(SecretKeyTextTest, SealingAndOpeningLeaveNoCopyOfTheText) {
    // Random letters make a chance match elsewhere in memory practically impossible. The pattern
    // goes to the scan masked, so that the pattern itself is not counted as a copy.
    std::array<char, 32> letters{};
    randombytes_buf(letters.data(), letters.size());
    std::vector<std::uint8_t> masked;
    for (char &letter : letters) {
        // The cast to unsigned char comes before the remainder, because a negative char would give
        // a negative remainder and a value outside 'a' to 'z'.
        letter = static_cast<char>('a' + static_cast<unsigned char>(letter) % 26);
        masked.push_back(static_cast<std::uint8_t>(letter) ^
                         trelvane::testing::ProcessMemoryScan::kMask);
    }
    trelvane::testing::ProcessMemoryScan scan;
    scan.addMaskedNeedle(masked);
    // This string stays alive during the scan without counting as a hit: QString stores UTF-16, so
    // its letters do not lie next to each other as they do in UTF-8.
    QString text = QString::fromLatin1(letters.data(), static_cast<qsizetype>(letters.size()));
    // Must come after the string is built and before the scan; otherwise the test would find its
    // own plain letters.
    sodium_memzero(letters.data(), letters.size());
    const QByteArray key = Crypto::generateSecretKeyForEncryption();
    // The second round trip in the worker goes through the overloads for a held key, so both ways
    // of passing a key are covered.
    const HeldSecretKey held(key);

    bool roundTripped = false;
    std::thread worker([&] {
        const QString sealed = Crypto::encryptWithSecretKey(text, key);
        roundTripped =
            Crypto::decryptWithSecretKey(sealed, key).value() == text &&
            Crypto::decryptWithSecretKey(Crypto::encryptWithSecretKey(text, held), held).value() ==
                text;
    });
    // Joining first makes reading roundTripped free of a race and ensures that the worker's stack
    // is no longer in use when memory is scanned.
    worker.join();
    // Without this check a sealing that failed early would leave no copy either, and the scan
    // would pass for the wrong reason.
    EXPECT_TRUE(roundTripped);
    EXPECT_EQ(scan.hits(), 0);
}

TEST_F(SecretKeyTextTest, WrongKeyOrAlteredTextIsAnUnauthenticatedResult) {
    const QByteArray key = Crypto::generateSecretKeyForEncryption();
    const QString encrypted = Crypto::encryptWithSecretKey(QStringLiteral("secret"), key);
    const QStringList fields = fieldsOf(encrypted);

    QByteArray box = bytesOf(fields[2]);
    // Flips one bit of the last ciphertext byte. The altered bytes are encoded again, so the text
    // stays well formed and the refusal has to come from the tag.
    box[box.size() - 1] = static_cast<char>(box[box.size() - 1] ^ 0x01);
    const QString alteredBox =
        fields[0] + QLatin1Char('-') + fields[1] + QLatin1Char('-') + base64Of(box);
    QByteArray nonce = bytesOf(fields[1]);
    // The nonce keeps its 24 bytes, so it passes the length check and fails in authentication.
    nonce[0] = static_cast<char>(nonce[0] ^ 0x80);
    const QString alteredNonce =
        fields[0] + QLatin1Char('-') + base64Of(nonce) + QLatin1Char('-') + fields[2];

    EXPECT_EQ(Crypto::decryptWithSecretKey(encrypted, Crypto::generateSecretKeyForEncryption()),
              DecryptionResult::error());
    EXPECT_EQ(Crypto::decryptWithSecretKey(alteredBox, key), DecryptionResult::error());
    EXPECT_EQ(Crypto::decryptWithSecretKey(alteredNonce, key), DecryptionResult::error());
    // Fields after the ciphertext are not read.
    EXPECT_EQ(Crypto::decryptWithSecretKey(encrypted + QStringLiteral("-extra-fields"), key),
              DecryptionResult::success(QStringLiteral("secret")));
}

TEST_F(SecretKeyTextTest, MalformedTextsRaiseTheirOwnErrors) {
    const QByteArray key = Crypto::generateSecretKeyForEncryption();
    // The length of "x" matters: 1 + 16 = 17 bytes end in one '=', which the missing-padding case
    // cuts off. With a two-character text the 18 bytes would need no padding, the cut would remove
    // nothing, and that case would stop raising.
    const QStringList good = fieldsOf(Crypto::encryptWithSecretKey(QStringLiteral("x"), key));
    const QString nonce = good[1];
    const QString box = good[2];
    auto text = [](const QString &n, const QString &b) {
        return QStringLiteral("formatK002-") + n + QLatin1Char('-') + b;
    };
    // EXPECT_THROW needs its type at compile time, so a table row names the expected exception
    // through this enum and the switch below picks the type.
    enum class Raises { badFormat, outOfRange, format, invalidArgument };
    struct Case {
        const char *name;
        QString text;
        QByteArray key;
        Raises raises;
    };
    // The rows follow the stages of opening: the tag, the number of fields, their Base64, the
    // lengths of nonce, ciphertext and key, and last the UTF-8 of what was opened. The last three
    // rows authenticate correctly and still raise, so a valid tag does not promise a text.
    const Case cases[] = {
        {"password tag", QStringLiteral("formatP003-") + nonce + QLatin1Char('-') + box, key,
         Raises::badFormat},
        {"empty text", QString(), key, Raises::badFormat},
        {"tag not at the start", QLatin1Char(' ') + text(nonce, box), key, Raises::badFormat},
        {"no separator at all", QStringLiteral("formatK002"), key, Raises::outOfRange},
        {"two fields", QStringLiteral("formatK002-") + nonce, key, Raises::outOfRange},
        {"nonce not Base64", text(QStringLiteral("@@@@"), box), key, Raises::format},
        {"padding missing", text(nonce, box.left(box.indexOf(QLatin1Char('=')))), key,
         Raises::format},
        {"non-ASCII in a field", text(nonce, QStringLiteral("AAA\u00e9")), key, Raises::format},
        {"short nonce", text(base64Of(QByteArray(23, 'n')), box), key, Raises::invalidArgument},
        {"ciphertext shorter than its tag", text(nonce, base64Of(QByteArray(15, 'c'))), key,
         Raises::invalidArgument},
        {"short key", text(nonce, box), key.left(31), Raises::invalidArgument},
        {"opens to malformed UTF-8", secretBoxOver(QByteArray("\xc3\x28"), key), key,
         Raises::format},
        {"opens to an overlong encoding", secretBoxOver(QByteArray("\xc0\xaf"), key), key,
         Raises::format},
        {"opens to an encoded surrogate", secretBoxOver(QByteArray("\xed\xa0\x80"), key), key,
         Raises::format},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto decrypt = [&] { (void)Crypto::decryptWithSecretKey(c.text, c.key); };
        switch (c.raises) {
        case Raises::badFormat:
            EXPECT_THROW(decrypt(), BadCryptoFormatException);
            break;
        case Raises::outOfRange:
            EXPECT_THROW(decrypt(), std::out_of_range);
            break;
        case Raises::format:
            EXPECT_THROW(decrypt(), CryptoFormatError);
            break;
        case Raises::invalidArgument:
            EXPECT_THROW(decrypt(), std::invalid_argument);
            break;
        }
    }
    // Sealing checks the key's length as well: 16 bytes are refused, not stretched to 32.
    EXPECT_THROW((void)Crypto::encryptWithSecretKey(QStringLiteral("x"), key.left(16)),
                 std::invalid_argument);
}

class PublicKeyTest : public CryptoTest {};

TEST_F(PublicKeyTest, SealedBoxesOpenOnlyForTheirRecipient) {
    const Base64KeyPair recipient = Crypto::generateEncryptionKeyPair();
    EXPECT_EQ(bytesOf(recipient.publicKey()).size(), 32);
    EXPECT_EQ(bytesOf(recipient.privateKey()).size(), 32);
    // 32 bytes need eleven Base64 groups, the last one padded: 44 characters.
    EXPECT_EQ(recipient.privateKey().size(), 44);

    for (const QString &text : {QString(), QString::fromUtf8("shared-vault key ✓ 😀")}) {
        const QString box = Crypto::encryptWithPublicKey(text, recipient.publicKey());
        // A sealed box adds 48 bytes: the 32-byte public key of a one-time pair and the 16-byte
        // tag. The one-time pair is also why sealing the same text again gives another box.
        EXPECT_EQ(bytesOf(box).size(), text.toUtf8().size() + 48);
        EXPECT_EQ(Crypto::decryptWithPrivateKey(box, recipient), text);
        EXPECT_NE(Crypto::encryptWithPublicKey(text, recipient.publicKey()), box);
    }

    const QString box = Crypto::encryptWithPublicKey(QStringLiteral("x"), recipient.publicKey());
    // Opening with the wrong pair raises SodiumError; there is no DecryptionResult on this path,
    // so callers have to catch it.
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(box, Crypto::generateEncryptionKeyPair()),
                 SodiumError);
    EXPECT_THROW(
        (void)Crypto::encryptWithPublicKey(QStringLiteral("x"), base64Of(QByteArray(31, 'k'))),
        std::invalid_argument);
    // The private key here is valid Base64 but 64 bytes long instead of 32, so it is refused for
    // its length before the box matters.
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(
                     box, Base64KeyPair(recipient.publicKey(), base64Of(QByteArray(64, 'k')))),
                 std::invalid_argument);
    EXPECT_THROW((void)Crypto::decryptWithPrivateKey(QStringLiteral("not base64"), recipient),
                 CryptoFormatError);
}

TEST_F(PublicKeyTest, SignsInCombinedModeLikeTheReferenceVectors) {
    // Ed25519 test vectors 1 and 2 of RFC 8032; the secret key is the seed followed by the
    // public key.
    struct Vector {
        const char *seed, *publicKey, *message, *signature;
    };
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
         "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
         "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const Vector &v : vectors) {
        // Signing takes the 64-byte form of the secret key, a 32-byte seed followed by the 32-byte
        // public key, in Base64.
        const QString secretKey = base64Of(fromHex(v.seed) + fromHex(v.publicKey));
        const QString signedMessage =
            Crypto::signWithPrivateKey(base64Of(fromHex(v.message)), secretKey);
        // Combined mode puts the 64-byte signature in front of the message. The first vector has
        // an empty message, so its result is the signature alone.
        EXPECT_EQ(bytesOf(signedMessage), fromHex(v.signature) + fromHex(v.message));
    }

    const Base64KeyPair signer = Crypto::generateSigningKeyPair();
    EXPECT_EQ(signer.publicKey().size(), 44);
    EXPECT_EQ(signer.privateKey().size(), 88);
    EXPECT_EQ(bytesOf(signer.privateKey()).right(32), bytesOf(signer.publicKey()));
    const QByteArray challenge = Crypto::generateSecureRandomBytes(32);
    const QString answer = Crypto::signWithPrivateKey(base64Of(challenge), signer.privateKey());
    // 64 signature bytes and 32 challenge bytes make 96, which is exactly 128 Base64 characters
    // without padding.
    EXPECT_EQ(answer.size(), 128);
    EXPECT_EQ(bytesOf(answer).right(32), challenge);

    // An encryption private key has 32 bytes, not 64, so mixing up the two kinds of pair is caught
    // by length.
    EXPECT_THROW((void)Crypto::signWithPrivateKey(base64Of(challenge),
                                                  Crypto::generateEncryptionKeyPair().privateKey()),
                 std::invalid_argument);
    EXPECT_THROW((void)Crypto::signWithPrivateKey(QStringLiteral("?"), signer.privateKey()),
                 CryptoFormatError);
}

TEST_F(PublicKeyTest, KeyPairJsonIsStrict) {
    const Base64KeyPair pair = Crypto::generateSigningKeyPair();
    const nlohmann::ordered_json json = pair.toJson();
    // The exact string also fixes the order of the keys: ordered_json keeps the order of
    // insertion, so "public" has to be inserted first.
    EXPECT_EQ(json.dump(), "{\"public\":\"" + pair.publicKey().toStdString() + "\",\"private\":\"" +
                               pair.privateKey().toStdString() + "\"}");
    EXPECT_EQ(Base64KeyPair::fromJson(json), pair);

    // A missing key, a null, a number and an array all have to end in the same type_error. The
    // rows are valid JSON, so the error comes from fromJson and not from the parser.
    const char *refused[] = {
        R"({"public":"a"})",
        R"({"public":"a","private":null})",
        R"({"public":1,"private":"b"})",
        R"(["a","b"])",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)Base64KeyPair::fromJson(nlohmann::ordered_json::parse(text)),
                     nlohmann::ordered_json::type_error);
    }
}

TEST_F(PublicKeyTest, RandomBytesHaveTheAskedLength) {
    // Zero is a valid length and gives an empty array, while a negative one is refused below.
    EXPECT_TRUE(Crypto::generateSecureRandomBytes(0).isEmpty());
    const QByteArray a = Crypto::generateSecureRandomBytes(1000);
    EXPECT_EQ(a.size(), 1000);
    EXPECT_NE(a, Crypto::generateSecureRandomBytes(1000));
    EXPECT_NE(Crypto::generateSecretKeyForEncryption(), Crypto::generateSecretKeyForEncryption());
    EXPECT_THROW((void)Crypto::generateSecureRandomBytes(-1), std::invalid_argument);
}

} // namespace

} // namespace trelvane::crypto_test
