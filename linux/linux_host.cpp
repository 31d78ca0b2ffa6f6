/*
 * Answers named method calls natively on Linux: stored items, device type, clipboard, HTTP
 * requests and the legacy cipher. handleMethodCall looks the name up in a table built by the
 * constructor, runs the member function found there on the call's arguments, and wipes those
 * arguments before the result or the exception leaves. Failures take two routes: malformed
 * arguments leave as exceptions, while store and cipher failures become ordinary answers with an
 * error text. Password and whole-message cipher work is awaited on a worker; the RSA methods
 * finish on the calling thread. registerLinuxHost builds the host first, then the channel over it,
 * then the platform over the channel.
 */
#include "linux/linux_host.h"

#include "linux/legacy_cipher.h"
#include "linux/trelvane_core_windows.h"
#include "platform_interface/secret_text.h"
#include "utils/core_context.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <memory>

namespace trelvane::host {

namespace {

// The cipher handlers return this from their LegacyCipherError catch, so a caller gets a normal
// answer whose "error" member holds the text, not an exception.
ChannelValue errorAnswer(const QString &error) {
    ChannelValue answer = ChannelValue::object();
    answer["error"] = channelText(error);
    return answer;
}

ChannelValue oneMember(const char *name, ChannelValue value) {
    ChannelValue answer = ChannelValue::object();
    answer[name] = std::move(value);
    return answer;
}

QString failureText(const std::exception &failure) {
    return QString::fromUtf8(failure.what());
}

// Throws the same exception type as the cipher, so handlers call it inside their try block and bad
// Base64 ends in errorAnswer like any cipher failure. The message names the member, which tells
// the caller which argument was malformed.
QByteArray base64Argument(const ChannelValue &arguments, const char *member) {
    std::optional<QByteArray> decoded = LegacyCipher::fromBase64(requiredText(arguments, member));
    if (!decoded) {
        throw LegacyCipherError(std::string("\"") + member + "\" is not Base64");
    }
    // The explicit move is needed: *decoded is a reference into the optional, not a local
    // variable, so a plain return would copy.
    return std::move(*decoded);
}

// The 64-byte key of the legacy cipher, decoded from the argument and wiped when done with.
class KeyArgument {
  public:
    // Takes the key's text out of the call's arguments, which is why they are passed as non-const.
    // If decoding fails the constructor throws and the destructor does not run, but m_key is still
    // empty at that point.
    KeyArgument(ChannelValue &arguments, const char *member) {
        const SecretText text = takeRequiredSecretText(arguments, member);
        std::optional<QByteArray> decoded = decodeSecretBase64(text.view());
        if (!decoded) {
            throw LegacyCipherError(std::string("\"") + member + "\" is not Base64");
        }
        m_key = std::move(*decoded);
    }
    ~KeyArgument() { wipeBytes(m_key); }
    // Not copyable, so one object owns the key and its destructor is the one place that wipes it.
    // Jobs that need to be copied share it through a shared_ptr.
    KeyArgument(const KeyArgument &) = delete;
    KeyArgument &operator=(const KeyArgument &) = delete;
    // Hands out a reference, valid only while this object lives. A QByteArray copied from it could
    // outlive the object and would not be covered by the destructor.
    const QByteArray &bytes() const { return m_key; }

  private:
    QByteArray m_key;
};

// SMBIOS chassis types, grouped as the device metadata tells them apart.
std::optional<QString> deviceTypeOfChassis(int chassis) {
    switch (chassis) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 13:
    case 15:
    case 16:
    case 24:
    case 35:
    case 36:
        return QStringLiteral("desktop");
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 31:
    case 32:
        return QStringLiteral("laptop");
    case 30:
        return QStringLiteral("tablet");
    case 17:
    case 23:
    case 25:
    case 28:
    case 29:
        return QStringLiteral("server");
    // Numbers outside the groups, such as 1 or 2, give no type; getDeviceType then answers null
    // and does not guess.
    default:
        return std::nullopt;
    }
}

} // namespace

