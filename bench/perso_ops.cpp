// Creating an internet account in a personal vault of a given number of accounts (sizes from
// `--sizes=`, by default 1,000, 3,000 and 10,000), opened from its file as a user's is: the
// operation as the screens call it (id, queue, the synchronisation step with its one write of the
// vault file, fold of the whole vault, publication and password counts). The vault is not known
// to any server, so the synchronisation step writes the file and ends at once, as on an offline
// device; the file is encrypted at the minimum derivation limits and the time of one such
// derivation is measured apart and taken out: per_op_ms is the cost that grows with the vault.
// An iteration that leaves the change unwritten is an error, not a figure.

#include "bench_sizes.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace trelvane;
using trelvane::testing::await;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolders = 100;
const QString kPassword = QStringLiteral("correct horse battery staple");

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

DateTime dateOf(int i) {
    return DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL + i * 1'234'567LL, false);
}

RawPersoVaultContent contentWith(int accounts) {
    RawPersoVaultContent content;
    std::int64_t index = 0;
    for (int i = 0; i < kFolders; ++i) {
        content.eventList.emplace(
            index++, TrelvaneEvent::createFolder({.elId = QStringLiteral("1_%1").arg(i),
                                                  .name = QStringLiteral("Folder %1").arg(i),
                                                  .parentID = QStringLiteral("0_0")}));
    }
    for (int i = 0; i < accounts; ++i) {
        content.eventList.emplace(
            index++, TrelvaneEvent::createInternetAccount(
                         {.elId = QStringLiteral("1_%1").arg(kFolders + i),
                          .name = QStringLiteral("Account %1").arg(i),
                          .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
                          .login = QStringLiteral("user%1@mail.example").arg(i),
                          .pwd = QStringLiteral("p4ss-%1").arg(i % 997),
                          .note = std::nullopt,
                          .totp = std::nullopt,
                          .parentID = QStringLiteral("1_%1").arg(i % kFolders),
                          .date = dateOf(i)}));
    }
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                           .syncID = std::nullopt,
                                           .syncAuthCode = QString(),
                                           .syncKey = QString(),
                                           .lastElementIndex = kFolders + accounts});
    return content;
}

void BM_CreateAccount(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    QTemporaryDir root;
    CoreContext context(AppFlavor::prod, root.path());
    const auto host = host::registerLinuxHost(context);
    context.useMinimumDerivationLimitsForTests();
    PersoVaultOrchestrator vault(context,
                                 PersoVaultPublicDescription({.index = 1, .name = "Perso"}));
    // As a user's vault: written to its file, then opened from it. The text of what the file
    // holds is made while the vault is shown, before the user has filled in an account.
    vault._loadContent(contentWith(accounts), kPassword, QStringLiteral("formatK002-x"));
    vault.initWithEvents();
    await(vault.saveQueuedChanges());
    vault.lock();
    await(vault.authWithPassword(kPassword));
    await(vault._awaitWrittenText());

    std::vector<double> derivations, creations;
    int n = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(await(TrelvaneCryptographyV2::encryptWithPassword(
            QStringLiteral("x"), kPassword, false, PasswordDerivationLimits::minimumForTests)));
        derivations.push_back(secondsSince(start));

        // The creation writes the vault file itself: that one write is part of the figure.
        start = Clock::now();
        await(vault.createInternetAccount(
            QStringLiteral("new@mail.example"), QStringLiteral("New %1").arg(n), std::nullopt,
            QStringLiteral("1_%1").arg(n % kFolders), QStringLiteral("n3w-%1").arg(n), std::nullopt,
            {QStringLiteral("https://new%1.example").arg(n)}));
        creations.push_back(secondsSince(start));
        state.SetIterationTime(creations.back());
        ++n;
        if (vault._holdsUnwrittenChanges()) {
            state.SkipWithError("the creation did not write the vault file");
            return;
        }
    }
    if (vault.value().unlocked()->internetAccounts().size() != accounts + n) {
        state.SkipWithError("the vault lost accounts");
    }
    const double derivation = median(derivations);
    const double creation = median(creations);
    state.counters["accounts"] = accounts;
    state.counters["create_ms"] = creation * 1e3;
    state.counters["derivation_ms"] = derivation * 1e3;
    state.counters["per_op_ms"] = (creation - derivation) * 1e3;
    state.counters["per_op_per_1k_accounts_ms"] =
        (creation - derivation) * 1e3 / (accounts / 1000.0);
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<int> sizes = bench::takeSizes(argc, argv, {1'000, 3'000, 10'000});
    QCoreApplication app(argc, argv);
    await(TrelvaneCryptographyV2::init());
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_CreateAccount", BM_CreateAccount)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(bench::iterationsFor(accounts, 20));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
