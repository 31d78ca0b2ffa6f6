#pragma once
// Protected key storage. TrelvaneKeychain is the engine's entry point: it calls the context's
// platform with the flavour's name and turns any failure into one core exception per operation.
// WindowsKeychainWrapper is what the host's platform implementation does for the current-format
// items: one application key kept by the host's protected store, and one file per secret in the
// data folder ("KEYCHAIN_PROTECTED_<item key>.txt") holding the secret encrypted under that key by
// the host's legacy cipher. It also reads and deletes the plain "keychain_<item key>" files of
// the previous generation.

#include "cryptography/secure_bytes.h"
#include "platform_interface/platform_results.h"
#include "utils/async_mutex.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace trelvane {

class CoreContext;
class MethodChannel;
class TrelvaneCorePlatform;

inline const QString kBiometricAppKeyItem = QStringLiteral("TRELVANE_BIOMETRIC_APP_KEY");

class TrelvaneKeychain {
  public:
    // Reads a legacy item. Raises ReadKeyChainItemException.
    static QCoro::Task<KeychainGetResult> getKeychainItem(CoreContext &context, QString itemKey);
    // Raises DeleteKeyChainItemException.
    static QCoro::Task<KeychainDeleteResult> deleteKeychainItem(CoreContext &context,
                                                                QString itemKey, bool legacy);
    // Raises UpsertBiometricItemException.
    static QCoro::Task<BiometryUpsertResult>
    upsertBiometricSecureItem(CoreContext &context, QString itemKey, QString itemValue);
    // Raises GetBiometricSecureItemException.
    static QCoro::Task<BiometryGetResult>
    getBiometricSecureItem(CoreContext &context, QString itemKey, QString biometricPrompt,
                           QString biometricPromptCancel, bool legacy);
};

// Data that cannot be protected or unprotected for the current user.
class DataProtectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The key operations never raise: every failure becomes a status (or success false) with the
// failure's text. The per-user protection of data at rest raises DataProtectionError.
class WindowsKeychainWrapper {
  public:
    // `cipher` computes the host's legacy cipher; `appDataRoot` locates the data folder.
    WindowsKeychainWrapper(std::shared_ptr<MethodChannel> channel, TrelvaneCorePlatform &cipher,
                           QString appDataRoot);
    WindowsKeychainWrapper(const WindowsKeychainWrapper &) = delete;
    WindowsKeychainWrapper &operator=(const WindowsKeychainWrapper &) = delete;

    QCoro::Task<BiometryUpsertResult> upsertBiometricSecureValue(QString itemKey, QString itemValue,
                                                                 QString flavorName);
    QCoro::Task<BiometryGetResult> retrieveBiometricSecureValue(QString itemKey,
                                                                QString biometricPrompt,
                                                                QString biometricPromptCancel,
                                                                QString flavorName);
    QCoro::Task<KeychainDeleteResult> deleteSecureValue(QString itemKey, QString flavorName);

    // Protection of data at rest under the same application key, read without a prompt (and
    // created by the first protection); the key never lives in the data folder.
    QCoro::Task<QString> protectForCurrentUser(QString text);
    QCoro::Task<QString> unprotectForCurrentUser(QString protectedText);

    // Items of the previous generation: a missing or unreadable file is an absent item.
    QCoro::Task<KeychainGetResult> readLegacyItem(QString itemKey, QString flavorName);
    QCoro::Task<KeychainDeleteResult> deleteLegacyItem(QString itemKey, QString flavorName);

  private:
    // The application key lives in guarded memory while the engine holds it, and travels to and
    // from the host only as texts that are wiped after use.
    QCoro::Task<std::optional<SecureBytes>> getBiometricAppKeyFromTPMWithoutPrompt();
    QCoro::Task<SecureBytes> setBiometricAppKeyInTPM();
    static SecureBytes generateSecureRandomBytes(int count);
    QCoro::Task<QString> getProtectedValueFile(QString itemKey, QString flavorName);
    QCoro::Task<QString> getLegacyFile(QString itemKey, QString flavorName);
    QCoro::Task<SecureBytes> appKeyCreatedIfMissing();
    QCoro::Task<BiometryUpsertResult> storeLocked(QString itemKey, QString itemValue,
                                                  QString flavorName);

    std::shared_ptr<MethodChannel> m_channel;
    TrelvaneCorePlatform &m_cipher;
    QString m_appDataRoot;
    // Two first stores must not each create an application key: the secret written under the
    // key that lost would become unreadable.
    AsyncMutex m_storeMutex;
};

} // namespace trelvane
