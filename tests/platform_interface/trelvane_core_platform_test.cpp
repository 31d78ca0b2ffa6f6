// The platform interface and its implementation over the channel, against a scripted host.
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "utils/core_context.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::FakeHostChannel;

namespace {

// Checks how the platform interface turns typed calls into channel messages, and host answers into
// results or exceptions. The PlatformOverChannel fixture registers a scripted host on a fresh
// context; a test sets an answer, a response function or a failure for a method name, awaits the
// platform call, and compares the result and often the recorded arguments. Arguments are compared
// as dumped JSON text, so names, values and their order all count. The other tests need no host:
// they use a bare context, or call the parsing and text functions of the result types directly.
ChannelValue parse(const char *json) {
    return ChannelValue::parse(json);
}

class PlatformOverChannel : public ::testing::Test {
  protected:
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    // Has to come before platform below: registration replaces the context's implementation, and a
    // reference taken earlier would point at the default one. It also needs context, and so the
    // folder, to exist already.
    FakeHostChannel::Registered host = FakeHostChannel::registerWith(context);
    FakeHostChannel &fake = *host.fake;
    TrelvaneCorePlatform &platform = *TrelvaneCorePlatform::instance(context);
};

} // namespace

TEST(DefaultPlatform, EveryOperationIsUnimplementedExceptTheStoreUpdate) {
    CoreContext context;
    auto platform = TrelvaneCorePlatform::instance(context);
    ASSERT_TRUE(platform->isDefaultImplementation());
    EXPECT_EQ(platform, TrelvaneCorePlatform::instance(context)) << "kept after first access";

    // Wrapping each call in a coroutine gives operations with different result types one common
    // type, so a single loop can check them, and nothing runs until that loop calls it. The vector
    // must outlive the tasks, because a coroutine lambda's captures live in the lambda object and
    // not in the coroutine's own frame.
    const std::vector<std::function<QCoro::Task<void>()>> operations = {
        [&]() -> QCoro::Task<void> { co_await platform->getKeychainItem("k", "prod", true); },
        [&]() -> QCoro::Task<void> { co_await platform->deleteKeychainItem("k", "prod", false); },
        [&]() -> QCoro::Task<void> {
            co_await platform->getBiometricSecureItem("k", "p", "c", "prod", false);
        },
        [&]() -> QCoro::Task<void> {
            co_await platform->upsertBiometricSecureItem("k", "v", "prod");
        },
        [&]() -> QCoro::Task<void> { co_await platform->getBiometryAvailability(); },
        [&]() -> QCoro::Task<void> { co_await platform->getDeviceType(); },
        [&]() -> QCoro::Task<void> { co_await platform->getFilesDir("prod"); },
        [&]() -> QCoro::Task<void> { co_await platform->copySensitiveDataToClipboard("t", 45); },
        [&]() -> QCoro::Task<void> {
            NativeRequest request; // named: GCC 12 mishandles braced temporaries in co_await
            co_await platform->sendNativeRequest(request);
        },
        [&]() -> QCoro::Task<void> { co_await platform->encryptToStringWithKey("m", "k"); },
        [&]() -> QCoro::Task<void> { co_await platform->decryptStringWithKey("m", "k"); },
        [&]() -> QCoro::Task<void> { co_await platform->decryptStringWithPassword("m", "p"); },
        [&]() -> QCoro::Task<void> {
            co_await platform->computePasswordChallengeResponse("p", "c", "s");
        },
        [&]() -> QCoro::Task<void> { co_await platform->deriveBitsFromPassword("p", "s", 1, 1); },
        [&]() -> QCoro::Task<void> { co_await platform->signChallenge("c", "k"); },
        [&]() -> QCoro::Task<void> { co_await platform->encryptToStringWithPublicKey("m", "k"); },
        [&]() -> QCoro::Task<void> { co_await platform->decryptStringWithPrivateKey("c", "k"); },
    };
    // The lambdas have no names, so the index in the message is what tells which operation did not
    // throw.
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_THROW(await(operations[i]()), UnimplementedError) << "operation " << i;
    }
    // Without a host the store update answers false instead of throwing, so it stays out of the
    // list above.
    EXPECT_FALSE(await(platform->installWindowsStoreUpdate([](double) {})));
}

