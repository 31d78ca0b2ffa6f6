// Moves, deletions and folder sharing in a professional vault.
//
// An element that changes vault cannot keep its id: it is copied with a new id of the
// destination, and its removal from its own vault waits until the server holds the copy (the
// next accepted upload of the destination, whoever makes it), so an interruption or a failed
// upload leaves a duplicate at worst, never a loss; exactly the elements copied are removed.
// Folder walks read the published state, which none of these operations republishes before its
// very end.

#include "features/pro_vault/red_evora_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/connector/connector_api.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "model/element_id.h"
#include "model/states/element_copies.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QHash>
#include <QSet>

#include <map>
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

// Whether `id` is `ancestor` or lies below it, going up the parents the state shows (a shared
// vault's root under the folder it is placed in). Parents that form a cycle end the walk.
bool isSameOrBelow(const RedEvoraStateUnlocked &state, const QString &id, const QString &ancestor) {
    QHash<QString, QString> parents;
    parents.reserve(state.folders().size());
    for (const FolderState &folder : state.folders()) {
        parents.insert(folder.id(), folder.parentID());
    }
    QSet<QString> seen;
    QString current = id;
    while (!seen.contains(current)) {
        if (current == ancestor) {
            return true;
        }
        seen.insert(current);
        const auto parent = parents.constFind(current);
        if (parent == parents.constEnd()) {
            return false;
        }
        current = *parent;
    }
    return false;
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
    co_await ProErrorRegimes::recordInIndicator(session.check(), std::move(body));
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

// --- removals awaiting their copies ------------------------------------------------------------

void RedEvoraOrchestrator::_awaitCopy(VaultKey copiedInto, QString id, EventKind deletion) {
    AwaitedRemoval removal{.copiedInto = copiedInto,
                           .destination = {},
                           .copiedAt = 0,
                           .id = std::move(id),
                           .deletion = deletion};
    if (copiedInto) {
        const auto *open = m_sharedVaultOrchestrators.find(*copiedInto);
        if (!open) {
            throw std::out_of_range("the shared vault copied into is not open");
        }
        removal.destination = *open;
        removal.copiedAt =
            (*open)->uploadedEvents() + static_cast<std::uint64_t>((*open)->eventQueue().size());
    } else {
        removal.copiedAt = m_uploadedEvents + static_cast<std::uint64_t>(m_eventQueue.size());
    }
    m_awaitedRemovals.append(std::move(removal));
}

QCoro::Task<void> RedEvoraOrchestrator::_releaseConfirmedRemovals() {
    if (m_awaitedRemovals.isEmpty()) {
        co_return;
    }
    const Session session = unlockedSession();
    // Taken out of the list before anything waits, so that no removal is queued twice. Each
    // vault's removals keep their order: a folder's content before the folder.
    std::map<VaultKey, QList<TrelvaneEvent>> released;
    QList<AwaitedRemoval> waiting;
    for (AwaitedRemoval &removal : m_awaitedRemovals) {
        std::uint64_t uploaded = m_uploadedEvents;
        if (removal.copiedInto) {
            const std::shared_ptr<ProSharedVaultOrchestrator> destination =
                removal.destination.lock();
            const auto *open = m_sharedVaultOrchestrators.find(*removal.copiedInto);
            if (!destination || !open || open->get() != destination.get()) {
                // The copy went with the controller that queued it: the element stays.
                continue;
            }
            uploaded = destination->uploadedEvents();
        }
        if (uploaded < removal.copiedAt) {
            waiting.append(std::move(removal));
            continue;
        }
        const Address source = addressOf(removal.id);
        released[source.sharedVault].append(deletionEvent(removal.deletion, source.local));
    }
    m_awaitedRemovals = std::move(waiting);
    for (auto &[vault, events] : released) {
        bool queued = true;
        try {
            if (vault) {
                ProSharedVaultOrchestrator::EventBuilder build =
                    [events](RawProSharedVaultContent &) { return events; };
                co_await session.check()._queueOnSharedVault(*vault, std::move(build), false);
            } else {
                EventBuilder build = [events](RawRedEvoraContent &) { return events; };
                co_await session.check().queueEvents(std::move(build));
            }
        } catch (const std::out_of_range &) {
            // The shared vault that held the elements is gone, and they with it.
            queued = false;
        }
        if (queued) {
            session.check().m_vaultsWithReleasedRemovals.insert(vault);
        }
    }
}

QCoro::Task<void> RedEvoraOrchestrator::_uploadReleasedRemovals() {
    const Session session = unlockedSession();
    // Two rounds: uploading one vault's removals may confirm copies that it holds, whose
    // removals go to another vault; what remains waits for that vault's next upload.
    for (int round = 0; round < 2; ++round) {
        const std::set<VaultKey> vaults = session.check().m_vaultsWithReleasedRemovals;
        for (const VaultKey &vault : vaults) {
            RedEvoraOrchestrator &self = session.check();
            self.m_vaultsWithReleasedRemovals.erase(vault);
            const auto *open = vault ? self.m_sharedVaultOrchestrators.find(*vault) : nullptr;
            const bool pending =
                vault ? open && !(*open)->eventQueue().isEmpty() : !self.m_eventQueue.isEmpty();
            if (!pending) {
                continue;
            }
            std::exception_ptr failure;
            try {
                co_await self._synchronise(vault);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (session.isCurrent()) {
                    session.check().m_vaultsWithReleasedRemovals.insert(vault);
                }
                std::rethrow_exception(failure);
            }
        }
    }
}

QCoro::Task<void> RedEvoraOrchestrator::_synchronise(VaultKey vault) {
    if (vault) {
        co_await _launchProSharedVaultSynchro(*vault);
    } else {
        co_await _launchRedEvoraSynchro();
    }
}

bool RedEvoraOrchestrator::_leftOutOfWalkFrom(const QString &folderId,
                                              const QString &elementId) const {
    if (!ElementIDX::isShared(elementId) ||
        (ElementIDX::isShared(folderId) &&
         ElementIDX::parentSharedVaultID(folderId) == ElementIDX::parentSharedVaultID(elementId))) {
        return false;
    }
    const std::optional<std::int64_t> sharedVault = sharedVaultNumberOf(elementId);
    return !sharedVault || !managesSharedVault(*sharedVault);
}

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

void RedEvoraOrchestrator::_refuseItemMove(EventKind kind, const QString &id,
                                           const QString &parentID) const {
    requireNetwork(m_context);
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Address source = addressOf(id);
    const Address destination = addressOf(parentID);
    if (destination.sharedVault && !m_sharedVaultOrchestrators.contains(*destination.sharedVault)) {
        throw std::out_of_range("the destination shared vault is not open");
    }
    if (source.sharedVault == destination.sharedVault) {
        return;
    }
    // Across vaults the element is copied from the published state.
    const RedEvoraStateUnlocked &state = unlockedValue(*this);
    if (kind == EventKind::moveInternetAccount) {
        stateOf(state.internetAccounts(), id);
    } else if (kind == EventKind::moveSecureCode) {
        stateOf(state.secureCodes(), id);
    } else {
        stateOf(state.connectorAccounts(), id);
    }
}

// A refused move reaches the caller: it is no failure of work under way. The folder walks call
// _moveItem directly: there an element that cannot follow is recorded and the walk goes on.
QCoro::Task<void> RedEvoraOrchestrator::moveInternetAccount(QString id, QString parentID,
                                                            bool withSync, bool withStateRebuild) {
    _refuseItemMove(EventKind::moveInternetAccount, id, parentID);
    co_await _moveItem(EventKind::moveInternetAccount, std::move(id), std::move(parentID), withSync,
                       withStateRebuild);
}

QCoro::Task<void> RedEvoraOrchestrator::moveSecureCode(QString id, QString parentID, bool withSync,
                                                       bool withStateRebuild) {
    _refuseItemMove(EventKind::moveSecureCode, id, parentID);
    co_await _moveItem(EventKind::moveSecureCode, std::move(id), std::move(parentID), withSync,
                       withStateRebuild);
}

QCoro::Task<void> RedEvoraOrchestrator::moveConnectorAccount(QString id, QString parentID,
                                                             bool withSync, bool withStateRebuild) {
    _refuseItemMove(EventKind::moveConnectorAccount, id, parentID);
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

QCoro::Task<void> RedEvoraOrchestrator::_moveItemRaising(EventKind kind, QString id,
                                                         QString parentID, bool withSync,
                                                         bool withStateRebuild) {
    requireNetwork(m_context);
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, kind, id, parentID, withSync]() {
        return session.check()._moveItemBody(session, kind, id, parentID, withSync);
    };
    co_await thenRebuild(session, withStateRebuild, false, std::move(step));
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
    } else {
        EventBuilder queued = [copy, parentID](RawRedEvoraContent &content) {
            return QList<TrelvaneEvent>{copy(content.nextElementID(), parentID)};
        };
        co_await queueEvents(std::move(queued));
    }
    // A connector account lives on in its copy: its partner is never asked to delete it.
    session.check()._awaitCopy(destination.sharedVault, id, deletion);
    if (withSync) {
        co_await session.check()._synchronise(destination.sharedVault);
        co_await session.check()._uploadReleasedRemovals();
    }
}

