// The legacy cipher wrappers forward to the platform and let every failure through.
#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "utils/core_context.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;

// Sends the older cipher and RSA calls through three kinds of host: none at all, the real Linux
// one, and a scripted fake laid over the real one. Without a host each call must end in
// UnimplementedError. With one, results and host errors must reach the caller unaltered, and the
// derivation must send its own fixed parameters.
TEST(LegacyCryptography, EveryOperationIsUnimplementedWithoutAHost) {
    CoreContext context;
    EXPECT_THROW(await(TrelvaneCryptographyV1::encryptToStringWithKey(context, "t", "k")),
                 UnimplementedError);
    EXPECT_THROW(await(TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(context, "t", "k")),
                 UnimplementedError);
    EXPECT_THROW(await(TrelvaneCryptographyV1::decryptStringWithPasswordOrThrow(context, "t", "p")),
                 UnimplementedError);
    EXPECT_THROW(
        await(TrelvaneCryptographyV1::computePasswordChallengeResponse(context, "p", "c", "s")),
        UnimplementedError);
    EXPECT_THROW(await(TrelvaneCryptographyV1::deriveBitsFromPassword(context, "p", "s")),
                 UnimplementedError);
    EXPECT_THROW(await(TrelvaneRSA::rsaEncrypt(context, "t", "k")), UnimplementedError);
    EXPECT_THROW(await(TrelvaneRSA::rsaDecryptOrThrow(context, "c", "k")), UnimplementedError);
    EXPECT_THROW(await(TrelvaneRSA::signChallengeV1(context, "c", "k")), UnimplementedError);
}

TEST(LegacyCryptography, RoundTripsThroughTheHostAndAWrongKeyIsNotAnError) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto host = trelvane::host::registerLinuxHost(context);

    // The host insists on 64 bytes; the short key further down is refused for that reason.
    const QByteArray key(64, '\x11');
    // The check mark lies outside ASCII, so the round trip also covers the text encoding.
    const QString text =
        await(TrelvaneCryptographyV1::encryptToStringWithKey(context, "frame ✓", key));
    EXPECT_EQ(await(TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(context, text, key)),
              DecryptionResult::success("frame ✓"));
    // Despite the method's name, a key of the right length but the wrong content does not throw.
    // The caller has to look at authenticationSuccess before using the result.
    const DecryptionResult wrong = await(
        TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(context, text, QByteArray(64, 'x')));
    EXPECT_FALSE(wrong.authenticationSuccess());

    const QByteArray bits =
        await(TrelvaneCryptographyV1::deriveBitsFromPassword(context, "pw", "0123456789abcdef"));
    EXPECT_EQ(bits.size(), 64);

    // The host's "error" text reaches the caller as is.
    try {
        await(TrelvaneCryptographyV1::encryptToStringWithKey(context, "t", "short key"));
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // and fails the test as well.
        FAIL();
    } catch (const HostError &error) {
        EXPECT_EQ(error.message(), "the key must be 64 bytes");
    }
    EXPECT_THROW(await(TrelvaneRSA::rsaEncrypt(context, "t", "bm90IGEga2V5")), HostError);
}

TEST(LegacyCryptography, DerivationAlwaysAsksForTheFixedParameters) {
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    auto host = trelvane::testing::FakeHostChannel::registerOverLinuxHost(context);
    // Unscripted methods reach the real host.
    EXPECT_FALSE(
        await(TrelvaneCryptographyV1::encryptToStringWithKey(context, "t", QByteArray(64, 'k')))
            .isEmpty());
    // The scripted answer is three bytes long although 64 are requested, and it comes back as
    // those three: the wrapper decodes the Base64 text and does not check the length.
    host.fake->answer("deriveBitsFromPassword", ChannelValue::parse(R"({"derivedBits":"AAEC"})"));
    EXPECT_EQ(await(TrelvaneCryptographyV1::deriveBitsFromPassword(context, "pw", "s")),
              QByteArray::fromHex("000102"));
    // Read from the recorded call, so this is what was really sent. The caller gave neither
    // number.
    const ChannelValue arguments = host.fake->callsOf("deriveBitsFromPassword").last().arguments;
    EXPECT_EQ(arguments["iterationCount"], 50000);
    EXPECT_EQ(arguments["outputByteLength"], 64);
}
