// Importing a KeePass XML export of 10,000 entries into a personal vault, beside KeePassXC's own
// import of the same file in the same run, both timed as whole processes from start to exit.
//
// Once per run, in a temporary folder: a KeePass database of 10,000 entries in 300 groups (30
// groups of 10 subgroups) made with keepassxc-cli, then exported by keepassxc-cli as XML: the
// file a person would hand to the import screen.
//
// Each iteration times, one after the other:
//   - ours: this program started again as the import driver (`--import-driver FILE FOLDER`),
//     which does what the application does from the file chosen: the write's key derivation
//     started, the file read and checked as strict UTF-8 (a KeePass export stays in its bytes),
//     then the import into a new personal vault (parse, folders and items queued as events, fold
//     of the whole vault, publication) with the vault file written under the application's own
//     derivation limits. The vault is known to no server: its synchronisation step fails at once
//     and writes the file, as an offline device does. The driver exits with 0 only when every
//     entry and group is in the vault and the file is written;
//   - KeePassXC: `keepassxc-cli import` of the same XML into a new database at its cheapest key
//     derivation (-t 100, the smallest target decryption time it accepts).
// Counters: ours_ms and keepassxc_ms (medians), ratio = ours / KeePassXC (goal: at most 0.2).
// Needs keepassxc-cli on the PATH.

#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "linux/linux_host.h"
#include "same_run_timing.h"
#include "testing/await.h"
#include "utils/core_context.h"
#include "utils/huge_pages.h"
#include "whole_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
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

constexpr int kEntries = 10'000;
constexpr int kTopGroups = 30;
constexpr int kSubGroups = 10;
const QString kPassword = QStringLiteral("correct horse battery staple");
const QByteArray kKeepassPassword = "benchpass";
// The smallest target decryption time keepassxc-cli accepts, in milliseconds.
const QString kCheapestKeepassKdf = QStringLiteral("100");

QString keepassxcCli() {
    return QStringLiteral("keepassxc-cli");
}

// Runs keepassxc-cli with `arguments`, the database password typed `passwordLines` times; its
// standard output, or nothing when it failed.
std::optional<QByteArray> runCli(const QStringList &arguments, int passwordLines) {
    QProcess cli;
    cli.start(keepassxcCli(), arguments);
    if (!cli.waitForStarted(10'000)) {
        return std::nullopt;
    }
    for (int i = 0; i < passwordLines; ++i) {
        cli.write(kKeepassPassword + '\n');
    }
    cli.closeWriteChannel();
    if (!cli.waitForFinished(600'000) || cli.exitStatus() != QProcess::NormalExit ||
        cli.exitCode() != 0) {
        return std::nullopt;
    }
    return cli.readAllStandardOutput();
}

QString escaped(const QString &text) {
    return text.toHtmlEscaped();
}

// The database's content as KeePass XML, for keepassxc-cli to import once.
QByteArray sourceXml() {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
                                 "<KeePassFile><Meta><DatabaseName>bench</DatabaseName></Meta>"
                                 "<Root><Group><Name>Passwords</Name>");
    const int groups = kTopGroups * kSubGroups;
    int entry = 0;
    for (int top = 0; top < kTopGroups; ++top) {
        xml += QStringLiteral("<Group><Name>Team %1</Name>").arg(top);
        for (int sub = 0; sub < kSubGroups; ++sub) {
            xml += QStringLiteral("<Group><Name>Service %1</Name>").arg(sub);
            const int group = top * kSubGroups + sub;
            const int count = kEntries / groups + (group < kEntries % groups ? 1 : 0);
            for (int i = 0; i < count; ++i, ++entry) {
                xml += QStringLiteral(
                           "<Entry><String><Key>Title</Key><Value>%1</Value></String>"
                           "<String><Key>UserName</Key><Value>user%2@mail.example</Value></String>"
                           "<String><Key>Password</Key><Value>%3</Value></String>"
                           "<String><Key>URL</Key><Value>https://site%2.example/login</Value>"
                           "</String><String><Key>Notes</Key><Value>%4</Value></String></Entry>")
                           .arg(escaped(QStringLiteral("Account %1 & co").arg(entry)))
                           .arg(entry)
                           .arg(escaped(QStringLiteral("p4ss<%1>word").arg(entry)))
                           .arg(entry % 5 == 0 ? QStringLiteral("Note %1").arg(entry) : QString());
            }
            xml += QStringLiteral("</Group>");
        }
        xml += QStringLiteral("</Group>");
    }
    xml += QStringLiteral("</Group></Root></KeePassFile>");
    return xml.toUtf8();
}

// The XML export of a database of kEntries made with keepassxc-cli, written under `folder`.
std::optional<QString> makeExport(const QString &folder) {
    const QString source = folder + QStringLiteral("/source.xml");
    const QString database = folder + QStringLiteral("/source.kdbx");
    const QString exported = folder + QStringLiteral("/export.xml");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(sourceXml()) < 0) {
        return std::nullopt;
    }
    file.close();
    if (!runCli({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"),
                 QStringLiteral("-t"), kCheapestKeepassKdf, source, database},
                2)) {
        return std::nullopt;
    }
    const auto xml = runCli({QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                             QStringLiteral("xml"), database},
                            1);
    QFile out(exported);
    if (!xml || !out.open(QIODevice::WriteOnly) || out.write(*xml) != xml->size()) {
        return std::nullopt;
    }
    return exported;
}

