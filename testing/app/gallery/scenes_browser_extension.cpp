// The browser-extension screens: the authorized browsers (two, one approved by a vault since
// deleted; none with the port bar; none without a bound port), the set-up page with the code the
// engine gave, and its leave dialog. The scenes pair through the engine's own loopback server as
// an extension would; the server is theirs alone: later scenes never see it.
#include "app/features/browser_extension/browser_extension_screens.h"
#include "app/shell/navigator.h"
#include "cryptography/legacy_cryptography_v1.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "features/browser_extension_channel/trelvane_socket_server.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QWebSocket>

namespace trelvane::app::gallery {
namespace {

constexpr std::int64_t kDeletedVault = 9'999;

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The two servers of the scenes, made once for the gallery's engine: one bound to a free port,
// one whose only port is taken.
struct Servers {
    std::shared_ptr<TrelvaneSocketServer> bound;
    std::shared_ptr<TrelvaneSocketServer> unbound;
    QTcpServer occupier;
};

std::shared_ptr<TrelvaneSocketServer> started(CoreContext &core, quint16 port) {
    TrelvaneSocketServer::Options options;
    options.firstPort = port;
    options.portCount = 1;
    auto server = TrelvaneSocketServer::registerWith(core, options);
    testing::await(TrelvaneCoreBrowserExtension::startServerSocker(core));
    return server;
}

Servers &servers(CoreContext &core) {
    static Servers *made = nullptr;
    if (!made) {
        made = new Servers;
        core.registry().registerSingleton<BrowserExtensionVaults>(
            std::make_shared<RegistryBrowserExtensionVaults>(
                TrelvaneCore::instance(core).vaultList()));
        made->occupier.listen(QHostAddress::LocalHost, 0);
        made->unbound = started(core, made->occupier.serverPort());
        made->bound = started(core, freePort());
    }
    return *made;
}

// Makes `server` the engine's for this scene's window, without paired extensions; when the window
// goes, the engine has no channel again, as before.
TrelvaneSocketServer &useServer(MainWindow &window, bool bound) {
    CoreContext &core = window.app().core();
    Servers &both = servers(core);
    const std::shared_ptr<TrelvaneSocketServer> &server = bound ? both.bound : both.unbound;
    core.registry().registerSingleton<TrelvaneSocketServer>(server);
    core.registry().registerSingleton<BrowserExtensionRefresher>(server);
    const QList<AuthorizedSocketClient> paired = server->value().authorizedSocketClients;
    for (const AuthorizedSocketClient &client : paired) {
        testing::await(server->revokeAuthorizedSocketClient(client.authorizationId));
    }
    QObject::connect(&window, &QObject::destroyed, [&core, server] {
        server->cancelOrCleanupSetup();
        core.registry().registerSingleton<TrelvaneSocketServer>(nullptr);
        core.registry().registerSingleton<BrowserExtensionRefresher>(nullptr);
    });
    return *server;
}

QString newKey() {
    return QString::fromLatin1(QByteArray(64, '\x5a').toBase64());
}

// Pairs an extension as it would: the code it was shown, sent sealed with its key.
void pair(CoreContext &core, TrelvaneSocketServer &server, const QString &id, const QString &name,
          std::int64_t vaultIndex) {
    const QString key = newKey();
    const BrowserSetup setup = server.generateSetupCode(name, id, key, vaultIndex);
    Json body = Json::object();
    body["request"] = "verifySetupCode";
    body["code"] = setup.code.toStdString();
    const QString sealed = testing::await(TrelvaneCryptographyV1::encryptToStringWithKey(
        core, QString::fromStdString(body.dump()), QByteArray::fromBase64(key.toLatin1())));
    Json frame = Json::object();
    frame["authorizationId"] = id.toStdString();
    frame["encryptedRequest"] = sealed.toStdString();
    frame["requestId"] = 1;
    testing::await(server._secureProtocolWrapper(nullptr, QString::fromStdString(frame.dump())));
    // The pairing joins the state on the loop's next turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A personal vault of the scene's own, deleted with the scene's window: every scene's home is the
// vault list, which must not show it.
std::int64_t sceneVault(MainWindow &window, const QString &name) {
    const std::int64_t index = galleryPersonalVault(window.app(), name);
    CoreContext &core = window.app().core();
    QObject::connect(&window, &QObject::destroyed, [&core, index] {
        testing::await(TrelvaneCore::instance(core).vaultList().deletePersoVault(index));
    });
    return index;
}

BrowserSetupScreen *pushSetup(MainWindow &window, Fixtures &fx) {
    useServer(window, true);
    const std::int64_t family = sceneVault(window, fx("Family", "Famille"));
    auto *screen =
        new BrowserSetupScreen(window.app(), fx("Firefox on my laptop", "Firefox sur mon portable"),
                               QStringLiteral("gallery-extension"), newKey(), family);
    window.navigator().push(screen);
    return screen;
}

TRELVANE_GALLERY_SCENES({
    {"browser_extension_list",
     [](MainWindow &window, Fixtures &fx) {
         TrelvaneSocketServer &server = useServer(window, true);
         CoreContext &core = window.app().core();
         const std::int64_t family = sceneVault(window, fx("Family", "Famille"));
         pair(core, server, QStringLiteral("gallery-1"),
              fx("Firefox on my laptop", "Firefox sur mon portable"), family);
         pair(core, server, QStringLiteral("gallery-2"),
              fx("Chromium at the office", "Chromium au bureau"), kDeletedVault);
         window.navigator().push(new BrowserExtensionListScreen(window.app()));
     }},
    {"browser_extension_list_empty",
     [](MainWindow &window, Fixtures &) {
         useServer(window, true);
         window.navigator().push(new BrowserExtensionListScreen(window.app()));
     }},
    {"browser_extension_list_no_port",
     [](MainWindow &window, Fixtures &) {
         useServer(window, false);
         window.navigator().push(new BrowserExtensionListScreen(window.app()));
     }},
    {"browser_extension_setup", [](MainWindow &window, Fixtures &fx) { pushSetup(window, fx); }},
    {"browser_extension_setup_leave",
     [](MainWindow &window, Fixtures &fx) {
         pushSetup(window, fx);
         window.show();
         window.navigator().maybePop();
     }},
});

} // namespace
} // namespace trelvane::app::gallery
