/*
 * Keeps secrets in per-flavor files, encrypted under one random application key that the host
 * stores behind the method channel. Storing a value fetches that key without a prompt, has it
 * created if the host has none, then encrypts and writes the file; reading it back obtains the key
 * through the host's biometric call and decrypts. The same key also encrypts text that callers
 * keep themselves. Paths that may create the key share a mutex, because a second key would make
 * data under the first unreadable. TrelvaneKeychain sits apart: it forwards to the platform
 * instance and turns exceptions into one type per operation.
 */
#include "cryptography/trelvane_keychain.h"

#include "cryptography/secure_bytes.h"
#include "exceptions/trelvane_core_exception.h"
#include "platform_interface/method_channel.h"
#include "platform_interface/secret_text.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"
#include "utils/data_folder.h"
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

namespace trelvane {

namespace {

const QString kProtectedFilePrefix = QStringLiteral("KEYCHAIN_PROTECTED_");
const QString kLegacyFilePrefix = QStringLiteral("keychain_");
const QString kAppKeyNullText = QStringLiteral(
    "WINDOWS KEYCHAIN WRAPPER ERROR: BiometricAppKey was null while protected value was not!");
const QString kNotAuthenticatedText =
    QStringLiteral("WINDOWS KEYCHAIN WRAPPER ERROR: the protected value could not be "
                   "authenticated or decrypted. This is very unexpected.");
// Counts raw bytes, before Base64; as padded Base64 text they would take 88 characters (22 groups
// of four).
constexpr int kAppKeyLength = 64;

// Reads the message as UTF-8, which matches the toStdString() conversion in KeychainError, so
// non-ASCII text survives the round trip.
QString textOfFailure(const std::exception &failure) {
    return QString::fromUtf8(failure.what());
}

// Derives from std::runtime_error so that the std::exception handlers in the public methods catch
// it and pass its text on.
class KeychainError : public std::runtime_error {
  public:
    explicit KeychainError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Throws rather than returning a flag, so the path builders stop before any path exists.
void checkItemKey(const QString &itemKey) {
    // Item keys become file names: none may reach outside the data folder.
    if (!isPlainFileName(itemKey)) {
        throw KeychainError(QStringLiteral("Invalid item key"));
    }
}

SecureBytes keyOfBase64(const SecretText &text) {
    std::optional<QByteArray> decoded = decodeSecretBase64(text.view());
    if (!decoded) {
        throw KeychainError(QStringLiteral("The application key is not valid Base64"));
    }
    SecureBytes key = SecureBytes::fromByteArray(*decoded);
    // QByteArray does not clear its memory when freed, so the decoded key is overwritten here.
    // This has to follow the line above, or the returned key would be built from wiped bytes.
    wipeBytes(*decoded);
    return key;
}

// The key as the platform's cipher takes it: a view of the guarded bytes, not a copy.
QByteArray viewOf(const SecureBytes &key) {
    // fromRawData neither copies nor owns the bytes, so the SecureBytes must outlive the view.
    // Callers keep the key as a local of their coroutine, which stays alive while the cipher call
    // is suspended.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(key.data()),
                                   static_cast<qsizetype>(key.size()));
}

// Callers may add further fields to the returned object, as setBiometricAppKeyInTPM does with
// itemValue.
ChannelValue itemKeyArguments(const QString &itemKey) {
    ChannelValue arguments = ChannelValue::object();
    arguments["itemKey"] = channelText(itemKey);
    return arguments;
}

} // namespace

// ---- TrelvaneKeychain ----

QCoro::Task<KeychainGetResult> TrelvaneKeychain::getKeychainItem(CoreContext &context,
                                                                 QString itemKey) {
    try {
        auto platform = TrelvaneCorePlatform::instance(context);
        // Awaiting inside the try matters: a failure that arrives after suspension is rethrown at
        // co_await and so still reaches the handler below.
        co_return co_await platform->getKeychainItem(itemKey, appFlavorName(context.flavor()),
                                                     true);
    } catch (const std::exception &failure) {
        throw ReadKeyChainItemException(textOfFailure(failure));
    }
}

QCoro::Task<KeychainDeleteResult>
TrelvaneKeychain::deleteKeychainItem(CoreContext &context, QString itemKey, bool legacy) {
    try {
        auto platform = TrelvaneCorePlatform::instance(context);
        co_return co_await platform->deleteKeychainItem(itemKey, appFlavorName(context.flavor()),
                                                        legacy);
    } catch (const std::exception &failure) {
        throw DeleteKeyChainItemException(textOfFailure(failure));
    }
}

QCoro::Task<BiometryUpsertResult> TrelvaneKeychain::upsertBiometricSecureItem(CoreContext &context,
                                                                              QString itemKey,
                                                                              QString itemValue) {
    try {
        auto platform = TrelvaneCorePlatform::instance(context);
        co_return co_await platform->upsertBiometricSecureItem(itemKey, itemValue,
                                                               appFlavorName(context.flavor()));
    } catch (const std::exception &failure) {
        throw UpsertBiometricItemException(textOfFailure(failure));
    }
}

// Only thrown failures become GetBiometricSecureItemException. A result that carries an
// unsuccessful status is returned as it is, so callers have to check both.
QCoro::Task<BiometryGetResult>
TrelvaneKeychain::getBiometricSecureItem(CoreContext &context, QString itemKey,
                                         QString biometricPrompt, QString biometricPromptCancel,
                                         bool legacy) {
    try {
        auto platform = TrelvaneCorePlatform::instance(context);
        co_return co_await platform->getBiometricSecureItem(
            itemKey, biometricPrompt, biometricPromptCancel, appFlavorName(context.flavor()),
            legacy);
    } catch (const std::exception &failure) {
        throw GetBiometricSecureItemException(textOfFailure(failure));
    }
}

// ---- WindowsKeychainWrapper ----

WindowsKeychainWrapper::WindowsKeychainWrapper(std::shared_ptr<MethodChannel> channel,
                                               TrelvaneCorePlatform &cipher, QString appDataRoot)
    : m_channel(std::move(channel)), m_cipher(cipher), m_appDataRoot(std::move(appDataRoot)) {}

SecureBytes WindowsKeychainWrapper::generateSecureRandomBytes(int count) {
    // libsodium has to be initialised before randombytes_buf is used, so a failed initialisation
    // ends here instead of yielding a key.
    if (!ensureSodiumInitialized()) {
        throw KeychainError(QStringLiteral("The random generator could not be initialised"));
    }
    SecureBytes bytes(static_cast<std::size_t>(count));
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

// For itemKey "pin" the path ends in KEYCHAIN_PROTECTED_pin.txt inside the flavor's folder. The
// key is checked before the folder is looked up, and a missing folder throws.
QCoro::Task<QString> WindowsKeychainWrapper::getProtectedValueFile(QString itemKey,
                                                                   QString flavorName) {
    checkItemKey(itemKey);
    const std::optional<QString> folder =
        co_await getFilesDirImplementation(m_appDataRoot, flavorName);
    if (!folder) {
        throw KeychainError(QStringLiteral("Files dir not found"));
    }
    co_return QDir(*folder).filePath(kProtectedFilePrefix + itemKey + QStringLiteral(".txt"));
}

// Legacy files have no extension: itemKey "pin" gives keychain_pin.
QCoro::Task<QString> WindowsKeychainWrapper::getLegacyFile(QString itemKey, QString flavorName) {
    checkItemKey(itemKey);
    const std::optional<QString> folder =
        co_await getFilesDirImplementation(m_appDataRoot, flavorName);
    if (!folder) {
        throw KeychainError(QStringLiteral("Files dir not found"));
    }
    co_return QDir(*folder).filePath(kLegacyFilePrefix + itemKey);
}

// Has three outcomes that callers must keep apart: a key, nullopt when the host succeeds but holds
// none, and an exception when the host fails. appKeyCreatedIfMissing creates a key on nullopt, so
// reporting a failure as nullopt would replace a key that existing files still need.
QCoro::Task<std::optional<SecureBytes>>
WindowsKeychainWrapper::getBiometricAppKeyFromTPMWithoutPrompt() {
    ChannelValue answer = co_await m_channel->invokeMethod(QStringLiteral("getKeychainItem"),
                                                           itemKeyArguments(kBiometricAppKeyItem));
    // The key is taken out of the answer as SecretText first; the result parsed next is consulted
    // only for success and error.
    const std::optional<SecretText> value = takeSecretText(answer, "itemValue");
    const KeychainGetResult result = KeychainGetResult::fromHostAnswer(answer);
    if (!result.success) {
        throw KeychainError(result.error.value_or(QStringLiteral("null")));
    }
    if (!value) {
        co_return std::nullopt;
    }
    co_return keyOfBase64(*value);
}

// Stores a new key under the fixed item name, so callers must first have established that the host
// holds none.
QCoro::Task<SecureBytes> WindowsKeychainWrapper::setBiometricAppKeyInTPM() {
    SecureBytes key = generateSecureRandomBytes(kAppKeyLength);
    ChannelValue arguments = itemKeyArguments(kBiometricAppKeyItem);
    arguments["itemValue"] = base64SecretText(viewOf(key)).intoChannelValue();
    const ChannelValue answer = co_await m_channel->invokeMethod(
        QStringLiteral("upsertBiometricSecureItem"), std::move(arguments));
    const KeychainUpsertResult result = KeychainUpsertResult::fromHostAnswer(answer);
    // The key is handed out only once the host reports it stored; otherwise data could be
    // encrypted under a key that nobody can fetch again.
    if (result.status != KeychainUpsertStatus::ok) {
        throw KeychainError(result.error.value_or(QStringLiteral("null")));
    }
    co_return std::move(key);
}

QCoro::Task<BiometryUpsertResult>
WindowsKeychainWrapper::upsertBiometricSecureValue(QString itemKey, QString itemValue,
                                                   QString flavorName) {
    try {
        // Held until storeLocked has finished. Without it, two first-time stores could both find
        // no key: one stores K1, the other overwrites it with K2, and the file encrypted under K1
        // can no longer be opened.
        const auto guard = co_await m_storeMutex.lock();
        co_return co_await storeLocked(itemKey, itemValue, flavorName);
    } catch (const std::exception &failure) {
        co_return BiometryUpsertResult{BiometryUpsertStatus::error, textOfFailure(failure)};
    }
}

// Called with m_storeMutex held.
QCoro::Task<SecureBytes> WindowsKeychainWrapper::appKeyCreatedIfMissing() {
    // An exception from this lookup passes through, so a host failure does not lead to a new key.
    std::optional<SecureBytes> key = co_await getBiometricAppKeyFromTPMWithoutPrompt();
    if (key) {
        co_return std::move(*key);
    }
    co_return co_await setBiometricAppKeyInTPM();
}

QCoro::Task<BiometryUpsertResult>
WindowsKeychainWrapper::storeLocked(QString itemKey, QString itemValue, QString flavorName) {
    // Resolving the path first means that an invalid item key or a missing folder fails before an
    // application key is created.
    const QString file = co_await getProtectedValueFile(itemKey, flavorName);
    const SecureBytes key = co_await appKeyCreatedIfMissing();
    const QString encrypted = co_await m_cipher.encryptToStringWithKey(itemValue, viewOf(key));
    // Writing comes last, so a failed key lookup or encryption leaves an earlier value in place.
    writeFileAtomically(file, encrypted.toUtf8());
    co_return BiometryUpsertResult{BiometryUpsertStatus::ok, std::nullopt};
}

QCoro::Task<BiometryGetResult> WindowsKeychainWrapper::retrieveBiometricSecureValue(
    QString itemKey, QString biometricPrompt, QString biometricPromptCancel, QString flavorName) {
    try {
        const QString file = co_await getProtectedValueFile(itemKey, flavorName);
        const std::optional<QByteArray> content = readWholeFileIfExists(file);
        // A missing or empty file means that no value is stored: the status is ok without a value,
        // and the host is not asked, so no prompt appears.
        if (!content || content->isEmpty()) {
            co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt};
        }
        ChannelValue arguments = ChannelValue::object();
        arguments["biometricPrompt"] = channelText(biometricPrompt);
        arguments["biometricPromptCancel"] = channelText(biometricPromptCancel);
        arguments["itemKey"] = channelText(kBiometricAppKeyItem);
        ChannelValue answer = co_await m_channel->invokeMethod(
            QStringLiteral("getBiometricSecureItem"), std::move(arguments));
        const std::optional<SecretText> appKey = takeSecretText(answer, "itemValue");
        const BiometryGetResult released = BiometryGetResult::fromHostAnswer(answer);
        // The host's own status and error go back unchanged, so the caller can tell its outcomes
        // apart.
        if (released.status != BiometryGetStatus::ok) {
            co_return released;
        }
        // The file has content but the host returned no key, so this is an error and not an absent
        // value.
        if (!appKey) {
            co_return BiometryGetResult{BiometryGetStatus::otherError, kAppKeyNullText,
                                        std::nullopt};
        }
        const SecureBytes key = keyOfBase64(*appKey);
        const DecryptionResult decrypted =
            co_await m_cipher.decryptStringWithKey(QString::fromUtf8(*content), viewOf(key));
        // Both tests must pass. The second checks for presence, so a stored empty string is still
        // returned as a value.
        if (decrypted.authenticationSuccess() && decrypted.value()) {
            co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, decrypted.value()};
        }
        co_return BiometryGetResult{BiometryGetStatus::otherError, kNotAuthenticatedText,
                                    std::nullopt};
    } catch (const std::exception &failure) {
        co_return BiometryGetResult{BiometryGetStatus::otherError, textOfFailure(failure),
                                    std::nullopt};
    }
}

