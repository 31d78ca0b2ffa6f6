// The import screen in the real window, with files a person could give it: each run starts from
// the file chosen (the file chooser answers at once) and ends with the screen's outcome. Runs
// offscreen; use a Release build.
//
// BM_FileBeyondTheBounds/<file>, refused every time: 0, a CSV of 50 MB of tiny rows (13 million
// entries); 1, a realistic 50 MB export (about 485,000 rows); both beyond the size bound, refused
// before they are read; 2, a CSV of 30 MB of tiny rows (7.5 million entries), within the size
// bound, read and refused at its 100,001st entry.
// Counters: refusal_ms (median, from the choice to the screen's last toast; goal: under a
// second), longest_stall_ms (the longest time the event loop did not turn meanwhile), peak_rss_mb
// (the process's peak resident memory during the attempt, above what it held before) and
// file_mb.
//
// BM_TenThousandEntries: a CSV export of 10,000 accounts in 30 folders (ordinary passwords) into
// a new personal vault, shown on its vault screen, up to the question "Delete imported file?".
// Counters: import_ms (median), longest_stall_ms, progress_texts (the texts the overlay showed).
// The vault is known to no server: its synchronisation fails at once, after the file is written.
#include "app/features/import/import_credentials_screen.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app_event_loop.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "linux/linux_host.h"
#include "same_run_timing.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/scripted_file_chooser.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace trelvane;
using trelvane::bench::Clock;
using trelvane::bench::median;
using trelvane::bench::secondsSince;
using trelvane::bench::SilentConnectivity;
using trelvane::bench::spinUntil;
using trelvane::testing::await;

