// Interoperability with an independent libsodium binding (PyNaCl): it opens what the engine
// writes and writes what the engine must open. Everything passes through stdin and stdout.

#include "crypto_test_support.h"
#include "testing/test_paths.h"

#include <QProcess>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace trelvane::crypto_test {
using trelvane::testing::await;
using Json = nlohmann::ordered_json;

namespace {

using Crypto = TrelvaneCryptographyV2;

std::string str(const QString &text) {
    return text.toStdString();
}
// A value that is not a string makes get throw, so a malformed answer fails the test instead of
// passing as an empty text.
QString qstr(const Json &json) {
    return QString::fromStdString(json.get<std::string>());
}

// Sends the request to a Python script as JSON on its stdin and parses what it prints. If the
// script does not start, finish in time or exit with 0, the failure is recorded and a null Json
// returned. ADD_FAILURE does not stop the caller, hence the is_object() checks before the answer
// is indexed.
Json runPeer(const char *mode, const Json &request) {
    QProcess process;
    process.start(QStringLiteral(TRELVANE_PYTHON),
                  {QStringLiteral(TRELVANE_SOURCE_DIR "/testing/crypto_interop/nacl_peer.py"),
                   QString::fromLatin1(mode)});
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "cannot start " << TRELVANE_PYTHON;
        return Json();
    }
    process.write(QByteArray::fromStdString(request.dump()));
    // The channel closes once the pending data is written, which gives the script its end of
    // input; a reader waiting for that end would otherwise hang until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        // kill does not wait for the process to end, so a second wait follows before the QProcess
        // is destroyed.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the Python peer did not finish";
        return Json();
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "the Python peer failed:\n"
                      << process.readAllStandardError().toStdString();
        return Json();
    }
    return Json::parse(process.readAllStandardOutput().toStdString());
}

class CryptoInteropTest : public CryptoTest {
  protected:
    const QString m_password = QString::fromUtf8("pässwörd 🔑 - with a dash");
    // Covers an empty text, one that resembles a format header, multi-byte characters and a long
    // text. The tests address these by index and compare peer results position by position, so
    // reordering them changes what is checked.
    const std::vector<QString> m_texts = {
        QString(),
        QStringLiteral("formatK002-looks-like-a-text"),
        QString::fromUtf8("é€ 😀 ünïcödé"),
        QString(20000, QLatin1Char('z')),
    };
};

TEST_F(CryptoInteropTest, PeerOpensWhatTheEngineWrites) {
    const QByteArray key = Crypto::generateSecretKeyForEncryption();
    const Base64KeyPair recipient = Crypto::generateEncryptionKeyPair();
    const Base64KeyPair signer = Crypto::generateSigningKeyPair();
    const std::vector<QByteArray> messages = {QByteArray(), Crypto::generateSecureRandomBytes(32)};

    Json request = {{"secretKey", str(base64Of(key))},
                    {"password", str(m_password)},
                    {"recipientPublicKey", str(recipient.publicKey())},
                    {"recipientPrivateKey", str(recipient.privateKey())},
                    {"signingPublicKey", str(signer.publicKey())}};
    for (const QString &text : m_texts) {
        // Indexing a missing member creates a null, which the first push_back turns into an array.
        request["secretKeyTexts"].push_back(str(Crypto::encryptWithSecretKey(text, key)));
        request["sealedBoxes"].push_back(
            str(Crypto::encryptWithPublicKey(text, recipient.publicKey())));
    }
    request["passwordTexts"].push_back(
        str(await(Crypto::encryptWithPassword(m_texts[2], m_password, true))));
    request["passwordTexts"].push_back(
        str(await(Crypto::encryptWithPassword(m_texts[3], m_password, false))));
    for (const QByteArray &message : messages) {
        request["signedMessages"].push_back(
            str(Crypto::signWithPrivateKey(base64Of(message), signer.privateKey())));
    }

    const Json answer = runPeer("open", request);
    ASSERT_TRUE(answer.is_object());
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        EXPECT_EQ(qstr(answer["secretKeyTexts"][i]), m_texts[i]);
        EXPECT_EQ(qstr(answer["sealedBoxes"][i]), m_texts[i]);
    }
    const Json &withChallenge = answer["passwordTexts"][0];
    EXPECT_EQ(qstr(withChallenge["plain"]), m_texts[2]);
    // These are format, algorithm, CPU cost and memory cost, in the order in which the other test
    // reads them from the split text.
    EXPECT_EQ(withChallenge["head"],
              Json::parse(R"(["formatP003", "argon2id13", "2", "67108864"])"));
    EXPECT_EQ(withChallenge["saltBytes"], 16);
    EXPECT_EQ(withChallenge["challengeBytes"], 16);
    EXPECT_EQ(withChallenge["responseMatches"], true);
    const Json &withoutChallenge = answer["passwordTexts"][1];
    EXPECT_EQ(qstr(withoutChallenge["plain"]), m_texts[3]);
    // contains is used because a const Json must not be indexed with a key it lacks.
    EXPECT_FALSE(withoutChallenge.contains("challengeBytes"));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(bytesOf(qstr(answer["signedMessages"][i])), messages[i]);
    }
}

