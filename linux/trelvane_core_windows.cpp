/*
 * Turns platform operations into calls on the method channel: mapOf packs the arguments, the
 * answer is awaited, and its fields are unpacked into the result type. The legacy cryptography
 * calls all pass through legacyAnswer, which raises on an unusable answer, so each of them only
 * reads its own fields. Most key storage is handed to m_keychain, which works on the same channel.
 * In the other direction, the host's progress reports arrive through the handler set by
 * installHostCallHandler and reach the callback held while a Store install runs.
 */
#include "linux/trelvane_core_windows.h"

#include "platform_interface/secret_text.h"
#include "utils/core_context.h"
#include "utils/data_folder.h"

namespace trelvane::host {

namespace {

// Ends the recursion of the overload below once no pairs are left. An odd number of members does
// not compile, as neither overload takes a map and a lone name.
void addMembers(ChannelValue &) {}

template <typename Value, typename... Rest>
void addMembers(ChannelValue &map, const char *name, Value &&value, Rest &&...rest) {
    // A name given twice keeps its last value.
    map[name] = ChannelValue(std::forward<Value>(value));
    addMembers(map, std::forward<Rest>(rest)...);
}

// A map of (name, value, name, value, …), members in the order given. (No braced lists: they
// trip GCC 12 inside coroutines.)
template <typename... Members> ChannelValue mapOf(Members &&...members) {
    ChannelValue map = ChannelValue::object();
    addMembers(map, std::forward<Members>(members)...);
    return map;
}

// Base64 is pure ASCII, so reading it as Latin-1 loses nothing.
QString base64(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// m_keychain is built from the members, since the parameters have already been moved from; this
// relies on m_channel and m_appDataRoot being declared before it. It also receives *this while
// m_filesDirs and m_progressCallback are not constructed yet, so its constructor must not use them
// through that reference.
TrelvaneCoreWindows::TrelvaneCoreWindows(std::shared_ptr<MethodChannel> channel,
                                         QString appDataRoot)
    : m_channel(std::move(channel)), m_appDataRoot(std::move(appDataRoot)),
      m_keychain(m_channel, *this, m_appDataRoot) {}

std::shared_ptr<TrelvaneCoreWindows>
TrelvaneCoreWindows::registerWith(CoreContext &context, std::shared_ptr<MethodChannel> channel) {
    auto platform =
        std::make_shared<TrelvaneCoreWindows>(std::move(channel), context.appDataRoot());
    TrelvaneCorePlatform::setInstance(context, platform);
    // Must come after make_shared: inside the constructor weak_from_this() would still be empty,
    // and each host call would be dropped.
    platform->installHostCallHandler();
    return platform;
}

void TrelvaneCoreWindows::installHostCallHandler() {
    // The channel keeps the handler and this object keeps the channel, so a strong pointer here
    // would form a cycle and neither would be freed. Once the object is gone, host calls are
    // ignored; while one is handled, the locked pointer keeps the object alive.
    std::weak_ptr<TrelvaneCoreWindows> self = weak_from_this();
    m_channel->setMethodCallHandler([self](const MethodCall &call) {
        if (auto platform = self.lock()) {
            platform->handleHostCall(call);
        }
    });
}

void TrelvaneCoreWindows::handleHostCall(const MethodCall &call) {
    // Progress counts only as a floating-point number: 0.5 is passed on, an integer 1 is ignored.
    // A report arriving while no install has set a callback is ignored too.
    if (call.method == QLatin1String("storeUpdateProgress") && m_progressCallback &&
        call.arguments.is_number_float()) {
        m_progressCallback(call.arguments.get<double>());
    }
}

// ---- Key storage ----

QCoro::Task<KeychainGetResult> TrelvaneCoreWindows::getKeychainItem(QString itemKey,
                                                                    QString flavorName, bool) {
    // The legacy flag is not looked at: every read goes to the legacy item.
    co_return co_await m_keychain.readLegacyItem(itemKey, flavorName);
}

QCoro::Task<KeychainDeleteResult>
TrelvaneCoreWindows::deleteKeychainItem(QString itemKey, QString flavorName, bool legacy) {
    // A key ending in "PASSWORD" is deleted as a secure value even when legacy is set. The match
    // is case-sensitive, so with legacy set "A_PASSWORD" goes to deleteSecureValue and
    // "A_password" to deleteLegacyItem.
    if (legacy && !itemKey.endsWith(QLatin1String("PASSWORD"))) {
        co_return co_await m_keychain.deleteLegacyItem(itemKey, flavorName);
    }
    co_return co_await m_keychain.deleteSecureValue(itemKey, flavorName);
}

QCoro::Task<BiometryGetResult>
TrelvaneCoreWindows::getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                            QString biometricPromptCancel, QString flavorName,
                                            bool legacy) {
    if (!legacy) {
        co_return co_await m_keychain.retrieveBiometricSecureValue(
            itemKey, biometricPrompt, biometricPromptCancel, flavorName);
    }
    // The legacy item is read by the host itself, which is not told the flavour: flavorName only
    // matters on the path above.
    const ChannelValue answer = co_await m_channel->invokeMethod(
        QStringLiteral("getBiometricSecureItem"),
        mapOf("biometricPrompt", channelText(biometricPrompt), "biometricPromptCancel",
              channelText(biometricPromptCancel), "itemKey", channelText(itemKey)));
    co_return BiometryGetResult::fromHostAnswer(answer);
}

QCoro::Task<BiometryUpsertResult>
TrelvaneCoreWindows::upsertBiometricSecureItem(QString itemKey, QString itemValue,
                                               QString flavorName) {
    co_return co_await m_keychain.upsertBiometricSecureValue(itemKey, itemValue, flavorName);
}

QCoro::Task<BiometryAvailabilityStatus> TrelvaneCoreWindows::getBiometryAvailability() {
    const ChannelValue answer =
        co_await m_channel->invokeMethod(QStringLiteral("getBiometryAvailability"));
    co_return biometryAvailabilityFromHost(answer);
}

// ---- Device, folders, clipboard, Store ----

QCoro::Task<std::optional<QString>> TrelvaneCoreWindows::getDeviceType() {
    const ChannelValue answer = co_await m_channel->invokeMethod(QStringLiteral("getDeviceType"));
    // A null answer is a valid result here, unlike in legacyAnswer, where it raises.
    if (answer.is_null()) {
        co_return std::nullopt;
    }
    co_return textOf(answer, "getDeviceType");
}

QCoro::Task<std::optional<QString>> TrelvaneCoreWindows::getFilesDir(QString flavorName) {
    // Only successes are kept, so a failed lookup is tried again at the next call. Two calls for
    // one flavour that overlap at the co_await below may both miss and both resolve it; the second
    // insert then replaces the first.
    if (auto it = m_filesDirs.constFind(flavorName); it != m_filesDirs.constEnd()) {
        co_return *it;
    }
    const std::optional<QString> folder =
        co_await getFilesDirImplementation(m_appDataRoot, flavorName);
    // The result is never an empty optional: a folder that cannot be resolved raises instead.
    if (!folder) {
        throw NullValueError(QStringLiteral("getFilesDir: no local application data folder"));
    }
    m_filesDirs.insert(flavorName, *folder);
    co_return *folder;
}

QCoro::Task<void> TrelvaneCoreWindows::copySensitiveDataToClipboard(QString text,
                                                                    qint64 secondsToLive) {
    // The answer is discarded, but an exception from the channel still reaches the caller.
    co_await m_channel->invokeMethod(
        QStringLiteral("copySensitiveDataToClipboard"),
        mapOf("textToCopy", channelText(text), "secondsToLive", secondsToLive));
}

QCoro::Task<bool> TrelvaneCoreWindows::installWindowsStoreUpdate(ProgressCallback onProgress) {
    // The handler and the callback are both set before the host is asked, so that progress
    // reported during the install finds them.
    installHostCallHandler();
    m_progressCallback = std::move(onProgress);
    bool installed = false;
    try {
        const ChannelValue answer =
            co_await m_channel->invokeMethod(QStringLiteral("installStoreUpdate"));
        // Only a boolean true means installed; null, a number or a text counts as false.
        installed = answer.is_boolean() && answer.get<bool>();
    } catch (const std::exception &) {
        // A failed call is reported as "not installed" rather than raised. Swallowing the
        // exception also lets control reach the reset of the callback below, so later reports no
        // longer call it.
        installed = false;
    }
    m_progressCallback = nullptr;
    co_return installed;
}

QCoro::Task<QString> TrelvaneCoreWindows::protectForCurrentUser(QString text) {
    co_return co_await m_keychain.protectForCurrentUser(text);
}

QCoro::Task<QString> TrelvaneCoreWindows::unprotectForCurrentUser(QString protectedText) {
    co_return co_await m_keychain.unprotectForCurrentUser(protectedText);
}

QCoro::Task<ChannelValue> TrelvaneCoreWindows::sendNativeRequest(NativeRequest request) {
    // The answer is returned unchecked, so a failed request comes back as an ordinary map with
    // "success" false, which the caller must test.
    co_return co_await m_channel->invokeMethod(QStringLiteral("makeProxiedNativeRequest"),
                                               request.toChannelArguments());
}

// ---- Legacy cryptography ----

QCoro::Task<ChannelValue> TrelvaneCoreWindows::legacyAnswer(QString method,
                                                            ChannelValue arguments) {
    // The method name is taken by value, so it is still valid after the suspension, when the
    // messages below are built from it.
    ChannelValue answer = co_await m_channel->invokeMethod(method, std::move(arguments));
    if (answer.is_null()) {
        throw NullValueError(method + QStringLiteral(": the host answered nothing"));
    }
    if (!answer.is_object()) {
        throw ChannelTypeError(method + QStringLiteral(": the answer is not a map"));
    }
    // An "error" member that is null counts as no error.
    if (auto error = answer.find("error"); error != answer.end() && !error->is_null()) {
        // An error that is not text is raised as its JSON: {"error": {"code": 5}} gives the
        // message {"code":5}.
        throw HostError(error->is_string() ? textOf(*error)
                                           : QString::fromStdString(error->dump()));
    }
    co_return answer;
}

QCoro::Task<QString> TrelvaneCoreWindows::encryptToStringWithKey(QString message, QByteArray key) {
    const ChannelValue answer =
        co_await legacyAnswer(QStringLiteral("encryptToStringWithKey"),
                              mapOf("message", channelText(message), "key512Base64",
                                    base64SecretText(key).intoChannelValue()));
    co_return requiredText(answer, "encryptedMessage");
}

QCoro::Task<DecryptionResult> TrelvaneCoreWindows::decryptStringWithKey(QString encryptedMessage,
                                                                        QByteArray key) {
    const ChannelValue answer =
        co_await legacyAnswer(QStringLiteral("decryptStringWithKey"),
                              mapOf("encryptedMessage", channelText(encryptedMessage),
                                    "key512Base64", base64SecretText(key).intoChannelValue()));
    // A failed authentication is not raised but returned in the result, so the caller must check
    // it before using the value. The text is required even then.
    QString value = requiredText(answer, "value");
    const bool authenticated = requiredBool(answer, "authenticationSuccess");
    co_return DecryptionResult(authenticated, std::move(value));
}

QCoro::Task<DecryptionResult>
TrelvaneCoreWindows::decryptStringWithPassword(QString encryptedMessage, QString password) {
    const ChannelValue answer =
        co_await legacyAnswer(QStringLiteral("decryptStringWithPassword"),
                              mapOf("encryptedMessage", channelText(encryptedMessage), "password",
                                    channelText(password)));
    // Unlike in decryptStringWithKey, the host may leave the value out here, for example beside a
    // false "authenticationSuccess".
    std::optional<QString> value = optionalText(answer, "value");
    const bool authenticated = requiredBool(answer, "authenticationSuccess");
    co_return DecryptionResult(authenticated, std::move(value));
}

QCoro::Task<QString> TrelvaneCoreWindows::computePasswordChallengeResponse(QString password,
                                                                           QString challengeBase64,
                                                                           QString saltBase64) {
    const ChannelValue answer =
        co_await legacyAnswer(QStringLiteral("computePasswordChallengeResponse"),
                              mapOf("password", channelText(password), "passwordChallengeBase64",
                                    channelText(challengeBase64), "passwordDerivationSaltBase64",
                                    channelText(saltBase64)));
    co_return requiredText(answer, "challengeResponse");
}

// The caller's iteration count and output length are ignored: asking for 32 bytes still requests
// 64 from the host, after 50000 iterations.
QCoro::Task<QByteArray>
TrelvaneCoreWindows::deriveBitsFromPassword(QString password, QByteArray salt, qint64, qint64) {
    // The host is always asked for the generation's fixed parameters.
    const ChannelValue answer = co_await legacyAnswer(
        QStringLiteral("deriveBitsFromPassword"),
        mapOf("password", channelText(password), "saltBase64", channelText(base64(salt)),
              "iterationCount", qint64{50000}, "outputByteLength", qint64{64}));
    // Drops everything outside the Base64 alphabet, such as line breaks, which the strict decoding
    // below would refuse: "QUJD\r\nREVG" becomes "QUJDREVG" and decodes to "ABCDEF".
    QByteArray kept;
    for (const QChar c : requiredText(answer, "derivedBits")) {
        const char16_t u = c.unicode();
        // Compares the whole UTF-16 unit, so U+0141, whose low byte equals 'A', is dropped;
        // whatever passes is ASCII and survives the cast to char.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '/' || u == '+' || u == '=') {
            kept.append(static_cast<char>(u));
        }
    }
    // What can still fail after the filter is the padding, such as a '=' in the middle. An empty
    // text decodes to an empty array without an error, and the decoded length is not compared with
    // the 64 bytes requested.
    auto decoded = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw ChannelTypeError(QStringLiteral("\"derivedBits\" is not Base64"));
    }
    // The explicit move is needed because a member of a local variable is not moved implicitly on
    // return.
    co_return std::move(decoded.decoded);
}

