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
// that a large vault shows its screen first (a rating costs tens of microseconds).
constexpr qsizetype kRatedAtOnce = 200;
// Ratings made at one turn of the event loop.
constexpr qsizetype kRatedPerTurn = 100;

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

} // namespace

bool StrengthMemo::holds(const Rating &rating, const InternetAccountState &account,
                         int duplicateCount) {
    return rating.rated && rating.password == account.password() &&
           rating.login == account.login() && rating.name == account.name() &&
           rating.urls == account.urls() && rating.duplicateCount == duplicateCount;
}

void StrengthMemo::store(Rating &rating, const InternetAccountState &account, int duplicateCount,
                         const AccountRater &rater) {
    rating.password = account.password();
    rating.login = account.login();
    rating.name = account.name();
    rating.urls = account.urls();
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
    qsizetype kept = 0;
    QList<InternetAccountState> rated;
    rated.reserve(accounts.size());
    for (const InternetAccountState &account : accounts) {
        if (account.password().isEmpty()) {
            rated.append(account);
            continue;
        }
        // The account itself is among the counted ones.
        const int duplicateCount = std::max(0, occurrences(account.password()) - 1);
        Rating &rating = m_ratings[account.id()];
        if (rating.pass != m_pass) {
            rating.pass = m_pass;
            ++kept;
        }
        if (!holds(rating, account, duplicateCount)) {
            if (rating.waiting || m_lastRated >= budget) {
                // Rated later: shown without a strength until then.
                rating.waiting = true;
                m_unrated.append(rated.size());
                rated.append(account);
                continue;
            }
            store(rating, account, duplicateCount, rater);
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
    return m_nextUnrated < m_unrated.size();
}

ItemLists::ItemLists(AppContext &app, QObject *parent)
    : ItemLists(app.core(), app.currentVault(), parent) {}

ItemLists::ItemLists(CoreContext &core, CurrentVault vault, QObject *parent)
    : QObject(parent), m_core(core), m_vault(vault), m_ratingTimer(new QTimer(this)) {
    m_ratingTimer->setSingleShot(true);
    m_ratingTimer->setInterval(0);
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
    bool large = false;
    if (state) {
        QList<InternetAccountState> rated =
            m_memo.rate(state->internetAccounts(), occurrences, m_rater, kRatedAtOnce);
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
    } else {
        m_ratingTimer->start();
    }
    emit changed();
    // Rating thousands of passwords, and the screens' trees of a large vault, leave tens of
    // megabytes freed but kept by the allocator.
    if (large) {
        releaseFreedMemorySoon();
    }
}

void ItemLists::rateSome() {
    if (!m_occurrences) {
        return;
    }
    if (m_memo.ratePending(m_internetAccounts, kRatedPerTurn, m_occurrences, m_rater)) {
        m_ratingTimer->start();
        return;
    }
    // Every strength is known: the lists take them, as from a new state.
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
