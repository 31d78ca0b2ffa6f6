/*
 * Turns the registry's vault list into entries for the browser channel and passes saving requests
 * on to the controller of the chosen vault. Entries carry raw controller pointers, so the create,
 * edit and add-address operations first look the controller up again in the registry and take a
 * shared pointer to it before they suspend. A vault with a professional controller takes that
 * branch, otherwise the personal one is tried. The second half connects the engine to the socket
 * server: the factory makes an adapter, and starting that adapter registers the vaults before the
 * server asks for them.
 */
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"

#include "features/browser_extension_channel/trelvane_core_browser_extension.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

namespace trelvane {

RegistryBrowserExtensionVaults::RegistryBrowserExtensionVaults(VaultListOrchestrator &registry)
    : m_registry(&registry) {}

// Each entry gets its own copy of the description, which stays valid when the registry's list
// changes later. The controller pointer owns nothing and is null when the lookup by index finds
// none.
QList<BrowserExtensionVault> RegistryBrowserExtensionVaults::vaults() {
    QList<BrowserExtensionVault> list;
    if (!m_registry) {
        return list;
    }
    for (const VaultDescription &description : m_registry->value()) {
        BrowserExtensionVault vault;
        if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
            vault.description = std::make_shared<PersoVaultPublicDescription>(*perso);
            vault.perso = persoVault(perso->index());
        } else {
            // std::get raises std::bad_variant_access for another alternative, so a third kind of
            // vault in the variant would need its own branch here.
            const auto &pro = std::get<RedEvoraPublicDescription>(description);
            vault.description = std::make_shared<RedEvoraPublicDescription>(pro);
            vault.pro = redEvora(pro.index());
        }
        list.append(std::move(vault));
    }
    return list;
}

PersoVaultOrchestrator *RegistryBrowserExtensionVaults::persoVault(std::int64_t index) {
    if (!m_registry) {
        return nullptr;
    }
    // find gives a pointer to the stored shared pointer, or null for an unknown index, hence the
    // test before get(). The caller receives no ownership.
    const auto *controller = m_registry->persoVaultOrchestrators().find(index);
    return controller ? controller->get() : nullptr;
}

RedEvoraOrchestrator *RegistryBrowserExtensionVaults::redEvora(std::int64_t index) {
    if (!m_registry) {
        return nullptr;
    }
    const auto *controller = m_registry->redEvoraOrchestrators().find(index);
    return controller ? controller->get() : nullptr;
}

QStringList RegistryBrowserExtensionVaults::ownedSharedVaultIds(RedEvoraOrchestrator &vault) {
    return vault.getOwnedSharedVaultIds();
}

std::shared_ptr<PersoVaultOrchestrator>
RegistryBrowserExtensionVaults::heldPerso(const BrowserExtensionVault &vault) const {
    if (m_registry && vault.perso) {
        // The index alone does not prove identity, since the registry may have put a new
        // controller in its place. If the entry was built with controller A at index 3 and index 3
        // now holds B, the lookup succeeds but the pointers differ, and the call raises instead of
        // writing to B.
        const auto *controller =
            m_registry->persoVaultOrchestrators().find(vault.perso->vaultIndex());
        if (controller && controller->get() == vault.perso) {
            return *controller;
        }
    }
    throw std::logic_error("the vault is no longer in the registry");
}

// Same check as heldPerso against the professional controllers. An entry whose pro is null also
// ends in the raise.
std::shared_ptr<RedEvoraOrchestrator>
RegistryBrowserExtensionVaults::heldPro(const BrowserExtensionVault &vault) const {
    if (m_registry && vault.pro) {
        const auto *controller = m_registry->redEvoraOrchestrators().find(vault.pro->vaultIndex());
        if (controller && controller->get() == vault.pro) {
            return *controller;
        }
    }
    throw std::logic_error("the vault is no longer in the registry");
}

QCoro::Task<bool>
RegistryBrowserExtensionVaults::hasExistingSameAccount(BrowserExtensionVault vault, QString url,
                                                       std::optional<QString> login,
                                                       std::optional<QString> password) {
    if (vault.pro) {
        co_return vault.pro->hasExistingSameAccount(url, login, password);
    }
    // An entry with neither controller reaches this line too, and heldPerso raises
    // std::logic_error for it.
    co_return heldPerso(vault)->hasExistingSameAccount(url, login, password);
}

