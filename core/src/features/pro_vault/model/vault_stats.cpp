/*
 * Counts a vault's accounts by password strength, and again after a penalty for reuse, along with
 * missing and repeated passwords. computeVaultStats does the counting in the calling thread;
 * computeVaultStatsInBackground runs it on a worker with its own data, gathers rating failures
 * there and reports them once the result is back.
 */
#include "features/pro_vault/model/vault_stats.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"
#include "utils/worker.h"

#include <vector>

namespace trelvane {

namespace {

// Adds one to the counter of `level`; false for a rating that failed.
bool countLevel(Strength level, std::int64_t &strong, std::int64_t &medium, std::int64_t &weak) {
    // The caller chooses what the three counters mean, so one switch serves both the plain and the
    // penalised ratings.
    switch (level) {
    case Strength::strong:
        ++strong;
        return true;
    case Strength::medium:
        ++medium;
        return true;
    case Strength::weak:
        ++weak;
        return true;
    case Strength::unknown:
        break;
    }
    return false;
}

} // namespace

VaultStats computeVaultStats(const QList<InternetAccountDTO> &accounts, qsizetype codeCount,
                             const PasswordCounts &passwordCounts,
                             const RatingFailureReport &report) {
    VaultStats::Fields stats;
    stats.nbAccounts = accounts.size();
    stats.nbCodes = codeCount;
    const HostOfAddress hostOf = [](const QString &address) {
        return parseUnsafeUri(address).host();
    };
    for (const InternetAccountDTO &account : accounts) {
        if (account.password().isEmpty()) {
            ++stats.nbAccountsWithNoPassword;
            // Accounts without a password skip both ratings, so they add to none of the strength
            // or colour counters.
            continue;
        }
        // The penalised rating is the plain one under the reuse rule, so one evaluation serves
        // both.
        const Strength plain =
            _getAccountPasswordStrength(account.password(), account.urls(), account.login(),
                                        account.name(), std::nullopt, hostOf, report);
        // A failed rating is counted with the accounts that have no password, so the plain
        // counters still add up to nbAccounts.
        if (!countLevel(plain, stats.nbAccountsStrong, stats.nbAccountsMedium,
                        stats.nbAccountsWeak)) {
            ++stats.nbAccountsWithNoPassword;
        }
        // The rule takes the number of other uses, so a count of 3 passes 2. A password missing
        // from the counts gives 0, and the guard keeps that from becoming -1.
        const int uses = passwordCounts.value(account.password(), 0);
        countLevel(applyDuplicateRule(plain, uses > 0 ? uses - 1 : 0), stats.nbAccountsGreen,
                   stats.nbAccountsOrange, stats.nbAccountsRed);
    }
    // Goes through the counts, not the accounts: a password with a count of 3 adds one here.
    for (const int uses : passwordCounts) {
        if (uses > 1) {
            ++stats.nbAccountsWithDuplicatedPassword;
        }
    }
    return VaultStats(stats);
}

// The lists are taken by value and moved into the job, so the worker does not depend on the
// caller's data. The context is used again after the await, so it must outlive the task.
QCoro::Task<VaultStats> computeVaultStatsInBackground(CoreContext &context,
                                                      QList<InternetAccountDTO> accounts,
                                                      qsizetype codeCount,
                                                      PasswordCounts passwordCounts) {
    struct Outcome {
        VaultStats stats;
        std::vector<std::exception_ptr> failures;
    };
    auto job = [accounts = std::move(accounts), codeCount,
                passwordCounts = std::move(passwordCounts)] {
        Outcome outcome;
        // Only stores the failure, so the job touches neither the context nor the reporter while
        // on the worker.
        const RatingFailureReport collect = [&outcome](std::exception_ptr error) {
            outcome.failures.push_back(std::move(error));
        };
        outcome.stats = computeVaultStats(accounts, codeCount, passwordCounts, collect);
        return outcome;
    };
    Outcome outcome = co_await runOnWorker(std::move(job));
    if (!outcome.failures.empty()) {
        // With no reporter registered the failures are dropped, and the statistics are returned
        // all the same.
        if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
            for (const std::exception_ptr &failure : outcome.failures) {
                // Reports complete on their own; the statistics do not wait for them.
                auto pending = reporter->reportException(traceHere(), failure);
                Q_UNUSED(pending);
            }
        }
    }
    co_return outcome.stats;
}

} // namespace trelvane
