// The engine's start and its memory:
// - start-up with 20 personal vaults on disk (10 of them holding 10,000 accounts each), from a
//   fresh context to the registry's first published list with every controller locked;
// - the resident memory of the process once one 10,000-account vault is unlocked in an engine
//   started on those 20 vaults (counter rss_mib; the goal is below 78 MiB), and what that one
//   unlock adds (unlock_delta_mib).

#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "large_perso_vault.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

using namespace trelvane;
using trelvane::testing::await;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVaults = 20;
constexpr int kLargeVaults = 10;
constexpr int kAccounts = 10'000;
constexpr int kFolders = 200;
const QString kPassword = QStringLiteral("correct horse battery staple");

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

RawPersoVaultContent largeContent() {
    return bench::largePersoVaultContent(kFolders, kAccounts);
}

// A data folder holding 20 personal vaults, the first 10 of 10,000 accounts.
struct DataFolder {
    QTemporaryDir root;

    DataFolder() {
        CoreContext context(AppFlavor::prod, root.path());
        const auto host = host::registerLinuxHost(context);
        const PersoVaultPublicDescription first({.index = 1, .name = QStringLiteral("Vault 1")});
        {
            PersoVaultOrchestrator writer(context, first);
            writer._loadContent(largeContent(), kPassword, QStringLiteral("formatK002-x"));
            await(writer._persist());
        }
        const QString firstFile =
            await(TrelvaneFiles::getV6File(context, QStringLiteral("vault1.DATA.txt")));
        Json list = Json::array();
        for (int i = 1; i <= kVaults; ++i) {
            list.push_back(
                {{"index", i}, {"name", QStringLiteral("Vault %1").arg(i).toStdString()}});
            if (i > 1 && i <= kLargeVaults) {
                QFile::copy(firstFile, await(TrelvaneFiles::getV6File(
                                           context, QStringLiteral("vault%1.DATA.txt").arg(i))));
            }
        }
        const Json file = {{"nextVaultIndex", kVaults + 1},
                           {"persoVaultList", list},
                           {"redEvoraList", Json::array()}};
        QFile out(await(TrelvaneFiles::getV6File(context, QStringLiteral("vaults.json"))));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray::fromStdString(file.dump()));
    }
};

DataFolder &dataFolder() {
    static DataFolder folder;
    return folder;
}

struct SilentConnectivity : ConnectivitySource {
    void start() override {}
};

TrelvaneCore::Options quietOptions() {
    TrelvaneCore::Options options;
    options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
    return options;
}

void BM_StartWith20Vaults(benchmark::State &state) {
    DataFolder &folder = dataFolder();
    std::vector<double> starts;
    for (auto _ : state) {
        CoreContext context(AppFlavor::prod, folder.root.path());
        const auto host = host::registerLinuxHost(context);
        const auto start = Clock::now();
        await(TrelvaneCore::initialize(context, quietOptions()));
        const double elapsed = secondsSince(start);
        starts.push_back(elapsed);
        state.SetIterationTime(elapsed);
        TrelvaneCore &core = TrelvaneCore::instance(context);
        if (core.vaultList().value().size() != kVaults ||
            !core.personalVault(kVaults)->value().isLocked()) {
            state.SkipWithError("the start did not load every vault locked");
        }
    }
    state.counters["start_ms"] = median(starts) * 1e3;
}
BENCHMARK(BM_StartWith20Vaults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ResidentMemoryWithOneLargeVaultUnlocked(benchmark::State &state) {
    DataFolder &folder = dataFolder();
    for (auto _ : state) {
        CoreContext context(AppFlavor::prod, folder.root.path());
        const auto host = host::registerLinuxHost(context);
        await(TrelvaneCore::initialize(context, quietOptions()));
        const auto vault = TrelvaneCore::instance(context).personalVault(1);
        malloc_trim(0);
        const double locked = residentMiB();

        const auto start = Clock::now();
        const auto file = await(vault->_readDataFile());
        const DecryptionResult opened =
            await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent, kPassword));
        vault->_loadContent(RawPersoVaultContent::fromJsonString(opened.value()->toStdString(), {}),
                            kPassword, file->encryptedMasterPasswordBackup);
        await(vault->_refreshSharedVaultList());
        const auto unlocked = vault->initWithEvents();
        state.SetIterationTime(secondsSince(start));
        malloc_trim(0);
        const double rss = residentMiB();
        if (unlocked->internetAccounts().size() != kAccounts) {
            state.SkipWithError("the vault lost accounts");
        }
        state.counters["rss_mib"] = rss;
        state.counters["unlock_delta_mib"] = rss - locked;
        vault->lock();
    }
}
BENCHMARK(BM_ResidentMemoryWithOneLargeVaultUnlocked)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    await(TrelvaneCryptographyV2::init());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
