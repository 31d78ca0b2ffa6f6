// Repair of what an earlier, faulty migration of version-5 data left in the organisation's shared
// vaults: items copied into several shared vaults, and names given the prefix "[Remigration] ".
// Only the shared vaults the user manages are touched.

#include "features/pro_vault/red_evora_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "features/sync_notifier/sync_state.h"
#include "model/element_id.h"
#include "utils/core_context.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace trelvane {

namespace {

// The test looks for the bare marker; the removal takes it with its blank, as the migration
// wrote it.
constexpr QStringView kMarker = u"[Remigration]";
constexpr QStringView kPrefix = u"[Remigration] ";

// Removes the first occurrence of kPrefix, wherever it stands in the name: "[Remigration] Mail"
// becomes "Mail", and a name without it comes back unchanged. The copy keys and the renaming both
// go through here, so a change to it affects which items count as copies as well as the names
// written.
QString withoutPrefix(const QString &name) {
    QString out = name;
    const qsizetype at = out.indexOf(kPrefix);
    if (at >= 0) {
        out.remove(at, kPrefix.size());
    }
    return out;
}

// An id that names no shared vault, as for an item of the vault itself, gives false without
// `manages` being asked.
bool isManagedShared(const QString &elementId,
                     const RedEvoraOrchestrator::ManagesSharedVault &manages) {
    const std::optional<std::int64_t> sharedVault = sharedVaultNumberOf(elementId);
    return sharedVault && manages(*sharedVault);
}

template <typename Element>
bool anyPrefixed(const QList<Element> &elements,
                 const RedEvoraOrchestrator::ManagesSharedVault &manages) {
    // The name is tested before the id, so `manages` is asked only about elements that carry the
    // marker, and the search stops at the first match.
    return std::any_of(elements.begin(), elements.end(), [&](const Element &element) {
        return element.name().startsWith(kMarker) && isManagedShared(element.id(), manages);
    });
}

// The list is taken by value, so sorting it leaves the account's own order alone. Two accounts
// listing the URLs as a, b and b, a get the same key; a URL listed twice still counts twice.
QStringList sortedUrls(QStringList urls) {
    std::sort(urls.begin(), urls.end());
    return urls;
}

// What makes two internet accounts copies of each other.
auto copyKey(const InternetAccountState &account) {
    // The name enters without its prefix, so "[Remigration] Mail" and "Mail" are copies when URLs,
    // login, password and note also agree. A difference in any one of the five fields makes them
    // distinct items, and neither is then listed for deletion.
    return std::make_tuple(withoutPrefix(account.name()), sortedUrls(account.urls()),
                           account.login(), account.password(), account.note());
}

auto copyKey(const SecureCodeState &code) {
    return std::make_tuple(withoutPrefix(code.name()), code.code(), code.note());
}

// The managed shared elements equal to one met before, walking the shared vaults by increasing
// server id (list order within one shared vault).
template <typename Element>
QStringList copiesAmong(const QList<Element> &elements,
                        const RedEvoraOrchestrator::ManagesSharedVault &manages) {
    // The pointers lead into `elements`, which must stay unchanged until the ids have been
    // collected below.
    std::vector<std::pair<std::int64_t, const Element *>> candidates;
    for (const Element &element : elements) {
        const std::optional<std::int64_t> sharedVault = sharedVaultNumberOf(element.id());
        if (sharedVault && manages(*sharedVault)) {
            candidates.emplace_back(*sharedVault, &element);
        }
    }
    // This order decides which copy survives: the one in the shared vault with the smallest id.
    // With equal accounts in shared vaults 7, 3 and 5, the one in 3 is retained and those in 5 and
    // 7 are returned. The sort must be stable, or the survivor among copies inside one shared
    // vault would no longer be the first in the list.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Equality is the equality of the keys, so "equal to a retained element" is "key seen".
    std::set<decltype(copyKey(std::declval<const Element &>()))> retained;
    QStringList copies;
    for (const auto &[sharedVault, element] : candidates) {
        // insert() reports false in `second` when the key is already there, so the first holder of
        // a key is retained and each later one is a copy.
        if (!retained.insert(copyKey(*element)).second) {
            copies.append(element->id());
        }
    }
    return copies;
}

} // namespace