TEST_F(PlatformOverChannel, RegistrationReplacesTheDefaultImplementation) {
    EXPECT_FALSE(platform.isDefaultImplementation());
    // Compares addresses: the context must hand out the very object that the registration holds,
    // not just some other implementation that is not the default.
    EXPECT_EQ(&platform, host.platform.get());
}

TEST_F(PlatformOverChannel, LegacyBiometricReadMapsEveryHostStatus) {
    // One host answer and the result it must give. An empty error or value means that the result
    // holds nullopt there, not an empty text.
    struct Case {
        const char *answer;
        BiometryGetStatus status;
        std::optional<QString> error;
        std::optional<QString> value;
    };
    // Status names match exactly: "ok" succeeds, while "OK" falls to otherError like "weird", a
    // missing status and a null answer. In that fallback the host's error text is kept when there
    // is one, so "boom" reaches the caller.
    const Case cases[] = {
        {R"({"status":"ok","itemValue":"secret"})", BiometryGetStatus::ok, {}, "secret"},
        {R"({"status":"user_cancelled"})", BiometryGetStatus::cancelledByUser, {}, {}},
        {R"({"status":"auth_failed"})", BiometryGetStatus::failedAuth, {}, {}},
        {R"({"status":"lockout"})", BiometryGetStatus::lockout, {}, {}},
        {R"({"status":"security_update_required"})",
         BiometryGetStatus::securityUpdateRequired,
         {},
         {}},
        {R"({"status":"device_busy"})", BiometryGetStatus::deviceBusy, {}, {}},
        {R"({"status":"device_not_present"})", BiometryGetStatus::missingDevice, {}, {}},
        {R"({"status":"not_enrolled"})", BiometryGetStatus::notEnrolled, {}, {}},
        {R"({"status":"disabled_by_policy"})", BiometryGetStatus::disabledByPolicy, {}, {}},
        {R"({"status":"weird","error":"boom"})", BiometryGetStatus::otherError, "boom", {}},
        {R"({"status":"OK"})", BiometryGetStatus::otherError, {}, {}},
        {R"({"error":"no status"})", BiometryGetStatus::otherError, "no status", {}},
        {"null", BiometryGetStatus::otherError, {}, {}},
    };
    for (const Case &c : cases) {
        // Each round gives the same method a new answer, which takes the place of the one before.
        fake.answer("getBiometricSecureItem", parse(c.answer));
        const BiometryGetResult result = await(
            platform.getBiometricSecureItem("user42.PASSWORD", "Prompt", "Cancel", "prod", true));
        EXPECT_EQ(result, (BiometryGetResult{c.status, c.error, c.value})) << c.answer;
    }
    // The call above also passed "prod" and true, but neither is among the arguments sent. The
    // comparison is exact, so starting to send either of them would fail here.
    const MethodCall call = fake.callsOf("getBiometricSecureItem").last();
    EXPECT_EQ(call.arguments.dump(),
              R"({"biometricPrompt":"Prompt","biometricPromptCancel":"Cancel",)"
              R"("itemKey":"user42.PASSWORD"})");
}

