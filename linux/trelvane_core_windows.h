#pragma once
// The host's implementation of the platform interface: most operations are calls on the method
// channel "trelvane_core_windows"; the data folder and the protected-secret and legacy key files
// are computed on the engine's side. `registerWith` makes it the context's platform before the
// engine starts.

#include "cryptography/trelvane_keychain.h"
#include "platform_interface/method_channel.h"
#include "platform_interface/trelvane_core_platform.h"

#include <QHash>

#include <memory>

namespace trelvane {
class CoreContext;
}

namespace trelvane::host {

class TrelvaneCoreWindows : public TrelvaneCorePlatform,
                            public std::enable_shared_from_this<TrelvaneCoreWindows> {
  public:
    // `appDataRoot`: the context's root for the local application data (empty: the user's).
    TrelvaneCoreWindows(std::shared_ptr<MethodChannel> channel, QString appDataRoot);

    static std::shared_ptr<TrelvaneCoreWindows>
    registerWith(CoreContext &context, std::shared_ptr<MethodChannel> channel);

    const std::shared_ptr<MethodChannel> &channel() const { return m_channel; }

    QCoro::Task<KeychainGetResult> getKeychainItem(QString itemKey, QString flavorName,
                                                   bool legacy) override;
    QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey, QString flavorName,
                                                         bool legacy) override;
    QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                          QString biometricPromptCancel,
                                                          QString flavorName, bool legacy) override;
    QCoro::Task<BiometryUpsertResult> upsertBiometricSecureItem(QString itemKey, QString itemValue,
                                                                QString flavorName) override;
    QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability() override;
    QCoro::Task<std::optional<QString>> getDeviceType() override;
    QCoro::Task<std::optional<QString>> getFilesDir(QString flavorName) override;
    QCoro::Task<void> copySensitiveDataToClipboard(QString text, qint64 secondsToLive) override;
    QCoro::Task<bool> installWindowsStoreUpdate(ProgressCallback onProgress) override;
    QCoro::Task<ChannelValue> sendNativeRequest(NativeRequest request) override;
    QCoro::Task<QString> encryptToStringWithKey(QString message, QByteArray key) override;
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString encryptedMessage,
                                                       QByteArray key) override;
    QCoro::Task<DecryptionResult> decryptStringWithPassword(QString encryptedMessage,
                                                            QString password) override;
    QCoro::Task<QString> computePasswordChallengeResponse(QString password, QString challengeBase64,
                                                          QString saltBase64) override;
    QCoro::Task<QByteArray> deriveBitsFromPassword(QString password, QByteArray salt,
                                                   qint64 iterationCount,
                                                   qint64 outputByteLength) override;
    QCoro::Task<QString> signChallenge(QString challengeBase64, QString privateKeyBase64) override;
    QCoro::Task<QString> encryptToStringWithPublicKey(QString message,
                                                      QString publicKeyBase64) override;
    QCoro::Task<QString> decryptStringWithPrivateKey(QString ciphertext,
                                                     QString privateKeyBase64) override;

  private:
    void installHostCallHandler();
    void handleHostCall(const MethodCall &call);
    // A map answer of the legacy cryptography: no answer raises NullValueError, a map holding
    // "error" raises HostError with that text.
    QCoro::Task<ChannelValue> legacyAnswer(QString method, ChannelValue arguments);

    std::shared_ptr<MethodChannel> m_channel;
    QString m_appDataRoot;
    WindowsKeychainWrapper m_keychain;
    QHash<QString, QString> m_filesDirs; // by flavour, resolved once
    ProgressCallback m_progressCallback; // filled only while a Store install runs
};

} // namespace trelvane::host