// Folders are looked at here too, although findDuplicateSharedItems compares only accounts and
// secure codes: a folder can need renaming but is never listed as a copy.
bool RedEvoraOrchestrator::hasRemigrationPrefixedName(const RedEvoraStateUnlocked &state,
                                                      const ManagesSharedVault &manages) {
    return anyPrefixed(state.folders(), manages) ||
           anyPrefixed(state.internetAccounts(), manages) ||
           anyPrefixed(state.secureCodes(), manages);
}

// The first list holds account ids and the second secure code ids, the order in which
// cleanDuplicatesFollowingMigrationBadLogic takes them. Accounts are compared only with accounts,
// and codes only with codes.
std::pair<QStringList, QStringList>
RedEvoraOrchestrator::findDuplicateSharedItems(const RedEvoraStateUnlocked &state,
                                               const ManagesSharedVault &manages) {
    return {copiesAmong(state.internetAccounts(), manages),
            copiesAmong(state.secureCodes(), manages)};
}

bool RedEvoraOrchestrator::managesSharedVault(std::int64_t sharedVaultId) const {
    const auto *sharedVault = m_sharedVaultOrchestrators.find(sharedVaultId);
    // A shared vault that is not open here counts as not managed, so its items are neither listed
    // nor renamed.
    return sharedVault && (*sharedVault)->isManager();
}

// A locked vault raises here, whereas the listing of duplicates below answers it with two empty
// lists.
bool RedEvoraOrchestrator::hasSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic()
    const {
    const RedEvoraStateUnlocked *state = m_value.unlocked();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    return hasRemigrationPrefixedName(*state,
                                      [this](std::int64_t id) { return managesSharedVault(id); });
}

std::pair<QStringList, QStringList>
RedEvoraOrchestrator::listDuplicateSharedItemsFollowingMigrationBadLogic() const {
    const RedEvoraStateUnlocked *state = m_value.unlocked();
    if (!state) {
        return {};
    }
    return findDuplicateSharedItems(*state,
                                    [this](std::int64_t id) { return managesSharedVault(id); });
}

