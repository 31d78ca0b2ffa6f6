#include "app/desktop/trelvane_platform_channel.h"

namespace trelvane::app {

QCoro::Task<void> LinuxPlatformChannelHost::invokeMethod(QString) {
    co_return;
}

QCoro::Task<void> TrelvanePlatformChannel::disableScreenCapture() {
    // Keep the host alive across the call, even if a test swaps it meanwhile.
    const auto host = m_host;
    co_await host->invokeMethod(QStringLiteral("enableScreenshotProtection"));
}

QCoro::Task<void> TrelvanePlatformChannel::enableScreenCapture() {
    const auto host = m_host;
    co_await host->invokeMethod(QStringLiteral("disableScreenshotProtection"));
}

} // namespace trelvane::app