RawPersoVaultContent emptyVault() {
    RawPersoVaultContent content;
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                           .syncID = std::nullopt,
                                           .syncAuthCode = QString(),
                                           .syncKey = QString(),
                                           .lastElementIndex = 0});
    return content;
}

// The import screen's reading of a KeePass export: the whole file into a buffer of its size,
// checked as UTF-8 and kept in its bytes.
std::optional<ImportText> readUtf8(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes(file.size(), Qt::Uninitialized);
    adviseHugePages(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (file.read(bytes.data(), bytes.size()) != bytes.size() || !bytes.isValidUtf8()) {
        return std::nullopt;
    }
    return ImportText::fromUtf8(std::move(bytes));
}

// The import driver: the application's import of `file` into a new personal vault whose data
// folder is `folder`, under the application's derivation limits. 0 when every entry and group
// reached the vault and its file was written.
int importDriver(const QString &file, const QString &folder) {
    CoreContext context(AppFlavor::prod, folder);
    const auto host = host::registerLinuxHost(context);
    PersoVaultOrchestrator vault(context,
                                 PersoVaultPublicDescription({.index = 1, .name = "Perso"}));
    vault._loadContent(emptyVault(), kPassword, QStringLiteral("formatK002-x"));
    vault.initWithEvents();
    vault.prepareImport();
    std::optional<ImportText> text = readUtf8(file);
    if (!text) {
        return 3;
    }
    const int imported = await(vault.importDataFromCSVOrKeepassXml(std::move(*text), true));
    const auto *unlocked = vault.value().unlocked();
    if (imported != kEntries || !unlocked || unlocked->internetAccounts().size() != kEntries ||
        unlocked->folders().size() < kTopGroups * kSubGroups) {
        return 4;
    }
    // Written by the import itself, not afterwards.
    QDirIterator files(folder, {QStringLiteral("v6-vault1.*")}, QDir::Files,
                       QDirIterator::Subdirectories);
    return files.hasNext() && !vault._holdsUnwrittenChanges() ? 0 : 5;
}

void BM_ImportKeepassXml10k(benchmark::State &state) {
    QTemporaryDir work;
    const std::optional<QString> exported = makeExport(work.path());
    if (!exported) {
        state.SkipWithError("keepassxc-cli could not make the database and its export");
        return;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    int round = 0;
    for (auto _ : state) {
        // A new data folder each time, as KeePassXC makes a new database.
        const QString folder = work.filePath(QStringLiteral("trelvane-%1").arg(round));
        QDir().mkpath(folder);
        const auto imported =
            timeProcess(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--import-driver"), *exported, folder}, {});
        if (!imported) {
            state.SkipWithError("the import driver failed");
            break;
        }
        ours.push_back(*imported);
        QDir(folder).removeRecursively();

        const QString database = work.filePath(QStringLiteral("import-%1.kdbx").arg(round++));
        const auto done =
            timeProcess(keepassxcCli(),
                        {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"),
                         QStringLiteral("-t"), kCheapestKeepassKdf, *exported, database},
                        kKeepassPassword + '\n' + kKeepassPassword + '\n');
        QFile::remove(database);
        if (!done) {
            state.SkipWithError("keepassxc-cli import failed");
            break;
        }
        theirs.push_back(*done);
        state.SetIterationTime(ours.back() + theirs.back());
    }
    if (ours.empty() || theirs.empty()) {
        return;
    }
    const double ourMedian = median(ours);
    const double theirMedian = median(theirs);
    state.counters["ours_ms"] = ourMedian * 1e3;
    state.counters["keepassxc_ms"] = theirMedian * 1e3;
    state.counters["ratio"] = ourMedian / theirMedian;
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_ImportKeepassXml10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// bench_vault_import [benchmark flags]              the benchmark
// bench_vault_import --import-driver FILE FOLDER     one import, as the application does it
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    await(TrelvaneCryptographyV2::init());
    if (argc == 4 && std::strcmp(argv[1], "--import-driver") == 0) {
        return importDriver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
