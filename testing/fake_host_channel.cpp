/*
 * Plays the host end of a method channel for tests. Every way of scripting is reduced to one form,
 * a function that returns a task, stored by method name; handling a call is then one lookup and
 * one await. Scripting a method again replaces its earlier script.
 */
#include "testing/fake_host_channel.h"

#include "utils/core_context.h"

namespace trelvane::testing {

namespace {

QCoro::Task<ChannelValue> fixed(ChannelValue value) {
    co_return value;
}

QCoro::Task<ChannelValue> raise(PlatformException failure) {
    throw failure;
    // Never reached, but it makes this function a coroutine: the exception is then kept in the
    // task and surfaces at the co_await, not at the call.
    co_return ChannelValue(nullptr);
}

} // namespace

FakeHostChannel::Registered FakeHostChannel::registerWith(CoreContext &context) {
    Registered registered;
    registered.fake = std::make_shared<FakeHostChannel>();
    registered.channel = std::make_shared<MethodChannel>(kTrelvaneCoreChannelName, registered.fake);
    // The fake keeps only a weak pointer, so the returned struct, not the fake, keeps the channel
    // alive.
    registered.fake->attach(registered.channel);
    registered.platform = host::TrelvaneCoreWindows::registerWith(context, registered.channel);
    return registered;
}

void FakeHostChannel::answer(const QString &method, ChannelValue value) {
    m_scripts.insert(method, [value](ChannelValue) { return fixed(value); });
}

void FakeHostChannel::fail(const QString &method, PlatformException failure) {
    m_scripts.insert(method, [failure](ChannelValue) { return raise(failure); });
}

void FakeHostChannel::respond(const QString &method, Responder responder) {
    m_scripts.insert(method, [responder = std::move(responder)](ChannelValue arguments) {
        // The responder runs before fixed() makes its task. If it throws, the exception still
        // reaches whoever awaits the call, since handleMethodCall is itself a coroutine.
        return fixed(responder(arguments));
    });
}

void FakeHostChannel::respondAsync(const QString &method, AsyncResponder responder) {
    m_scripts.insert(method, std::move(responder));
}

void FakeHostChannel::forget(const QString &method) {
    m_scripts.remove(method);
}

QList<MethodCall> FakeHostChannel::callsOf(const QString &method) const {
    QList<MethodCall> found;
    for (const MethodCall &call : m_calls) {
        if (call.method == method) {
            found.append(call);
        }
    }
    return found;
}

void FakeHostChannel::callEngine(const QString &method, ChannelValue argument) {
    // Does nothing once the channel is gone.
    if (auto channel = m_channel.lock()) {
        channel->deliverHostCall(MethodCall{method, std::move(argument)});
    }
}

QCoro::Task<ChannelValue> FakeHostChannel::handleMethodCall(MethodCall call) {
    // Recorded before an answer is chosen, so calls that fail or are still waiting count too.
    m_calls.append(call);
    // Copies: a script may replace itself, and the fake may be reconfigured while a call waits.
    if (auto it = m_scripts.constFind(call.method); it != m_scripts.constEnd()) {
        const AsyncResponder responder = *it;
        co_return co_await responder(std::move(call.arguments));
    }
    if (auto fallback = m_fallback) {
        co_return co_await fallback->handleMethodCall(std::move(call));
    }
    throw MissingPluginException(QStringLiteral("No implementation found for method %1 on "
                                                "channel %2")
                                     .arg(call.method, kTrelvaneCoreChannelName));
}

} // namespace trelvane::testing