namespace {

// How long a step may take before the benchmark gives up: an import of millions of rows is slow.
constexpr qint64 kWaitMs = 600'000;

constexpr qint64 kFiftyMegabytes = 50'000'000;

// A line of /proc/self/status, in kB.
qint64 statusKb(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// The peak resident memory starts again from the current one.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// The longest time between two turns of the event loop while it runs.
class StallWatch {
  public:
    StallWatch() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return double(m_longest) / 1e6; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The home page under the vault screen.
class Home : public app::Screen {};

// The engine over a new data folder (no server), the application's window shown, its toasts
// kept and its file chooser scripted.
struct Setup {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    std::optional<host::RegisteredLinuxHost> linuxHost;
    std::unique_ptr<app::MainWindow> window;
    Home *home = new Home;
    testing::RecordingToastSink toasts;
    std::shared_ptr<testing::ScriptedFileChooser> files =
        std::make_shared<testing::ScriptedFileChooser>();
    int vaults = 0;

    Setup() {
        context = std::make_unique<CoreContext>(AppFlavor::prod, root.path());
        // The vault file is written at the cheapest derivation, as bench_vault_import does.
        context->useMinimumDerivationLimitsForTests();
        linuxHost.emplace(host::registerLinuxHost(*context));
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        await(TrelvaneCore::initialize(*context, options));
        window = std::make_unique<app::MainWindow>(*context);
        window->startInterface(home);
        window->resize(800, 600);
        window->show();
        app().setToastSink(&toasts);
        app().setFileChooser(files);
    }

    app::AppContext &app() { return window->app(); }
    TrelvaneCore &engine() { return TrelvaneCore::instance(*context); }

    // A new personal vault without password on its vault screen, the import screen above it.
    QPointer<app::ImportCredentialsScreen> openImportScreen() {
        window->navigator().popToRoot();
        const PersoVaultPublicDescription description =
            await(engine().vaultList().createPersoVault(QStringLiteral("Import %1").arg(++vaults)));
        auto vault = engine().personalVault(description.index());
        if (vault->value().isLocked()) {
            await(vault->authWithoutPassword());
        }
        app().setCurrentVault({false, description.index()});
        window->navigator().push(new app::VaultScreen(app(), {}));
        // The opening's synchronisation fails at once (no server).
        spinUntil(
            [&] {
                return synchronizationState(*context).value().kind() != SyncState::Kind::syncing;
            },
            10'000);
        auto *screen = new app::ImportCredentialsScreen(app());
        window->navigator().push(screen);
        QCoreApplication::processEvents();
        return screen;
    }
};

QString writeCsv(const QTemporaryDir &dir, const QString &name, qint64 bytes,
                 const std::function<QByteArray(qint64)> &row, const QByteArray &header) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(header);
    qint64 written = header.size();
    QByteArray block;
    for (qint64 i = 0; written < bytes; ++i) {
        const QByteArray line = row(i);
        block += line;
        written += line.size();
        if (block.size() >= (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return path;
}

QByteArray realisticRow(qint64 i) {
    const QByteArray n = QByteArray::number(i);
    return "Account " + n + ",https://www.site" + n + ".example.com/login,user" + n +
           "@mail.example.com,Pa55-word-" + n + "!,,Folder " + QByteArray::number(i % 30) +
           "/Sub\n";
}

void BM_FileBeyondTheBounds(benchmark::State &state) {
    Setup setup;
    QTemporaryDir files;
    QString path;
    switch (state.range(0)) {
    case 0:
        path = writeCsv(
            files, QStringLiteral("tiny.csv"), kFiftyMegabytes,
            [](qint64) { return QByteArray("x,y\n"); }, "name,url\n");
        break;
    case 1:
        path = writeCsv(files, QStringLiteral("export.csv"), kFiftyMegabytes, realisticRow,
                        "name,url,username,password,note,folder\n");
        break;
    default:
        path = writeCsv(
            files, QStringLiteral("tiny30.csv"), 30'000'000,
            [](qint64) { return QByteArray("x,y\n"); }, "name,url\n");
        break;
    }
    const qint64 fileBytes = QFileInfo(path).size();

    std::vector<double> times;
    std::vector<double> stalls;
    double peakMb = 0;
    for (auto _ : state) {
        QPointer<app::ImportCredentialsScreen> screen = setup.openImportScreen();
        setup.toasts.all.clear();
        setup.files->answer(path);
        const qint64 before = statusKb("VmRSS");
        resetPeakMemory();
        StallWatch watch;
        const auto start = Clock::now();
        screen->chooseButton()->click();
        if (!spinUntil([&] { return !screen || !screen->isImporting(); }, kWaitMs)) {
            state.SkipWithError("the import never ended");
            break;
        }
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        times.push_back(took);
        stalls.push_back(watch.longestMs());
        peakMb = std::max(peakMb, double(statusKb("VmHWM") - before) / 1024);
        if (!screen || setup.window->layers().top() != nullptr || setup.toasts.all.isEmpty()) {
            state.SkipWithError("the file was not refused");
            break;
        }
    }
    if (!times.empty()) {
        state.counters["refusal_ms"] = median(times) * 1e3;
        state.counters["longest_stall_ms"] = median(stalls);
        state.counters["peak_rss_mb"] = peakMb;
        state.counters["file_mb"] = double(fileBytes) / 1e6;
    }
}
BENCHMARK(BM_FileBeyondTheBounds)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_TenThousandEntries(benchmark::State &state) {
    Setup setup;
    QTemporaryDir files;
    const QByteArray header = "name,url,username,password,note,folder\n";
    QByteArray csv = header;
    for (int i = 0; i < 10'000; ++i) {
        csv += realisticRow(i);
    }
    const QString path = files.filePath(QStringLiteral("export.csv"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(csv);
    }

    std::vector<double> times;
    std::vector<double> stalls;
    int texts = 0;
    for (auto _ : state) {
        QPointer<app::ImportCredentialsScreen> screen = setup.openImportScreen();
        setup.files->answer(path);
        QStringList shown;
        const QMetaObject::Connection following =
            QObject::connect(&setup.app().loading(), &app::LoadingNotifier::changed, [&] {
                const auto &message = setup.app().loading().message();
                if (message && (shown.isEmpty() || shown.last() != *message)) {
                    shown << *message;
                }
            });
        StallWatch watch;
        const auto start = Clock::now();
        screen->chooseButton()->click();
        app::LayerHost &layers = setup.window->layers();
        const bool asked = spinUntil(
            [&] {
                return layers.top() &&
                       layers.top()->objectName() == QStringLiteral("deleteImportedFileDialog");
            },
            kWaitMs);
        const double took = secondsSince(start);
        QObject::disconnect(following);
        if (!asked) {
            state.SkipWithError("the import never asked to delete the file");
            break;
        }
        state.SetIterationTime(took);
        times.push_back(took);
        stalls.push_back(watch.longestMs());
        texts = static_cast<int>(shown.size());
        layers.top()->findChild<QPushButton *>(QStringLiteral("keepImportedFile"))->click();
        spinUntil([&] { return !screen || !screen->isImporting(); }, kWaitMs);
    }
    if (!times.empty()) {
        state.counters["import_ms"] = median(times) * 1e3;
        state.counters["longest_stall_ms"] = median(stalls);
        state.counters["progress_texts"] = texts;
    }
}
BENCHMARK(BM_TenThousandEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    await(TrelvaneCryptographyV2::init());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
