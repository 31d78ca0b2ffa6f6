/*
 * Packs a native HTTP request into a channel map, finds the platform implementation of a context,
 * and supplies the fallback body of each platform operation. instance() and setInstance() share
 * one registry slot keyed by the base class, so callers need not know which implementation they
 * hold. An operation that an implementation does not override lands in the bodies below. Except
 * for the Store update, these fail through the returned task, so the caller meets the error where
 * it awaits.
 */
#include "platform_interface/trelvane_core_platform.h"

#include "platform_interface/platform_errors.h"
#include "utils/core_context.h"

namespace trelvane {

// The request is left unchanged and can be converted again. Each member is written on every call,
// with absent headers as an explicit null, so the set of top-level names does not depend on which
// options are filled.
ChannelValue NativeRequest::toChannelArguments() const {
    ChannelValue arguments = ChannelValue::object();
    arguments["host"] = channelText(host);
    arguments["scheme"] = channelText(scheme);
    arguments["path"] = channelText(path);
    arguments["port"] = port;
    arguments["method"] = channelText(method);
    arguments["data"] = channelOptionalText(data);
    arguments["dataBytes"] = channelOptionalBytes(dataBytes);
    arguments["acceptHeader"] = channelOptionalText(acceptHeader);
    arguments["timeoutSeconds"] = timeoutSeconds;
    if (headers) {
        ChannelValue map = ChannelValue::object();
        // A name listed twice keeps its last value, because both assignments land on the same map
        // member: X-A with 1, then X-A with 2, leaves 2. A header list that is present but empty
        // gives an empty map, not null.
        for (const auto &[name, value] : *headers) {
            map[name.toStdString()] = channelText(value);
        }
        arguments["headers"] = std::move(map);
    } else {
        arguments["headers"] = nullptr;
    }
    arguments["responseHeadersToFetch"] = channelTextList(responseHeadersToFetch);
    return arguments;
}

std::shared_ptr<TrelvaneCorePlatform> TrelvaneCorePlatform::instance(CoreContext &context) {
    auto platform = context.registry().tryGet<TrelvaneCorePlatform>();
    if (!platform) {
        platform = std::make_shared<MethodChannelTrelvaneCore>();
        // The base class is the registry key: stored under the derived type, the object would be
        // missed by the lookup above and each call would build another.
        context.registry().registerSingleton<TrelvaneCorePlatform>(platform);
    }
    return platform;
}

void TrelvaneCorePlatform::setInstance(CoreContext &context,
                                       std::shared_ptr<TrelvaneCorePlatform> platform) {
    context.registry().registerSingleton<TrelvaneCorePlatform>(std::move(platform));
}

// The unreachable co_return makes this body a coroutine. Without it the throw would leave the call
// itself instead of being stored in the task and raised again at co_await. The other throwing
// bodies below rely on the same pattern.
QCoro::Task<KeychainGetResult> TrelvaneCorePlatform::getKeychainItem(QString, QString, bool) {
    throw UnimplementedError(QStringLiteral("getKeychainItem"));
    co_return {};
}

QCoro::Task<KeychainDeleteResult> TrelvaneCorePlatform::deleteKeychainItem(QString, QString, bool) {
    throw UnimplementedError(QStringLiteral("deleteKeychainItem"));
    co_return {};
}

QCoro::Task<BiometryGetResult>
TrelvaneCorePlatform::getBiometricSecureItem(QString, QString, QString, QString, bool) {
    throw UnimplementedError(QStringLiteral("getBiometricSecureItem"));
    co_return {};
}

QCoro::Task<BiometryUpsertResult> TrelvaneCorePlatform::upsertBiometricSecureItem(QString, QString,
                                                                                  QString) {
    throw UnimplementedError(QStringLiteral("upsertBiometricSecureItem"));
    co_return {};
}

QCoro::Task<BiometryAvailabilityStatus> TrelvaneCorePlatform::getBiometryAvailability() {
    throw UnimplementedError(QStringLiteral("getBiometryAvailability"));
    co_return {};
}

QCoro::Task<std::optional<QString>> TrelvaneCorePlatform::getDeviceType() {
    throw UnimplementedError(QStringLiteral("getDeviceType"));
    co_return {};
}

QCoro::Task<std::optional<QString>> TrelvaneCorePlatform::getFilesDir(QString) {
    throw UnimplementedError(QStringLiteral("getFilesDir"));
    co_return {};
}

QCoro::Task<void> TrelvaneCorePlatform::copySensitiveDataToClipboard(QString, qint64) {
    throw UnimplementedError(QStringLiteral("copySensitiveDataToClipboard"));
    co_return;
}

// Completes normally, so awaiting the default needs no exception handling; the progress callback
// is dropped without being called.
QCoro::Task<bool> TrelvaneCorePlatform::installWindowsStoreUpdate(ProgressCallback) {
    co_return false;
}

QCoro::Task<ChannelValue> TrelvaneCorePlatform::sendNativeRequest(NativeRequest) {
    throw UnimplementedError(QStringLiteral("sendNativeRequest"));
    co_return {};
}

QCoro::Task<QString> TrelvaneCorePlatform::encryptToStringWithKey(QString, QByteArray) {
    throw UnimplementedError(QStringLiteral("encryptToStringWithKey"));
    co_return {};
}

QCoro::Task<DecryptionResult> TrelvaneCorePlatform::decryptStringWithKey(QString, QByteArray) {
    throw UnimplementedError(QStringLiteral("decryptStringWithKey"));
    co_return {};
}

QCoro::Task<DecryptionResult> TrelvaneCorePlatform::decryptStringWithPassword(QString, QString) {
    throw UnimplementedError(QStringLiteral("decryptStringWithPassword"));
    co_return {};
}

QCoro::Task<QString> TrelvaneCorePlatform::computePasswordChallengeResponse(QString, QString,
                                                                            QString) {
    throw UnimplementedError(QStringLiteral("computePasswordChallengeResponse"));
    co_return {};
}

// The empty array after the throw never reaches a caller, so a missing implementation cannot be
// mistaken for a derivation that gave no bytes.
QCoro::Task<QByteArray> TrelvaneCorePlatform::deriveBitsFromPassword(QString, QByteArray, qint64,
                                                                     qint64) {
    throw UnimplementedError(QStringLiteral("deriveBitsFromPassword"));
    co_return {};
}

QCoro::Task<QString> TrelvaneCorePlatform::signChallenge(QString, QString) {
    throw UnimplementedError(QStringLiteral("signChallenge"));
    co_return {};
}

QCoro::Task<QString> TrelvaneCorePlatform::encryptToStringWithPublicKey(QString, QString) {
    throw UnimplementedError(QStringLiteral("encryptToStringWithPublicKey"));
    co_return {};
}

QCoro::Task<QString> TrelvaneCorePlatform::decryptStringWithPrivateKey(QString, QString) {
    throw UnimplementedError(QStringLiteral("decryptStringWithPrivateKey"));
    co_return {};
}

} // namespace trelvane