QCoro::Task<QString> TrelvaneCoreWindows::signChallenge(QString challengeBase64,
                                                        QString privateKeyBase64) {
    const ChannelValue answer = co_await legacyAnswer(
        QStringLiteral("signChallenge"), mapOf("challengeBase64", channelText(challengeBase64),
                                               "privateKeyBase64", channelText(privateKeyBase64)));
    co_return requiredText(answer, "signedChallenge");
}

QCoro::Task<QString> TrelvaneCoreWindows::encryptToStringWithPublicKey(QString message,
                                                                       QString publicKeyBase64) {
    const ChannelValue answer = co_await legacyAnswer(
        QStringLiteral("encryptToStringWithPublicKey"),
        mapOf("message", channelText(message), "publicKeyBase64", channelText(publicKeyBase64)));
    co_return requiredText(answer, "ciphertext");
}

QCoro::Task<QString> TrelvaneCoreWindows::decryptStringWithPrivateKey(QString ciphertext,
                                                                      QString privateKeyBase64) {
    const ChannelValue answer =
        co_await legacyAnswer(QStringLiteral("decryptStringWithPrivateKey"),
                              mapOf("ciphertext", channelText(ciphertext), "privateKeyBase64",
                                    channelText(privateKeyBase64)));
    // There is no authentication flag in this answer: a failure the host reports under "error" has
    // already been raised by legacyAnswer.
    co_return requiredText(answer, "plaintext");
}

} // namespace trelvane::host
