#include "features/pro_vault/model/vault_stats.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"
#include "utils/worker.h"

#include <vector>

namespace trelvane {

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
            continue;
        }
        // The penalised rating is the plain one under the reuse rule, so one evaluation serves
        // both.
        const Strength plain =
            _getAccountPasswordStrength(account.password(), account.urls(), account.login(),
                                        account.name(), std::nullopt, hostOf, report);
        switch (plain) {
        case Strength::strong:
            ++stats.nbAccountsStrong;
            break;
        case Strength::medium:
            ++stats.nbAccountsMedium;
            break;
        case Strength::weak:
            ++stats.nbAccountsWeak;
            break;
        case Strength::unknown:
            ++stats.nbAccountsWithNoPassword;
            break;
        }
        const int uses = passwordCounts.value(account.password(), 0);
        switch (applyDuplicateRule(plain, uses > 0 ? uses - 1 : 0)) {
        case Strength::strong:
            ++stats.nbAccountsGreen;
            break;
        case Strength::medium:
            ++stats.nbAccountsOrange;
            break;
        case Strength::weak:
            ++stats.nbAccountsRed;
            break;
        case Strength::unknown:
            break;
        }
    }
    for (const int uses : passwordCounts) {
        if (uses > 1) {
            ++stats.nbAccountsWithDuplicatedPassword;
        }
    }
    return VaultStats(stats);
}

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
        const RatingFailureReport collect = [&outcome](std::exception_ptr error) {
            outcome.failures.push_back(std::move(error));
        };
        outcome.stats = computeVaultStats(accounts, codeCount, passwordCounts, collect);
        return outcome;
    };
    Outcome outcome = co_await runOnWorker(std::move(job));
    if (!outcome.failures.empty()) {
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
