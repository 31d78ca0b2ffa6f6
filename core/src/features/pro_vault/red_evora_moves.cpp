// Moves, deletions and folder sharing in a professional vault.
//
// An element that changes vault cannot keep its id: it is copied with a new id of the
// destination, which is written (and synchronised when asked) before the source's deletion is
// queued, so an interruption leaves a duplicate, never a loss. Folder walks read the published
// state, which none of these operations republishes before its very end.

#include "features/pro_vault/red_evora_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/connector/connector_api.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "model/element_id.h"
#include "model/states/element_copies.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <stdexcept>

namespace trelvane {

namespace {

// Moves and sharing rewrite ids in two vaults: they need the network. Without a watcher in the
// context the network was never reported, which counts as unreachable.
void requireNetwork(CoreContext &context) {
    const auto core = context.registry().tryGet<TrelvaneCore>();
    if (!core || !core->connectivity().value()) {
        throw ForbiddenOperationWhenOffline();
    }
}

// Where an address lives: the vault itself (no shared vault) or a shared vault, with the id
// there.
struct Address {
    std::optional<std::int64_t> sharedVault;
    QString local;
};

std::int64_t sharedVaultIdIn(const QString &id) {
    bool ok = false;
    const std::int64_t number = ElementIDX::parentSharedVaultID(id).toLongLong(&ok, 10);
    if (!ok) {
        throw std::invalid_argument("the address does not name a shared vault");
    }
    return number;
}

Address addressOf(const QString &id) {
    if (!ElementIDX::isShared(id)) {
        return {std::nullopt, id};
    }
    return {sharedVaultIdIn(id), ElementIDX::elementIDInSharedVault(id).toString()};
}

template <class T> T stateOf(const QList<T> &list, const QString &id) {
    for (const T &element : list) {
        if (element.id() == id) {
            return element;
        }
    }
    throw std::out_of_range("the vault lists no such element");
}

const RedEvoraStateUnlocked &unlockedValue(const RedEvoraOrchestrator &vault) {
    const RedEvoraStateUnlocked *state = vault.value().unlocked();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    return *state;
}

// Runs `step`, then rebuilds the state when `rebuild` (after a failure too when
// `alsoAfterFailure`) while the vault still holds the same content, then raises the failure.
QCoro::Task<void> thenRebuild(RedEvoraOrchestrator::Session session, bool rebuild,
                              bool alsoAfterFailure, std::function<QCoro::Task<void>()> step) {
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    if (rebuild && (!failure || alsoAfterFailure) && session.isCurrent()) {
        session.check().rebuildFullState();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The operation's body in the indicator, then the rebuild it asks for.
QCoro::Task<void> inIndicatorThenRebuild(RedEvoraOrchestrator::Session session, bool rebuild,
                                         bool alsoAfterFailure,
                                         std::function<QCoro::Task<void>()> step) {
    std::function<QCoro::Task<void>()> body = [session, rebuild, alsoAfterFailure, step]() {
        return thenRebuild(session, rebuild, alsoAfterFailure, step);
    };
    co_await ProErrorRegimes::recordInIndicator(session.check().context(), std::move(body));
}

// Cards and IBANs live in the vault itself, the id unchanged: the deletion is queued there, the
// vault pushed and the state rebuilt whatever happens.
QCoro::Task<void> deleteFromVaultItself(RedEvoraOrchestrator &vault, TrelvaneEvent deletion) {
    ProErrorRegimes::check(vault, ProErrorRegimes::readOnlyThenLocked());
    const RedEvoraOrchestrator::Session session = vault.unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, deletion]() -> QCoro::Task<void> {
        RedEvoraOrchestrator::EventBuilder build = [deletion](RawRedEvoraContent &) {
            return QList<TrelvaneEvent>{deletion};
        };
        co_await session.check().queueEvents(std::move(build));
        co_await session.check()._launchRedEvoraSynchro();
    };
    co_await inIndicatorThenRebuild(session, true, true, std::move(step));
}

} // namespace

// --- routing -------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::_queueRouted(QString id, EditionBuilder build,
                                                     bool withSync) {
    const Session session = unlockedSession();
    const Address address = addressOf(id);
    if (address.sharedVault) {
        co_await _applyAndSyncEventForSharedVault(*address.sharedVault, build(address.local),
                                                  withSync);
        co_return;
    }
    co_await _queueOwnEvent(build(id));
    if (withSync) {
        co_await session.check()._launchRedEvoraSynchro();
    }
}

QCoro::Task<QString> RedEvoraOrchestrator::_queueCopyOnSharedVault(std::int64_t sharedVaultId,
                                                                   CreationBuilder build,
                                                                   QString parentID) {
    // The id is drawn under the shared vault's lock, where the event is queued.
    auto drawn = std::make_shared<QString>();
    ProSharedVaultOrchestrator::EventBuilder queued = [build, parentID,
                                                       drawn](RawProSharedVaultContent &content) {
        *drawn = content.nextElementID();
        return QList<TrelvaneEvent>{build(*drawn, parentID)};
    };
    co_await _queueOnSharedVault(sharedVaultId, std::move(queued), false);
    co_return *drawn;
}

// --- moves of elements -----------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::moveInternetAccount(QString id, QString parentID,
                                                            bool withSync, bool withStateRebuild) {
    co_await _moveItem(EventKind::moveInternetAccount, std::move(id), std::move(parentID), withSync,
                       withStateRebuild);
}