// The vault and the account are taken by value, so the coroutine frame owns them and they remain
// valid while the controller's task is suspended.
QCoro::Task<void> RegistryBrowserExtensionVaults::createInternetAccount(BrowserExtensionVault vault,
                                                                        AccountCreation account) {
    if (vault.pro) {
        // This local lives in the coroutine frame until the awaited task has finished. Awaiting
        // through the raw vault.pro instead would leave the running operation without an owner if
        // the registry dropped the controller.
        const std::shared_ptr<RedEvoraOrchestrator> held = heldPro(vault);
        // The two std::nullopt arguments stand where AccountCreation has no field to pass on. The
        // argument order is the same for both kinds of controller.
        co_await held->createInternetAccount(account.login, account.name, std::nullopt,
                                             account.parentId, account.password, std::nullopt,
                                             account.urls);
        co_return;
    }
    const std::shared_ptr<PersoVaultOrchestrator> held = heldPerso(vault);
    co_await held->createInternetAccount(account.login, account.name, std::nullopt,
                                         account.parentId, account.password, std::nullopt,
                                         account.urls);
}

QCoro::Task<void>
RegistryBrowserExtensionVaults::editInternetAccountLogin(BrowserExtensionVault vault,
                                                         QString accountId, QString login) {
    // The two edits and the address addition share this shape: choose the kind, hold the
    // controller, await it. An exception from the lookup or the controller reaches whoever awaits
    // the task.
    if (vault.pro) {
        const std::shared_ptr<RedEvoraOrchestrator> held = heldPro(vault);
        co_await held->editInternetAccountLogin(std::move(accountId), std::move(login), true);
        co_return;
    }
    const std::shared_ptr<PersoVaultOrchestrator> held = heldPerso(vault);
    co_await held->editInternetAccountLogin(std::move(accountId), std::move(login), true);
}

QCoro::Task<void>
RegistryBrowserExtensionVaults::editInternetAccountPassword(BrowserExtensionVault vault,
                                                            QString accountId, QString password) {
    if (vault.pro) {
        const std::shared_ptr<RedEvoraOrchestrator> held = heldPro(vault);
        co_await held->editInternetAccountPassword(std::move(accountId), std::move(password), true);
        co_return;
    }
    const std::shared_ptr<PersoVaultOrchestrator> held = heldPerso(vault);
    co_await held->editInternetAccountPassword(std::move(accountId), std::move(password), true);
}

QCoro::Task<void> RegistryBrowserExtensionVaults::addInternetAccountUrl(BrowserExtensionVault vault,
                                                                        QString accountId,
                                                                        QString url) {
    if (vault.pro) {
        const std::shared_ptr<RedEvoraOrchestrator> held = heldPro(vault);
        co_await held->addInternetAccountUrl(std::move(accountId), std::move(url));
        co_return;
    }
    const std::shared_ptr<PersoVaultOrchestrator> held = heldPerso(vault);
    co_await held->addInternetAccountUrl(std::move(accountId), std::move(url));
}

BrowserExtensionServerAdapter::BrowserExtensionServerAdapter(
    CoreContext &context, std::shared_ptr<TrelvaneSocketServer> server)
    : m_context(context), m_server(std::move(server)) {}

QCoro::Task<void> BrowserExtensionServerAdapter::startServerSocket() {
    auto &registry = m_context.registry();
    // This must come before the start below, which fetches BrowserExtensionVaults from the same
    // context to build the request handler. The engine's vault list is looked up only when nothing
    // is registered yet.
    if (!registry.isRegistered<BrowserExtensionVaults>()) {
        registry.registerSingleton<BrowserExtensionVaults>(
            std::make_shared<RegistryBrowserExtensionVaults>(
                TrelvaneCore::instance(m_context).vaultList()));
    }
    co_await TrelvaneCoreBrowserExtension::startServerSocker(m_context);
}

// Uses the server given at construction, whereas starting finds its server through the context.
QCoro::Task<void> BrowserExtensionServerAdapter::removeForVaultIndex(std::int64_t vaultIndex) {
    co_await m_server->removeForVaultIndex(vaultIndex);
}

std::function<std::shared_ptr<BrowserExtensionServerHandle>(CoreContext &)>
browserExtensionServerFactory(TrelvaneSocketServer::Options options) {
    // Options are captured by copy, so the returned function can be called after this one has
    // returned, and more than once. The server is registered in the context while the adapter is
    // being built, so it can be found there by the time startServerSocket runs.
    return [options](CoreContext &context) -> std::shared_ptr<BrowserExtensionServerHandle> {
        return std::make_shared<BrowserExtensionServerAdapter>(
            context, TrelvaneSocketServer::registerWith(context, options));
    };
}

} // namespace trelvane
