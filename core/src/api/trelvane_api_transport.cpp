/*
 * Binds the abstract transport to ProxiedRequest: the factory wraps a context in a file-local
 * class that forwards both kinds of POST, so callers depend on the interface alone.
 */
#include "api/trelvane_api_transport.h"

#include "utils/core_context.h"

namespace trelvane {

namespace {

class ProxiedTransport : public TrelvaneApiTransport {
  public:
    explicit ProxiedTransport(CoreContext &context) : m_context(context) {}

    // Not a coroutine itself: it hands on the task that ProxiedRequest returns.
    QCoro::Task<TrelvaneApiResponse> post(QUrl address, Json body) override {
        return ProxiedRequest::postForJSON(m_context, std::move(address), std::move(body));
    }
    QCoro::Task<TrelvaneApiResponse> silentPost(QUrl address, Json body) override {
        return ProxiedRequest::silentPostForJSON(m_context, std::move(address), std::move(body));
    }

  private:
    CoreContext &m_context;
};

} // namespace

std::shared_ptr<TrelvaneApiTransport> makeProxiedTransport(CoreContext &context) {
    return std::make_shared<ProxiedTransport>(context);
}

} // namespace trelvane