QCoro::Task<void> RedEvoraOrchestrator::moveSecureCode(QString id, QString parentID, bool withSync,
                                                       bool withStateRebuild) {
    co_await _moveItem(EventKind::moveSecureCode, std::move(id), std::move(parentID), withSync,
                       withStateRebuild);
}

QCoro::Task<void> RedEvoraOrchestrator::moveConnectorAccount(QString id, QString parentID,
                                                             bool withSync, bool withStateRebuild) {
    co_await _moveItem(EventKind::moveConnectorAccount, std::move(id), std::move(parentID),
                       withSync, withStateRebuild);
}

QCoro::Task<void> RedEvoraOrchestrator::_moveItem(EventKind kind, QString id, QString parentID,
                                                  bool withSync, bool withStateRebuild) {
    requireNetwork(m_context);
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, kind, id, parentID, withSync]() {
        return session.check()._moveItemBody(session, kind, id, parentID, withSync);
    };
    co_await inIndicatorThenRebuild(session, withStateRebuild, false, std::move(step));
}

QCoro::Task<void> RedEvoraOrchestrator::_moveItemBody(Session session, EventKind kind, QString id,
                                                      QString parentID, bool withSync) {
    const Address source = addressOf(id);
    const Address destination = addressOf(parentID);
    if (source.sharedVault == destination.sharedVault) {
        EditionBuilder move = [kind, parent = destination.local](QString elId) {
            return moveEvent(kind, std::move(elId), parent);
        };
        co_await _queueRouted(id, std::move(move), withSync);
        co_return;
    }

    // Across vaults: the destination must be open and the element listed before anything is
    // queued.
    if (destination.sharedVault && !m_sharedVaultOrchestrators.contains(*destination.sharedVault)) {
        throw std::out_of_range("the destination shared vault is not open");
    }
    const RedEvoraStateUnlocked &state = unlockedValue(*this);
    CreationBuilder copy;
    EventKind deletion = EventKind::deleteConnectorAccount;
    if (kind == EventKind::moveInternetAccount) {
        copy = [a = stateOf(state.internetAccounts(), id)](QString n, QString p) {
            return copyOf(a, std::move(n), std::move(p));
        };
        deletion = EventKind::deleteInternetAccount;
    } else if (kind == EventKind::moveSecureCode) {
        copy = [c = stateOf(state.secureCodes(), id)](QString n, QString p) {
            return copyOf(c, std::move(n), std::move(p));
        };
        deletion = EventKind::deleteSecureCode;
    } else {
        copy = [c = stateOf(state.connectorAccounts(), id)](QString n, QString p) {
            return copyOf(c, std::move(n), std::move(p));
        };
    }

    if (destination.sharedVault) {
        co_await _queueCopyOnSharedVault(*destination.sharedVault, copy, destination.local);
        if (withSync) {
            co_await session.check()._launchProSharedVaultSynchro(*destination.sharedVault);
        }
    } else {
        EventBuilder queued = [copy, parentID](RawRedEvoraContent &content) {
            return QList<TrelvaneEvent>{copy(content.nextElementID(), parentID)};
        };
        co_await queueEvents(std::move(queued));
        if (withSync) {
            co_await session.check()._launchRedEvoraSynchro();
        }
    }

    RedEvoraOrchestrator &vault = session.check();
    if (deletion == EventKind::deleteInternetAccount) {
        co_await vault.deleteInternetAccount(id, withSync, false);
    } else if (deletion == EventKind::deleteSecureCode) {
        co_await vault.deleteSecureCode(id, withSync, false);
    } else {
        // The account lives on in its copy: its partner is not asked to delete it.
        EditionBuilder plain = [](QString elId) {
            return deletionEvent(EventKind::deleteConnectorAccount, std::move(elId));
        };
        co_await vault._queueRouted(id, std::move(plain), withSync);
    }
}

