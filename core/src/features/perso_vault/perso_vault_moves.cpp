// Moves, deletions and folder sharing in a personal vault. An element that changes vault is
// copied with a new id of the destination, which is synchronised before the source's deletion is
// queued whenever the caller synchronises: an interruption leaves a duplicate, never a loss.
#include "features/perso_vault/perso_vault_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/connector/connector_api.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/sync_notifier/sync_state.h"
#include "model/element_id.h"
#include "model/states/element_copies.h"

#include <algorithm>
#include <stdexcept>

namespace trelvane {

namespace {

// Both ids lie in the same shared vault.
bool inSameSharedVault(const QString &a, const QString &b) {
    // Two personal ids give false here, so callers that treat a move inside the personal vault as
    // a plain move test for that case themselves. The vault ids are compared only once both ids
    // are known to be shared.
    return ElementIDX::isShared(a) && ElementIDX::isShared(b) &&
           ElementIDX::parentSharedVaultID(a) == ElementIDX::parentSharedVaultID(b);
}

// Returns the first match, or null when the id is absent. The pointer aims into the list itself,
// so callers either test it for null or copy the element out before their next co_await.
template <class T> const T *findById(const QList<T> &list, const QString &id) {
    for (const T &element : list) {
        if (element.id() == id) {
            return &element;
        }
    }
    return nullptr;
}

// The root folder of a shared vault of several elements.
bool isSharedVaultRoot(const QString &id) {
    return ElementIDX::isShared(id) && ElementIDX::elementIDInSharedVault(id) == ElementIDX::rootId;
}

// The folder and every folder below it, each once whatever cycles the parent links hold.
QSet<QString> folderAndDescendants(const PersoVaultStateUnlocked &state, const QString &folder) {
    // The set serves as both result and visited mark. An id is inserted when it is put in pending,
    // not when it is taken out, so it is queued at most once. With A holding B and B naming A as
    // its child, A is there from the start, B is added, and A is then skipped. The starting folder
    // is always part of the result.
    QSet<QString> found{folder};
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString id = pending.takeLast();
        for (const FolderState &child : state.listFoldersWithParentID(id)) {
            if (!found.contains(child.id())) {
                found.insert(child.id());
                pending.append(child.id());
            }
        }
    }
    return found;
}

// Whether an element of a shared vault lies below the personal folder, at any depth: a shared
// vault shown there, or the item of a one-element shared vault.
bool holdsSharedElement(const PersoVaultStateUnlocked &state, const QString &folder) {
    // The set includes the folder passed in, so a shared id given here answers true at once. The
    // question only makes sense for a personal folder, and _refuseFolderMove asks it only then.
    const QSet<QString> folders = folderAndDescendants(state, folder);
    for (const QString &id : folders) {
        if (ElementIDX::isShared(id)) {
            return true;
        }
    }
    // The folder ids alone do not settle it: a shared item can hang directly in a personal folder
    // with no shared folder around it. So an item counts when its own id is shared and its parent
    // is one of the folders found.
    const auto sharedItemIn = [&folders](const auto &items) {
        return std::any_of(items.begin(), items.end(), [&folders](const auto &item) {
            return ElementIDX::isShared(item.id()) && folders.contains(item.parentID());
        });
    };
    return sharedItemIn(state.internetAccounts()) || sharedItemIn(state.connectorAccounts()) ||
           sharedItemIn(state.secureCodes());
}

} // namespace

// Fixes what one walk over a folder tree works with: a single published state, the set of shared
// vaults owned at this moment, and an empty visited set. Later changes to the vault do not alter
// the walk. A null state means the vault is locked and throws, so callers can pass unlockedState()
// without testing it first.
std::shared_ptr<PersoVaultOrchestrator::FolderWalk>
PersoVaultOrchestrator::_folderWalk(std::shared_ptr<const PersoVaultStateUnlocked> state,
                                    bool askPartners) const {
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    auto walk = std::make_shared<FolderWalk>();
    walk->state = std::move(state);
    walk->askPartners = askPartners;
    const QStringList owned = getOwnedSharedVaultIds();
    walk->ownedSharedVaults = QSet<QString>(owned.begin(), owned.end());
    return walk;
}

