#pragma once
// How the personal-sync client reaches its server. The one used by the engine goes through the
// host's HTTP method (ProxiedRequest); tests may hand the client a scripted one.

#include "api/proxied_request.h"
#include "utils/strict_json.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>

namespace trelvane {

class CoreContext;

class TrelvaneApiTransport {
  public:
    virtual ~TrelvaneApiTransport() = default;
    // A JSON POST whose failures are reported, then raised (ProxiedRequest::postForJSON).
    virtual QCoro::Task<TrelvaneApiResponse> post(QUrl address, Json body) = 0;
    // A JSON POST that never raises (ProxiedRequest::silentPostForJSON).
    virtual QCoro::Task<TrelvaneApiResponse> silentPost(QUrl address, Json body) = 0;
};

// The transport over the context's host. The context must outlive it.
[[nodiscard]] std::shared_ptr<TrelvaneApiTransport> makeProxiedTransport(CoreContext &context);

} // namespace trelvane
