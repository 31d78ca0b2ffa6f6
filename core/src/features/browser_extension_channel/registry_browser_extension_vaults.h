#pragma once
// The channel over the engine's real vaults: the registry's list and controllers, the saving
// operations of the controllers, and the facade's handle of the context's server.

#include "features/browser_extension_channel/browser_extension_vaults.h"
#include "features/browser_extension_channel/trelvane_socket_server.h"
#include "features/vault_list/local_vault_data.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace trelvane {

class CoreContext;
class VaultListOrchestrator;

// Reads the registry at each call; a registry already gone shows no vault. Each operation keeps
// the controller alive while it runs, even when the registry replaces or deletes it meanwhile.
class RegistryBrowserExtensionVaults : public BrowserExtensionVaults {
  public:
    explicit RegistryBrowserExtensionVaults(VaultListOrchestrator &registry);

    QList<BrowserExtensionVault> vaults() override;
    PersoVaultOrchestrator *persoVault(std::int64_t index) override;
    RedEvoraOrchestrator *redEvora(std::int64_t index) override;
    QStringList ownedSharedVaultIds(RedEvoraOrchestrator &vault) override;

    QCoro::Task<bool> hasExistingSameAccount(BrowserExtensionVault vault, QString url,
                                             std::optional<QString> login,
                                             std::optional<QString> password) override;
    QCoro::Task<void> createInternetAccount(BrowserExtensionVault vault,
                                            AccountCreation account) override;
    QCoro::Task<void> editInternetAccountLogin(BrowserExtensionVault vault, QString accountId,
                                               QString login) override;
    QCoro::Task<void> editInternetAccountPassword(BrowserExtensionVault vault, QString accountId,
                                                  QString password) override;
    QCoro::Task<void> addInternetAccountUrl(BrowserExtensionVault vault, QString accountId,
                                            QString url) override;

  private:
    // The registry's shared controller behind `vault`; raises when it is no longer registered.
    std::shared_ptr<PersoVaultOrchestrator> heldPerso(const BrowserExtensionVault &vault) const;
    std::shared_ptr<RedEvoraOrchestrator> heldPro(const BrowserExtensionVault &vault) const;

    QPointer<VaultListOrchestrator> m_registry;
};

// The facade's handle of the context's TrelvaneSocketServer: starting registers the registry's
// vaults for the channel (unless some are registered already) and starts the server.
class BrowserExtensionServerAdapter : public BrowserExtensionServerHandle {
  public:
    BrowserExtensionServerAdapter(CoreContext &context,
                                  std::shared_ptr<TrelvaneSocketServer> server);

    QCoro::Task<void> startServerSocket() override;
    QCoro::Task<void> removeForVaultIndex(std::int64_t vaultIndex) override;

  private:
    CoreContext &m_context;
    std::shared_ptr<TrelvaneSocketServer> m_server;
};

// For TrelvaneCore::Options::browserExtensionServer: registers a server with `options` in the
// context and hands out its adapter.
std::function<std::shared_ptr<BrowserExtensionServerHandle>(CoreContext &)>
browserExtensionServerFactory(TrelvaneSocketServer::Options options = {});

} // namespace trelvane
