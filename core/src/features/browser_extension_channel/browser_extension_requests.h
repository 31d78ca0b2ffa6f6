#pragma once
// The answers to the decrypted requests of paired browser extensions: one handler per request
// name, from a table, so that an unknown name is plain data. Every failure becomes an error
// answer, a change that could not be written to this device included ("contract_error", never
// a success); nothing here raises to the server.

#include "features/browser_extension_channel/vault_content_for_be.h"
#include "utils/strict_json.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trelvane {

class CoreContext;
class BrowserExtensionVaults;
class BrowserExtensionEventStream;
struct BrowserExtensionVault;
class InternetAccountState;
class Uri;

// "scheme://host[:port]" of an http or https address with a host (default ports left out, the
// host in its ASCII form); nothing for any other address.
std::optional<QString> webOriginOf(const Uri &address);
// The address without what follows its first "?", then without what follows its first "#".
QString cutQueryAndFragment(const QString &address);

class BrowserExtensionRequestHandler {
  public:
    BrowserExtensionRequestHandler(CoreContext &context,
                                   std::shared_ptr<BrowserExtensionVaults> vaults,
                                   std::shared_ptr<BrowserExtensionEventStream> events);

    // The answer object of one request; `refresh` tells every extension to refresh.
    QCoro::Task<Json> handleBrowserExtensionMessages(Json request, std::function<void()> refresh);

  private:
    using Handler = QCoro::Task<Json> (BrowserExtensionRequestHandler::*)(
        const Json &request, const std::function<void()> &refresh);
    static const QHash<QString, Handler> &handlers();

    QCoro::Task<Json> unlockVault(const Json &request, const std::function<void()> &refresh);
    QCoro::Task<Json> lockVault(const Json &request, const std::function<void()> &refresh);
    QCoro::Task<Json> getVaultListContent(const Json &request,
                                          const std::function<void()> &refresh);
    QCoro::Task<Json> getAccountCredentials(const Json &request,
                                            const std::function<void()> &refresh);
    QCoro::Task<Json> copyPassword(const Json &request, const std::function<void()> &refresh);
    QCoro::Task<Json> getHttpBasicAuthenticatedUrl(const Json &request,
                                                   const std::function<void()> &refresh);
    QCoro::Task<Json> generateStrongPassword(const Json &request,
                                             const std::function<void()> &refresh);
    QCoro::Task<Json> createAccountInVault(const Json &request,
                                           const std::function<void()> &refresh);
    QCoro::Task<Json> updateAccountInVault(const Json &request,
                                           const std::function<void()> &refresh);
    QCoro::Task<Json> addUrlToAccount(const Json &request, const std::function<void()> &refresh);

    QCoro::Task<Json> askApplication(const Json &request, const std::function<void()> &refresh,
                                     bool unlock);
    void resetAutolockTimers();
    // The unlocked vault of that index, professional first; nothing when none is unlocked.
    std::optional<BrowserExtensionVault> findUnlockedVault(std::int64_t index);
    // The account named by "vaultId" and "accountId" in an unlocked vault; raises when there is
    // none.
    InternetAccountState requestedAccount(const Json &request);
    // A copy of the account of the vault's current state; raises when it has none.
    InternetAccountState requireAccount(const BrowserExtensionVault &vault,
                                        const QString &accountId);

    CoreContext &m_context;
    std::shared_ptr<BrowserExtensionVaults> m_vaults;
    std::shared_ptr<BrowserExtensionEventStream> m_events;
    PasswordStrengthMemo m_strengths;
};

} // namespace trelvane