// --- moves of folders and shared vaults ----------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::moveFolder(QString id, QString parentID, bool withSync,
                                                   bool withStateRebuild) {
    co_await _moveFolder(std::move(id), std::move(parentID), withSync, withStateRebuild,
                         std::make_shared<QSet<QString>>());
}

QCoro::Task<void> RedEvoraOrchestrator::_moveFolder(QString id, QString parentID, bool withSync,
                                                    bool withStateRebuild, VisitedFolders visited) {
    requireNetwork(m_context);
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, id, parentID, withSync, visited]() {
        return session.check()._moveFolderBody(session, id, parentID, withSync, visited);
    };
    co_await inIndicatorThenRebuild(session, withStateRebuild, false, std::move(step));
}

QCoro::Task<void> RedEvoraOrchestrator::_moveFolderBody(Session session, QString id,
                                                        QString parentID, bool withSync,
                                                        VisitedFolders visited) {
    const Address source = addressOf(id);
    const Address destination = addressOf(parentID);
    if (source.sharedVault == destination.sharedVault) {
        EditionBuilder move = [parent = destination.local](QString elId) {
            return moveEvent(EventKind::moveFolder, std::move(elId), parent);
        };
        co_await _queueRouted(id, std::move(move), withSync);
        co_return;
    }

    // Across vaults: the folder is re-created in the destination and its content moved into the
    // copy; the source folder goes last.
    visited->insert(id);
    const std::shared_ptr<const RedEvoraStateUnlocked> state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    const FolderState folder = stateOf(state->folders(), id);
    if (destination.sharedVault && !source.sharedVault && state->hasSharedVaultChild(id)) {
        // The source deletion would empty the shared vault shown inside for all its members
        // (and, moved into that very vault, delete the moved elements too).
        throw CannotShareAFolderAlreadyContainingASharedFolder(traceHere());
    }
    CreationBuilder copy = [folder](QString n, QString p) {
        return copyOf(folder, std::move(n), std::move(p));
    };
    QString newParent;
    if (destination.sharedVault) {
        const QString copyId =
            co_await _queueCopyOnSharedVault(*destination.sharedVault, copy, destination.local);
        // Routes like "sv<N>/<X>".
        newParent = QStringLiteral("%1/%2").arg(*destination.sharedVault).arg(copyId);
    } else {
        auto drawn = std::make_shared<QString>();
        EventBuilder queued = [copy, parentID, drawn](RawRedEvoraContent &content) {
            *drawn = content.nextElementID();
            return QList<TrelvaneEvent>{copy(*drawn, parentID)};
        };
        co_await queueEvents(std::move(queued));
        newParent = *drawn;
    }

    for (const InternetAccountState &account : state->listInternetAccountsWithParentID(id)) {
        co_await session.check().moveInternetAccount(account.id(), newParent, false, false);
    }
    for (const ConnectorAccountState &account : state->listConnectorAccountsWithParentID(id)) {
        co_await session.check().moveConnectorAccount(account.id(), newParent, false, false);
    }
    for (const SecureCodeState &code : state->listCodesWithParentID(id)) {
        co_await session.check().moveSecureCode(code.id(), newParent, false, false);
    }
    for (const FolderState &sub : state->listFoldersWithParentID(id)) {
        if (!visited->contains(sub.id())) {
            co_await session.check()._moveFolder(sub.id(), newParent, false, false, visited);
        }
    }

    if (withSync) {
        if (destination.sharedVault) {
            co_await session.check()._launchProSharedVaultSynchro(*destination.sharedVault);
        } else {
            co_await session.check()._launchRedEvoraSynchro();
        }
    }
    co_await session.check()._deleteFolder(id, withSync, false, false,
                                           std::make_shared<QSet<QString>>());
}

