// The personal vault's state fold, the hot path after nearly every change of a vault, for vaults
// of the sizes given by `--sizes=` (accounts; by default 10,000):
// - folding a log of ten events per account (100,000 events into 10,000 internet accounts),
//   against reading and parsing the same log from its text with the event-log reader (what
//   bench_event_log measures); the counter fold_to_read_ratio is the ratio of their medians, both
//   measured in the same run;
// - opening a vault file of that many accounts (about one edition each) end to end as the
//   application unlocks it (file read, password decryption, content parsing, shared-vault
//   refresh, fold and publication), with the one password derivation measured apart
//   (derivation_ms): the counter per_item_us is what each account costs beyond it.

#include "bench_sizes.h"
#include "same_run_timing.h"

#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <vector>

using namespace trelvane;
using trelvane::bench::Clock;
using trelvane::bench::median;
using trelvane::bench::secondsSince;
using trelvane::testing::await;

namespace {

// Events of the folded log per account.
constexpr int kEventsPerAccount = 10;
constexpr int kFolders = 200;
const QString kPassword = QStringLiteral("correct horse battery staple");

DateTime dateOf(int i) {
    return DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL + i * 1'234'567LL, false);
}

QString folderId(int i) {
    return QStringLiteral("1_%1").arg(i % kFolders);
}

QString accountId(int i, int accounts) {
    return QStringLiteral("1_%1").arg(kFolders + i % accounts);
}

TrelvaneEvent createAccount(int i) {
    return TrelvaneEvent::createInternetAccount(
        {.elId = accountId(i, i + 1),
         .name = QStringLiteral("Account %1").arg(i),
         .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
         .login = QStringLiteral("user%1@mail.example").arg(i),
         .pwd = QStringLiteral("p4ss-%1-wörd").arg(i),
         .note = i % 20 == 0 ? OptionalText(QStringLiteral("a note")) : std::nullopt,
         .totp = std::nullopt,
         .parentID = folderId(i),
         .date = dateOf(i)});
}

// An edition of one of the accounts, spread over all of them.
TrelvaneEvent editAccount(int i, int accounts) {
    const QString id = accountId(i * 7919, accounts);
    switch (i % 6) {
    case 0:
        return TrelvaneEvent::editInternetAccountName(
            {.elId = id, .name = QStringLiteral("Renamed %1").arg(i), .date = dateOf(i)});
    case 1:
        return TrelvaneEvent::editInternetAccountPassword(
            {.elId = id, .pwd = QStringLiteral("n3w-%1").arg(i), .date = dateOf(i)});
    case 2:
        return TrelvaneEvent::editInternetAccountUrls(
            {.elId = id,
             .urls = {QStringLiteral("https://a.example"), QStringLiteral("https://")},
             .date = dateOf(i)});
    case 3:
        return TrelvaneEvent::editInternetAccountLogin(
            {.elId = id, .login = QStringLiteral("login%1").arg(i), .date = dateOf(i)});
    case 4:
        return TrelvaneEvent::editInternetAccountNote(
            {.elId = id, .note = QStringLiteral("note %1").arg(i), .date = dateOf(i)});
    default:
        return TrelvaneEvent::moveInternetAccount(
            {.elId = id, .parentID = folderId(i), .date = dateOf(i)});
    }
}

// Folders, then the accounts, then editions up to `events` events.
EventLog makeLog(int accounts, int events) {
    EventLog log;
    std::int64_t index = 0;
    log.emplace(index++, TrelvaneEvent::addDevice({.deviceIndex = 1,
                                                   .name = QStringLiteral("Laptop"),
                                                   .appVersion = QStringLiteral("6.0.0"),
                                                   .date = dateOf(0)}));
    for (int i = 0; i < kFolders; ++i) {
        log.emplace(index++,
                    TrelvaneEvent::createFolder({.elId = folderId(i),
                                                 .name = QStringLiteral("Folder %1").arg(i),
                                                 .parentID = QStringLiteral("0_0")}));
    }
    for (int i = 0; i < accounts; ++i) {
        log.emplace(index++, createAccount(i));
    }
    for (int i = 0; index < events; ++i) {
        log.emplace(index++, editAccount(i, accounts));
    }
    return log;
}

std::shared_ptr<const PersoVaultStateUnlocked> fold(const EventLog &log) {
    PersoVaultStateBuilder builder;
    for (const auto &[index, event] : log) {
        builder.apply(event, EventPlace{EventPlace::In::log, index});
    }
    return builder.build();
}

// Reading and folding are interleaved in every iteration, so that a busy machine slows both
// alike, and compared by their medians.
void BM_FoldAgainstReadingTheLog(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    const int events = kEventsPerAccount * accounts;
    const std::string text = EventListSerializer::toText(makeLog(accounts, events));
    std::vector<double> reads, folds;
    for (auto _ : state) {
        const auto iteration = Clock::now();
        auto start = iteration;
        EventLog log = EventListSerializer::fromText(text, {});
        reads.push_back(secondsSince(start));

        start = Clock::now();
        auto folded = fold(log);
        folds.push_back(secondsSince(start));
        state.SetIterationTime(secondsSince(iteration));
        if (folded->internetAccounts().size() != accounts) {
            state.SkipWithError("the fold lost accounts");
        }
        benchmark::DoNotOptimize(folded);
    }
    trelvane::bench::reportAgainstReading(state, "fold", folds, reads);
    state.SetItemsProcessed(state.iterations() * events);
}