// Runs the work, then rebuilds the state whether it succeeded or failed, because a work that
// throws halfway may already have queued events. The failure is held until the rebuild is over and
// then rethrown. The work is taken by value on purpose: the captures of a coroutine lambda live in
// its closure, which must stay alive in this frame until the co_await ends.
QCoro::Task<void> PersoVaultOrchestrator::_withRebuild(Session session, bool rebuild,
                                                       std::function<QCoro::Task<void>()> work) {
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (rebuild) {
        // The vault is reached through the session and not through a pointer kept from before the
        // work, since the work may have been suspended for a long time.
        session.check()._rebuildFullState();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Stands between copying into a shared vault and deleting the source. It must throw, not return a
// flag, when the vault turns out to be removed: the exception is what keeps the callers from
// reaching their deletion step.
QCoro::Task<void> PersoVaultOrchestrator::_synchronizeSharedVaultOrThrow(QString localId) {
    const Session session = unlockedSession();
    const auto shared = _sharedVaultOrThrow(localId);
    const bool removed = co_await shared->synchronizeSharedVault();
    session.check();
    if (removed) {
        // What was queued there is gone with it: the source must stay.
        throw SharedVaultMissingException(
            QStringLiteral("Shared vault %1 is no longer available").arg(localId));
    }
}

// --- item moves ------------------------------------------------------------------------------

void PersoVaultOrchestrator::_refuseItemMove(EventKind kind, const QString &id,
                                             const QString &destination) const {
    // Called for its exception alone: an unknown destination vault is refused here, before any
    // event is queued.
    if (ElementIDX::isShared(destination)) {
        _sharedVaultOrThrow(ElementIDX::parentSharedVaultID(destination));
    }
    // Inside one vault a move is a single event carrying ids, so the element is not looked up in
    // the published state. The lookup below is for moves that must copy the element.
    if (inSameSharedVault(id, destination) ||
        (!ElementIDX::isShared(id) && !ElementIDX::isShared(destination))) {
        return;
    }
    // Across vaults the element is copied from the published state.
    const auto state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    // A kind other than the two named ones is looked up among the connector accounts.
    // _moveItemRaising picks its list by the same rule, and the two must stay in step when a kind
    // is added.
    const bool listed =
        kind == EventKind::moveInternetAccount ? findById(state->internetAccounts(), id) != nullptr
        : kind == EventKind::moveSecureCode    ? findById(state->secureCodes(), id) != nullptr
                                            : findById(state->connectorAccounts(), id) != nullptr;
    if (!listed) {
        throw StateError("No element");
    }
}

// The layers matter: the refusal runs first and outside the loader, then runWithSyncLoader runs
// _withRebuild, which runs _moveItemRaising. The rebuild therefore happens once, after both the
// copy and the deletion, and also when either of them throws.
QCoro::Task<void> PersoVaultOrchestrator::_moveItem(EventKind kind, QString id, QString destination,
                                                    bool synchronise, bool withStateRebuild) {
    _checkLock();
    // A refused move reaches the caller: it is no failure of work under way.
    _refuseItemMove(kind, id, destination);
    auto body = [this, kind, id, destination, synchronise]() {
        return _moveItemRaising(kind, id, destination, synchronise);
    };
    auto work = [session = unlockedSession(), withStateRebuild, body]() {
        return _withRebuild(session, withStateRebuild, body);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// Takes one of three routes: a move event inside one shared vault, a move event inside the
// personal vault, or a copy followed by a deletion when the vault changes. Only the last gives the
// element a new id, so an id kept by a caller stays valid after the first two and is stale after
// the third.
QCoro::Task<void> PersoVaultOrchestrator::_moveItemRaising(EventKind kind, QString id,
                                                           QString destination, bool synchronise) {
    const Session session = unlockedSession();
    if (inSameSharedVault(id, destination)) {
        // The event goes into the shared vault's own queue, so both ids are first turned into ids
        // as that vault knows them. The full ids are needed only to choose the vault.
        TrelvaneEvent move = moveEvent(kind, inSharedVault(id), inSharedVault(destination));
        co_await _applySharedEvent(ElementIDX::parentSharedVaultID(id), std::move(move),
                                   synchronise);
        co_return;
    }
    if (!ElementIDX::isShared(id) && !ElementIDX::isShared(destination)) {
        TrelvaneEvent move = moveEvent(kind, id, destination);
        co_await _queuePersonalEvent(std::move(move));
        if (synchronise) {
            co_await session.check()._launchDeviceSynchro();
        }
        co_return;
    }

    // Across vaults: a copy in the destination, then the source deleted.
    const bool toShared = ElementIDX::isShared(destination);
    const QString destinationVault =
        toShared ? ElementIDX::parentSharedVaultID(destination) : QString();
    if (toShared) {
        // Looked up again although _refuseItemMove already did so: this body runs later, inside
        // the loader, and must fail before a copy is queued.
        _sharedVaultOrThrow(destinationVault);
    }
    const auto state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    // Stays empty when the element is not found, which is how the three lookups report a miss.
    // Each lambda holds its own copy of the element, so it does not depend on the list while the
    // coroutine is suspended. Its arguments are the new id and the new parent.
    std::function<TrelvaneEvent(QString, QString)> copy;
    if (kind == EventKind::moveInternetAccount) {
        if (const auto *found = findById(state->internetAccounts(), id)) {
            copy = [a = *found](QString n, QString p) { return copyOf(a, n, p); };
        }
    } else if (kind == EventKind::moveSecureCode) {
        if (const auto *found = findById(state->secureCodes(), id)) {
            copy = [c = *found](QString n, QString p) { return copyOf(c, n, p); };
        }
    } else if (const auto *found = findById(state->connectorAccounts(), id)) {
        copy = [c = *found](QString n, QString p) { return copyOf(c, n, p); };
    }
    if (!copy) {
        throw StateError("No element");
    }
    if (toShared) {
        const QString parent = inSharedVault(destination);
        auto event = [copy, parent](QString n) { return copy(std::move(n), parent); };
        // The last argument leaves the synchronisation out, so that it runs as a separate step
        // below, where a removed vault raises an exception before the source is touched.
        co_await _sendNewSharedElement(destinationVault, event, false);
        if (synchronise) {
            co_await session.check()._synchronizeSharedVaultOrThrow(destinationVault);
        }
    } else {
        // A personal destination is used as it is, whereas a shared one is first turned into an id
        // inside its vault.
        auto event = [copy, destination](QString n) { return copy(std::move(n), destination); };
        co_await _queueNewPersonalElement(event);
        if (synchronise) {
            co_await session.check()._launchDeviceSynchro();
        }
    }

    // Reached only when the copy was queued and, if asked for, synchronised without an exception.
    // The deletions below get false for the rebuild because _moveItem rebuilds once at the end.
    PersoVaultOrchestrator &vault = session.check();
    if (kind == EventKind::moveInternetAccount) {
        co_await vault.deleteInternetAccount(id, synchronise, false);
    } else if (kind == EventKind::moveSecureCode) {
        co_await vault.deleteSecureCode(id, synchronise, false);
    } else {
        // The account lives on in its copy: its partner is not asked.
        auto deletion = [](QString elId) {
            return TrelvaneEvent::deleteConnectorAccount({.elId = std::move(elId)});
        };
        // Sent directly, not through deleteConnectorAccount, whose first step has the connector
        // delete the account and its data and would leave the copy pointing at nothing.
        co_await vault._sendRouted(id, deletion, synchronise);
    }
}

QCoro::Task<void> PersoVaultOrchestrator::moveInternetAccount(QString id, QString destination,
                                                              bool synchronise,
                                                              bool withStateRebuild) {
    co_await _moveItem(EventKind::moveInternetAccount, std::move(id), std::move(destination),
                       synchronise, withStateRebuild);
}

QCoro::Task<void> PersoVaultOrchestrator::moveSecureCode(QString id, QString destination,
                                                         bool synchronise, bool withStateRebuild) {
    co_await _moveItem(EventKind::moveSecureCode, std::move(id), std::move(destination),
                       synchronise, withStateRebuild);
}

QCoro::Task<void> PersoVaultOrchestrator::moveConnectorAccount(QString id, QString destination,
                                                               bool synchronise,
                                                               bool withStateRebuild) {
    co_await _moveItem(EventKind::moveConnectorAccount, std::move(id), std::move(destination),
                       synchronise, withStateRebuild);
}

// --- folder moves and copies ---------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::_copyFolderContent(std::shared_ptr<FolderWalk> walk,
                                                             QString folderId,
                                                             QString destinationVault,
                                                             QString parentInVault) {
    // An empty destinationVault stands for the personal vault. Both branches hand back the id
    // given to the new element, which the folder loop below needs as the parent of the next level.
    auto queue = [this, destinationVault](std::function<TrelvaneEvent(QString)> build) {
        return destinationVault.isEmpty()
                   ? _queueNewPersonalElement(std::move(build))
                   : _sendNewSharedElement(destinationVault, std::move(build), false);
    };
    const Session session = unlockedSession();
    // Marked before its children are visited, so a cycle in the parent links ends. With A holding
    // B and B naming A as its child, A and B are copied once and the A met below B is skipped. The
    // folder itself is not copied here: the caller has already chosen or created parentInVault.
    walk->visited.insert(folderId);
    // The loops read the walk's fixed state, not the current one, so the copies queued along the
    // way are not picked up as further content, even when they land in the same vault.
    const std::shared_ptr<const PersoVaultStateUnlocked> state = walk->state;
    for (const InternetAccountState &a : state->listInternetAccountsWithParentID(folderId)) {
        auto build = [a, parentInVault](QString n) { return copyOf(a, n, parentInVault); };
        co_await queue(build);
    }
    for (const ConnectorAccountState &c : state->listConnectorAccountsWithParentID(folderId)) {
        auto build = [c, parentInVault](QString n) { return copyOf(c, n, parentInVault); };
        co_await queue(build);
    }
    for (const SecureCodeState &c : state->listCodesWithParentID(folderId)) {
        auto build = [c, parentInVault](QString n) { return copyOf(c, n, parentInVault); };
        co_await queue(build);
    }
    for (const FolderState &f : state->listFoldersWithParentID(folderId)) {
        if (walk->visited.contains(f.id())) {
            continue;
        }
        auto build = [f, parentInVault](QString n) { return copyOf(f, n, parentInVault); };
        // The folder's copy must come before its content, whose parent is the id returned here.
        // For a folder F with an account X, F is queued under parentInVault and gets a new id,
        // then X is queued under that id.
        const QString copyId = co_await queue(build);
        co_await session.check()._copyFolderContent(walk, f.id(), destinationVault, copyId);
    }
}

void PersoVaultOrchestrator::_refuseFolderMove(const QString &folder,
                                               const QString &destination) const {
    const auto state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    if (isSharedVaultRoot(folder)) {
        // Moved as a folder, the shared vault would be emptied for all its members: a shared
        // vault is placed (moveSharedVaultIntoFolder), never moved.
        throw CannotShareAFolderAlreadyContainingASharedFolder(traceHere());
    }
    // The set contains the folder itself, so a move onto itself is refused as well. With A holding
    // B and B holding C, moving A into C finds C in {A, B, C} and throws, while moving C into A
    // passes.
    if (folderAndDescendants(*state, folder).contains(destination)) {
        // The folder would hang below itself, out of the tree, and every walk of it loop.
        throw StateError("Cannot move a folder into itself or one of its sub-folders");
    }
    const bool toShared = ElementIDX::isShared(destination);
    // True when the move changes vault: personal to shared, shared to personal, or one shared
    // vault to another. Two personal ids fail the second half and two ids of one shared vault fail
    // the first, since both cases need only a move event.
    if (!inSameSharedVault(folder, destination) && (ElementIDX::isShared(folder) || toShared)) {
        // Across vaults the folder is copied from the published state.
        if (!findById(state->folders(), folder)) {
            throw StateError("No element");
        }
        // Asked only for a personal folder going into a shared vault.
        if (toShared && !ElementIDX::isShared(folder) && holdsSharedElement(*state, folder)) {
            // Copied out, the shared vaults shown inside would be deleted for all their members.
            throw CannotShareAFolderAlreadyContainingASharedFolder(traceHere());
        }
    }
    if (toShared) {
        _sharedVaultOrThrow(ElementIDX::parentSharedVaultID(destination));
    }
}

// Inside one vault a single event moves the whole tree, since the children refer to the folder by
// an id that does not change. Across vaults the order is fixed: copy the folder, copy its content,
// synchronise the destination if asked, and only then delete the source. An exception at one step
// keeps the later ones from running.
QCoro::Task<void> PersoVaultOrchestrator::moveFolder(QString folder, QString destination,
                                                     bool synchronise, bool rebuild) {
    _checkLock();
    // A refused move reaches the caller: it is no failure of work under way.
    _refuseFolderMove(folder, destination);
    auto body = [this, folder, destination, synchronise]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        // Read once and used for both the copy and the deletion. Reading it again before deleting
        // could add elements that were never copied.
        const auto state = m_value.unlockedState();
        if (!state) {
            throw VaultLockedException(traceHere());
        }
        if (inSameSharedVault(folder, destination)) {
            TrelvaneEvent move =
                moveEvent(EventKind::moveFolder, inSharedVault(folder), inSharedVault(destination));
            co_await _applySharedEvent(ElementIDX::parentSharedVaultID(folder), std::move(move),
                                       synchronise);
            co_return;
        }
        if (!ElementIDX::isShared(folder) && !ElementIDX::isShared(destination)) {
            TrelvaneEvent move = moveEvent(EventKind::moveFolder, folder, destination);
            co_await _queuePersonalEvent(std::move(move));
            if (synchronise) {
                co_await session.check()._launchDeviceSynchro();
            }
            co_return;
        }

        const FolderState *found = findById(state->folders(), folder);
        if (!found) {
            throw StateError("No element");
        }
        // Copied out of the list so that the build lambda does not hang on a pointer into the
        // state.
        const FolderState source = *found;
        const bool toShared = ElementIDX::isShared(destination);
        const QString destinationVault =
            toShared ? ElementIDX::parentSharedVaultID(destination) : QString();
        // In a shared vault the parent is the id inside that vault; in the personal vault it is
        // the destination id unchanged.
        const QString parent = toShared ? inSharedVault(destination) : destination;
        auto build = [source, parent](QString n) { return copyOf(source, n, parent); };
        QString copyId;
        if (toShared) {
            copyId = co_await _sendNewSharedElement(destinationVault, build, false);
        } else {
            copyId = co_await _queueNewPersonalElement(build);
        }
        // Partners are never asked by a copy, so the flag has no effect on this walk.
        auto copy = session.check()._folderWalk(state, false);
        co_await session.check()._copyFolderContent(copy, folder, destinationVault, copyId);
        if (synchronise) {
            if (toShared) {
                co_await session.check()._synchronizeSharedVaultOrThrow(destinationVault);
            } else {
                co_await session.check()._launchDeviceSynchro();
            }
        }
        // Exactly what was copied goes: the same state walked again, so that an element arrived
        // meanwhile stays. The copies live on: connector accounts are removed without asking
        // their partners.
        auto deletion = session.check()._folderWalk(state, false);
        // No rebuild is asked for here, because the _withRebuild around this body does it.
        co_await session.check()._deleteFolder(folder, synchronise, false, deletion);
    };
    auto work = [session = unlockedSession(), rebuild, body]() {
        return _withRebuild(session, rebuild, body);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

QCoro::Task<void> PersoVaultOrchestrator::moveSharedVaultIntoFolder(QString id, QString destination,
                                                                    bool withSync) {
    // Checked before any work starts, so the refusal goes straight to the caller.
    if (ElementIDX::isShared(destination)) {
        throw MoveSharedVaultInsideSharedVaultException();
    }
    auto work = [this, id, destination, withSync]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        // Only the vault part of id is used, so the id of any element inside the shared vault
        // serves. The placement is queued as a personal event: it changes where this vault shows
        // the shared one, and sends nothing to the shared vault itself.
        TrelvaneEvent placement = TrelvaneEvent::moveSharedVaultIntoFolder(
            {.sharedVaultId = ElementIDX::parentSharedVaultID(id), .elId = destination});
        co_await _queuePersonalEvent(std::move(placement));
        // Without withSync the event is just queued and no rebuild is run here. With it, the
        // rebuild follows even if the synchronisation throws.
        if (withSync) {
            auto sync = [session]() { return session.check()._launchDeviceSynchro(); };
            co_await _withRebuild(session, true, sync);
        }
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// --- deletions -------------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::_deleteItem(EventKind kind, QString id, bool synchronise,
                                                      bool withStateRebuild) {
    // The lock is checked before the loader starts, then the deletion is sent inside it and the
    // state rebuilt if asked. The event is built from the id that _sendRouted passes to the
    // lambda, not from the captured one, because the routing decides which form of the id the
    // receiving vault gets.
    _checkLock();
    auto body = [this, kind, id, synchronise]() -> QCoro::Task<void> {
        auto deletion = [kind](QString elId) { return deletionEvent(kind, std::move(elId)); };
        co_await _sendRouted(id, deletion, synchronise);
    };
    auto work = [session = unlockedSession(), withStateRebuild, body]() {
        return _withRebuild(session, withStateRebuild, body);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// Moves and folder deletions call this with false for the rebuild and see to it themselves, so
// that a long series of deletions does not rebuild the state after each one.
QCoro::Task<void> PersoVaultOrchestrator::deleteInternetAccount(QString id, bool synchronise,
                                                                bool withStateRebuild) {
    co_await _deleteItem(EventKind::deleteInternetAccount, std::move(id), synchronise,
                         withStateRebuild);
}

QCoro::Task<void> PersoVaultOrchestrator::deleteSecureCode(QString id, bool synchronise,
                                                           bool withStateRebuild) {
    co_await _deleteItem(EventKind::deleteSecureCode, std::move(id), synchronise, withStateRebuild);
}

QCoro::Task<void> PersoVaultOrchestrator::deleteConnectorAccount(ConnectorAccountState account,
                                                                 bool synchronise,
                                                                 bool withStateRebuild) {
    _checkLock();
    auto body = [this, account, synchronise]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        // The connector comes first because it needs the url, login and password, which go away
        // with the element. This is also why the method takes the whole account and not just an
        // id.
        const DeletionStatus status = co_await connector::deleteAccountAndData(
            m_context, account.url(), account.login(), account.password());
        // With any status but done the element stays in the vault, so its credentials are still
        // there for another attempt.
        if (status != DeletionStatus::done) {
            throw CannotDeleteConnectorAccountException(toString(status));
        }
        auto deletion = [](QString elId) {
            return TrelvaneEvent::deleteConnectorAccount({.elId = std::move(elId)});
        };
        co_await session.check()._sendRouted(account.id(), deletion, synchronise);
    };
    auto work = [session = unlockedSession(), withStateRebuild, body]() {
        return _withRebuild(session, withStateRebuild, body);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// Card and IBAN ids never hold "/": they go to the personal vault, which is synchronised, and
// the state is rebuilt whatever happens.
QCoro::Task<void> PersoVaultOrchestrator::deleteCreditCard(QString id) {
    co_await _deleteItem(EventKind::deleteCreditCard, std::move(id), true, true);
}

QCoro::Task<void> PersoVaultOrchestrator::deleteIban(QString id) {
    co_await _deleteItem(EventKind::deleteIban, std::move(id), true, true);
}

QCoro::Task<void> PersoVaultOrchestrator::_deleteFolder(QString folder, bool synchronise,
                                                        bool rebuild,
                                                        std::shared_ptr<FolderWalk> walk) {
    // Deletes the content first and the folder last. It works from the walk's fixed state, so the
    // deletions queued on the way do not disturb the loops, and an element that arrived after that
    // state was taken is left alone.
    const Session session = unlockedSession();
    walk->visited.insert(folder);
    const std::shared_ptr<const PersoVaultStateUnlocked> state = walk->state;
    // A shared vault shown in a folder of this vault is emptied only by a vault that owns it:
    // its elements would be deleted for every member.
    const bool inPersonalFolder = !ElementIDX::isShared(folder);
    // Inside a shared folder everything may go. Inside a personal folder a personal element may
    // go, a shared one only if its vault is in the owned set. A personal folder holding a note and
    // an item of someone else's shared vault thus loses the note, and the shared item is passed
    // over.
    const auto deletable = [walk, inPersonalFolder](const QString &id) {
        return !inPersonalFolder || !ElementIDX::isShared(id) ||
               walk->ownedSharedVaults.contains(ElementIDX::parentSharedVaultID(id));
    };
    // Each child with its own lock check and indicator: one that fails stays, the rest go on.
    for (const InternetAccountState &a : state->listInternetAccountsWithParentID(folder)) {
        if (deletable(a.id())) {
            // Neither synchronised nor rebuilt one by one: with three accounts in the folder,
            // three deletions are sent and the synchronisation is left to the folder's own
            // deletion at the end.
            co_await session.check().deleteInternetAccount(a.id(), false, false);
        }
    }
    for (const ConnectorAccountState &c : state->listConnectorAccountsWithParentID(folder)) {
        if (!deletable(c.id())) {
            continue;
        }
        // True only when the user deletes a folder. After a move or a sharing the accounts live on
        // as copies, so the branch below sends the deletion event alone.
        if (walk->askPartners) {
            co_await session.check().deleteConnectorAccount(c, false, false);
        } else {
            // Repeats the lock check and the loader that deleteConnectorAccount would have
            // brought, so that both branches treat a child alike.
            session.check()._checkLock();
            auto remove = [session, id = c.id()]() {
                return session.check()._sendRouted(
                    id,
                    [](QString elId) {
                        return TrelvaneEvent::deleteConnectorAccount({.elId = std::move(elId)});
                    },
                    false);
            };
            co_await runWithSyncLoader(m_context, remove, traceHere());
        }
    }
    for (const SecureCodeState &c : state->listCodesWithParentID(folder)) {
        if (deletable(c.id())) {
            co_await session.check().deleteSecureCode(c.id(), false, false);
        }
    }
    for (const FolderState &f : state->listFoldersWithParentID(folder)) {
        // Skipping a visited folder ends a cycle in the parent links. Skipping one that is not
        // deletable leaves a shared vault owned by someone else untouched together with all it
        // holds.
        if (walk->visited.contains(f.id()) || !deletable(f.id())) {
            continue;
        }
        session.check()._checkLock();
        // The same walk is handed down, so the visited set covers the whole tree and not just one
        // branch. The synchronisation and the rebuild stay with the outermost call.
        auto sub = [session, id = f.id(), walk]() {
            return session.check()._deleteFolder(id, false, false, walk);
        };
        co_await runWithSyncLoader(m_context, sub, traceHere());
    }
    auto own = [session, folder, synchronise]() {
        return session.check()._sendRouted(
            folder, [](QString elId) { return deletionEvent(EventKind::deleteFolder, elId); },
            synchronise);
    };
    // The folder's own deletion comes after its content and is the only one to carry the caller's
    // synchronise flag. The rebuild wraps this last step, when the children's deletions have
    // already been sent.
    co_await _withRebuild(session, rebuild, own);
}

QCoro::Task<void> PersoVaultOrchestrator::deleteFolder(QString folder, bool synchronise,
                                                       bool rebuild) {
    _checkLock();
    auto work = [session = unlockedSession(), folder, synchronise, rebuild]() -> QCoro::Task<void> {
        PersoVaultOrchestrator &vault = session.check();
        // The state is read when the work runs, not when it is created, and a vault locked in
        // between makes _folderWalk throw. This is the one walk that asks the partners, since no
        // copy of the connector accounts remains.
        auto walk = vault._folderWalk(vault.m_value.unlockedState(), true);
        co_await vault._deleteFolder(folder, synchronise, rebuild, walk);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

// --- folder sharing --------------------------------------------------------------------------

QCoro::Task<void> PersoVaultOrchestrator::makeFolderShared(QString folder, QString name,
                                                           QString myName, QString parentID) {
    _checkLock();
    if (ElementIDX::isShared(folder)) {
        throw std::runtime_error("Cannot share a folder that is already in a shared vault");
    }
    const auto state = m_value.unlockedState();
    // Refused before the shared vault is created, so that a refusal leaves nothing to undo.
    if (state->hasSharedVaultChild(folder)) {
        throw CannotShareAFolderAlreadyContainingASharedFolder(traceHere());
    }
    auto work = [this, state, folder, name, myName, parentID]() -> QCoro::Task<void> {
        const Session session = unlockedSession();
        const QString localId = co_await createSharedVault(name, myName, false);
        // Makes sure the new vault is really known here before anything is copied into it or
        // deleted from the folder.
        if (!session.check().m_sharedVaultOrchestrators.contains(localId)) {
            throw StateError("The shared vault " + localId.toStdString() + " was not created");
        }
        auto copy = session.check()._folderWalk(state, false);
        // The folder itself is not copied: its direct children get "0_0" as their parent in the
        // new vault, and the vault's name comes from the name argument.
        co_await session.check()._copyFolderContent(copy, folder, localId, QStringLiteral("0_0"));
        // A placement can only name a personal folder, the same rule that
        // moveSharedVaultIntoFolder enforces. For a shared parentID it is left out and the sharing
        // goes on.
        if (!ElementIDX::isShared(parentID)) {
            TrelvaneEvent placement = TrelvaneEvent::moveSharedVaultIntoFolder(
                {.sharedVaultId = localId, .elId = parentID});
            co_await session.check()._queuePersonalEvent(std::move(placement));
        }
        // The folder is deleted only once its copies reached the server: a failure here leaves
        // both, never neither. Exactly what was copied goes: the same state walked again.
        co_await session.check()._synchronizeSharedVaultOrThrow(localId);
        // A second walk with an empty visited set, since the first has marked the copied
        // subfolders and they would be skipped.
        auto deletion = session.check()._folderWalk(state, false);
        co_await session.check()._deleteFolder(folder, true, false, deletion);
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
}

QCoro::Task<void> PersoVaultOrchestrator::_createAccountInSharedFolder(QString localId,
                                                                       InternetAccountState account,
                                                                       QString parent) {
    // The copy gets a new id and the source is left as it is. The parent must already be an id
    // inside the shared vault, and the synchronisation is left to the caller. The two helpers
    // below follow the same rules.
    auto build = [account, parent](QString n) { return copyOf(account, n, parent); };
    co_await _sendNewSharedElement(std::move(localId), build, false);
}

QCoro::Task<void> PersoVaultOrchestrator::_createConnectorAccountInSharedFolder(
    QString localId, ConnectorAccountState account, QString parent) {
    auto build = [account, parent](QString n) { return copyOf(account, n, parent); };
    co_await _sendNewSharedElement(std::move(localId), build, false);
}

QCoro::Task<void> PersoVaultOrchestrator::_createSecureCodeInSharedFolder(QString localId,
                                                                          SecureCodeState code,
                                                                          QString parent) {
    auto build = [code, parent](QString n) { return copyOf(code, n, parent); };
    co_await _sendNewSharedElement(std::move(localId), build, false);
}

QCoro::Task<void> PersoVaultOrchestrator::_createFolderInSharedFolder(QString localId,
                                                                      FolderState folder,
                                                                      QString parent) {
    const Session session = unlockedSession();
    // Taken before the first co_await, so the content copied is that of the state published when
    // the call began.
    auto walk = _folderWalk(m_value.unlockedState(), false);
    auto build = [folder, parent](QString n) { return copyOf(folder, n, parent); };
    // Unlike makeFolderShared, this copies the folder itself too, and its new id becomes the
    // parent of the content. Nothing is deleted.
    const QString copyId = co_await _sendNewSharedElement(localId, build, false);
    co_await session.check()._copyFolderContent(walk, folder.id(), localId, copyId);
}

} // namespace trelvane