LinuxHostOptions LinuxHostOptions::forContext(const CoreContext &context) {
    LinuxHostOptions options;
    // The context's own root decides both settings together. With the root "/tmp/a" the folder
    // becomes "/tmp/a/config/Trelvane/keys" and the Secret Service is off. With an empty root the
    // folder lies under the user's configuration location and the service is on; the folder is set
    // in that case too.
    if (!context.appDataRoot().isEmpty()) {
        options.keyStore.fallbackFolder =
            QDir(context.appDataRoot()).filePath(QStringLiteral("config/Trelvane/keys"));
        options.keyStore.useSecretService = false;
    } else {
        options.keyStore.fallbackFolder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath(QStringLiteral("Trelvane/keys"));
        options.keyStore.useSecretService = true;
    }
    return options;
}

// m_keyStore is built from m_options, not from the parameter, which has been moved from by then.
// This relies on m_options being declared before m_keyStore in the class, since members are
// initialised in declaration order.
LinuxHost::LinuxHost(LinuxHostOptions options)
    : m_options(std::move(options)), m_keyStore(m_options.keyStore) {
    // The keys are the method names as they arrive on the channel, so they must match the caller's
    // spelling exactly. A new handler needs an entry here, or handleMethodCall reports it as not
    // implemented.
    m_handlers = {
        {QStringLiteral("getBiometricSecureItem"), &LinuxHost::getBiometricSecureItem},
        {QStringLiteral("upsertBiometricSecureItem"), &LinuxHost::upsertBiometricSecureItem},
        {QStringLiteral("getKeychainItem"), &LinuxHost::getKeychainItem},
        {QStringLiteral("getBiometryAvailability"), &LinuxHost::getBiometryAvailability},
        {QStringLiteral("getDeviceType"), &LinuxHost::getDeviceType},
        {QStringLiteral("copySensitiveDataToClipboard"), &LinuxHost::copySensitiveDataToClipboard},
        {QStringLiteral("installStoreUpdate"), &LinuxHost::installStoreUpdate},
        {QStringLiteral("makeProxiedNativeRequest"), &LinuxHost::makeProxiedNativeRequest},
        {QStringLiteral("encryptToStringWithKey"), &LinuxHost::encryptToStringWithKey},
        {QStringLiteral("decryptStringWithKey"), &LinuxHost::decryptStringWithKey},
        {QStringLiteral("decryptStringWithPassword"), &LinuxHost::decryptStringWithPassword},
        {QStringLiteral("computePasswordChallengeResponse"),
         &LinuxHost::computePasswordChallengeResponse},
        {QStringLiteral("deriveBitsFromPassword"), &LinuxHost::deriveBitsFromPassword},
        {QStringLiteral("signChallenge"), &LinuxHost::signChallenge},
        {QStringLiteral("encryptToStringWithPublicKey"), &LinuxHost::encryptToStringWithPublicKey},
        {QStringLiteral("decryptStringWithPrivateKey"), &LinuxHost::decryptStringWithPrivateKey},
    };
}

QCoro::Task<ChannelValue> LinuxHost::handleMethodCall(MethodCall call) {
    const auto it = m_handlers.constFind(call.method);
    if (it == m_handlers.constEnd()) {
        // This is a coroutine, so the exception reaches the caller through the returned task when
        // it is awaited.
        throw MissingPluginException(
            QStringLiteral("No implementation found for method %1 on channel %2")
                .arg(call.method, kTrelvaneCoreChannelName));
    }
    // Moved into this coroutine's frame, because handlers keep a reference to the arguments across
    // their own suspensions. The frame stays alive until the handler has finished.
    ChannelValue arguments = std::move(call.arguments);
    ChannelValue answer;
    // A failure is kept here and rethrown later, so that success and failure both pass through the
    // wipe below.
    std::exception_ptr failure;
    try {
        answer = co_await (this->*(*it))(arguments);
    } catch (const ChannelTypeError &badArguments) {
        // Only malformed arguments are translated, to the code "bad_arguments"; other exceptions
        // are passed on unchanged by the catch-all.
        failure = std::make_exception_ptr(
            PlatformException(QStringLiteral("bad_arguments"), badArguments.message()));
    } catch (...) {
        failure = std::current_exception();
    }
    wipeChannelValue(arguments);
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Moved because the answer may hold a released item, and a copy would leave a second one
    // behind in this frame.
    co_return std::move(answer);
}