TEST_F(PlatformOverChannel, AvailabilityTextsMapByNameAndAnythingElseIsNotAvailable) {
    // The raw strings keep their JSON quotes, so they parse to texts, while null and 3 are other
    // JSON types. Wrong letter case and wrong type both end as notAvailable; neither raises an
    // error.
    const std::pair<const char *, BiometryAvailabilityStatus> cases[] = {
        {R"("available_and_enrolled")", BiometryAvailabilityStatus::availableAndEnrolled},
        {R"("available_but_not_enrolled")", BiometryAvailabilityStatus::availableButNotEnrolled},
        {R"("not_available")", BiometryAvailabilityStatus::notAvailable},
        {R"("disabled_by_policy")", BiometryAvailabilityStatus::disabledByPolicy},
        {R"("unimplemented_prior_to_windows10")",
         BiometryAvailabilityStatus::unimplementedPriorToWindows10},
        {R"("security_update_required")", BiometryAvailabilityStatus::securityUpdateRequired},
        {R"("unsupported_android_version")", BiometryAvailabilityStatus::unsupportedAndroidVersion},
        {R"("Available_And_Enrolled")", BiometryAvailabilityStatus::notAvailable},
        {"null", BiometryAvailabilityStatus::notAvailable},
        {"3", BiometryAvailabilityStatus::notAvailable},
    };
    for (const auto &[answer, expected] : cases) {
        fake.answer("getBiometryAvailability", parse(answer));
        EXPECT_EQ(await(platform.getBiometryAvailability()), expected) << answer;
    }
}

TEST(PlatformResults, KeychainAnswersReadStatusAndSuccessStrictly) {
    EXPECT_EQ(KeychainGetResult::fromHostAnswer(parse(R"({"itemValue":"v"})")),
              (KeychainGetResult{std::nullopt, false, "v"}))
        << "success absent means false";
    EXPECT_EQ(KeychainGetResult::fromHostAnswer(parse(R"({"success":true})")),
              (KeychainGetResult{std::nullopt, true, std::nullopt}));
    // A null answer is not an error here: it gives the same result as a default-constructed one.
    EXPECT_EQ(KeychainGetResult::fromHostAnswer(parse("null")), KeychainGetResult{});
    EXPECT_EQ(KeychainUpsertResult::fromHostAnswer(parse(R"({"status":"ok"})")).status,
              KeychainUpsertStatus::ok);
    EXPECT_EQ(KeychainUpsertResult::fromHostAnswer(parse(R"({"status":"OK","error":"e"})")),
              (KeychainUpsertResult{KeychainUpsertStatus::error, "e"}))
        << "the test for ok is case-sensitive";
}

TEST(PlatformResults, TextFormsNeverShowTheSecret) {
    // The secret is really set in both results, so a text form that printed it would fail the
    // exact comparison. An absent error is printed as null.
    const BiometryGetResult got{BiometryGetStatus::ok, std::nullopt, "hunter2"};
    EXPECT_EQ(got.toString(), "{status: BiometryGetStatus.ok, error: null}");
    const KeychainGetResult legacy{"oops", true, "hunter2"};
    EXPECT_EQ(legacy.toString(), "{success: true, error: oops}");
    EXPECT_EQ((BiometryUpsertResult{BiometryUpsertStatus::error, "x"}).toString(),
              "{status: BiometryUpsertStatus.error, error: x}");
    EXPECT_EQ((KeychainDeleteResult{std::nullopt, false}).toString(),
              "{success: false, error: null}");
    EXPECT_EQ(toString(BiometryAvailabilityStatus::unimplementedPriorToWindows10),
              "BiometryAvailabilityStatus.unimplementedPriorToWindows10");
}

TEST_F(PlatformOverChannel, LegacyAnswersRaiseTheHostErrorTextItself) {
    // The answer also claims success and carries a value, yet the error field wins: the call
    // throws and the value is not returned.
    fake.answer("decryptStringWithKey",
                parse(R"({"value":"x","authenticationSuccess":true,"error":"bad key"})"));
    try {
        await(platform.decryptStringWithKey("text", QByteArray(64, 'k')));
        // Without this line, a call that wrongly returned normally would let the test pass, since
        // the check in the catch block would not run.
        FAIL() << "expected the host's error";
    } catch (const HostError &error) {
        EXPECT_EQ(error.message(), "bad key");
    }

    // Two unusable answers are kept apart: null raises NullValueError, while an object of the
    // wrong shape, as in the next case, raises ChannelTypeError.
    fake.answer("signChallenge", parse("null"));
    EXPECT_THROW(await(platform.signChallenge("c", "k")), NullValueError);
    fake.answer("decryptStringWithPrivateKey", parse(R"({"plain":"x"})"));
    EXPECT_THROW(await(platform.decryptStringWithPrivateKey("c", "k")), ChannelTypeError);
    fake.answer("decryptStringWithKey", parse(R"({"authenticationSuccess":false})"));
    EXPECT_THROW(await(platform.decryptStringWithKey("c", "k")), ChannelTypeError)
        << "\"value\" is required even on failure";
}

