#pragma once
// The host's HTTP for "makeProxiedNativeRequest": the system proxy is honoured, TLS certificates
// are verified, redirects are not followed (a 3xx reaches the caller), every HTTP status is an
// answer, and the time-out bounds the whole request. Only http and https are spoken.

#include "platform_interface/channel_value.h"

#include <QNetworkAccessManager>
#include <qcoro/qcorotask.h>

namespace trelvane::host {

class NativeHttpClient {
  public:
    NativeHttpClient();
    NativeHttpClient(const NativeHttpClient &) = delete;
    NativeHttpClient &operator=(const NativeHttpClient &) = delete;

    // The channel's arguments in; the answer map out: {"success": true, "responseStatusCode",
    // "responseContent", "responseContentAsBytes", "responseHeaders"} or {"success": false,
    // "error"}. Arguments of the wrong type raise ChannelTypeError.
    QCoro::Task<ChannelValue> makeProxiedNativeRequest(ChannelValue arguments);

  private:
    QNetworkAccessManager m_network;
};

} // namespace trelvane::host
