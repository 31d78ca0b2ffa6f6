#include "app/links/trelvane_links.h"

#include "app/links/app_links_listener.h"

namespace trelvane::app {

bool TrelvaneUriX::isContactProtocol(const Uri &) {
    return false;
}
bool TrelvaneUriX::isConnectorProtocol(const Uri &) {
    return false;
}
bool TrelvaneUriX::isBrowserSetup(const Uri &) {
    return false;
}
bool TrelvaneUriX::isProSetup(const Uri &) {
    return false;
}
bool TrelvaneUriX::isDeviceProtocol(const Uri &) {
    return false;
}
bool TrelvaneUriX::isTotpLink(const Uri &) {
    return false;
}

void TrelvaneLinks::handleLink(QPointer<QWidget>, AppContext &, const Uri &) {
    if (AppLinksListener *links = tryAppLinksListener()) {
        links->reset();
    }
}

QString TrelvaneLinks::retrieveProSetupUrl(const QString &text) {
    return text.trimmed();
}

QString TrelvaneLinks::proSetupUrl(const VaultListOrchestrator &, std::int64_t) {
    return {};
}

} // namespace trelvane::app