TEST_F(PlatformOverChannel, LegacyDecryptionsCarryWhatTheHostReturned) {
    // A refused decryption is a result and not an exception. An empty value stays an empty text
    // next to the false flag, whereas the explicit null in the password case below gives the same
    // as DecryptionResult::error().
    fake.answer("decryptStringWithKey", parse(R"({"value":"","authenticationSuccess":false})"));
    EXPECT_EQ(await(platform.decryptStringWithKey("c", QByteArray(64, 'k'))),
              (DecryptionResult{false, QString("")}));
    fake.answer("decryptStringWithPassword",
                parse(R"({"value":null,"authenticationSuccess":false})"));
    EXPECT_EQ(await(platform.decryptStringWithPassword("c", "pw")), DecryptionResult::error());
    // The key is handed over as raw bytes and sent as Base64: 64 bytes, which is 512 bits, become
    // 88 characters under "key512Base64". The message itself goes out as it is.
    EXPECT_EQ(fake.callsOf("decryptStringWithKey").last().arguments.dump(),
              QStringLiteral(R"({"encryptedMessage":"c","key512Base64":"%1"})")
                  .arg(QString::fromLatin1(QByteArray(64, 'k').toBase64()))
                  .toStdString());
}

TEST_F(PlatformOverChannel, DerivedBitsIgnoreLineBreaksAndAlwaysAskForTheFixedParameters) {
    // Four rows of 16 bytes make 64, the length that the request asks for below.
    const QByteArray bits = QByteArray::fromHex("00112233445566778899aabbccddeeff"
                                                "00112233445566778899aabbccddeeff"
                                                "00112233445566778899aabbccddeeff"
                                                "00112233445566778899aabbccddeeff");
    QString wrapped = QString::fromLatin1(bits.toBase64());
    // The later position is filled first so that it does not shift the earlier one: both 40 and 10
    // count in the unbroken text. In the other order, this break would land before the original
    // character 39. The trailing space shows that blanks are dropped along with line breaks.
    wrapped.insert(40, QStringLiteral("\r\n "));
    wrapped.insert(10, QStringLiteral("\n"));
    ChannelValue answer = ChannelValue::object();
    answer["derivedBits"] = channelText(wrapped);
    fake.answer("deriveBitsFromPassword", answer);

    // The caller's 7 and 9 are deliberately odd: the request must still carry 50000 iterations and
    // 64 bytes, so both numbers are ignored. The salt is sent as Base64, its four bytes becoming
    // "c2FsdA==".
    EXPECT_EQ(await(platform.deriveBitsFromPassword("pw", "salt", 7, 9)), bits);
    const ChannelValue arguments = fake.callsOf("deriveBitsFromPassword").last().arguments;
    EXPECT_EQ(arguments.dump(),
              R"({"password":"pw","saltBase64":"c2FsdA==","iterationCount":50000,)"
              R"("outputByteLength":64})");
}