// --- moves of folders and shared vaults ----------------------------------------------------

void RedEvoraOrchestrator::_refuseFolderMove(const QString &id, const QString &parentID) const {
    const Address source = addressOf(id);
    const Address destination = addressOf(parentID);
    const RedEvoraStateUnlocked &state = unlockedValue(*this);
    if (isSameOrBelow(state, parentID, id)) {
        // The folder would hang below itself, out of the tree, and every walk of it loop.
        throw std::invalid_argument("Cannot move a folder into itself or one of its sub-folders");
    }
    if (destination.sharedVault && !m_sharedVaultOrchestrators.contains(*destination.sharedVault)) {
        throw std::out_of_range("the destination shared vault is not open");
    }
    if (source.sharedVault == destination.sharedVault) {
        return;
    }
    // Across vaults the folder is re-created from the published state.
    stateOf(state.folders(), id);
    if (destination.sharedVault && !source.sharedVault && state.hasSharedVaultChild(id)) {
        // The source deletion would empty the shared vault shown inside for all its members
        // (and, moved into that very vault, delete the moved elements too).
        throw CannotShareAFolderAlreadyContainingASharedFolder(traceHere());
    }
}

QCoro::Task<void> RedEvoraOrchestrator::moveFolder(QString id, QString parentID, bool withSync,
                                                   bool withStateRebuild) {
    // A refused move reaches the caller: it is no failure of work under way. A sub-folder that
    // cannot follow is recorded by the walk, which goes on.
    requireNetwork(m_context);
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    _refuseFolderMove(id, parentID);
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
    _refuseFolderMove(id, parentID);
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

    // Each element by its own move, whose removal waits for its copy; an element of a shared
    // vault the user does not manage stays where it is.
    for (const InternetAccountState &account : state->listInternetAccountsWithParentID(id)) {
        if (!session.check()._leftOutOfWalkFrom(id, account.id())) {
            co_await session.check()._moveItem(EventKind::moveInternetAccount, account.id(),
                                               newParent, false, false);
        }
    }
    for (const ConnectorAccountState &account : state->listConnectorAccountsWithParentID(id)) {
        if (!session.check()._leftOutOfWalkFrom(id, account.id())) {
            co_await session.check()._moveItem(EventKind::moveConnectorAccount, account.id(),
                                               newParent, false, false);
        }
    }
    for (const SecureCodeState &code : state->listCodesWithParentID(id)) {
        if (!session.check()._leftOutOfWalkFrom(id, code.id())) {
            co_await session.check()._moveItem(EventKind::moveSecureCode, code.id(), newParent,
                                               false, false);
        }
    }
    for (const FolderState &sub : state->listFoldersWithParentID(id)) {
        if (!visited->contains(sub.id()) && !session.check()._leftOutOfWalkFrom(id, sub.id())) {
            co_await session.check()._moveFolder(sub.id(), newParent, false, false, visited);
        }
    }
    // The folder leaves its vault after all it held, once the server holds every copy queued
    // so far on the destination.
    session.check()._awaitCopy(destination.sharedVault, id, EventKind::deleteFolder);
    if (withSync) {
        co_await session.check()._synchronise(destination.sharedVault);
        co_await session.check()._uploadReleasedRemovals();
    }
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
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(body));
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
    co_await _deleteFolder(std::move(id), withSync, withStateRebuild,
                           std::make_shared<QSet<QString>>());
}

