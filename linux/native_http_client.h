#pragma once
// The host's HTTP for "makeProxiedNativeRequest": the system proxy is honoured (loopback is
// always reached directly), TLS certificates are verified, redirects are not followed (a 3xx
// reaches the caller), every HTTP status is an answer, and the time-out bounds the whole request.
// Only http and https are spoken.
//
// A request is sent once and only once. QtNetwork sends a request again by itself when its
// connection closes before the answer began, POST included and even on a new connection, so a
// server that committed a write before losing the connection would commit it twice while the
// caller saw one success. The requests therefore go through libcurl, each on a connection of its
// own that is never reused (libcurl only repeats a request on a reused connection): a lost answer
// is a failure, and the caller decides whether to try again. Transfers run on the thread's event
// loop, any number at once; nothing blocks it.

#include "platform_interface/channel_value.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace trelvane::host {

class HttpTransfers; // libcurl's transfers, driven by the event loop

class NativeHttpClient {
  public:
    NativeHttpClient();
    ~NativeHttpClient();
    NativeHttpClient(const NativeHttpClient &) = delete;
    NativeHttpClient &operator=(const NativeHttpClient &) = delete;

    // The channel's arguments in; the answer map out: {"success": true, "responseStatusCode",
    // "responseContent", "responseContentAsBytes", "responseHeaders"} or {"success": false,
    // "error"}. Arguments of the wrong type raise ChannelTypeError. Requests still in flight when
    // the client is destroyed are abandoned without an answer.
    QCoro::Task<ChannelValue> makeProxiedNativeRequest(ChannelValue arguments);

    // Requests in flight in the whole process: a test lets them end before its engine goes.
    static int inFlight();

  private:
    std::unique_ptr<HttpTransfers> m_transfers; // made at the first request
};

} // namespace trelvane::host