TEST_F(PlatformOverChannel, StoreUpdateForwardsProgressOnlyWhileItRuns) {
    std::vector<double> progress;
    // The scripted host calls back into the engine while it is still handling the install, which
    // is the time when the caller's callback is in place.
    fake.respond("installStoreUpdate", [&](const ChannelValue &) {
        fake.callEngine("storeUpdateProgress", 0.25);
        fake.callEngine("storeUpdateProgress", 1); // not a double: ignored
        fake.callEngine("storeUpdateProgress", 0.75);
        return ChannelValue(true);
    });
    EXPECT_TRUE(
        await(platform.installWindowsStoreUpdate([&](double p) { progress.push_back(p); })));
    EXPECT_EQ(progress, (std::vector<double>{0.25, 0.75}));

    // A null answer counts as not installed and gives false, without an error.
    fake.answer("installStoreUpdate", nullptr);
    EXPECT_FALSE(
        await(platform.installWindowsStoreUpdate([&](double p) { progress.push_back(p); })));

    // A host failure also becomes false here, unlike getDeviceType in the last test, where the
    // same exception type reaches the caller.
    fake.fail("installStoreUpdate", PlatformException("store", QString("no package")));
    EXPECT_FALSE(
        await(platform.installWindowsStoreUpdate([&](double p) { progress.push_back(p); })));
    // Both calls arrive with no install running. Progress of 0.5 would be a third entry if the
    // callback were still held, and an unknown method name must do no harm either. The two entries
    // are those of the first install.
    fake.callEngine("storeUpdateProgress", 0.5);
    fake.callEngine("somethingElse", 0.5);
    EXPECT_EQ(progress.size(), 2u) << "the callback slot is empty after the failed install";
}

TEST_F(PlatformOverChannel, PlainCallsPassArgumentsAndAnswersThrough) {
    // Null is a valid answer for this call and comes back as nullopt, whereas signChallenge treats
    // it as an error.
    fake.answer("getDeviceType", nullptr);
    EXPECT_EQ(await(platform.getDeviceType()), std::nullopt);
    fake.answer("getDeviceType", "laptop");
    EXPECT_EQ(await(platform.getDeviceType()), QString("laptop"));

    fake.answer("copySensitiveDataToClipboard", true);
    await(platform.copySensitiveDataToClipboard("s3cret", 45));
    EXPECT_EQ(fake.callsOf("copySensitiveDataToClipboard").last().arguments.dump(),
              R"({"textToCopy":"s3cret","secondsToLive":45})");

    const ChannelValue answer = parse(R"({"success":true,"responseStatusCode":200})");
    fake.answer("makeProxiedNativeRequest", answer);
    NativeRequest request;
    request.host = "example.org";
    request.scheme = "https";
    request.path = "/p?x=1";
    request.port = 443;
    request.method = "POST";
    request.data = "{}";
    request.acceptHeader = "application/json";
    request.timeoutSeconds = 10;
    // A list of pairs on this side, sent as a JSON object with the header names as its keys.
    request.headers = QList<std::pair<QString, QString>>{{"Content-Type", "application/json"}};
    // The host's answer comes back as the same channel value, not turned into a typed result.
    EXPECT_EQ(await(platform.sendNativeRequest(request)), answer);
    // Fields that were left unset are still sent: dataBytes as null and responseHeadersToFetch as
    // an empty list.
    EXPECT_EQ(fake.callsOf("makeProxiedNativeRequest").last().arguments.dump(),
              R"({"host":"example.org","scheme":"https","path":"/p?x=1","port":443,)"
              R"("method":"POST","data":"{}","dataBytes":null,"acceptHeader":"application/json",)"
              R"("timeoutSeconds":10,"headers":{"Content-Type":"application/json"},)"
              R"("responseHeadersToFetch":[]})");
}

TEST_F(PlatformOverChannel, ChannelFailuresReachTheCallerUnchanged) {
    // Here the channel call itself fails, so the exception arrives with its code and message
    // intact. An answer that does arrive but carries an error field raises HostError instead, as
    // in the decryption test above.
    fake.fail("getDeviceType", PlatformException("denied", QString("no")));
    try {
        await(platform.getDeviceType());
        FAIL() << "expected the platform error";
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), "denied");
        EXPECT_EQ(error.hostMessage(), QString("no"));
    }
    // Nothing answers a method the host does not know.
    EXPECT_THROW(await(platform.encryptToStringWithPublicKey("m", "k")), MissingPluginException);
}