QCoro::Task<void> RedEvoraOrchestrator::_deleteFolder(QString id, bool withSync,
                                                      bool withStateRebuild,
                                                      VisitedFolders visited) {
    ProErrorRegimes::check(*this, ProErrorRegimes::readOnlyThenLocked());
    const Session session = unlockedSession();
    std::function<QCoro::Task<void>()> step = [session, id, withSync, visited]() {
        return session.check()._deleteFolderBody(session, id, withSync, visited);
    };
    co_await inIndicatorThenRebuild(session, withStateRebuild, true, std::move(step));
}

QCoro::Task<void> RedEvoraOrchestrator::_deleteFolderBody(Session session, QString id,
                                                          bool withSync, VisitedFolders visited) {
    visited->insert(id);
    const std::shared_ptr<const RedEvoraStateUnlocked> state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    // Each element by its own complete operation: one that fails (a refusing partner) stays
    // and is recorded, the rest goes on. Everything waits in its vault's queue for the push of
    // the folder's own deletion or the next synchronisation. A shared vault shown here that the
    // user does not manage keeps what it holds for its members.
    for (const InternetAccountState &account : state->listInternetAccountsWithParentID(id)) {
        if (!session.check()._leftOutOfWalkFrom(id, account.id())) {
            co_await session.check().deleteInternetAccount(account.id(), false, false);
        }
    }
    for (const ConnectorAccountState &account : state->listConnectorAccountsWithParentID(id)) {
        if (!session.check()._leftOutOfWalkFrom(id, account.id())) {
            co_await session.check().deleteConnectorAccount(account, false, false);
        }
    }
    for (const SecureCodeState &code : state->listCodesWithParentID(id)) {
        if (!session.check()._leftOutOfWalkFrom(id, code.id())) {
            co_await session.check().deleteSecureCode(code.id(), false, false);
        }
    }
    for (const FolderState &sub : state->listFoldersWithParentID(id)) {
        if (!visited->contains(sub.id()) && !session.check()._leftOutOfWalkFrom(id, sub.id())) {
            co_await session.check()._deleteFolder(sub.id(), false, false, visited);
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
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(body));
}

QCoro::Task<void> RedEvoraOrchestrator::_makeFolderSharedBody(Session session, QString id,
                                                              QString name, QString parentID) {
    // What is copied, and then removed, is what the state lists now.
    const std::shared_ptr<const RedEvoraStateUnlocked> state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    const std::int64_t sharedVaultId = co_await createSharedFolder(name, false);
    const QString root = ElementIDX::rootId.toString();
    co_await session.check()._copyFolderContentInto(state, sharedVaultId, id, root, true,
                                                    std::make_shared<QSet<QString>>());
    if (!ElementIDX::isShared(parentID)) {
        TrelvaneEvent placement = TrelvaneEvent::moveSharedVaultIntoFolder(
            {.sharedVaultId = QString::number(sharedVaultId), .elId = parentID});
        co_await session.check()._queueOwnEvent(std::move(placement));
    }
    // The folder goes only once its copies reached the server: a failure before leaves both,
    // and the removals then wait for the copies' next upload.
    co_await session.check()._launchProSharedVaultSynchro(sharedVaultId);
    std::function<QCoro::Task<void>()> push = [session]() -> QCoro::Task<void> {
        co_await session.check()._launchRedEvoraSynchro();
        co_await session.check()._uploadReleasedRemovals();
    };
    co_await thenRebuild(session, true, true, std::move(push));
}

QCoro::Task<void> RedEvoraOrchestrator::_copyFolderContentInto(
    std::shared_ptr<const RedEvoraStateUnlocked> state, std::int64_t sharedVaultId,
    QString folderId, QString parentID, bool removeCopied, VisitedFolders visited) {
    visited->insert(folderId);
    const Session session = unlockedSession();
    const auto copied = [&](const QString &elementId) {
        return !removeCopied || !session.check()._leftOutOfWalkFrom(folderId, elementId);
    };
    const auto removeOnceCopied = [&](const QString &elementId, EventKind deletion) {
        if (removeCopied) {
            session.check()._awaitCopy(sharedVaultId, elementId, deletion);
        }
    };
    for (const InternetAccountState &account : state->listInternetAccountsWithParentID(folderId)) {
        if (copied(account.id())) {
            co_await session.check()._createAccountInSharedFolder(sharedVaultId, account, parentID);
            removeOnceCopied(account.id(), EventKind::deleteInternetAccount);
        }
    }
    for (const ConnectorAccountState &account :
         state->listConnectorAccountsWithParentID(folderId)) {
        if (copied(account.id())) {
            co_await session.check()._createConnectorAccountInSharedFolder(sharedVaultId, account,
                                                                           parentID);
            // Its copy carries it on: the partner is not asked to delete it.
            removeOnceCopied(account.id(), EventKind::deleteConnectorAccount);
        }
    }
    for (const SecureCodeState &code : state->listCodesWithParentID(folderId)) {
        if (copied(code.id())) {
            co_await session.check()._createSecureCodeInSharedFolder(sharedVaultId, code, parentID);
            removeOnceCopied(code.id(), EventKind::deleteSecureCode);
        }
    }
    for (const FolderState &sub : state->listFoldersWithParentID(folderId)) {
        if (visited->contains(sub.id()) || !copied(sub.id())) {
            continue;
        }
        CreationBuilder copy = [sub](QString n, QString p) {
            return copyOf(sub, std::move(n), std::move(p));
        };
        const QString copyId =
            co_await session.check()._queueCopyOnSharedVault(sharedVaultId, copy, parentID);
        co_await session.check()._copyFolderContentInto(state, sharedVaultId, sub.id(), copyId,
                                                        removeCopied, visited);
    }
    // After everything it held.
    removeOnceCopied(folderId, EventKind::deleteFolder);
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
    const std::shared_ptr<const RedEvoraStateUnlocked> state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    CreationBuilder copy = [folder](QString n, QString p) {
        return copyOf(folder, std::move(n), std::move(p));
    };
    const QString copyId =
        co_await _queueCopyOnSharedVault(sharedVaultId, std::move(copy), std::move(parentID));
    co_await session.check()._copyFolderContentInto(state, sharedVaultId, folder.id(), copyId,
                                                    false, std::make_shared<QSet<QString>>());
}

} // namespace trelvane