TEST_F(CryptoInteropTest, EngineOpensWhatThePeerWrites) {
    const QByteArray key = Crypto::generateSecretKeyForEncryption();
    const Base64KeyPair recipient = Crypto::generateEncryptionKeyPair();
    const QByteArray challenge = Crypto::generateSecureRandomBytes(32);
    Json request = {{"secretKey", str(base64Of(key))},
                    {"password", str(m_password)},
                    {"recipientPublicKey", str(recipient.publicKey())},
                    {"messageToSign", str(base64Of(challenge))}};
    for (const QString &text : m_texts) {
        request["texts"].push_back(str(text));
    }

    const Json answer = runPeer("make", request);
    ASSERT_TRUE(answer.is_object());
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        EXPECT_EQ(Crypto::decryptWithSecretKey(qstr(answer["secretKeyTexts"][i]), key),
                  DecryptionResult::success(m_texts[i]));
        EXPECT_EQ(Crypto::decryptWithPrivateKey(qstr(answer["sealedForEngine"][i]), recipient),
                  m_texts[i]);
    }

    // Argon2id with and without challenge and other limits, Argon2i, and the older format.
    const Json &passwordTexts = answer["passwordTexts"];
    // Entry i must hold text i, whatever its parameters, so the peer may not return more entries
    // than m_texts has: four.
    for (std::size_t i = 0; i < passwordTexts.size(); ++i) {
        const QString text = qstr(passwordTexts[i]);
        SCOPED_TRACE(str(text.left(40)));
        EXPECT_EQ(await(Crypto::decryptWithPassword(text, m_password)),
                  DecryptionResult::success(m_texts[i]));
        const QStringList f = fieldsOf(text);
        // Field 5 holds the challenge. Left empty, there is no response to compare, and only the
        // decryption above counts.
        if (f[5].isEmpty()) {
            continue;
        }
        // Salt, costs, algorithm and format come from the text itself and not from the engine's
        // defaults, so the response is recomputed under the settings the peer chose and must equal
        // the one stored in field 6.
        const QString response = await(Crypto::computePasswordChallengeResponse({
            .password = m_password,
            .passwordChallenge = f[5],
            .passwordDerivationSalt = f[4],
            .cpuCost = f[2].toLongLong(),
            .memoryCost = f[3].toLongLong(),
            .derivationAlgorithm = f[1],
            .format = XPasswordEncryptedDataFormat::fromString(text),
        }));
        EXPECT_EQ(response, f[6]);
    }

    // Here the key pair comes from the peer, which shows that the engine can also load and use
    // keys it did not generate.
    EXPECT_EQ(Crypto::decryptWithPrivateKey(qstr(answer["sealedForOwnKey"]),
                                            Base64KeyPair::fromJson(answer["ownKeyPair"])),
              m_texts.back());
    // Ed25519 is deterministic: the same key and message give the same signed message.
    EXPECT_EQ(Crypto::signWithPrivateKey(base64Of(challenge), qstr(answer["signingSecretKey"])),
              qstr(answer["signedMessage"]));
}

} // namespace

} // namespace trelvane::crypto_test
