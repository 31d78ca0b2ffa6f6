// Opening a vault, whole process against whole process: what each entry costs the engine's
// opening of a personal vault (this program started again as the opening driver,
// `--open-driver FOLDER INDEX ACCOUNTS`: the vault file read, decrypted under the application's
// derivation limits, parsed, folded and published, as the application unlocks, then exit) beside
// `keepassxc-cli db-info` opening a KeePass database of the same accounts in the same folders.
//
// Per size (`--sizes=`, by default 10,000 accounts): a vault and a database of that many
// accounts, and a small one of 10 accounts of each, made once. The rounds alternate the four
// processes (paired runs); the cost per entry is the difference of the medians between the large
// and the small file, divided by the difference of their entries, so that the start of each
// program and its key derivation (which do not grow with the vault) cancel out.
// Counters: ours_per_entry_us, keepassxc_per_entry_us, ratio (goal: at most 0.2), and the
// medians of each process. Needs keepassxc-cli on the PATH; use a Release build.
#include "bench_sizes.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "large_perso_vault.h"
#include "linux/linux_host.h"
#include "same_run_timing.h"
#include "testing/await.h"
#include "utils/core_context.h"
#include "whole_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace trelvane;
using namespace trelvane::bench;
using trelvane::testing::await;

namespace {

constexpr int kSmall = 10;
const QString kPassword = QStringLiteral("correct horse battery staple");
const QByteArray kKeepassPassword = "benchpass";

int foldersFor(int accounts) {
    if (accounts <= kSmall) {
        return 2;
    }
    return accounts <= 10'000 ? 200 : 500;
}

// Writes one vault of `accounts` accounts (index 1) into the data folder `folder`.
void writeVault(const QString &folder, int accounts) {
    CoreContext context(AppFlavor::prod, folder);
    const auto host = host::registerLinuxHost(context);
    PersoVaultOrchestrator writer(
        context, PersoVaultPublicDescription({.index = 1, .name = QStringLiteral("Vault")}));
    writer._loadContent(largePersoVaultContent(foldersFor(accounts), accounts), kPassword,
                        QStringLiteral("formatK002-x"));
    await(writer._persist());
}

// The same accounts as KeePass XML: titles, logins, passwords and addresses in the same folders.
QByteArray keepassXml(int accounts) {
    const int folders = foldersFor(accounts);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
                                 "<KeePassFile><Meta><DatabaseName>bench</DatabaseName></Meta>"
                                 "<Root><Group><Name>Root</Name>");
    for (int g = 0; g < folders; ++g) {
        xml += QStringLiteral("<Group><Name>Folder %1</Name>").arg(g);
        for (int i = g; i < accounts; i += folders) {
            xml += QStringLiteral(
                       "<Entry><String><Key>Title</Key><Value>Account %1</Value></String>"
                       "<String><Key>UserName</Key><Value>user%1@mail.example</Value></String>"
                       "<String><Key>Password</Key><Value>p4ss-%1-word</Value></String>"
                       "<String><Key>URL</Key><Value>https://site%1.example/login</Value>"
                       "</String></Entry>")
                       .arg(i);
        }
        xml += QStringLiteral("</Group>");
    }
    xml += QStringLiteral("</Group></Root></KeePassFile>");
    return xml.toUtf8();
}

// A vault and a database of `accounts` accounts under `root`.
struct Files {
    QString vaultFolder;
    QString database;
    int accounts = 0;

    bool make(const QString &root, int count) {
        accounts = count;
        vaultFolder = root + QStringLiteral("/trelvane-%1").arg(count);
        database = root + QStringLiteral("/keepass-%1.kdbx").arg(count);
        QDir().mkpath(vaultFolder);
        writeVault(vaultFolder, count);
        const QString xml = root + QStringLiteral("/keepass-%1.xml").arg(count);
        QFile file(xml);
        if (!file.open(QIODevice::WriteOnly) || file.write(keepassXml(count)) < 0) {
            return false;
        }
        file.close();
        // The cheapest key derivation keepassxc-cli accepts (-t 100 ms): it cancels out anyway.
        return timeProcess(QStringLiteral("keepassxc-cli"),
                           {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"),
                            QStringLiteral("-t"), QStringLiteral("100"), xml, database},
                           kKeepassPassword + '\n' + kKeepassPassword + '\n')
            .has_value();
    }
    std::optional<double> openOurs() const {
        return timeProcess(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--open-driver"), vaultFolder, QStringLiteral("1"),
                            QString::number(accounts)},
                           {});
    }
    std::optional<double> openTheirs() const {
        return timeProcess(QStringLiteral("keepassxc-cli"),
                           {QStringLiteral("db-info"), QStringLiteral("-q"), database},
                           kKeepassPassword + '\n');
    }
};

