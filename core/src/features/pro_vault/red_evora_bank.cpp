// BankMethod: the organisation's name and server address, refreshed once per start. The client
// drops a new address that is neither https nor loopback http, so an answer read over a plain
// connection never moves the vault's later requests elsewhere.
#include "api/pro_address.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"

#include <QPointer>

#include <exception>

namespace trelvane {

QCoro::Task<bool> RedEvoraOrchestrator::updateBankNameAndUrl(VaultListOrchestrator &vaultList) {
    QPointer<RedEvoraOrchestrator> self(this);
    // The registry may go (its facade torn down) while a request waits.
    QPointer<VaultListOrchestrator> list(&vaultList);
    CoreContext &context = m_context;
    const std::int64_t index = vaultIndex();
    const QString serverUrl = m_description.serverUrl();
    try {
        const ProConfigResponse answer = co_await TrelvaneProApi::getProConfig(context, serverUrl);
        if (!self || !list) {
            co_return false;
        }
        const bool moved = answer.newUrl && !answer.newUrl->isEmpty() &&
                           !sameServerAddress(*answer.newUrl, serverUrl);
        if (moved) {
            const QString newUrl = *answer.newUrl;
            // Kept for the next start even when the new address does not answer now.
            co_await list->updateRedEvoraConfig(index, std::nullopt, newUrl);
            if (!self) {
                co_return false;
            }
            const ProConfigResponse moving = co_await TrelvaneProApi::getProConfig(context, newUrl);
            if (!self) {
                co_return false;
            }
            m_description = m_description.copyWith(
                {.config = RedEvoraConfig(RedEvoraConfig::Fields{moving.bankName}),
                 .serverUrl = newUrl});
            m_proApi->setNewServerUrl(newUrl);
            co_return true;
        }
        if (answer.bankName == m_description.config().bankName()) {
            co_return false;
        }
        const RedEvoraConfig renamed(RedEvoraConfig::Fields{answer.bankName});
        co_await list->updateRedEvoraConfig(index, renamed);
        if (!self) {
            co_return false;
        }
        m_description = m_description.copyWith({.config = renamed});
        co_return true;
    } catch (const std::exception &) {
        // Nothing to report: the next start tries again.
    }
    co_return false;
}

} // namespace trelvane
