#pragma once
// The Linux host: answers every method of the channel "trelvane_core_windows" natively. HTTP with
// libcurl (see native_http_client.h), the legacy cipher with OpenSSL (see legacy_cipher.h), the
// protected store with the Secret Service or a private file, the clipboard with a clearing timer,
// the device type from the firmware's chassis type. There is no platform biometry and no Store
// here.

#include "linux/host_key_store.h"
#include "linux/native_http_client.h"
#include "linux/sensitive_clipboard.h"
#include "platform_interface/method_channel.h"

#include <QHash>

#include <memory>

namespace trelvane {
class CoreContext;
}

namespace trelvane::host {

class TrelvaneCoreWindows;

struct LinuxHostOptions {
    HostKeyStoreOptions keyStore;
    QString chassisTypeFile = QStringLiteral("/sys/class/dmi/id/chassis_type");

    // A context with its own data root (a test, a simulated device) keeps its host items beside
    // that root and never touches the user's Secret Service; otherwise the items live in the
    // Secret Service, or in the user's configuration folder ("Trelvane/keys").
    static LinuxHostOptions forContext(const CoreContext &context);
};

class LinuxHost : public MethodCallHandler {
  public:
    explicit LinuxHost(LinuxHostOptions options);

    QCoro::Task<ChannelValue> handleMethodCall(MethodCall call) override;

  private:
    // Handlers borrow the call's arguments; they are wiped once the handler is done, since some
    // carry secrets (the application key, passwords).
    using Handler = QCoro::Task<ChannelValue> (LinuxHost::*)(ChannelValue &arguments);

    QCoro::Task<ChannelValue> getBiometricSecureItem(ChannelValue &arguments);
    QCoro::Task<ChannelValue> upsertBiometricSecureItem(ChannelValue &arguments);
    QCoro::Task<ChannelValue> getKeychainItem(ChannelValue &arguments);
    QCoro::Task<ChannelValue> getBiometryAvailability(ChannelValue &arguments);
    QCoro::Task<ChannelValue> getDeviceType(ChannelValue &arguments);
    QCoro::Task<ChannelValue> copySensitiveDataToClipboard(ChannelValue &arguments);
    QCoro::Task<ChannelValue> installStoreUpdate(ChannelValue &arguments);
    QCoro::Task<ChannelValue> makeProxiedNativeRequest(ChannelValue &arguments);
    QCoro::Task<ChannelValue> encryptToStringWithKey(ChannelValue &arguments);
    QCoro::Task<ChannelValue> decryptStringWithKey(ChannelValue &arguments);
    QCoro::Task<ChannelValue> decryptStringWithPassword(ChannelValue &arguments);
    QCoro::Task<ChannelValue> computePasswordChallengeResponse(ChannelValue &arguments);
    QCoro::Task<ChannelValue> deriveBitsFromPassword(ChannelValue &arguments);
    QCoro::Task<ChannelValue> signChallenge(ChannelValue &arguments);
    QCoro::Task<ChannelValue> encryptToStringWithPublicKey(ChannelValue &arguments);
    QCoro::Task<ChannelValue> decryptStringWithPrivateKey(ChannelValue &arguments);

    LinuxHostOptions m_options;
    QHash<QString, Handler> m_handlers;
    HostKeyStore m_keyStore;
    NativeHttpClient m_http;
    SensitiveClipboard m_clipboard;
};

// The Linux host wired to a channel and registered as the context's platform.
struct RegisteredLinuxHost {
    std::shared_ptr<LinuxHost> host;
    std::shared_ptr<MethodChannel> channel;
    std::shared_ptr<TrelvaneCoreWindows> platform;
};
RegisteredLinuxHost registerLinuxHost(CoreContext &context);
RegisteredLinuxHost registerLinuxHost(CoreContext &context, LinuxHostOptions options);

} // namespace trelvane::host
