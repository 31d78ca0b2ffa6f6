#pragma once
// A named method channel between the engine and its host: the engine invokes a method with one
// argument value and awaits one answer value; the host can call the engine back (no answer).
// The host side is any MethodCallHandler: the native Linux host, or a scripted fake in tests.

#include "platform_interface/channel_value.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace trelvane {

inline const QString kTrelvaneCoreChannelName = QStringLiteral("trelvane_core_windows");

struct MethodCall {
    QString method;
    ChannelValue arguments; // null when the call has no argument
};

// What answers the engine's calls. Failures are raised: PlatformException for a refused call,
// MissingPluginException for a method it does not know.
class MethodCallHandler {
  public:
    virtual ~MethodCallHandler() = default;
    virtual QCoro::Task<ChannelValue> handleMethodCall(MethodCall call) = 0;
};

class MethodChannel {
  public:
    using EngineCallHandler = std::function<void(const MethodCall &)>;

    MethodChannel(QString name, std::shared_ptr<MethodCallHandler> host);
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return m_name; }

    // Engine to host. Any failure of the host that is not already a platform error reaches the
    // caller as a PlatformException carrying its text.
    QCoro::Task<ChannelValue> invokeMethod(QString method, ChannelValue arguments = nullptr);

    // Host to engine: the engine installs its handler; calls arriving without one are dropped.
    void setMethodCallHandler(EngineCallHandler handler) { m_engineHandler = std::move(handler); }
    void deliverHostCall(const MethodCall &call);

  private:
    QString m_name;
    std::shared_ptr<MethodCallHandler> m_host;
    EngineCallHandler m_engineHandler;
};

} // namespace trelvane
