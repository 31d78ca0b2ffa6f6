// The engine's start and its memory, for large vaults of the sizes given by `--sizes=` (accounts;
// by default 10,000), each size on its own data folder:
// - start-up with 20 personal vaults on disk (10 of them holding 10,000 accounts each), from a
//   fresh context to the registry's first published list with every controller locked;
// - the resident memory of the process once one 10,000-account vault is unlocked in an engine
//   started on those 20 vaults (counter rss_mib; the goal at 10,000 is below 78 MiB), and what
//   that one unlock adds (unlock_delta_mib).

#include "app_event_loop.h"
#include "bench_sizes.h"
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
#include <map>
#include <memory>
#include <vector>

using namespace trelvane;
using trelvane::bench::SilentConnectivity;
using trelvane::testing::await;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVaults = 20;
constexpr int kLargeVaults = 10;
constexpr int kFolders = 200;
const QString kPassword = QStringLiteral("correct horse battery staple");

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it averages the two
// middle values: 20 samples give the mean of those at positions 9 and 10 after the sort. The
// vector must hold at least one value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The second field of statm is the resident size in pages, hence the product with the page size:
// with 4,096-byte pages, 19,968 resident pages give 78 MiB. When the file can't be read, the count
// stays 0 and so does the result.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

RawPersoVaultContent largeContent(int accounts) {
    return bench::largePersoVaultContent(kFolders, accounts);
}

// A data folder holding 20 personal vaults, the first 10 of `accounts` accounts.
struct DataFolder {
    // Deleted from disk with this object, which must therefore outlive each context opened on its
    // path.
    QTemporaryDir root;

    explicit DataFolder(int accounts) {
        CoreContext context(AppFlavor::prod, root.path());
        const auto host = host::registerLinuxHost(context);
        const PersoVaultPublicDescription first({.index = 1, .name = QStringLiteral("Vault 1")});
        {
            // Vault 1 is written by the engine itself, so its file has the engine's own format and
            // encryption. The write is awaited and the block ends the writer before the file is
            // copied below.
            PersoVaultOrchestrator writer(context, first);
            writer._loadContent(largeContent(accounts), kPassword, QStringLiteral("formatK002-x"));
            await(writer._persist());
        }
        const QString firstFile =
            await(TrelvaneFiles::getV6File(context, QStringLiteral("vault1.DATA.txt")));
        Json list = Json::array();
        for (int i = 1; i <= kVaults; ++i) {
            list.push_back(
                {{"index", i}, {"name", QStringLiteral("Vault %1").arg(i).toStdString()}});
            // Vault 1 is already on disk, so nine copies (2 to 10) bring the large vaults to ten
            // without encrypting the same content again. Vaults 11 to 20 get an entry in the list
            // but no copy.
            if (i > 1 && i <= kLargeVaults) {
                QFile::copy(firstFile, await(TrelvaneFiles::getV6File(
                                           context, QStringLiteral("vault%1.DATA.txt").arg(i))));
            }
        }
        // The next index is one past the last listed vault (21), so it collides with no entry.
        const Json file = {{"nextVaultIndex", kVaults + 1},
                           {"persoVaultList", list},
                           {"redEvoraList", Json::array()}};
        QFile out(await(TrelvaneFiles::getV6File(context, QStringLiteral("vaults.json"))));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray::fromStdString(file.dump()));
    }
};

// One data folder per size, made at its first use.
DataFolder &dataFolder(int accounts) {
    // Static, so both benchmarks, and repeated calls of one, share the folder of a size instead of
    // encrypting its vault again.
    static std::map<int, std::unique_ptr<DataFolder>> folders;
    // A size not seen before gets a null pointer here, which marks its folder as still to be made.
    std::unique_ptr<DataFolder> &folder = folders[accounts];
    if (!folder) {
        folder = std::make_unique<DataFolder>(accounts);
    }
    return *folder;
}

TrelvaneCore::Options quietOptions() {
    TrelvaneCore::Options options;
    options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
    return options;
}

void BM_StartWith20Vaults(benchmark::State &state) {
    DataFolder &folder = dataFolder(static_cast<int>(state.range(0)));
    std::vector<double> starts;
    for (auto _ : state) {
        CoreContext context(AppFlavor::prod, folder.root.path());
        const auto host = host::registerLinuxHost(context);
        // The clock starts once the context and host exist and is read as soon as the start has
        // finished, so neither their setup nor the check below counts.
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
    // Given beside the library's mean, since one slow start moves a median less.
    state.counters["start_ms"] = median(starts) * 1e3;
}

void BM_ResidentMemoryWithOneLargeVaultUnlocked(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    DataFolder &folder = dataFolder(accounts);
    for (auto _ : state) {
        CoreContext context(AppFlavor::prod, folder.root.path());
        const auto host = host::registerLinuxHost(context);
        await(TrelvaneCore::initialize(context, quietOptions()));
        const auto vault = TrelvaneCore::instance(context).personalVault(1);
        // Hands free heap pages back to the system, so that memory the start has already released
        // isn't counted as resident. The second reading is preceded by the same call, which keeps
        // the two comparable.
        malloc_trim(0);
        const double locked = residentMiB();

        const auto start = Clock::now();
        // The file and the decrypted result live until the iteration ends, so whatever they still
        // hold is part of the later memory reading.
        const auto file = await(vault->_readDataFile());
        const DecryptionResult opened =
            await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent, kPassword));
        vault->_loadContent(RawPersoVaultContent::fromJsonString(opened.value()->toStdString(), {}),
                            kPassword, file->encryptedMasterPasswordBackup);
        await(vault->_refreshSharedVaultList());
        const auto unlocked = vault->initWithEvents();
        // Taken before the trim and the memory reading, which are not part of the unlock.
        state.SetIterationTime(secondsSince(start));
        malloc_trim(0);
        const double rss = residentMiB();
        if (unlocked->internetAccounts().size() != accounts) {
            state.SkipWithError("the vault lost accounts");
        }
        state.counters["rss_mib"] = rss;
        state.counters["unlock_delta_mib"] = rss - locked;
        vault->lock();
    }
}
} // namespace

int main(int argc, char **argv) {
    // Runs before the benchmark library parses the arguments, because main returns 1 on any flag
    // that library doesn't recognize.
    const std::vector<int> sizes = bench::takeSizes(argc, argv, {10'000});
    QCoreApplication app(argc, argv);
    // Must finish before the first data folder is made, as that already encrypts a vault.
    await(TrelvaneCryptographyV2::init());
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_StartWith20Vaults", BM_StartWith20Vaults)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(bench::iterationsFor(accounts, 20));
    }
    for (const int accounts : sizes) {
        // One iteration, so the counters hold a single unlock's readings, not the last of several
        // in a heap that earlier rounds have used.
        benchmark::RegisterBenchmark("BM_ResidentMemoryWithOneLargeVaultUnlocked",
                                     BM_ResidentMemoryWithOneLargeVaultUnlocked)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