void BM_OpenPerEntryBesideKeepassxc(benchmark::State &state) {
    const int accounts = static_cast<int>(state.range(0));
    QTemporaryDir root;
    Files small;
    Files large;
    if (!small.make(root.path(), kSmall) || !large.make(root.path(), accounts)) {
        state.SkipWithError("the files could not be made (is keepassxc-cli on the PATH?)");
        return;
    }
    std::vector<double> oursSmall, oursLarge, theirsSmall, theirsLarge;
    for (auto _ : state) {
        const auto a = large.openOurs();
        const auto b = large.openTheirs();
        const auto c = small.openOurs();
        const auto d = small.openTheirs();
        if (!a || !b || !c || !d) {
            state.SkipWithError("an opening failed");
            return;
        }
        oursLarge.push_back(*a);
        theirsLarge.push_back(*b);
        oursSmall.push_back(*c);
        theirsSmall.push_back(*d);
        state.SetIterationTime(*a + *b + *c + *d);
    }
    const double entries = accounts - kSmall;
    const double ours = (median(oursLarge) - median(oursSmall)) / entries;
    const double theirs = (median(theirsLarge) - median(theirsSmall)) / entries;
    state.counters["accounts"] = accounts;
    state.counters["ours_open_ms"] = median(oursLarge) * 1e3;
    state.counters["ours_small_open_ms"] = median(oursSmall) * 1e3;
    state.counters["keepassxc_open_ms"] = median(theirsLarge) * 1e3;
    state.counters["keepassxc_small_open_ms"] = median(theirsSmall) * 1e3;
    state.counters["ours_per_entry_us"] = ours * 1e6;
    state.counters["keepassxc_per_entry_us"] = theirs * 1e6;
    state.counters["ratio"] = ours / theirs;
}

// The opening driver: the vault of `index` in `folder` opened with its password as the
// application unlocks it; 0 when it holds `accounts` accounts.
int openDriver(const QString &folder, std::int64_t index, int accounts) {
    CoreContext context(AppFlavor::prod, folder);
    const auto host = host::registerLinuxHost(context);
    PersoVaultOrchestrator vault(
        context, PersoVaultPublicDescription({.index = index, .name = QStringLiteral("Vault")}));
    await(vault.authWithPassword(kPassword));
    const auto *unlocked = vault.value().unlocked();
    return unlocked && unlocked->internetAccounts().size() == accounts ? 0 : 4;
}

} // namespace

// bench_open_vs_keepassxc [--sizes=N,...] [benchmark flags]   the benchmark
// bench_open_vs_keepassxc --open-driver FOLDER INDEX ACCOUNTS  one opening, then exit
int main(int argc, char **argv) {
    const std::vector<int> sizes = takeSizes(argc, argv, {10'000});
    QCoreApplication app(argc, argv);
    await(TrelvaneCryptographyV2::init());
    if (argc == 5 && std::strcmp(argv[1], "--open-driver") == 0) {
        return openDriver(QString::fromLocal8Bit(argv[2]),
                          QString::fromLocal8Bit(argv[3]).toLongLong(),
                          QString::fromLocal8Bit(argv[4]).toInt());
    }
    for (const int accounts : sizes) {
        if (accounts <= kSmall) {
            continue;
        }
        benchmark::RegisterBenchmark("BM_OpenPerEntryBesideKeepassxc",
                                     BM_OpenPerEntryBesideKeepassxc)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            // At 1,000 accounts the difference sought (about 10 ms) is within the spread of one
            // key derivation: more rounds, so that the medians hold still.
            ->Iterations(accounts >= 50'000 ? 3 : (accounts < 5'000 ? 25 : 7));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