QCoro::Task<void> RedEvoraOrchestrator::moveSharedVaultIntoFolder(QString id, QString folderID,
                                                                  bool withSync) {
    if (ElementIDX::isShared(folderID)) {
        throw MoveSharedVaultInsideSharedVaultException();
    }
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> body = [self, id, folderID,
                                               withSync]() -> QCoro::Task<void> {
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        TrelvaneEvent placement = TrelvaneEvent::moveSharedVaultIntoFolder(
            {.sharedVaultId = QString::number(sharedVaultIdIn(id)), .elId = folderID});
        co_await self->_queueOwnEvent(std::move(placement));
        if (withSync) {
            const Session session = self->unlockedSession();
            std::function<QCoro::Task<void>()> push = [session]() {
                return session.check()._launchRedEvoraSynchro();
            };
            co_await thenRebuild(session, true, true, std::move(push));
        }
    };
    co_await ProErrorRegimes::recordInIndicator(m_context, std::move(body));
}

// --- deletions -------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::deleteInternetAccount(QString id, bool withSync,
                                                              bool withStateRebuild) {
    co_await _deleteItem(EventKind::deleteInternetAccount, std::move(id), withSync,
                         withStateRebuild);
}

QCoro::Task<void> RedEvoraOrchestrator::deleteSecureCode(QString id, bool withSync,
                                                         bool withStateRebuild) {
    co_await _deleteItem(EventKind::deleteSecureCode, std::move(id), withSync, withStateRebuild);
}

QCoro::Task<void> RedEvoraOrchestrator::_deleteItem(EventKind kind, QString id, bool withSync,
                                                    bool withStateRebuild) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, kind, id, withSync]() {
        EditionBuilder build = [kind](QString elId) {
            return deletionEvent(kind, std::move(elId));
        };
        return session.check()._queueRouted(id, std::move(build), withSync);
    };
    co_await inIndicatorThenRebuild(session, withStateRebuild, true, std::move(step));
}

QCoro::Task<void> RedEvoraOrchestrator::deleteConnectorAccount(ConnectorAccountState account,
                                                               bool withSync,
                                                               bool withStateRebuild) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, account, withSync]() -> QCoro::Task<void> {
        // The partner deletes the account and its data first; whatever else it answers, the
        // account stays here so that the user can try again.
        const DeletionStatus status = co_await connector::deleteAccountAndData(
            session.check().m_context, account.url(), account.login(), account.password());
        if (status != DeletionStatus::done) {
            throw CannotDeleteConnectorAccountException(toString(status));
        }
        EditionBuilder build = [](QString elId) {
            return deletionEvent(EventKind::deleteConnectorAccount, std::move(elId));
        };
        co_await session.check()._queueRouted(account.id(), std::move(build), withSync);
    };
    co_await inIndicatorThenRebuild(session, withStateRebuild, true, std::move(step));
}

QCoro::Task<void> RedEvoraOrchestrator::_dropConnectorAccount(QString id, bool withSync) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> body = [session, id, withSync]() {
        EditionBuilder build = [](QString elId) {
            return deletionEvent(EventKind::deleteConnectorAccount, std::move(elId));
        };
        return session.check()._queueRouted(id, std::move(build), withSync);
    };
    co_await ProErrorRegimes::recordInIndicator(m_context, std::move(body));
}

