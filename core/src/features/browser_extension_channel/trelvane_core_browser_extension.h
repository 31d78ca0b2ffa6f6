#pragma once
// The engine's entry points of the browser-extension channel, each for one engine (context): the
// server and its start, the stream of unlock and lock requests for the application, pairing and
// revocation. The facade's server handle (BrowserExtensionServerAdapter) registers the vault
// registry as the context's BrowserExtensionVaults before the server starts.

#include "features/browser_extension_channel/browser_extension_event.h"
#include "features/browser_extension_channel/trelvane_socket_server.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

namespace trelvane {

class CoreContext;

class TrelvaneCoreBrowserExtension {
  public:
    // The context's server (ServiceNotRegistered before TrelvaneSocketServer::registerWith).
    static std::shared_ptr<TrelvaneSocketServer> socketServer(CoreContext &context);
    // Starts the server with the request handler over the context's vaults, whose refreshes go
    // to this server. Runs once, last in start-up, without being awaited.
    static QCoro::Task<void> startServerSocker(CoreContext &context);
    // The context's stream, made at first use.
    static std::shared_ptr<BrowserExtensionEventStream>
    browserExtensionEventStream(CoreContext &context);
    static BrowserSetup generateBrowserSetupCode(CoreContext &context, QString name,
                                                 QString authorizationId, QString secretKeyBase64,
                                                 std::int64_t authorizerVaultIndex);
    static void cancelBrowserSetup(CoreContext &context);
    static QCoro::Task<void> revokeBrowser(CoreContext &context, QString authorizationId);
};

} // namespace trelvane