// ---- Protected store ----
// There is no biometric prompt on this desktop (availability says so); an item is released to the
// user's own session, which the Secret Service or the private file already restricts to them.

QCoro::Task<ChannelValue> LinuxHost::getBiometricSecureItem(ChannelValue &arguments) {
    // Read outside the try block, so a missing key is reported as a bad argument and not as a
    // store failure with status "error".
    const QString itemKey = requiredText(arguments, "itemKey");
    ChannelValue answer = ChannelValue::object();
    try {
        std::optional<SecretText> value = co_await m_keyStore.read(itemKey);
        answer["status"] = "ok";
        // An item that does not exist is not an error: the status stays "ok" and "itemValue" is
        // simply left out.
        if (value) {
            answer["itemValue"] = value->intoChannelValue();
        }
    } catch (const std::exception &failure) {
        answer["status"] = "error";
        answer["error"] = channelText(failureText(failure));
    }
    co_return std::move(answer); // moved: it may carry the item
}

QCoro::Task<ChannelValue> LinuxHost::upsertBiometricSecureItem(ChannelValue &arguments) {
    const QString itemKey = requiredText(arguments, "itemKey");
    // Takes the secret out of the arguments; it is then moved into the store's write, so this
    // handler keeps no copy.
    SecretText itemValue = takeRequiredSecretText(arguments, "itemValue");
    ChannelValue answer = ChannelValue::object();
    try {
        co_await m_keyStore.write(itemKey, std::move(itemValue));
        answer["status"] = "ok";
    } catch (const std::exception &failure) {
        answer["status"] = "error";
        answer["error"] = channelText(failureText(failure));
    }
    co_return answer;
}

// Reads the same store as getBiometricSecureItem, so an item written by upsertBiometricSecureItem
// is found by either. Only the answer's form differs: a boolean "success" in place of the "status"
// text.
QCoro::Task<ChannelValue> LinuxHost::getKeychainItem(ChannelValue &arguments) {
    const QString itemKey = requiredText(arguments, "itemKey");
    ChannelValue answer = ChannelValue::object();
    try {
        std::optional<SecretText> value = co_await m_keyStore.read(itemKey);
        answer["success"] = true;
        if (value) {
            answer["itemValue"] = value->intoChannelValue();
        }
    } catch (const std::exception &failure) {
        answer["success"] = false;
        answer["error"] = channelText(failureText(failure));
    }
    co_return std::move(answer); // moved: it may carry the item
}

QCoro::Task<ChannelValue> LinuxHost::getBiometryAvailability(ChannelValue &) {
    co_return ChannelValue("not_available");
}

// ---- Device, clipboard, Store, HTTP ----

QCoro::Task<ChannelValue> LinuxHost::getDeviceType(ChannelValue &) {
    QFile file(m_options.chassisTypeFile);
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // The file's content is trimmed of its line end before parsing: "10\n" becomes 10 and is
        // answered as "laptop". The ok flag separates a real number from text that does not parse,
        // which would also yield 0.
        const int chassis = file.readAll().trimmed().toInt(&ok);
        if (ok) {
            if (const std::optional<QString> type = deviceTypeOfChassis(chassis)) {
                co_return channelText(*type);
            }
        }
    }
    // Reached when the file cannot be opened, holds no number, or holds a number without a group.
    co_return ChannelValue(nullptr);
}

