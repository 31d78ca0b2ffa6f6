/*
 * Fetches and keeps the recipient lists of professional shared vaults, runs the address search for
 * adding recipients, and counts who can open a shared vault. Both classes work alike: a start step
 * marks the value and numbers the request, a coroutine awaits the answer, and the result is stored
 * and announced with changed() only if its number is still the current one. awaitValue() waits on
 * that signal, and sharedVaultRecipientAmount() reads the same cached lists, so a count can itself
 * start a request.
 */
#include "app/features/sharing/shared_vault_recipients.h"

#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_state.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace trelvane::app {

// The first call creates the lists and puts them in the core's registry; later calls find them
// there, so the screens of one core share one cache.
ProSharedVaultRecipientLists &ProSharedVaultRecipientLists::of(CoreContext &core) {
    if (auto lists = core.registry().tryGet<ProSharedVaultRecipientLists>()) {
        return *lists;
    }
    CoreContext *context = &core;
    auto lists = std::make_shared<ProSharedVaultRecipientLists>(
        [context](std::int64_t vaultIndex, std::int64_t sharedVault) -> QCoro::Task<ProRecipients> {
            // Throws std::out_of_range for a vault that is gone: shown as the list's failure.
            const auto controller = TrelvaneCore::instance(*context).redEvora(vaultIndex);
            // The controller is a local of the coroutine, which holds it until the answer is back.
            co_return co_await controller->getRecipientsForSharedVaults(sharedVault);
        });
    core.registry().registerSingleton<ProSharedVaultRecipientLists>(lists);
    return *lists;
}

ProSharedVaultRecipientLists::ProSharedVaultRecipientLists(Fetch fetch, QObject *parent)
    : QObject(parent), m_fetch(std::move(fetch)) {}

AsyncValue<ProRecipients> ProSharedVaultRecipientLists::value(std::int64_t vaultIndex,
                                                              std::int64_t sharedVault) {
    const Key key{vaultIndex, sharedVault};
    if (!m_entries.contains(key)) {
        start(key);
    }
    // Looked up again after start(): the fetch runs at once up to its first suspension, so an
    // immediate answer or failure is already in the entry.
    return m_entries.value(key).value;
}

// Only reads: an unknown key gives a null pointer and starts no request.
std::exception_ptr ProSharedVaultRecipientLists::error(std::int64_t vaultIndex,
                                                       std::int64_t sharedVault) const {
    return m_entries.value(Key{vaultIndex, sharedVault}).error;
}

void ProSharedVaultRecipientLists::invalidate(std::int64_t vaultIndex, std::int64_t sharedVault) {
    const Key key{vaultIndex, sharedVault};
    // Has to be read before start(), which creates the entry. A list nobody has read yet gets no
    // extra signal here; its answer announces itself.
    const bool known = m_entries.contains(key);
    start(key);
    if (known) {
        emit changed(vaultIndex, sharedVault);
    }
}

