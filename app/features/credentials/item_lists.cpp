#include "app/features/credentials/item_lists.h"

#include "app/features/credentials/release_later.h"

#include "app/shell/detached.h"
#include "app/utils/freed_memory.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QChar>

#include <stdexcept>

#include <functional>

namespace trelvane::app {

namespace {

constexpr qsizetype kManyRatings = 1000; // accounts rated, or in the vault
// Ratings made as new lists are taken; the others wait for the next turns of the event loop, so
// that a large vault shows its screen first (a rating costs tens of microseconds). A vault opened
// with more accounts than this rates none at once.
constexpr qsizetype kRatedAtOnce = 200;
// Ratings made at one turn of the event loop.
constexpr qsizetype kRatedPerTurn = 100;
// The ratings left for later start after this long, so that the screen that shows new lists paints
// before them (at 1,000 accounts, a few turns of ratings came first and added a fifth to an
// unlock); later turns follow at once.
constexpr int kRatingsStartMs = 100;

QCoro::Task<void> reportProblem(CoreContext &core, QString message) {
    if (auto reporter = core.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(
            traceHere(), std::make_exception_ptr(std::runtime_error(message.toStdString())));
    }
}

template <typename T>
T findFirst(const QList<T> &list, const QString &id, const QString &missing, const QString &several,
            const ItemProblemReport &report) {
    const T *first = nullptr;
    int count = 0;
    for (const T &item : list) {
        if (item.id() == id) {
            if (first == nullptr) {
                first = &item;
            }
            ++count;
        }
    }
    if (first == nullptr) {
        throw std::runtime_error((missing + id).toStdString());
    }
    if (count > 1 && report) {
        report(several + id);
    }
    return *first;
}

// Converts to the rated copy of an account where the list builds it: the states have no move (a
// moved one is copied again), so each account is copied once.
struct RatedCopy {
    const InternetAccountState &account;
    Strength strength;
    operator InternetAccountState() const { return account.copyWith({.strength = strength}); }
};

// Equal texts; one text shared by both is known equal without reading it.
bool sameText(const QString &a, const QString &b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Two states of one shared value (an item the vault left as it was) are known equal without
// reading them: the address of a field tells.
bool sameValue(const CredentialElementState &a, const CredentialElementState &b) {
    return &a.id() == &b.id();
}

bool sameBase(const CredentialElementState &a, const CredentialElementState &b) {
    return sameText(a.id(), b.id()) && sameText(a.name(), b.name()) &&
           sameText(a.parentID(), b.parentID()) &&
           a.isOneElementSharedVault() == b.isOneElementSharedVault();
}

// Everything an item shows or is rated by; an account's strength is not compared.
bool sameItem(const InternetAccountState &a, const InternetAccountState &b) {
    return sameValue(a, b) || (sameBase(a, b) && sameText(a.login(), b.login()) &&
                               sameText(a.password(), b.password()) && a.urls() == b.urls() &&
                               a.note() == b.note() && a.totp() == b.totp());
}

bool sameItem(const SecureCodeState &a, const SecureCodeState &b) {
    return sameValue(a, b) ||
           (sameBase(a, b) && sameText(a.code(), b.code()) && a.note() == b.note());
}

bool sameItem(const ConnectorAccountState &a, const ConnectorAccountState &b) {
    return sameValue(a, b) ||
           (sameBase(a, b) && sameText(a.url(), b.url()) && sameText(a.login(), b.login()) &&
            sameText(a.password(), b.password()) && a.note() == b.note() &&
            a.accountData() == b.accountData());
}

bool sameItem(const FolderState &a, const FolderState &b) {
    return sameValue(a, b) || (sameBase(a, b) && a.isSharedVault() == b.isSharedVault());
}

// The items two lists share at their start and at their end; those between changed.
struct UnchangedEnds {
    qsizetype head = 0;
    qsizetype tail = 0;
};

template <typename T> UnchangedEnds unchangedEnds(const QList<T> &before, const QList<T> &after) {
    UnchangedEnds ends;
    if (before.constData() == after.constData() && before.size() == after.size()) {
        ends.head = before.size();
        return ends;
    }
    const qsizetype shorter = std::min(before.size(), after.size());
    while (ends.head < shorter && sameItem(before[ends.head], after[ends.head])) {
        ++ends.head;
    }
    while (ends.tail < shorter - ends.head &&
           sameItem(before[before.size() - 1 - ends.tail], after[after.size() - 1 - ends.tail])) {
        ++ends.tail;
    }
    return ends;
}

template <typename T>
qsizetype changedCount(const QList<T> &before, const QList<T> &after, UnchangedEnds ends) {
    return before.size() + after.size() - 2 * (ends.head + ends.tail);
}

// Appends the items of `list` between its unchanged ends.
template <typename T>
void appendChanged(QList<CredentialElement> &out, const QList<T> &list, UnchangedEnds ends) {
    for (qsizetype i = ends.head; i < list.size() - ends.tail; ++i) {
        out.append(list[i]);
    }
}

// Beyond this many items changed, the lists are taken whole.
constexpr qsizetype kFollowedChanges = 64;

} // namespace

bool StrengthMemo::holds(const Rating &rating, const InternetAccountState &account,
                         int duplicateCount) {
    if (!rating.rated || !rating.account || rating.duplicateCount != duplicateCount) {
        return false;
    }
    const InternetAccountState &rated = *rating.account;
    return sameValue(rated, account) ||
           (sameText(rated.password(), account.password()) &&
            sameText(rated.login(), account.login()) && sameText(rated.name(), account.name()) &&
            rated.urls() == account.urls());
}

void StrengthMemo::store(Rating &rating, const InternetAccountState &account, int duplicateCount,
                         const AccountRater &rater) {
    rating.account.emplace(account);
    rating.duplicateCount = duplicateCount;
    rating.strength = rater(account, duplicateCount);
    rating.rated = true;
    rating.waiting = false;
}

QList<InternetAccountState>
StrengthMemo::rate(const QList<InternetAccountState> &accounts,
                   const std::function<int(const QString &password)> &occurrences,
                   const AccountRater &rater, qsizetype budget) {
    ++m_pass;
    m_lastRated = 0;
    m_unrated.clear();
    m_nextUnrated = 0;
    if (m_ratings.isEmpty() && budget <= 0) {
        // Nothing rated yet and nothing to rate now (a large vault just opened): the accounts are
        // shown as they are, and none gets its entry before its rating. Until the backlog is
        // rated, an account without an entry is one that waits.
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            if (!accounts[i].password().isEmpty()) {
                m_unrated.append(i);
            }
        }
        m_backlogWithoutEntries = !m_unrated.isEmpty();
        return accounts;
    }
    qsizetype kept = 0;
    QList<InternetAccountState> rated;
    rated.reserve(accounts.size());
    for (const InternetAccountState &account : accounts) {
        if (account.password().isEmpty()) {
            rated.append(account);
            continue;
        }
        auto found = m_ratings.find(account.id());
        if (found == m_ratings.end() && m_backlogWithoutEntries) {
            m_unrated.append(rated.size());
            rated.append(account);
            continue;
        }
        Rating &rating = found != m_ratings.end() ? *found : m_ratings[account.id()];
        if (rating.pass != m_pass) {
            rating.pass = m_pass;
            ++kept;
        }
        // The account itself is among the counted ones; only counted when the rating reads it.
        std::optional<int> counted;
        const auto duplicateCount = [&] {
            if (!counted) {
                counted = std::max(0, occurrences(account.password()) - 1);
            }
            return *counted;
        };
        if (!rating.rated || !holds(rating, account, duplicateCount())) {
            if (rating.waiting || m_lastRated >= budget) {
                // Rated later: shown without a strength until then.
                rating.waiting = true;
                m_unrated.append(rated.size());
                rated.append(account);
                continue;
            }
            store(rating, account, duplicateCount(), rater);
            ++m_lastRated;
        }
        rated.emplaceBack(RatedCopy{account, rating.strength});
    }
    if (kept != m_ratings.size()) {
        // Accounts deleted (or emptied) since the last lists.
        m_ratings.removeIf([this](const auto &entry) { return entry.value().pass != m_pass; });
    }
    return rated;
}

bool StrengthMemo::ratePending(const QList<InternetAccountState> &rated, qsizetype count,
                               const std::function<int(const QString &password)> &occurrences,
                               const AccountRater &rater) {
    for (; count > 0 && m_nextUnrated < m_unrated.size(); --count, ++m_nextUnrated) {
        const InternetAccountState &account = rated[m_unrated[m_nextUnrated]];
        const int duplicateCount = std::max(0, occurrences(account.password()) - 1);
        Rating &rating = m_ratings[account.id()];
        if (!holds(rating, account, duplicateCount)) {
            store(rating, account, duplicateCount, rater);
        }
    }
    if (m_nextUnrated < m_unrated.size()) {
        return true;
    }
    m_backlogWithoutEntries = false;
    return false;
}

Strength StrengthMemo::rateOne(const InternetAccountState &account, int duplicateCount,
                               const AccountRater &rater) {
    Rating &rating = m_ratings[account.id()];
    if (!holds(rating, account, duplicateCount)) {
        store(rating, account, duplicateCount, rater);
    }
    return rating.strength;
}

void StrengthMemo::replaceUnrated(qsizetype at, qsizetype removed, qsizetype added) {
    if (m_nextUnrated >= m_unrated.size()) {
        return;
    }
    QList<qsizetype> waiting;
    waiting.reserve(m_unrated.size() - m_nextUnrated);
    for (qsizetype i = m_nextUnrated; i < m_unrated.size(); ++i) {
        const qsizetype position = m_unrated[i];
        if (position < at) {
            waiting.append(position);
        } else if (position >= at + removed) {
            waiting.append(position - removed + added);
        }
        // The accounts replaced were rated by rateOne.
    }
    m_unrated = std::move(waiting);
    m_nextUnrated = 0;
}

ItemLists::ItemLists(AppContext &app, QObject *parent)
    : ItemLists(app.core(), app.currentVault(), parent) {}

ItemLists::ItemLists(CoreContext &core, CurrentVault vault, QObject *parent)
    : QObject(parent), m_core(core), m_vault(vault), m_ratingTimer(new QTimer(this)) {
    m_ratingTimer->setSingleShot(true);
    connect(m_ratingTimer, &QTimer::timeout, this, &ItemLists::rateSome);
    m_rater = [&core](const InternetAccountState &account, int duplicateCount) {
        return getAccountStatePasswordStrength(core, account, duplicateCount);
    };
    m_report = [&core](const QString &message) { runDetached(core, reportProblem(core, message)); };
    bind();
    recompute();
}

ItemLists::~ItemLists() = default;

void ItemLists::setCurrentVault(CurrentVault vault) {
    m_vault = vault;
    bind();
    emit vaultChanged();
    recompute();
}

void ItemLists::setRater(AccountRater rater) {
    m_rater = std::move(rater);
    // Strengths from another rating are not reused.
    m_memo = StrengthMemo();
    m_holdsState = false;
    recompute();
}

void ItemLists::setProblemReport(ItemProblemReport report) {
    m_report = std::move(report);
}

void ItemLists::bind() {
    disconnect(m_connection);
    m_perso.reset();
    m_pro.reset();
    m_memo = StrengthMemo();
    // Nothing the lists held is followed into another vault.
    m_holdsState = false;
    m_lastChange = ItemListsChange();
    TrelvaneCore &engine = TrelvaneCore::instance(m_core);
    try {
        if (m_vault.isPro) {
            m_pro = engine.redEvora(m_vault.index);
            m_connection = connect(m_pro.get(), &RedEvoraOrchestrator::valueChanged, this,
                                   &ItemLists::recomputePro);
        } else {
            m_perso = engine.personalVault(m_vault.index);
            m_connection = connect(m_perso.get(), &PersoVaultOrchestrator::valueChanged, this,
                                   &ItemLists::recomputePerso);
        }
    } catch (const std::out_of_range &) {
        // No such vault (removed meanwhile): empty lists.
    }
}

void ItemLists::recompute() {
    if (m_pro) {
        recomputePro(m_pro->value());
    } else if (m_perso) {
        recomputePerso(m_perso->value());
    } else {
        recomputePerso(PersoVaultState());
    }
}

template <typename Unlocked>
void ItemLists::take(const Unlocked *state,
                     const std::function<int(const QString &)> &occurrences) {
    if (state && takeChanges(*state)) {
        emit changed();
        return;
    }
    m_lastChange = ItemListsChange();
    m_holdsState = state != nullptr;
    bool large = false;
    if (state) {
        // A large vault just opened shows its screen first: rating some of its accounts now
        // would not even rate those shown (the list is sorted by name, the vault is not).
        const QList<InternetAccountState> &accounts = state->internetAccounts();
        const qsizetype budget =
            m_memo.isEmpty() && accounts.size() > kRatedAtOnce ? 0 : kRatedAtOnce;
        QList<InternetAccountState> rated = m_memo.rate(accounts, occurrences, m_rater, budget);
        // The previous accounts are freed once the screens have taken the new ones.
        releaseLater(this, std::exchange(m_internetAccounts, std::move(rated)));
        m_occurrences = occurrences;
        large =
            m_memo.lastRatedCount() >= kManyRatings || m_internetAccounts.size() >= kManyRatings;
        m_secureCodes = state->secureCodes();
        m_connectorAccounts = state->connectorAccounts();
        m_folders = state->folders();
    } else {
        m_memo = StrengthMemo();
        m_occurrences = {};
        m_internetAccounts = {};
        m_secureCodes = {};
        m_connectorAccounts = {};
        m_folders = {};
    }
    if (m_memo.unrated().isEmpty()) {
        m_ratingTimer->stop();
    } else if (!m_ratingTimer->isActive()) {
        m_ratingTimer->start(kRatingsStartMs);
    }
    emit changed();
    // Rating thousands of passwords, and the screens' trees of a large vault, leave tens of
    // megabytes freed but kept by the allocator.
    if (large) {
        releaseFreedMemorySoon();
    }
}

template <typename Unlocked> bool ItemLists::takeChanges(const Unlocked &state) {
    if (!m_holdsState || !m_occurrences) {
        return false;
    }
    const QList<FolderState> &folders = state.folders();
    if (changedCount(m_folders, folders, unchangedEnds(m_folders, folders)) > 0) {
        return false;
    }
    const QList<InternetAccountState> &accounts = state.internetAccounts();
    const QList<SecureCodeState> &codes = state.secureCodes();
    const QList<ConnectorAccountState> &connectors = state.connectorAccounts();
    const UnchangedEnds accountEnds = unchangedEnds(m_internetAccounts, accounts);
    const UnchangedEnds codeEnds = unchangedEnds(m_secureCodes, codes);
    const UnchangedEnds connectorEnds = unchangedEnds(m_connectorAccounts, connectors);
    if (changedCount(m_internetAccounts, accounts, accountEnds) +
            changedCount(m_secureCodes, codes, codeEnds) +
            changedCount(m_connectorAccounts, connectors, connectorEnds) >
        kFollowedChanges) {
        return false;
    }
    ItemListsChange change{.whole = false, .removed = {}, .added = {}};
    appendChanged(change.removed, m_secureCodes, codeEnds);
    appendChanged(change.added, codes, codeEnds);
    appendChanged(change.removed, m_connectorAccounts, connectorEnds);
    appendChanged(change.added, connectors, connectorEnds);
    m_secureCodes = codes;
    m_connectorAccounts = connectors;
    m_folders = folders;

    const qsizetype at = accountEnds.head;
    const qsizetype removed = m_internetAccounts.size() - at - accountEnds.tail;
    const qsizetype added = accounts.size() - at - accountEnds.tail;
    // The passwords used more or less often than before: the accounts using them are rated
    // again, their reuse count changed.
    QHash<QString, int> reuse;
    for (qsizetype i = at; i < at + removed; ++i) {
        const InternetAccountState &account = std::as_const(m_internetAccounts)[i];
        change.removed.append(account);
        if (!account.password().isEmpty()) {
            --reuse[account.password()];
        }
    }
    for (qsizetype i = at; i < at + added; ++i) {
        if (!accounts[i].password().isEmpty()) {
            ++reuse[accounts[i].password()];
        }
    }
    reuse.removeIf([](const auto &entry) { return entry.value() == 0; });
    const auto duplicates = [this](const InternetAccountState &account) {
        return std::max(0, m_occurrences(account.password()) - 1);
    };
    for (qsizetype i = at; i < at + removed; ++i) {
        const QString &id = std::as_const(m_internetAccounts)[i].id();
        if (std::none_of(accounts.begin() + at, accounts.begin() + at + added,
                         [&id](const InternetAccountState &a) { return a.id() == id; })) {
            m_memo.forget(id);
        }
    }
    // The changed accounts take the place of the old ones; the list moves once.
    if (added > removed) {
        m_internetAccounts.insert(at, added - removed, accounts[at]);
    } else if (removed > added) {
        m_internetAccounts.remove(at, removed - added);
    }
    for (qsizetype i = at; i < at + added; ++i) {
        const InternetAccountState &account = accounts[i];
        m_internetAccounts[i] =
            account.password().isEmpty()
                ? account
                : account.copyWith(
                      {.strength = m_memo.rateOne(account, duplicates(account), m_rater)});
        change.added.append(m_internetAccounts[i]);
    }
    m_memo.replaceUnrated(at, removed, added);
    const QStringList reused = reuse.keys();
    const auto usesReused = [&reused](const QString &password) {
        return std::any_of(reused.begin(), reused.end(),
                           [&password](const QString &p) { return sameText(p, password); });
    };
    for (qsizetype i = 0; !reused.isEmpty() && i < m_internetAccounts.size(); ++i) {
        if (i >= at && i < at + added) {
            continue;
        }
        const InternetAccountState &account = std::as_const(m_internetAccounts)[i];
        if (account.password().isEmpty() || !usesReused(account.password())) {
            continue;
        }
        const Strength strength = m_memo.rateOne(account, duplicates(account), m_rater);
        if (account.strength() != strength) {
            change.removed.append(account);
            m_internetAccounts[i] = account.copyWith({.strength = strength});
            change.added.append(m_internetAccounts[i]);
        }
    }
    m_lastChange = std::move(change);
    return true;
}

void ItemLists::rateSome() {
    if (!m_occurrences) {
        return;
    }
    if (m_memo.ratePending(m_internetAccounts, kRatedPerTurn, m_occurrences, m_rater)) {
        m_ratingTimer->start(0);
        return;
    }
    // Every strength is known: the lists take them, as from a new state.
    m_holdsState = false;
    recompute();
}

void ItemLists::recomputePerso(const PersoVaultState &value) {
    take(value.unlocked(), [this](const QString &password) {
        return m_perso ? m_perso->getPasswordOccurencesCount(password) : 0;
    });
}

void ItemLists::recomputePro(const RedEvoraState &value) {
    take(value.unlocked(), [this](const QString &password) {
        return m_pro ? m_pro->getPasswordOccurencesCount(password) : 0;
    });
}

InternetAccountState ItemLists::internetAccount(const QString &id) const {
    InternetAccountState account = findInternetAccount(m_internetAccounts, id, m_report);
    if (!account.strength() && !account.password().isEmpty()) {
        // Not rated yet: whoever asks for one account gets its strength now.
        return account.copyWith({.strength = internetAccountStrength(account)});
    }
    return account;
}

Strength ItemLists::internetAccountStrength(const InternetAccountState &account) const {
    int occurrences = 0;
    if (m_pro) {
        occurrences = m_pro->getPasswordOccurencesCount(account.password());
    } else if (m_perso) {
        occurrences = m_perso->getPasswordOccurencesCount(account.password());
    } else {
        return Strength::unknown;
    }
    return m_rater(account, std::max(0, occurrences - 1));
}

SecureCodeState ItemLists::secureCode(const QString &id) const {
    return findSecureCode(m_secureCodes, id, m_report);
}

InternetAccountState findInternetAccount(const QList<InternetAccountState> &list, const QString &id,
                                         const ItemProblemReport &report) {
    return findFirst(list, id, QStringLiteral("No internet account with id "),
                     QStringLiteral("Several accounts with same ID "), report);
}

SecureCodeState findSecureCode(const QList<SecureCodeState> &list, const QString &id,
                               const ItemProblemReport &report) {
    return findFirst(list, id, QStringLiteral("No secure code with id "),
                     QStringLiteral("Several codes with same ID "), report);
}

} // namespace trelvane::app