QCoro::Task<void> RedEvoraOrchestrator::deleteCreditCard(QString id) {
    TrelvaneEvent deletion = deletionEvent(EventKind::deleteCreditCard, std::move(id));
    co_await deleteFromVaultItself(*this, std::move(deletion));
}

QCoro::Task<void> RedEvoraOrchestrator::deleteIban(QString id) {
    TrelvaneEvent deletion = deletionEvent(EventKind::deleteIban, std::move(id));
    co_await deleteFromVaultItself(*this, std::move(deletion));
}

QCoro::Task<void> RedEvoraOrchestrator::deleteFolder(QString id, bool withSync,
                                                     bool withStateRebuild) {
    co_await _deleteFolder(std::move(id), withSync, withStateRebuild, true,
                           std::make_shared<QSet<QString>>());
}

QCoro::Task<void> RedEvoraOrchestrator::_deleteFolder(QString id, bool withSync,
                                                      bool withStateRebuild, bool askPartners,
                                                      VisitedFolders visited) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, id, withSync, askPartners, visited]() {
        return session.check()._deleteFolderBody(session, id, withSync, askPartners, visited);
    };
    co_await inIndicatorThenRebuild(session, withStateRebuild, true, std::move(step));
}

QCoro::Task<void> RedEvoraOrchestrator::_deleteFolderBody(Session session, QString id,
                                                          bool withSync, bool askPartners,
                                                          VisitedFolders visited) {
    visited->insert(id);
    const std::shared_ptr<const RedEvoraStateUnlocked> state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    // Each element by its own complete operation: one that fails (a refusing partner) stays
    // and is recorded, the rest goes on. Everything waits in its vault's queue for the push of
    // the folder's own deletion or the next synchronisation.
    for (const InternetAccountState &account : state->listInternetAccountsWithParentID(id)) {
        co_await session.check().deleteInternetAccount(account.id(), false, false);
    }
    for (const ConnectorAccountState &account : state->listConnectorAccountsWithParentID(id)) {
        if (askPartners) {
            co_await session.check().deleteConnectorAccount(account, false, false);
        } else {
            co_await session.check()._dropConnectorAccount(account.id(), false);
        }
    }
    for (const SecureCodeState &code : state->listCodesWithParentID(id)) {
        co_await session.check().deleteSecureCode(code.id(), false, false);
    }
    for (const FolderState &sub : state->listFoldersWithParentID(id)) {
        if (!visited->contains(sub.id())) {
            co_await session.check()._deleteFolder(sub.id(), false, false, askPartners, visited);
        }
    }
    EditionBuilder build = [](QString elId) {
        return deletionEvent(EventKind::deleteFolder, std::move(elId));
    };
    co_await session.check()._queueRouted(id, std::move(build), withSync);
}

// --- folder sharing --------------------------------------------------------------------------

QCoro::Task<void> RedEvoraOrchestrator::makeFolderShared(QString id, QString name,
                                                         QString parentID) {
    requireNetwork(m_context);
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    if (ElementIDX::isShared(id)) {
        throw std::runtime_error("Cannot share a folder that is already in a shared vault");
    }
    // Copied out, a shared vault inside would be deleted for all its members.
    if (unlockedValue(*this).hasSharedVaultChild(id)) {
        throw CannotShareAFolderAlreadyContainingASharedFolder(traceHere());
    }
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> body = [session, id, name, parentID]() {
        return session.check()._makeFolderSharedBody(session, id, name, parentID);
    };
    co_await ProErrorRegimes::recordInIndicator(m_context, std::move(body));
}

