#include "cryptography/trelvane_keychain.h"

#include "cryptography/secure_bytes.h"
#include "exceptions/trelvane_core_exception.h"
#include "platform_interface/method_channel.h"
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
constexpr int kAppKeyLength = 64;

QString textOfFailure(const std::exception &failure) {
    return QString::fromUtf8(failure.what());
}

class KeychainError : public std::runtime_error {
  public:
    explicit KeychainError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

void checkItemKey(const QString &itemKey) {
    // Item keys become file names: none may reach outside the data folder.
    if (!isPlainFileName(itemKey)) {
        throw KeychainError(QStringLiteral("Invalid item key"));
    }
}

void wipe(QByteArray &bytes) {
    if (!bytes.isEmpty()) {
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

QByteArray strictBase64(const QString &text) {
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw KeychainError(QStringLiteral("The application key is not valid Base64"));
    }
    return std::move(decoded.decoded);
}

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

QByteArray WindowsKeychainWrapper::generateSecureRandomBytes(int count) {
    if (!ensureSodiumInitialized()) {
        throw KeychainError(QStringLiteral("The random generator could not be initialised"));
    }
    QByteArray bytes(count, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(count));
    return bytes;
}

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

QCoro::Task<QString> WindowsKeychainWrapper::getLegacyFile(QString itemKey, QString flavorName) {
    checkItemKey(itemKey);
    const std::optional<QString> folder =
        co_await getFilesDirImplementation(m_appDataRoot, flavorName);
    if (!folder) {
        throw KeychainError(QStringLiteral("Files dir not found"));
    }
    co_return QDir(*folder).filePath(kLegacyFilePrefix + itemKey);
}

QCoro::Task<std::optional<QByteArray>>
WindowsKeychainWrapper::getBiometricAppKeyFromTPMWithoutPrompt() {
    const ChannelValue answer = co_await m_channel->invokeMethod(
        QStringLiteral("getKeychainItem"), itemKeyArguments(kBiometricAppKeyItem));
    const KeychainGetResult result = KeychainGetResult::fromHostAnswer(answer);
    if (!result.success) {
        throw KeychainError(result.error.value_or(QStringLiteral("null")));
    }
    if (!result.itemValue) {
        co_return std::nullopt;
    }
    co_return strictBase64(*result.itemValue);
}

QCoro::Task<QByteArray> WindowsKeychainWrapper::setBiometricAppKeyInTPM() {
    QByteArray key = generateSecureRandomBytes(kAppKeyLength);
    ChannelValue arguments = itemKeyArguments(kBiometricAppKeyItem);
    arguments["itemValue"] = channelText(QString::fromLatin1(key.toBase64()));
    const ChannelValue answer =
        co_await m_channel->invokeMethod(QStringLiteral("upsertBiometricSecureItem"), arguments);
    const KeychainUpsertResult result = KeychainUpsertResult::fromHostAnswer(answer);
    if (result.status != KeychainUpsertStatus::ok) {
        wipe(key);
        throw KeychainError(result.error.value_or(QStringLiteral("null")));
    }
    co_return key;
}

QCoro::Task<BiometryUpsertResult>
WindowsKeychainWrapper::upsertBiometricSecureValue(QString itemKey, QString itemValue,
                                                   QString flavorName) {
    try {
        const auto guard = co_await m_storeMutex.lock();
        co_return co_await storeLocked(itemKey, itemValue, flavorName);
    } catch (const std::exception &failure) {
        co_return BiometryUpsertResult{BiometryUpsertStatus::error, textOfFailure(failure)};
    }
}

QCoro::Task<BiometryUpsertResult>
WindowsKeychainWrapper::storeLocked(QString itemKey, QString itemValue, QString flavorName) {
    const QString file = co_await getProtectedValueFile(itemKey, flavorName);
    std::optional<QByteArray> key = co_await getBiometricAppKeyFromTPMWithoutPrompt();
    if (!key) {
        key = co_await setBiometricAppKeyInTPM();
    }
    QString encrypted;
    try {
        encrypted = co_await m_cipher.encryptToStringWithKey(itemValue, *key);
    } catch (...) {
        wipe(*key);
        throw;
    }
    wipe(*key);
    writeFileAtomically(file, encrypted.toUtf8());
    co_return BiometryUpsertResult{BiometryUpsertStatus::ok, std::nullopt};
}

QCoro::Task<BiometryGetResult> WindowsKeychainWrapper::retrieveBiometricSecureValue(
    QString itemKey, QString biometricPrompt, QString biometricPromptCancel, QString flavorName) {
    try {
        const QString file = co_await getProtectedValueFile(itemKey, flavorName);
        const std::optional<QByteArray> content = readWholeFileIfExists(file);
        if (!content || content->isEmpty()) {
            co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt};
        }
        ChannelValue arguments = ChannelValue::object();
        arguments["biometricPrompt"] = channelText(biometricPrompt);
        arguments["biometricPromptCancel"] = channelText(biometricPromptCancel);
        arguments["itemKey"] = channelText(kBiometricAppKeyItem);
        const ChannelValue answer =
            co_await m_channel->invokeMethod(QStringLiteral("getBiometricSecureItem"), arguments);
        BiometryGetResult released = BiometryGetResult::fromHostAnswer(answer);
        if (released.status != BiometryGetStatus::ok) {
            co_return released;
        }
        if (!released.itemValue) {
            co_return BiometryGetResult{BiometryGetStatus::otherError, kAppKeyNullText,
                                        std::nullopt};
        }
        QByteArray key = strictBase64(*released.itemValue);
        released.itemValue.reset();
        DecryptionResult decrypted;
        try {
            decrypted = co_await m_cipher.decryptStringWithKey(QString::fromUtf8(*content), key);
        } catch (...) {
            wipe(key);
            throw;
        }
        wipe(key);
        if (decrypted.authenticationSuccess && decrypted.value) {
            co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, decrypted.value};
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
        deleteFile(co_await getProtectedValueFile(itemKey, flavorName));
        co_return KeychainDeleteResult{std::nullopt, true};
    } catch (const std::exception &failure) {
        co_return KeychainDeleteResult{textOfFailure(failure), false};
    }
}

QCoro::Task<KeychainGetResult> WindowsKeychainWrapper::readLegacyItem(QString itemKey,
                                                                      QString flavorName) {
    if (!isPlainFileName(itemKey)) {
        co_return KeychainGetResult{QStringLiteral("Invalid item key"), false, std::nullopt};
    }
    try {
        const std::optional<QByteArray> content =
            readWholeFileIfExists(co_await getLegacyFile(itemKey, flavorName));
        if (content) {
            co_return KeychainGetResult{std::nullopt, true, QString::fromUtf8(*content)};
        }
    } catch (const std::exception &) {
        // A legacy item that cannot be read is an absent item.
    }
    co_return KeychainGetResult{std::nullopt, true, std::nullopt};
}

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