QCoro::Task<ChannelValue> LinuxHost::copySensitiveDataToClipboard(ChannelValue &arguments) {
    // Taken out of the call, and wiped once the clipboard holds its own copy.
    const SecretText text = takeRequiredSecretText(arguments, "textToCopy");
    // The view's size is passed explicitly, so the conversion does not depend on a terminating
    // zero. Both arguments are evaluated before copy runs, so a bad "secondsToLive" throws while
    // the clipboard is still untouched.
    m_clipboard.copy(
        QString::fromUtf8(text.view().data(), static_cast<qsizetype>(text.view().size())),
        requiredInt(arguments, "secondsToLive"));
    co_return ChannelValue(true);
}

QCoro::Task<ChannelValue> LinuxHost::installStoreUpdate(ChannelValue &) {
    co_return ChannelValue(false);
}

QCoro::Task<ChannelValue> LinuxHost::makeProxiedNativeRequest(ChannelValue &arguments) {
    // The client takes the arguments by value, so its own coroutine holds them for the whole
    // request. Its answer, including one with "success" false, is passed on as it is.
    co_return co_await m_http.makeProxiedNativeRequest(std::move(arguments));
}

// ---- Legacy cipher ----

// A password-less vault's whole file passes through these two on each write and unlock: the
// cipher runs on a worker, as the platform's own host program answers apart from the window. The
// key is wiped when the job lets go of it.
QCoro::Task<ChannelValue> LinuxHost::encryptToStringWithKey(ChannelValue &arguments) {
    try {
        // Capturing already decodes the key, so malformed Base64 is caught here before any worker
        // is involved. KeyArgument cannot be copied; the shared_ptr keeps the closure copyable
        // while there is still one key to wipe.
        auto job = [message = requiredText(arguments, "message"),
                    key = std::make_shared<const KeyArgument>(arguments, "key512Base64")] {
            return LegacyCipher::encryptWithKey(message, key->bytes());
        };
        const QString sealed = co_await runOnWorker(std::move(job));
        co_return oneMember("encryptedMessage", channelText(sealed));
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

QCoro::Task<ChannelValue> LinuxHost::decryptStringWithKey(ChannelValue &arguments) {
    try {
        auto job = [text = requiredText(arguments, "encryptedMessage"),
                    key = std::make_shared<const KeyArgument>(arguments, "key512Base64")] {
            return LegacyCipher::decryptWithKey(text, key->bytes());
        };
        const std::optional<QString> plain = co_await runOnWorker(std::move(job));
        ChannelValue answer = ChannelValue::object();
        // An empty optional means authentication failed, yet "value" is then an empty text.
        // Callers must look at "authenticationSuccess" to tell that from a message that really was
        // empty.
        answer["value"] = channelText(plain.value_or(QString()));
        answer["authenticationSuccess"] = plain.has_value();
        co_return answer;
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

QCoro::Task<ChannelValue> LinuxHost::decryptStringWithPassword(ChannelValue &arguments) {
    const QString text = requiredText(arguments, "encryptedMessage");
    const QString password = requiredText(arguments, "password");
    try {
        // Closures are named before the co_await: GCC 12 destroys one written inside it twice.
        auto decrypt = [text, password]() {
            return LegacyCipher::decryptWithPassword(text, password);
        };
        const std::optional<QString> plain = co_await runOnWorker(std::move(decrypt));
        ChannelValue answer = ChannelValue::object();
        // Passes the optional on as it is, unlike decryptStringWithKey, which puts an empty text
        // in place of a missing result.
        answer["value"] = channelOptionalText(plain);
        answer["authenticationSuccess"] = plain.has_value();
        co_return answer;
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

QCoro::Task<ChannelValue> LinuxHost::computePasswordChallengeResponse(ChannelValue &arguments) {
    try {
        const QString password = requiredText(arguments, "password");
        const QByteArray challenge = base64Argument(arguments, "passwordChallengeBase64");
        const QByteArray salt = base64Argument(arguments, "passwordDerivationSaltBase64");
        // Captures by value, so the job owns its inputs and does not refer to this frame or to the
        // call's arguments while it runs on the worker.
        auto respond = [password, challenge, salt]() {
            return LegacyCipher::passwordChallengeResponse(password, challenge, salt);
        };
        const QString response = co_await runOnWorker(std::move(respond));
        co_return oneMember("challengeResponse", channelText(response));
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

QCoro::Task<ChannelValue> LinuxHost::deriveBitsFromPassword(ChannelValue &arguments) {
    try {
        const QString password = requiredText(arguments, "password");
        const QByteArray salt = base64Argument(arguments, "saltBase64");
        const qint64 iterations = requiredInt(arguments, "iterationCount");
        const qint64 length = requiredInt(arguments, "outputByteLength");
        // Checked as 64-bit values, before the casts to int below: 4294967297 iterations would
        // otherwise narrow to 1. The limits themselves are allowed, so 10,000,000 passes and
        // 10,000,001 does not. The upper bounds also cap the work and memory one call can ask for.
        // The exception is caught below and becomes an error answer, not "bad_arguments".
        if (iterations < 1 || iterations > 10'000'000 || length < 1 || length > 1024) {
            throw LegacyCipherError("unusable key derivation parameters");
        }
        auto derive = [password, salt, iterations, length]() {
            return LegacyCipher::deriveBits(password, salt, static_cast<int>(iterations),
                                            static_cast<int>(length));
        };
        const QByteArray bits = co_await runOnWorker(std::move(derive));
        // Base64 is plain ASCII, so the Latin-1 conversion loses nothing; 32 derived bytes become
        // 44 characters.
        co_return oneMember("derivedBits", channelText(QString::fromLatin1(bits.toBase64())));
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

QCoro::Task<ChannelValue> LinuxHost::signChallenge(ChannelValue &arguments) {
    try {
        const QByteArray challenge = base64Argument(arguments, "challengeBase64");
        const QByteArray key = base64Argument(arguments, "privateKeyBase64");
        // Signs directly on the calling thread: nothing here suspends, so the answer is ready as
        // soon as the signature is.
        co_return oneMember(
            "signedChallenge",
            channelText(QString::fromLatin1(LegacyCipher::rsaSign(challenge, key).toBase64())));
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

QCoro::Task<ChannelValue> LinuxHost::encryptToStringWithPublicKey(ChannelValue &arguments) {
    try {
        const QString message = requiredText(arguments, "message");
        const QByteArray key = base64Argument(arguments, "publicKeyBase64");
        // The cipher's result is already text, so it needs no Base64 step here, unlike the raw
        // signature bytes in signChallenge.
        co_return oneMember("ciphertext", channelText(LegacyCipher::rsaEncrypt(message, key)));
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

QCoro::Task<ChannelValue> LinuxHost::decryptStringWithPrivateKey(ChannelValue &arguments) {
    try {
        // This member must be Base64 although its name, unlike the key's, does not say so.
        const QByteArray ciphertext = base64Argument(arguments, "ciphertext");
        const QByteArray key = base64Argument(arguments, "privateKeyBase64");
        // There is no "authenticationSuccess" member here: a failed decryption is reported solely
        // through the error answer.
        co_return oneMember("plaintext", channelText(LegacyCipher::rsaDecrypt(ciphertext, key)));
    } catch (const LegacyCipherError &failure) {
        co_return errorAnswer(failureText(failure));
    }
}

// ---- Registration ----

RegisteredLinuxHost registerLinuxHost(CoreContext &context) {
    return registerLinuxHost(context, LinuxHostOptions::forContext(context));
}

// Taking the options from the caller allows a different chassis file or key store than forContext
// would choose. The steps must keep this order, as each object is built from the one before; the
// returned struct shares ownership of all three.
RegisteredLinuxHost registerLinuxHost(CoreContext &context, LinuxHostOptions options) {
    RegisteredLinuxHost registered;
    registered.host = std::make_shared<LinuxHost>(std::move(options));
    registered.channel = std::make_shared<MethodChannel>(kTrelvaneCoreChannelName, registered.host);
    registered.platform = TrelvaneCoreWindows::registerWith(context, registered.channel);
    return registered;
}

} // namespace trelvane::host
