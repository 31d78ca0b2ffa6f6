/*
 * Connects the socket server of a context to the handler that answers extension requests, and
 * forwards browser setup and revocation to that server. Server, vaults and event stream are found
 * through the context's registry, so the server and the vaults have to be registered before the
 * start.
 */
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"

#include "features/browser_extension_channel/browser_extension_requests.h"
#include "features/browser_extension_channel/browser_extension_vaults.h"
#include "utils/core_context.h"

namespace trelvane {

std::shared_ptr<TrelvaneSocketServer>
TrelvaneCoreBrowserExtension::socketServer(CoreContext &context) {
    return context.registry().get<TrelvaneSocketServer>();
}

std::shared_ptr<BrowserExtensionEventStream>
TrelvaneCoreBrowserExtension::browserExtensionEventStream(CoreContext &context) {
    // Created on first use and then registered, so later callers and the request handler share one
    // stream whichever asks first.
    auto stream = context.registry().tryGet<BrowserExtensionEventStream>();
    if (!stream) {
        stream = std::make_shared<BrowserExtensionEventStream>();
        context.registry().registerSingleton<BrowserExtensionEventStream>(stream);
    }
    return stream;
}

QCoro::Task<void> TrelvaneCoreBrowserExtension::startServerSocker(CoreContext &context) {
    std::shared_ptr<TrelvaneSocketServer> server = socketServer(context);
    // The handler keeps a reference to the context, which must therefore outlive it.
    auto handler = std::make_shared<BrowserExtensionRequestHandler>(
        context, context.registry().get<BrowserExtensionVaults>(),
        browserExtensionEventStream(context));
    // A strong pointer in the delegate would make the server own itself if it stores the delegate.
    // With the weak one, a refresh after the server is gone does nothing.
    std::weak_ptr<TrelvaneSocketServer> weakServer = server;
    TrelvaneSocketServer::RequestHandler delegate =
        [handler, weakServer](Json request) -> QCoro::Task<Json> {
        std::function<void()> refresh = [weakServer] {
            if (auto alive = weakServer.lock()) {
                alive->refreshAllVaultsInBrowserExtensions();
            }
        };
        // The lambda is no coroutine: it hands on the handler's task, and its captured shared
        // pointer keeps the handler alive as long as the delegate exists.
        return handler->handleBrowserExtensionMessages(std::move(request), std::move(refresh));
    };
    co_await server->initOnMainThread(std::move(delegate));
}

BrowserSetup TrelvaneCoreBrowserExtension::generateBrowserSetupCode(
    CoreContext &context, QString name, QString authorizationId, QString secretKeyBase64,
    std::int64_t authorizerVaultIndex) {
    return socketServer(context)->generateSetupCode(std::move(name), std::move(authorizationId),
                                                    std::move(secretKeyBase64),
                                                    authorizerVaultIndex);
}

void TrelvaneCoreBrowserExtension::cancelBrowserSetup(CoreContext &context) {
    socketServer(context)->cancelOrCleanupSetup();
}

QCoro::Task<void> TrelvaneCoreBrowserExtension::revokeBrowser(CoreContext &context,
                                                              QString authorizationId) {
    // The temporary shared pointer lasts until the whole await expression ends, so the server
    // stays alive during the revocation.
    co_await socketServer(context)->revokeAuthorizedSocketClient(std::move(authorizationId));
}

} // namespace trelvane
