/*
 * Recognises links, starts their flows, and converts between an organisation server's address and
 * its web set-up link. handleLink asks linkKindOf for the kind, which in turn uses the tests
 * defined here, and then starts one detached flow. The host tests do not look at the scheme;
 * linkKindOf settles that before calling them.
 */
#include "app/links/trelvane_links.h"

#include "app/links/app_links_listener.h"
#include "app/links/link_flows.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/utils/web_addresses.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "utils/totp_extension.h"

#include <QUrl>

namespace trelvane::app {

bool TrelvaneUriX::isContactProtocol(const Uri &uri) {
    return uri.host() == u"contact-protocol" && uri.queryParameter(QStringLiteral("code"));
}
bool TrelvaneUriX::isConnectorProtocol(const Uri &uri) {
    // The host is compared whole, so "contact-protocol" and "device-protocol" do not pass as
    // "protocol".
    return uri.host() == u"protocol" && uri.queryParameter(QStringLiteral("url")) &&
           uri.queryParameter(QStringLiteral("buttonId"));
}
bool TrelvaneUriX::isBrowserSetup(const Uri &uri) {
    return uri.host() == u"browser-setup" &&
           uri.queryParameter(QStringLiteral("authorizationId")) &&
           uri.queryParameter(QStringLiteral("secretKey")) &&
           uri.queryParameter(QStringLiteral("name"));
}
bool TrelvaneUriX::isProSetup(const Uri &uri) {
    return uri.host() == u"pro-setup" && uri.queryParameter(QStringLiteral("url"));
}
bool TrelvaneUriX::isDeviceProtocol(const Uri &uri) {
    return uri.host() == u"device-protocol" && uri.queryParameter(QStringLiteral("code"));
}
bool TrelvaneUriX::isTotpLink(const Uri &uri) {
    // Leaves the whole decision to TotpExtension, so it also serves links outside this program's
    // scheme.
    return TotpExtension::validateTotpUri(uri);
}

void TrelvaneLinks::handleLink(QPointer<QWidget> context, AppContext &app, const Uri &uri) {
    // Cleared before the flow starts, so the same link is not picked up a second time while the
    // flow waits. There may be no listener, hence the test.
    if (AppLinksListener *links = tryAppLinksListener()) {
        links->reset();
    }
    // The flows take the page pointer and the link by value: this function returns while they are
    // still waiting, when the caller's link may be gone.
    switch (linkKindOf(uri)) {
    case LinkKind::contact:
        runDetached(app.core(), runContactFlow(app, context, uri));
        break;
    case LinkKind::connector:
        runDetached(app.core(), runConnectorFlow(app, context, uri));
        break;
    case LinkKind::browserSetup:
        runDetached(app.core(), runBrowserSetupFlow(app, context, uri));
        break;
    case LinkKind::proSetup:
        runDetached(app.core(), runProSetupFlow(app, context, uri));
        break;
    case LinkKind::device:
        runDetached(app.core(), runDeviceFlow(app, context, uri));
        break;
    case LinkKind::totp:
        runDetached(app.core(), runTotpFlow(app, context, uri));
        break;
    case LinkKind::none:
        // Links of no kind come from anywhere: they are dropped without a word.
        break;
    }
}

namespace {

// The "url" member of a set-up link, trimmed and decoded once more (the link's own query decoding
// being the first).
std::optional<QString> setupLinkServer(const Uri &link) {
    // An empty member still gives a value, an empty address; only a missing one gives none.
    // Decoding twice turns "%2541" in the link into "%41" and then into "A".
    const std::optional<QString> url = link.queryParameter(QStringLiteral("url"));
    if (!url) {
        return std::nullopt;
    }
    return QUrl::fromPercentEncoding(url->trimmed().toUtf8());
}

} // namespace

QString TrelvaneLinks::retrieveProSetupUrl(const QString &text) {
    if (const std::optional<Uri> link = Uri::tryParse(text)) {
        if (link->scheme() == u"trelvane" && link->host() == u"pro-setup") {
            if (auto server = setupLinkServer(*link)) {
                return *server;
            }
        }
        const QString host = link->host();
        // The web form needs the exact path, so "/pro-setup/" is not taken. The program's own
        // scheme, above, is accepted whatever the path.
        if (link->scheme() == u"https" &&
            (host == QString::fromUtf16(kMakerWebHost) ||
             host == QString::fromUtf16(kMakerDomain)) &&
            link->encodedPath() == u"/pro-setup") {
            if (auto server = setupLinkServer(*link)) {
                return *server;
            }
        }
    }
    // Also reached by a set-up link without a "url" member, which comes back whole.
    return text.trimmed();
}

QString TrelvaneLinks::proSetupUrl(const VaultListOrchestrator &registry, std::int64_t vaultIndex) {
    for (const VaultDescription &description : registry.value()) {
        // The kind is tested before the index, since an index names a vault only together with its
        // kind.
        if (const auto *pro = std::get_if<RedEvoraPublicDescription>(&description)) {
            if (pro->index() == vaultIndex) {
                // Encoded so that the address stays one query member: "a&b" becomes "a%26b"
                // instead of ending the value at "a".
                return QStringLiteral("https://") + QString::fromUtf16(kMakerWebHost) +
                       QStringLiteral("/pro-setup?url=") + encodeUriComponent(pro->serverUrl());
            }
        }
    }
    // Empty when no professional vault has this index.
    return {};
}

} // namespace trelvane::app
