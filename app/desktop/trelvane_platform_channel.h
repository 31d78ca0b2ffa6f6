#pragma once
// The application's own calls to the desktop host, by method name. Keeping the window out of
// screen captures is asked with "enableScreenshotProtection" and lifted with
// "disableScreenshotProtection"; hence disableScreenCapture() sends the first.
//
// Linux has no way to keep one window out of screenshots (any X client may read the screen, and
// Wayland screencasts go through the user's own consent), so the desktop's host does nothing with
// either call. Tests put a recording host in its place.

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace trelvane::app {

class PlatformChannelHost {
  public:
    virtual ~PlatformChannelHost() = default;
    virtual QCoro::Task<void> invokeMethod(QString method) = 0;
};

// The desktop's host: accepts every call and does nothing.
class LinuxPlatformChannelHost : public PlatformChannelHost {
  public:
    QCoro::Task<void> invokeMethod(QString method) override;
};

class TrelvanePlatformChannel {
  public:
    explicit TrelvanePlatformChannel(std::shared_ptr<PlatformChannelHost> host)
        : m_host(std::move(host)) {}

    // Forbids screen capture of the window.
    QCoro::Task<void> disableScreenCapture();
    // Allows screen capture of the window.
    QCoro::Task<void> enableScreenCapture();

    PlatformChannelHost &host() const { return *m_host; }
    void setHost(std::shared_ptr<PlatformChannelHost> host) { m_host = std::move(host); }

  private:
    std::shared_ptr<PlatformChannelHost> m_host;
};

} // namespace trelvane::app
