#include "platform_interface/method_channel.h"

namespace trelvane {

MethodChannel::MethodChannel(QString name, std::shared_ptr<MethodCallHandler> host)
    : m_name(std::move(name)), m_host(std::move(host)) {}

QCoro::Task<ChannelValue> MethodChannel::invokeMethod(QString method, ChannelValue arguments) {
    // Kept alive for the whole call even if the channel is reconfigured meanwhile.
    std::shared_ptr<MethodCallHandler> host = m_host;
    if (!host) {
        throw MissingPluginException(QStringLiteral("No implementation found for method %1 on "
                                                    "channel %2")
                                         .arg(method, m_name));
    }
    // A named call, not a braced temporary inside the co_await: GCC 12 destroys such
    // temporaries twice in a coroutine.
    MethodCall call;
    call.method = method;
    call.arguments = std::move(arguments);
    try {
        co_return co_await host->handleMethodCall(std::move(call));
    } catch (const PlatformError &) {
        throw;
    } catch (const std::exception &failure) {
        throw PlatformException(QStringLiteral("error"), QString::fromUtf8(failure.what()));
    }
}

void MethodChannel::deliverHostCall(const MethodCall &call) {
    if (m_engineHandler) {
        m_engineHandler(call);
    }
}

} // namespace trelvane