QCoro::Task<void> RedEvoraOrchestrator::_makeFolderSharedBody(Session session, QString id,
                                                              QString name, QString parentID) {
    const std::int64_t sharedVaultId = co_await createSharedFolder(name, false);
    const QString root = ElementIDX::rootId.toString();
    co_await session.check()._copyFolderContentInto(sharedVaultId, id, root,
                                                    std::make_shared<QSet<QString>>());
    if (!ElementIDX::isShared(parentID)) {
        TrelvaneEvent placement = TrelvaneEvent::moveSharedVaultIntoFolder(
            {.sharedVaultId = QString::number(sharedVaultId), .elId = parentID});
        co_await session.check()._queueOwnEvent(std::move(placement));
    }
    // The folder goes only once its copies reached the server: a failure before leaves both.
    co_await session.check()._launchProSharedVaultSynchro(sharedVaultId);
    co_await session.check()._deleteFolder(id, true, true, false,
                                           std::make_shared<QSet<QString>>());
}

QCoro::Task<void> RedEvoraOrchestrator::_copyFolderContentInto(std::int64_t sharedVaultId,
                                                               QString folderId, QString parentID,
                                                               VisitedFolders visited) {
    visited->insert(folderId);
    const Session session = unlockedSession();
    const std::shared_ptr<const RedEvoraStateUnlocked> state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    for (const InternetAccountState &account : state->listInternetAccountsWithParentID(folderId)) {
        co_await session.check()._createAccountInSharedFolder(sharedVaultId, account, parentID);
    }
    for (const ConnectorAccountState &account :
         state->listConnectorAccountsWithParentID(folderId)) {
        co_await session.check()._createConnectorAccountInSharedFolder(sharedVaultId, account,
                                                                       parentID);
    }
    for (const SecureCodeState &code : state->listCodesWithParentID(folderId)) {
        co_await session.check()._createSecureCodeInSharedFolder(sharedVaultId, code, parentID);
    }
    for (const FolderState &sub : state->listFoldersWithParentID(folderId)) {
        if (visited->contains(sub.id())) {
            continue;
        }
        CreationBuilder copy = [sub](QString n, QString p) {
            return copyOf(sub, std::move(n), std::move(p));
        };
        const QString copyId =
            co_await session.check()._queueCopyOnSharedVault(sharedVaultId, copy, parentID);
        co_await session.check()._copyFolderContentInto(sharedVaultId, sub.id(), copyId, visited);
    }
}

QCoro::Task<void> RedEvoraOrchestrator::_createAccountInSharedFolder(std::int64_t sharedVaultId,
                                                                     InternetAccountState account,
                                                                     QString parentID) {
    CreationBuilder copy = [account](QString n, QString p) {
        return copyOf(account, std::move(n), std::move(p));
    };
    co_await _queueCopyOnSharedVault(sharedVaultId, std::move(copy), std::move(parentID));
}

QCoro::Task<void> RedEvoraOrchestrator::_createConnectorAccountInSharedFolder(
    std::int64_t sharedVaultId, ConnectorAccountState account, QString parentID) {
    CreationBuilder copy = [account](QString n, QString p) {
        return copyOf(account, std::move(n), std::move(p));
    };
    co_await _queueCopyOnSharedVault(sharedVaultId, std::move(copy), std::move(parentID));
}

QCoro::Task<void> RedEvoraOrchestrator::_createSecureCodeInSharedFolder(std::int64_t sharedVaultId,
                                                                        SecureCodeState code,
                                                                        QString parentID) {
    CreationBuilder copy = [code](QString n, QString p) {
        return copyOf(code, std::move(n), std::move(p));
    };
    co_await _queueCopyOnSharedVault(sharedVaultId, std::move(copy), std::move(parentID));
}

QCoro::Task<void> RedEvoraOrchestrator::_createFolderInSharedFolder(std::int64_t sharedVaultId,
                                                                    FolderState folder,
                                                                    QString parentID) {
    const Session session = unlockedSession();
    CreationBuilder copy = [folder](QString n, QString p) {
        return copyOf(folder, std::move(n), std::move(p));
    };
    const QString copyId =
        co_await _queueCopyOnSharedVault(sharedVaultId, std::move(copy), std::move(parentID));
    co_await session.check()._copyFolderContentInto(sharedVaultId, folder.id(), copyId,
                                                    std::make_shared<QSet<QString>>());
}

} // namespace trelvane
