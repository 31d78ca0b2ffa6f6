#pragma once
// Everything the engine needs from its host or the operating system goes through this interface.
// Each engine (a CoreContext) has one implementation, kept in its service registry: the host's
// implementation once registered, otherwise the default one, whose every operation fails as
// unimplemented (except the Store update, which answers false).

#include "platform_interface/channel_value.h"
#include "platform_interface/decryption_result.h"
#include "platform_interface/platform_results.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace trelvane {

class CoreContext;

// The description of one HTTP request made by the host ("makeProxiedNativeRequest").
struct NativeRequest {
    QString host;
    QString scheme;
    QString path; // the path, then "?" and the still-encoded query when there is one
    qint64 port = 0;
    QString method;
    std::optional<QString> data;
    std::optional<QByteArray> dataBytes;
    std::optional<QString> acceptHeader;
    qint64 timeoutSeconds = 0;
    std::optional<QList<std::pair<QString, QString>>> headers;
    QStringList responseHeadersToFetch;

    // The channel arguments, members in their fixed order.
    [[nodiscard]] ChannelValue toChannelArguments() const;
};

class TrelvaneCorePlatform {
  public:
    using ProgressCallback = std::function<void(double)>;

    virtual ~TrelvaneCorePlatform() = default;

    // The context's implementation; the default one is created and kept at first access.
    static std::shared_ptr<TrelvaneCorePlatform> instance(CoreContext &context);
    static void setInstance(CoreContext &context, std::shared_ptr<TrelvaneCorePlatform> platform);
    // True for the default implementation (no host registered).
    virtual bool isDefaultImplementation() const { return false; }

    // Key storage (the result records carry the failures of the host; see the key storage).
    virtual QCoro::Task<KeychainGetResult> getKeychainItem(QString itemKey, QString flavorName,
                                                           bool legacy);
    virtual QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey,
                                                                 QString flavorName, bool legacy);
    virtual QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString itemKey,
                                                                  QString biometricPrompt,
                                                                  QString biometricPromptCancel,
                                                                  QString flavorName, bool legacy);
    virtual QCoro::Task<BiometryUpsertResult>
    upsertBiometricSecureItem(QString itemKey, QString itemValue, QString flavorName);
    virtual QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability();

    // Device, folders, clipboard, Store.
    virtual QCoro::Task<std::optional<QString>> getDeviceType();
    virtual QCoro::Task<std::optional<QString>> getFilesDir(QString flavorName);
    virtual QCoro::Task<void> copySensitiveDataToClipboard(QString text, qint64 secondsToLive);
    virtual QCoro::Task<bool> installWindowsStoreUpdate(ProgressCallback onProgress);

    // HTTP made by the host: its answer map, unchanged (null when the host answered nothing).
    virtual QCoro::Task<ChannelValue> sendNativeRequest(NativeRequest request);

    // Legacy cryptography, computed by the host.
    virtual QCoro::Task<QString> encryptToStringWithKey(QString message, QByteArray key);
    virtual QCoro::Task<DecryptionResult> decryptStringWithKey(QString encryptedMessage,
                                                               QByteArray key);
    virtual QCoro::Task<DecryptionResult> decryptStringWithPassword(QString encryptedMessage,
                                                                    QString password);
    virtual QCoro::Task<QString>
    computePasswordChallengeResponse(QString password, QString challengeBase64, QString saltBase64);
    virtual QCoro::Task<QByteArray> deriveBitsFromPassword(QString password, QByteArray salt,
                                                           qint64 iterationCount,
                                                           qint64 outputByteLength);
    virtual QCoro::Task<QString> signChallenge(QString challengeBase64, QString privateKeyBase64);
    virtual QCoro::Task<QString> encryptToStringWithPublicKey(QString message,
                                                              QString publicKeyBase64);
    virtual QCoro::Task<QString> decryptStringWithPrivateKey(QString ciphertext,
                                                             QString privateKeyBase64);

  protected:
    TrelvaneCorePlatform() = default;
};

// The implementation in place until a host registers: every operation fails with
// UnimplementedError, except installWindowsStoreUpdate, which completes with false.
class MethodChannelTrelvaneCore final : public TrelvaneCorePlatform {
  public:
    bool isDefaultImplementation() const override { return true; }
};

} // namespace trelvane
