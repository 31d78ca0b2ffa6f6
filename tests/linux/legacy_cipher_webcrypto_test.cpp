// The legacy cipher against an independent implementation written with Node's WebCrypto only
// (testing/tools/webcrypto): each side opens what the other made.
#include "linux/linux_host.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "testing/test_paths.h"
#include "utils/core_context.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

// Runs the WebCrypto implementation over a batch of operations.
ChannelValue webCrypto(const ChannelValue &operations) {
    // A missing node is recorded as a failure, not a skip. ASSERT macros cannot be used in a
    // function that returns a value, so the empty array carries the news: the callers' ASSERT on
    // the result count then ends the test before anything is indexed.
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty()) {
        ADD_FAILURE() << "node is required (scripts/setup installs it)";
        return ChannelValue::array();
    }
    QProcess process;
    process.start(node, {QStringLiteral(TRELVANE_TOOLS_DIR "/webcrypto/legacy_cipher.mjs")});
    process.write(QByteArray::fromStdString(operations.dump()));
    // Signals the end of the input; a child that reads its input to the end would otherwise wait
    // until the timeout.
    process.closeWriteChannel();
    // One process handles the whole batch, so the 60 seconds cover all its operations together.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return ChannelValue::parse(process.readAllStandardOutput().toStdString());
}

// Starts a request that holds just the operation's name; the caller adds the fields that operation
// takes.
ChannelValue op(const char *name) {
    ChannelValue o = ChannelValue::object();
    o["op"] = name;
    return o;
}

QString text(const ChannelValue &value) {
    return textOf(value);
}

// The order of the members matters. The context needs the directory's path and the host registers
// with the context, so they are built in that order; on destruction the host goes first and the
// temporary directory last.
class LegacyCipherInterop : public ::testing::Test {
  protected:
    TrelvaneCorePlatform &platform() { return *TrelvaneCorePlatform::instance(context); }

    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    host::RegisteredLinuxHost host = host::registerLinuxHost(context);
};

} // namespace

TEST_F(LegacyCipherInterop, SymmetricAndPasswordTextsOpenOnBothSides) {
    // 64 bytes, each different, so a mix-up in how the two sides order or divide the key would
    // show.
    const QByteArray key =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                            "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f");
    // Mixes ASCII, a check mark, an emoji that takes two UTF-16 units and JSON quotes, so a
    // difference in text encoding between the sides would show.
    const QString message = QStringLiteral("Frame ✓ — 😀 {\"a\":1}");
    const QString ours = await(platform().encryptToStringWithKey(message, key));
    const QString password = QStringLiteral("correct horse ✓");
    const QByteArray salt = "0123456789abcdef";
    const QByteArray challenge = "challenge bytes";

    // Results are read by position, so the order of the push_back calls fixes the indexes used
    // below: 0 opens our text, 1 and 2 seal with key and password, 3 derives bits, 4 answers the
    // challenge.
    ChannelValue batch = ChannelValue::array();
    ChannelValue open = op("decryptWithKey");
    open["key"] = key.toBase64().toStdString();
    open["text"] = ours.toStdString();
    batch.push_back(open);
    ChannelValue seal = op("encryptWithKey");
    seal["key"] = key.toBase64().toStdString();
    seal["message"] = message.toStdString();
    batch.push_back(seal);
    ChannelValue sealPassword = op("encryptWithPassword");
    sealPassword["password"] = password.toStdString();
    sealPassword["message"] = message.toStdString();
    batch.push_back(sealPassword);
    ChannelValue derive = op("deriveBits");
    derive["password"] = password.toStdString();
    derive["salt"] = salt.toBase64().toStdString();
    // The iterations and length must equal the arguments of deriveBitsFromPassword below, or the
    // two results cannot match.
    derive["iterations"] = 50000;
    derive["length"] = 64;
    batch.push_back(derive);
    ChannelValue respond = op("challengeResponse");
    respond["password"] = password.toStdString();
    respond["challenge"] = challenge.toBase64().toStdString();
    respond["salt"] = salt.toBase64().toStdString();
    batch.push_back(respond);
    const ChannelValue results = webCrypto(batch);
    ASSERT_EQ(results.size(), 5u);

    // A sealed text is checked by opening it on the other side, not by comparing the texts; the
    // derived bits and the challenge response are compared directly.
    EXPECT_EQ(text(results[0]["value"]), message) << "WebCrypto opens our text";
    EXPECT_EQ(await(platform().decryptStringWithKey(text(results[1]["text"]), key)),
              DecryptionResult::success(message))
        << "we open WebCrypto's text";
    EXPECT_EQ(await(platform().decryptStringWithPassword(text(results[2]["text"]), password)),
              DecryptionResult::success(message));
    EXPECT_EQ(await(platform().deriveBitsFromPassword(password, salt, 50000, 64)),
              QByteArray::fromBase64(results[3]["bits"].get<std::string>().c_str()));
    // The challenge and the salt go in as Base64 text here, whereas deriveBitsFromPassword takes
    // the salt as raw bytes.
    EXPECT_EQ(await(platform().computePasswordChallengeResponse(
                  password, QString::fromLatin1(challenge.toBase64()),
                  QString::fromLatin1(salt.toBase64()))),
              text(results[4]["response"]));

    // Wrong keys, wrong passwords and altered texts are not authentic, never errors.
    QString altered = text(results[1]["text"]);
    // Swaps one character for a different one that is still valid Base64, so the text decodes to
    // the same length with one byte changed. Index 20 opens the sixth group of four, so the change
    // falls in byte 15.
    altered[20] = altered[20] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(await(platform().decryptStringWithKey(altered, key)).authenticationSuccess());
    // The wrong key has the right length of 64 bytes, so it cannot be turned down for its size
    // alone.
    EXPECT_FALSE(await(platform().decryptStringWithKey(ours, QByteArray(64, '\x01')))
                     .authenticationSuccess());
    EXPECT_EQ(await(platform().decryptStringWithPassword(text(results[2]["text"]), "wrong")),
              DecryptionResult::error());
    // Text that cannot be decoded must also come back as a failed result; an exception from await
    // would fail the test.
    EXPECT_FALSE(
        await(platform().decryptStringWithKey("not base64!", key)).authenticationSuccess());
}

