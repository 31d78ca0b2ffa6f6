#pragma once
// What a link asks of the application: its kind (by its host and query members), and the flow
// each kind starts once the vault list takes the pending link. Vault-bound flows first let the
// person pick and unlock a vault on the vault chooser.

#include "utils/uri.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace trelvane {
class VaultListOrchestrator;
}

namespace trelvane::app {

class AppContext;

// The kinds of link, tested in this order by the dispatcher. A query member counts as present
// even when its value is empty.
struct TrelvaneUriX {
    static bool isContactProtocol(const Uri &uri);   // "contact-protocol", "code"
    static bool isConnectorProtocol(const Uri &uri); // "protocol", "url" and "buttonId"
    static bool
    isBrowserSetup(const Uri &uri); // "browser-setup", "authorizationId", "secretKey", "name"
    static bool isProSetup(const Uri &uri);       // "pro-setup", "url"
    static bool isDeviceProtocol(const Uri &uri); // "device-protocol", "code"
    static bool isTotpLink(const Uri &uri);       // "otpauth://totp?secret=..."
};

class TrelvaneLinks {
  public:
    TrelvaneLinks() = delete;

    // Clears the pending link and starts the flow the link names; returns at once. `context` is
    // the page that took the link (the vault list): a flow pushes nothing once it is gone.
    static void handleLink(QPointer<QWidget> context, AppContext &app, const Uri &uri);

    // The organisation server address in a pasted or pre-configured set-up link, or the text
    // trimmed when it is none.
    [[nodiscard]] static QString retrieveProSetupUrl(const QString &text);
    // The web set-up link of the enrolled professional vault `vaultIndex`.
    [[nodiscard]] static QString proSetupUrl(const VaultListOrchestrator &registry,
                                             std::int64_t vaultIndex);
};

} // namespace trelvane::app
