/*
 * Each item, folder and sharing call picks the professional or the personal orchestrator by
 * `m_vault.isPro`, looks it up in the core by the vault's index, and awaits the matching call;
 * failures reach the caller through the awaited task. The class keeps just a core reference and a
 * vault identity, so a copy is enough to carry on after an await. Edits made without
 * synchronisation pile up in the controller. A screen starts several of them, joins them with
 * awaitAllEdits and wraps that in thenSaveEdits, which calls saveEdits at the end.
 */
#include "app/features/items/item_operations.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/suggestion_uri_list/website_config.h"
#include "trelvane_core.h"

#include <stdexcept>

namespace trelvane::app {

namespace {

// The shared pointer keeps the controller alive through an await, even if the core drops its own
// reference meanwhile. passwordEnabledProvider uses the same lookup and takes std::out_of_range as
// the sign that the vault is gone.
std::shared_ptr<PersoVaultOrchestrator> perso(CoreContext &core, const CurrentVault &vault) {
    return TrelvaneCore::instance(core).personalVault(vault.index);
}

// The same index field goes to redEvora here and to personalVault above, so an index means
// something only together with `isPro`. Test that flag before choosing the lookup.
std::shared_ptr<RedEvoraOrchestrator> pro(CoreContext &core, const CurrentVault &vault) {
    return TrelvaneCore::instance(core).redEvora(vault.index);
}

// Either controller's call with the same arguments; the controller is held only for the call.
#define TRELVANE_ITEM_CALL(call)                                                                   \
    if (m_vault.isPro) {                                                                           \
        auto controller = pro(m_core, m_vault);                                                    \
        co_await controller->call;                                                                 \
    } else {                                                                                       \
        auto controller = perso(m_core, m_vault);                                                  \
        co_await controller->call;                                                                 \
    }

} // namespace

// Parameters are taken by value because a coroutine copies them into its frame; references could
// dangle after the first suspension. `this` is not copied, but m_vault and m_core are read before
// the controller's call is awaited and not after it. A QCoro task starts running at the call, so
// even a temporary VaultItemOps may start an operation.
QCoro::Task<void> VaultItemOps::createInternetAccount(QString login, QString name,
                                                      OptionalText note, QString parentID,
                                                      QString password, OptionalTotp totp,
                                                      QStringList urls) const {
    // The macro repeats its argument in both branches, but one branch runs, so each std::move
    // happens once. It expands to a complete if/else, hence no semicolon, and the last brace
    // closes the function.
    TRELVANE_ITEM_CALL(createInternetAccount(std::move(login), std::move(name), std::move(note),
                                             std::move(parentID), std::move(password),
                                             std::move(totp), std::move(urls)))}

QCoro::Task<void> VaultItemOps::createSecureCode(QString code, QString name, OptionalText note,
                                                 QString parentID) const {
    TRELVANE_ITEM_CALL(createSecureCode(std::move(code), std::move(name), std::move(note),
                                        std::move(parentID)))}

QCoro::Task<void> VaultItemOps::createConnectorAccount(JsonObjectList accountData, QString login,
                                                       QString name, QString password,
                                                       QString url) const {
    TRELVANE_ITEM_CALL(createConnectorAccount(std::move(accountData), std::move(login),
                                              std::move(name), std::move(password),
                                              std::move(url)))}

QCoro::Task<void> VaultItemOps::editConnectorAccountName(QString id, QString name) const {
    TRELVANE_ITEM_CALL(editConnectorAccountName(std::move(id), std::move(name)))}

QCoro::Task<void> VaultItemOps::editConnectorAccountData(QString id,
                                                         JsonObjectList accountData) const {
    TRELVANE_ITEM_CALL(editConnectorAccountData(std::move(id), std::move(accountData)))}

QCoro::Task<void> VaultItemOps::editConnectorAccountNote(QString id, OptionalText note) const {
    TRELVANE_ITEM_CALL(editConnectorAccountNote(std::move(id), std::move(note)))}

QCoro::Task<void> VaultItemOps::editInternetAccountName(QString id, QString name) const {
    TRELVANE_ITEM_CALL(editInternetAccountName(std::move(id), std::move(name)))}

QCoro::Task<void> VaultItemOps::editInternetAccountLogin(QString id, QString login) const {
    TRELVANE_ITEM_CALL(editInternetAccountLogin(std::move(id), std::move(login)))}

// `withSync` goes through unchanged, with no local decision. With its default, false, the new
// password waits in the queue beside the other field edits until a later save or push.
QCoro::Task<void> VaultItemOps::editInternetAccountPassword(QString id, QString password,
                                                            bool withSync) const {
    TRELVANE_ITEM_CALL(editInternetAccountPassword(std::move(id), std::move(password), withSync))}

QCoro::Task<void> VaultItemOps::editInternetAccountUrls(QString id, QStringList urls) const {
    TRELVANE_ITEM_CALL(editInternetAccountUrls(std::move(id), std::move(urls)))}

QCoro::Task<void> VaultItemOps::editInternetAccountNote(QString id, OptionalText note) const {
    TRELVANE_ITEM_CALL(editInternetAccountNote(std::move(id), std::move(note)))}

QCoro::Task<void> VaultItemOps::editInternetAccountTotp(QString id, OptionalTotp totp) const {
    TRELVANE_ITEM_CALL(editInternetAccountTotp(std::move(id), std::move(totp)))}

QCoro::Task<void> VaultItemOps::editSecureCodeName(QString id, QString name) const {
    TRELVANE_ITEM_CALL(editSecureCodeName(std::move(id), std::move(name)))}

QCoro::Task<void> VaultItemOps::editSecureCodeCode(QString id, QString code) const {
    TRELVANE_ITEM_CALL(editSecureCodeCode(std::move(id), std::move(code)))}

QCoro::Task<void> VaultItemOps::editSecureCodeNote(QString id, OptionalText note) const {
    TRELVANE_ITEM_CALL(editSecureCodeNote(std::move(id), std::move(note)))}

QCoro::Task<void> VaultItemOps::moveInternetAccount(QString id, QString destination,
                                                    bool withSync) const {
    TRELVANE_ITEM_CALL(moveInternetAccount(std::move(id), std::move(destination), withSync))}

QCoro::Task<void> VaultItemOps::moveSecureCode(QString id, QString destination,
                                               bool withSync) const {
    TRELVANE_ITEM_CALL(moveSecureCode(std::move(id), std::move(destination), withSync))}

QCoro::Task<void> VaultItemOps::moveConnectorAccount(QString id, QString destination,
                                                     bool withSync) const {
    TRELVANE_ITEM_CALL(moveConnectorAccount(std::move(id), std::move(destination), withSync))}

QCoro::Task<void> VaultItemOps::deleteInternetAccount(QString id, bool withSync) const {
    TRELVANE_ITEM_CALL(deleteInternetAccount(std::move(id), withSync))}

QCoro::Task<void> VaultItemOps::deleteSecureCode(QString id, bool withSync) const {
    TRELVANE_ITEM_CALL(deleteSecureCode(std::move(id), withSync))}

// Takes the account's whole state where the two deletions above take an id, so the caller must
// still have that state at hand when it asks for the deletion.
QCoro::Task<void> VaultItemOps::deleteConnectorAccount(ConnectorAccountState account,
                                                       bool withSync) const {
    TRELVANE_ITEM_CALL(deleteConnectorAccount(std::move(account), withSync))}

QCoro::Task<void> VaultItemOps::moveSharedVaultIntoFolder(QString id, QString destination,
                                                          bool withSync) const {
    TRELVANE_ITEM_CALL(moveSharedVaultIntoFolder(std::move(id), std::move(destination), withSync))}

QCoro::Task<void> VaultItemOps::editFolderName(QString id, QString name) const {
    TRELVANE_ITEM_CALL(editFolderName(std::move(id), std::move(name)))}

// Both flags are fixed to true, here and in deleteFolder, so callers have no `withSync` choice as
// they have for item moves.
QCoro::Task<void> VaultItemOps::moveFolder(QString id, QString destination) const {
    TRELVANE_ITEM_CALL(moveFolder(std::move(id), std::move(destination), true, true))}

QCoro::Task<void> VaultItemOps::deleteFolder(QString id) const {
    TRELVANE_ITEM_CALL(deleteFolder(std::move(id), true, true))}

// Written out because the two controllers take different arguments: the professional one gets
// three and `myName` is dropped. All of them are QString, so a swapped pair would still compile;
// check the order against each controller when changing this.
QCoro::Task<void> VaultItemOps::makeFolderShared(QString id, QString name, QString myName,
                                                 QString parentID) const {
    if (m_vault.isPro) {
        auto controller = pro(m_core, m_vault);
        co_await controller->makeFolderShared(std::move(id), std::move(name), std::move(parentID));
    } else {
        auto controller = perso(m_core, m_vault);
        co_await controller->makeFolderShared(std::move(id), std::move(name), std::move(myName),
                                              std::move(parentID));
    }
}

#undef TRELVANE_ITEM_CALL

// The professional controller takes no display name.
#define TRELVANE_SHARE_CALL(call)                                                                  \
    if (m_vault.isPro) {                                                                           \
        auto controller = pro(m_core, m_vault);                                                    \
        co_await controller->call(std::move(id), std::move(parentID));                             \
    } else {                                                                                       \
        auto controller = perso(m_core, m_vault);                                                  \
        co_await controller->call(std::move(id), std::move(parentID), std::move(myName));          \
    }

// The macro names `id`, `parentID` and `myName` itself, so the parameters of these three methods
// must keep those names. Here `parentID` comes before `myName`, the reverse of makeFolderShared,
// and the compiler cannot notice a mix-up between two strings.
QCoro::Task<void> VaultItemOps::setupSharedVaultWithUniqueInternetAccount(QString id,
                                                                          QString parentID,
                                                                          QString myName) const {
    TRELVANE_SHARE_CALL(setupSharedVaultWithUniqueInternetAccount)}

QCoro::Task<void> VaultItemOps::setupSharedVaultWithUniqueSecureCode(QString id, QString parentID,
                                                                     QString myName) const {
    TRELVANE_SHARE_CALL(setupSharedVaultWithUniqueSecureCode)}

QCoro::Task<void> VaultItemOps::setupSharedVaultWithUniqueConnectorAccount(QString id,
                                                                           QString parentID,
                                                                           QString myName) const {
    TRELVANE_SHARE_CALL(setupSharedVaultWithUniqueConnectorAccount)
}

#undef TRELVANE_SHARE_CALL

// Passing says only that a change would be accepted at this moment. The vault can still be locked
// or removed during a later await, so the operation's own failure must be handled too.
void VaultItemOps::checkWritable() const {
    if (m_vault.isPro) {
        // The temporary shared pointer lasts until the end of the statement, which keeps the
        // dereferenced controller valid for the whole check. In the personal branch the session is
        // discarded: what counts is whether asking for it throws.
        ProErrorRegimes::check(*pro(m_core, m_vault), ProErrorRegimes::readOnlyThenLocked());
    } else {
        (void)perso(m_core, m_vault)->unlockedSession();
    }
}

QCoro::Task<void> VaultItemOps::fullSynchro() const {
    if (m_vault.isPro) {
        auto controller = pro(m_core, m_vault);
        co_await controller->launchFullSynchro();
    } else {
        auto controller = perso(m_core, m_vault);
        co_await controller->launchFullSynchro();
    }
}

QCoro::Task<void> VaultItemOps::vaultSynchro() const {
    if (m_vault.isPro) {
        auto controller = pro(m_core, m_vault);
        co_await controller->launchRedEvoraSynchroThenRefreshState();
    } else {
        auto controller = perso(m_core, m_vault);
        co_await controller->launchDeviceSynchroThenRefreshState();
    }
}

// For a professional vault this ends at once without looking up a controller, so it succeeds even
// if that vault is gone. Callers can therefore use it for both kinds without testing first.
QCoro::Task<void> VaultItemOps::saveEdits() const {
    if (m_vault.isPro) {
        co_return;
    }
    auto controller = perso(m_core, m_vault);
    co_await controller->saveQueuedChanges();
}

// fullSynchro reads the members and takes its own hold on the controller before it awaits
// anything, so the detached task does not need this object once it is suspended.
void VaultItemOps::startFullSynchro() const {
    runDetached(m_core, fullSynchro());
}

// Not a coroutine: a failure is thrown straight at the caller, not kept in a task. The list is
// returned by value, complete before the temporary controller pointer is released.
QList<PasswordHistoryEntry> VaultItemOps::passwordEditionHistory(const QString &id) const {
    if (m_vault.isPro) {
        return pro(m_core, m_vault)->getPasswordEditionHistory(id);
    }
    return perso(m_core, m_vault)->getPasswordEditionHistory(id);
}

QCoro::Task<QList<WebsiteConfig>> VaultItemOps::professionalUrlList() const {
    // Since this is a coroutine, the exception is kept in the task and appears when the task is
    // awaited, not at the call.
    if (!m_vault.isPro) {
        throw std::logic_error("a personal vault has no organisation's web sites");
    }
    auto controller = pro(m_core, m_vault);
    co_return co_await controller->getUrlList();
}

// The stop test goes by type, so the topmost VaultScreen ends the popping, whichever vault it
// shows.
void returnToVaultScreen(AppContext &app) {
    app.layers().closeAll();
    app.navigator().popUntil(
        [](Screen *page) { return qobject_cast<VaultScreen *>(page) != nullptr; });
}

// The tasks already run side by side, so awaiting them one by one does not make them sequential.
// "First" means first in the vector, not in time: if the second and third edits fail, the second's
// exception is raised and the third's is dropped, even when the third failed earlier. An empty
// vector completes at once.
QCoro::Task<void> awaitAllEdits(std::vector<QCoro::Task<void>> edits) {
    std::exception_ptr first;
    for (QCoro::Task<void> &edit : edits) {
        try {
            co_await std::move(edit);
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

// `ops` is a copy because it is used after the first await, when the caller's object may no longer
// exist.
QCoro::Task<void> thenSaveEdits(VaultItemOps ops, QCoro::Task<void> edits) {
    std::exception_ptr failure;
    try {
        co_await std::move(edits);
    } catch (...) {
        // The failure is stored, not handled here, because C++ forbids co_await inside a catch
        // block and the save must still run.
        failure = std::current_exception();
    }
    try {
        co_await ops.saveEdits();
    } catch (...) {
        // An edit failure takes precedence: if an edit raises A and the save raises B, the caller
        // sees A. B is raised only when the edits went through.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace trelvane::app