void ProSharedVaultRecipientLists::forgetVault(std::int64_t vaultIndex) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().vaultIndex == vaultIndex) {
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

void ProSharedVaultRecipientLists::start(const Key &key) {
    Entry &entry = m_entries[key];
    // The counter is shared by all keys and never restarts. If request 4 is running when
    // forgetVault() drops its entry and a new read starts request 5, the late answer 4 does not
    // match and is dropped.
    entry.request = ++m_lastRequest;
    if (!entry.value.hasData()) {
        entry.value = {};
        entry.error = nullptr;
    }
    fetch(key, entry.request);
}

QCoro::Task<void> ProSharedVaultRecipientLists::fetch(Key key, std::uint64_t request) {
    // The registry owns this object for the engine's whole life; tests own theirs.
    QPointer<ProSharedVaultRecipientLists> self(this);
    AsyncValue<ProRecipients> value;
    std::exception_ptr failure;
    try {
        // The copy lives in the coroutine, so setFetch() or the end of this object cannot destroy
        // the function and its captures while its task runs.
        auto ask = m_fetch;
        value.data = co_await ask(key.vaultIndex, key.sharedVault);
        value.state = AsyncValue<ProRecipients>::State::data;
    } catch (...) {
        value.state = AsyncValue<ProRecipients>::State::error;
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const auto it = self->m_entries.find(key);
    // The entry may have been forgotten, or asked again, while this request was out.
    if (it == self->m_entries.end() || it->request != request) {
        co_return;
    }
    // Stored before the signal, so that slots read the new state. A failure replaces a list that
    // was still shown.
    it->value = std::move(value);
    it->error = failure;
    emit self->changed(key.vaultIndex, key.sharedVault);
}

QCoro::Task<std::optional<ProRecipients>>
ProSharedVaultRecipientLists::awaitValue(std::int64_t vaultIndex, std::int64_t sharedVault) {
    QPointer<ProSharedVaultRecipientLists> self(this);
    // changed() fires for every key, so each wake-up reads this key again and waits on if it is
    // still loading. A list being refreshed counts as there and is returned as it stands.
    for (;;) {
        if (!self) {
            co_return std::nullopt;
        }
        const AsyncValue<ProRecipients> now = self->value(vaultIndex, sharedVault);
        if (!now.isLoading()) {
            co_return now.data;
        }
        co_await qCoro(self.data(), &ProSharedVaultRecipientLists::changed);
    }
}

RecipientCandidates::RecipientCandidates(AppContext &app, QObject *parent) : QObject(parent) {
    AppContext *context = &app;
    m_search = [context](QString query) -> QCoro::Task<QStringList> {
        // Looked up at every search: a vault that is gone (std::out_of_range) or is not
        // professional shows as the search's failure.
        const CurrentVault vault = context->currentVault();
        if (!vault.isPro) {
            throw std::logic_error("the current vault is not a professional vault");
        }
        const auto controller = TrelvaneCore::instance(context->core()).redEvora(vault.index);
        co_return co_await controller->getMatchingEmailAddressesForSharing(std::move(query));
    };
}

void RecipientCandidates::setQuery(QString query) {
    if (query == m_query) {
        return;
    }
    // Stored before the signal: a slot that sets the same text back returns at once instead of
    // looping.
    m_query = std::move(query);
    emit queryChanged(m_query);
    start();
}

void RecipientCandidates::refresh() {
    start();
}

void RecipientCandidates::start() {
    // Whatever still runs for an earlier query is dropped when it answers.
    const std::uint64_t generation = ++m_generation;
    m_error = nullptr;
    // The generation has already moved on, so going from "abc" to "ab" gives the empty list and
    // also drops the answer for "abc".
    if (m_query.size() < kMinimumQueryLength) {
        m_value = {AsyncValue<QStringList>::State::data, QStringList()};
        emit changed();
        return;
    }
    m_value = {};
    // Announces the loading state before run(), which may finish without suspending and send its
    // own signal.
    emit changed();
    run(m_query, generation);
}

QCoro::Task<void> RecipientCandidates::run(QString query, std::uint64_t generation) {
    QPointer<RecipientCandidates> self(this);
    AsyncValue<QStringList> value;
    std::exception_ptr failure;
    try {
        auto search = m_search;
        value.data = co_await search(std::move(query));
        value.state = AsyncValue<QStringList>::State::data;
    } catch (...) {
        value.state = AsyncValue<QStringList>::State::error;
        failure = std::current_exception();
    }
    if (!self || self->m_generation != generation) {
        co_return;
    }
    self->m_value = std::move(value);
    self->m_error = failure;
    emit self->changed();
}

int sharedVaultRecipientAmount(AppContext &app, const QString &elementId) {
    const CurrentVault vault = app.currentVault();
    const TrelvaneCore &engine = TrelvaneCore::instance(app.core());
    if (vault.isPro) {
        const std::optional<std::int64_t> number = sharedVaultNumberOf(elementId);
        if (!number) {
            return 1;
        }
        // The first count starts the request and gives 1; once changed() has arrived, a new call
        // gives the list's length.
        const AsyncValue<ProRecipients> list =
            ProSharedVaultRecipientLists::of(app.core()).value(vault.index, *number);
        return list.hasData() ? int(list.data->size()) : 1;
    }
    std::shared_ptr<PersoVaultOrchestrator> controller;
    try {
        controller = engine.personalVault(vault.index);
    } catch (const std::out_of_range &) {
        return 0;
    }
    // The pointer belongs to the controller's state; the local shared pointer holds the controller
    // while it is read.
    const PersoVaultStateUnlocked *unlocked = controller ? controller->value().unlocked() : nullptr;
    if (!unlocked) {
        return 0;
    }
    const auto &sharedVaults = unlocked->sharedVaults();
    const QString id = ElementIDX::parentSharedVaultID(elementId);
    const SharedVaultDTO *sharedVault = sharedVaults.find(id);
    return sharedVault ? int(sharedVault->recipients().size()) : 1;
}

} // namespace trelvane::app