// One engine holding one vault file of 10,000 accounts in 200 folders with a few editions
// each, as a user has it.
struct VaultOnDisk {
    QTemporaryDir root;
    CoreContext context;
    host::RegisteredLinuxHost host;
    PersoVaultPublicDescription description{{.index = 1, .name = QStringLiteral("Perso")}};
    // The one derivation on a text of a few bytes, under the limits the file was written with.
    QString small;

    int accounts;

    VaultOnDisk(bool minimumDerivationLimits, int accounts)
        : context(AppFlavor::prod, root.path()), host(host::registerLinuxHost(context)),
          accounts(accounts) {
        if (minimumDerivationLimits) {
            context.useMinimumDerivationLimitsForTests();
        }
        RawPersoVaultContent content;
        content.eventList = makeLog(accounts, 2 * accounts);
        content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                               .syncID = QStringLiteral("sync"),
                                               .syncAuthCode = QStringLiteral("auth"),
                                               .syncKey = QStringLiteral("a2V5"),
                                               .lastElementIndex = kFolders + accounts});
        PersoVaultOrchestrator writer(context, description);
        writer._loadContent(std::move(content), kPassword, QStringLiteral("formatK002-x"));
        await(writer._persist());
        small = await(TrelvaneCryptographyV2::encryptWithPassword(
            "x", kPassword, false,
            minimumDerivationLimits ? PasswordDerivationLimits::minimumForTests
                                    : PasswordDerivationLimits::interactive));
    }

    double derive() {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            await(TrelvaneCryptographyV2::decryptWithPassword(small, kPassword)));
        return secondsSince(start);
    }
    // End to end, as the application unlocks.
    double open(benchmark::State &state) {
        const auto start = Clock::now();
        PersoVaultOrchestrator vault(context, description);
        await(vault.authWithPassword(kPassword));
        const double seconds = secondsSince(start);
        if (vault.value().unlocked()->internetAccounts().size() != accounts) {
            state.SkipWithError("the vault lost accounts");
        }
        return seconds;
    }
};

// The application's derivation alone takes a few hundred milliseconds and varies by tens of them
// on a busy machine, more than the work per account: that work is measured on the same file
// written under the smallest derivation limits, and each iteration's opening less its own
// derivation is the cost beyond it.
void BM_OpenVaultFile(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    VaultOnDisk application(false, accounts);
    VaultOnDisk fast(true, accounts);
    std::vector<double> derivations, opens, beyondDerivation, reads, decryptions, parses, folds;
    for (auto _ : state) {
        const auto iteration = Clock::now();
        derivations.push_back(application.derive());
        opens.push_back(application.open(state));
        const double derivation = fast.derive();
        beyondDerivation.push_back(fast.open(state) - derivation);

        // The same steps one by one, to see where the time goes.
        PersoVaultOrchestrator vault(fast.context, fast.description);
        auto stage = Clock::now();
        const auto file = await(vault._readDataFile());
        reads.push_back(secondsSince(stage));
        stage = Clock::now();
        const DecryptionResult opened =
            await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent, kPassword));
        decryptions.push_back(secondsSince(stage) - derivation);
        stage = Clock::now();
        vault._loadContent(RawPersoVaultContent::fromJsonString(opened.value()->toStdString(), {}),
                           kPassword, file->encryptedMasterPasswordBackup);
        parses.push_back(secondsSince(stage));
        stage = Clock::now();
        await(vault._refreshSharedVaultList());
        benchmark::DoNotOptimize(vault.initWithEvents());
        folds.push_back(secondsSince(stage));
        state.SetIterationTime(secondsSince(iteration));
    }
    state.counters["derivation_ms"] = median(derivations) * 1e3;
    state.counters["open_ms"] = median(opens) * 1e3;
    state.counters["per_item_us"] = median(beyondDerivation) / accounts * 1e6;
    // Where the time goes: the file read, the decryption beyond the derivation, the content's
    // parsing and the fold.
    state.counters["read_file_ms"] = median(reads) * 1e3;
    state.counters["decrypt_ms"] = median(decryptions) * 1e3;
    state.counters["parse_ms"] = median(parses) * 1e3;
    state.counters["fold_ms"] = median(folds) * 1e3;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<int> sizes = trelvane::bench::takeSizes(argc, argv, {10'000});
    QCoreApplication app(argc, argv);
    await(TrelvaneCryptographyV2::init());
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_FoldAgainstReadingTheLog", BM_FoldAgainstReadingTheLog)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(trelvane::bench::iterationsFor(accounts, 20));
    }
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_OpenVaultFile", BM_OpenVaultFile)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(trelvane::bench::iterationsFor(accounts, 10));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