TEST_F(LegacyCipherInterop, RsaOaepBothWaysAndPssSignaturesVerify) {
    // The key pair comes from the WebCrypto side, so our side also has to read keys in the form
    // that side exports.
    const ChannelValue generated = webCrypto(ChannelValue::array({op("generateRsa")}));
    ASSERT_EQ(generated.size(), 1u);
    const QString publicKey = text(generated[0]["publicKey"]);
    const QString privateKey = text(generated[0]["privateKey"]);
    const QString message = QStringLiteral("shared vault key ✓");
    const QString challenge = QString::fromLatin1(QByteArray("server challenge").toBase64());

    const QString ours = await(platform().encryptToStringWithPublicKey(message, publicKey));
    // 344 Base64 characters are 86 groups of four, which hold 256 bytes with padding: the size of
    // one RSA block under a 2048-bit key.
    EXPECT_EQ(ours.size(), 344);
    const QString signature = await(platform().signChallenge(challenge, privateKey));

    ChannelValue decrypt = op("rsaDecrypt");
    decrypt["privateKey"] = privateKey.toStdString();
    decrypt["ciphertext"] = ours.toStdString();
    ChannelValue encrypt = op("rsaEncrypt");
    encrypt["publicKey"] = publicKey.toStdString();
    encrypt["message"] = message.toStdString();
    ChannelValue verify = op("rsaVerify");
    verify["publicKey"] = publicKey.toStdString();
    verify["challenge"] = challenge.toStdString();
    verify["signature"] = signature.toStdString();
    // Copied once verify is complete, then given another challenge, so the signature no longer
    // belongs to it. The expected false shows that the verifier does not simply accept everything.
    ChannelValue forged = verify;
    forged["challenge"] = QByteArray("another challenge").toBase64().toStdString();
    const ChannelValue results = webCrypto(ChannelValue::array({decrypt, encrypt, verify, forged}));
    ASSERT_EQ(results.size(), 4u);

    EXPECT_EQ(text(results[0]["plaintext"]), message);
    // The opposite direction: WebCrypto encrypts with the public key and our side opens it with
    // the private one.
    EXPECT_EQ(
        await(platform().decryptStringWithPrivateKey(text(results[1]["ciphertext"]), privateKey)),
        message);
    EXPECT_EQ(results[2]["valid"], true);
    EXPECT_EQ(results[3]["valid"], false);

    // The first 340 characters hold 255 bytes and "AAA=" adds two zero bytes, making 257 where our
    // text had 256. Unlike the symmetric calls above, which return a failed result, this one must
    // throw.
    EXPECT_THROW(await(platform().decryptStringWithPrivateKey(ours.left(340) + "AAA=", privateKey)),
                 HostError);
}