// Deletes the given items, synchronises, deletes the managed shared vaults left without secrets,
// then renames what still carries the marker. The ids are used as given: the caller is expected to
// pass what the listing above returned, since equality is not tested again here.
QCoro::Task<void>
RedEvoraOrchestrator::cleanDuplicatesFollowingMigrationBadLogic(QStringList internetAccountIds,
                                                                QStringList secureCodeIds) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    // A vault without content is no failure: the call ends before recordInIndicator is reached.
    if (!hasContent()) {
        co_return;
    }
    CoreContext &context = m_context;
    const Session session = unlockedSession();
    // The steps hold the session and not `this`, because the vault may be locked while one of them
    // is suspended. session.check() stands before each use of the vault for that reason and must
    // not be replaced by a reference kept across a co_await.
    std::function<QCoro::Task<void>()> clean = [&context, session, internetAccountIds,
                                                secureCodeIds]() -> QCoro::Task<void> {
        for (const QString &id : internetAccountIds) {
            co_await session.check().deleteInternetAccount(id, false, false);
        }
        for (const QString &id : secureCodeIds) {
            co_await session.check().deleteSecureCode(id, false, false);
        }
        // The rebuild follows the deletions and precedes the reading of the state below, so that
        // the search for emptied shared vaults no longer counts the deleted copies.
        session.check().rebuildFullState();
        co_await session.check().launchFullSynchro();

        // Shared vaults whose every item was a copy are left empty.
        const std::shared_ptr<const RedEvoraStateUnlocked> state =
            session.check().m_value.unlockedState();
        if (!state) {
            throw VaultLockedException(traceHere());
        }
        // The ids are gathered first and the deletions made in a second loop, so that the folders
        // are judged on one state and not on one that changes with each deletion.
        QList<std::int64_t> emptied;
        for (const FolderState &folder : state->folders()) {
            const std::optional<std::int64_t> sharedVault = sharedVaultNumberOf(folder.id());
            // Only the root folder of a shared vault qualifies: an empty subfolder says nothing
            // about the rest of the shared vault and must not cause its deletion.
            if (sharedVault &&
                ElementIDX::elementIDInSharedVault(folder.id()) == ElementIDX::rootId &&
                session.check().managesSharedVault(*sharedVault) &&
                !state->doesFolderContainSecrets(folder.id())) {
                emptied.append(*sharedVault);
            }
        }
        for (const std::int64_t sharedVault : emptied) {
            // The deletion records its own failure in the indicator and returns; a shared vault
            // still held afterwards is how that failure shows here.
            std::function<QCoro::Task<void>()> deleteOne = [&context, session,
                                                            sharedVault]() -> QCoro::Task<void> {
                co_await session.check().deleteSharedVault(sharedVault);
                if (session.check().m_sharedVaultOrchestrators.contains(sharedVault)) {
                    const SyncState &indicator = synchronizationState(context).value();
                    // The error recorded by the deletion is raised again, so that the reporting
                    // around deleteOne gets the real cause; the general error below serves when
                    // the indicator holds none.
                    if (indicator.kind() == SyncState::Kind::failure && indicator.error()) {
                        std::rethrow_exception(indicator.error());
                    }
                    throw std::runtime_error("an emptied shared vault was not deleted");
                }
            };
            co_await ProErrorRegimes::reportFailures(context, std::move(deleteOne), [] {});
            session.check(); // a lock meanwhile ends the cleaning
        }

        // The renaming comes last, so no name is edited on a copy or a shared vault that the steps
        // above delete.
        co_await session.check()
            .renameSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic();
    };
    std::function<QCoro::Task<void>()> reported =
        [&context, clean = std::move(clean)]() -> QCoro::Task<void> {
        co_await ProErrorRegimes::reportFailures(context, clean, [] {});
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(reported));
}

QCoro::Task<void>
RedEvoraOrchestrator::renameSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic() {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
    const Session session = unlockedSession();
    // Each list is read when its turn comes: the folder edits rebuild the state.
    const auto currentState = [&session] {
        // The shared pointer keeps the state being walked alive while the loops below are
        // suspended, even when an edit puts a new state in its place. A plain pointer into m_value
        // could dangle in the middle of a loop.
        std::shared_ptr<const RedEvoraStateUnlocked> state =
            session.check().m_value.unlockedState();
        if (!state) {
            throw VaultLockedException(traceHere());
        }
        return state;
    };
    const ManagesSharedVault manages = [&session](std::int64_t id) {
        return session.check().managesSharedVault(id);
    };

    std::shared_ptr<const RedEvoraStateUnlocked> state = currentState();
    for (const FolderState &folder : state->folders()) {
        if (folder.name().startsWith(kMarker) && isManagedShared(folder.id(), manages)) {
            co_await session.check().editFolderName(folder.id(), withoutPrefix(folder.name()),
                                                    false);
        }
    }
    // Read again because the folder edits replaced the state; the accounts walked below are then
    // those of the vault as it is now.
    state = currentState();
    for (const InternetAccountState &account : state->internetAccounts()) {
        if (account.name().startsWith(kMarker) && isManagedShared(account.id(), manages)) {
            co_await session.check().editInternetAccountName(account.id(),
                                                             withoutPrefix(account.name()));
        }
    }
    state = currentState();
    for (const SecureCodeState &code : state->secureCodes()) {
        if (code.name().startsWith(kMarker) && isManagedShared(code.id(), manages)) {
            co_await session.check().editSecureCodeName(code.id(), withoutPrefix(code.name()));
        }
    }
    // One synchronisation after the three passes covers the edits of folders, accounts and codes
    // together.
    co_await session.check().launchFullSynchro();
}

} // namespace trelvane