QCoro::Task<KeychainDeleteResult> WindowsKeychainWrapper::deleteSecureValue(QString itemKey,
                                                                            QString flavorName) {
    try {
        // Removes only this item's file. The application key stays with the host because other
        // items and protected texts depend on it.
        deleteFile(co_await getProtectedValueFile(itemKey, flavorName));
        co_return KeychainDeleteResult{std::nullopt, true};
    } catch (const std::exception &failure) {
        co_return KeychainDeleteResult{textOfFailure(failure), false};
    }
}

// Returns the encrypted text to the caller and writes no file. It takes the store mutex because
// it, too, may create the application key.
QCoro::Task<QString> WindowsKeychainWrapper::protectForCurrentUser(QString text) {
    try {
        const auto guard = co_await m_storeMutex.lock();
        const SecureBytes key = co_await appKeyCreatedIfMissing();
        co_return co_await m_cipher.encryptToStringWithKey(text, viewOf(key));
    } catch (const std::exception &failure) {
        throw DataProtectionError(failure.what());
    }
}

QCoro::Task<QString> WindowsKeychainWrapper::unprotectForCurrentUser(QString protectedText) {
    // Declared outside the try so the check after it can use it. The handler always throws, so
    // that check sees only what the cipher returned.
    DecryptionResult opened = DecryptionResult::error();
    try {
        const std::optional<SecureBytes> key = co_await getBiometricAppKeyFromTPMWithoutPrompt();
        // No key is created here, since a fresh one could not open text encrypted under another.
        if (!key) {
            throw KeychainError(QStringLiteral("No key of the current user protects this data"));
        }
        opened = co_await m_cipher.decryptStringWithKey(protectedText, viewOf(*key));
    } catch (const std::exception &failure) {
        throw DataProtectionError(failure.what());
    }
    if (!opened.authenticationSuccess() || !opened.value()) {
        throw DataProtectionError("The protected data could not be authenticated");
    }
    co_return *opened.value();
}

