#pragma once
// What erasing one vault index locally means, shared by the facade and the vault registry; and
// the browser-extension server as those two see it.

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace trelvane {

class CoreContext;

// The browser-extension server, registered in the context under this type by whoever starts the
// channel. A context without one has no running server: its paired extensions are only stored.
class BrowserExtensionServerHandle {
  public:
    virtual ~BrowserExtensionServerHandle() = default;
    // Loads the paired extensions and binds a port.
    virtual QCoro::Task<void> startServerSocket() = 0;
    // Forgets, stored and live, every extension that the vault `vaultIndex` approved.
    virtual QCoro::Task<void> removeForVaultIndex(std::int64_t vaultIndex) = 0;
};

// The global setting that lists the paired browser extensions.
inline const QString kAuthorizedSocketClientsKey = QStringLiteral("AUTHORIZED_SOCKET_CLIENTS");

// Erases, in this order, the index's settings, its biometric set-up, its files ("v6-vault",
// index, ".") and the browser extensions it approved. Stops at the first failing step.
QCoro::Task<void> clearAllLocalVaultData(CoreContext &context, std::int64_t vaultIndex);

} // namespace trelvane
