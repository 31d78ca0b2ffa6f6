#pragma once
// A scriptable stand-in for the host at the other end of the channel "trelvane_core_windows".
// Each method answers a fixed value, raises a platform error, or runs a function; methods not
// scripted go to a fallback host (a real LinuxHost, say) when one is set, and are otherwise
// unknown (MissingPluginException). Every call is recorded; the fake can call the engine back.

#include "linux/trelvane_core_windows.h"
#include "platform_interface/method_channel.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace trelvane {
class CoreContext;
}

namespace trelvane::testing {

class FakeHostChannel : public MethodCallHandler,
                        public std::enable_shared_from_this<FakeHostChannel> {
  public:
    using Responder = std::function<ChannelValue(const ChannelValue &arguments)>;
    using AsyncResponder = std::function<QCoro::Task<ChannelValue>(ChannelValue arguments)>;

    struct Registered {
        std::shared_ptr<FakeHostChannel> fake;
        std::shared_ptr<MethodChannel> channel;
        std::shared_ptr<host::TrelvaneCoreWindows> platform;
    };
    // A fake wired to a channel and registered as the context's platform.
    static Registered registerWith(CoreContext &context);

    void answer(const QString &method, ChannelValue value);
    void fail(const QString &method, PlatformException failure);
    void respond(const QString &method, Responder responder);
    void respondAsync(const QString &method, AsyncResponder responder);
    void forget(const QString &method);
    void setFallback(std::shared_ptr<MethodCallHandler> fallback) {
        m_fallback = std::move(fallback);
    }

    const QList<MethodCall> &calls() const { return m_calls; }
    QList<MethodCall> callsOf(const QString &method) const;
    void clearCalls() { m_calls.clear(); }

    // Host to engine, through the channel this fake answers for.
    void attach(const std::shared_ptr<MethodChannel> &channel) { m_channel = channel; }
    void callEngine(const QString &method, ChannelValue argument);

    QCoro::Task<ChannelValue> handleMethodCall(MethodCall call) override;

  private:
    QHash<QString, AsyncResponder> m_scripts;
    std::shared_ptr<MethodCallHandler> m_fallback;
    QList<MethodCall> m_calls;
    std::weak_ptr<MethodChannel> m_channel;
};

} // namespace trelvane::testing