QCoro::Task<KeychainGetResult> WindowsKeychainWrapper::readLegacyItem(QString itemKey,
                                                                      QString flavorName) {
    // getLegacyFile checks the key as well, but its exception would be swallowed below and an
    // invalid key would look like an absent item.
    if (!isPlainFileName(itemKey)) {
        co_return KeychainGetResult{QStringLiteral("Invalid item key"), false, std::nullopt};
    }
    try {
        const std::optional<QByteArray> content =
            readWholeFileIfExists(co_await getLegacyFile(itemKey, flavorName));
        if (content) {
            // Legacy content is returned as read, with no decryption. An empty file gives an empty
            // string here, unlike retrieveBiometricSecureValue, which treats it as no value.
            co_return KeychainGetResult{std::nullopt, true, QString::fromUtf8(*content)};
        }
    } catch (const std::exception &) {
        // A legacy item that cannot be read is an absent item.
    }
    // Reached for both a missing and an unreadable file; success with no value means absent.
    co_return KeychainGetResult{std::nullopt, true, std::nullopt};
}

// Unlike readLegacyItem, this reports a caught failure, including an invalid item key, with its
// text and success set to false.
QCoro::Task<KeychainDeleteResult> WindowsKeychainWrapper::deleteLegacyItem(QString itemKey,
                                                                           QString flavorName) {
    try {
        deleteFile(co_await getLegacyFile(itemKey, flavorName));
        co_return KeychainDeleteResult{std::nullopt, true};
    } catch (const std::exception &failure) {
        co_return KeychainDeleteResult{textOfFailure(failure), false};
    }
}

} // namespace trelvane
