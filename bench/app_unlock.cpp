// Opening a personal vault with its master password, as a person does it: from Continue pressed in
// the password dialog to the vault screen painted, beside the engine's own unlock of the same
// vault in the same iterations (goal: the screen adds at most a tenth, counter
// screen_to_engine_ratio ≤ 1.1). The vault sizes come from `--sizes=` (by default 10,000
// accounts); each size gets a new data folder, engine and window. Runs offscreen; use a Release
// build. Both unlocks start from a heap that holds no freed memory, as a first unlock after a
// start does: otherwise whichever follows the other's lock, or the application's own release of
// freed memory after a large vault is shown, decides which one pays for fresh pages.
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "app_event_loop.h"
#include "bench_sizes.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "large_perso_vault.h"
#include "linux/linux_host.h"
#include "same_run_timing.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace trelvane;
using trelvane::bench::Clock;
using trelvane::bench::median;
using trelvane::bench::secondsSince;
using trelvane::bench::SilentConnectivity;
using trelvane::bench::spinUntil;
using trelvane::bench::waitUntil;
using trelvane::testing::await;

namespace {

// How long a step may take before the benchmark gives up.
constexpr qint64 kWaitMs = 60'000;

// Longer than the application waits before it releases freed memory.
constexpr qint64 kReleaseDelayMs = 1'600;

constexpr std::int64_t kIndex = 1;
const QString kPassword = QStringLiteral("correct horse battery staple");

// A few hundred folders for the large vaults, as people keep them.
RawPersoVaultContent largeContent(int accounts) {
    return bench::largePersoVaultContent(accounts <= 10'000 ? 200 : 500, accounts);
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Notes the first paint of a vault screen.
class VaultScreenPainted : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && qobject_cast<app::VaultScreen *>(watched)) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The home page under the vault screen.
class Home : public app::Screen {};

// A data folder with one vault of `accounts` accounts protected by a master password, the engine
// started on it and the application's window shown.
struct Setup {
    QTemporaryDir root;
    std::unique_ptr<CoreContext> context;
    std::optional<host::RegisteredLinuxHost> linuxHost;
    std::unique_ptr<app::MainWindow> window;
    Home *home = new Home;

    explicit Setup(int accounts) {
        context = std::make_unique<CoreContext>(AppFlavor::prod, root.path());
        linuxHost.emplace(host::registerLinuxHost(*context));
        {
            PersoVaultOrchestrator writer(
                *context, PersoVaultPublicDescription({.index = kIndex, .name = "Large"}));
            writer._loadContent(largeContent(accounts), kPassword, QStringLiteral("formatK002-x"));
            await(writer._persist());
        }
        const Json file = {
            {"nextVaultIndex", kIndex + 1},
            {"persoVaultList", Json::array({{{"index", kIndex}, {"name", "Large"}}})},
            {"redEvoraList", Json::array()}};
        QFile out(await(TrelvaneFiles::getV6File(*context, QStringLiteral("vaults.json"))));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray::fromStdString(file.dump()));
        out.close();
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        await(TrelvaneCore::initialize(*context, options));
        window = std::make_unique<app::MainWindow>(*context);
        window->startInterface(home);
        window->resize(800, 600);
        window->show();
    }

    std::shared_ptr<PersoVaultOrchestrator> vault() const {
        return TrelvaneCore::instance(*context).personalVault(kIndex);
    }
    bool lockAll() {
        window->navigator().popToRoot();
        TrelvaneCore::instance(*context).lockAllVaults();
        return spinUntil([&] { return vault()->value().isLocked(); }, kWaitMs);
    }
};

QCoro::Task<void> select(app::AppContext &app, QPointer<app::Screen> from) {
    co_await app::onVaultSelected(app, from, kIndex, false);
}

void BM_UnlockScreenBesideEngine(benchmark::State &state) {
    Setup setup(static_cast<int>(state.range(0)));
    auto *painted = new VaultScreenPainted;
    qApp->installEventFilter(painted);
    std::vector<double> engine;
    std::vector<double> screen;
    for (auto _ : state) {
        // The application releases freed memory a moment after a large vault's screen shows: let
        // the last screen's release happen before, not inside, the next unlocks.
        waitUntil([] { return false; }, kReleaseDelayMs);
        // The engine alone.
        releaseFreedMemory();
        auto start = Clock::now();
        await(setup.vault()->authWithPassword(kPassword));
        engine.push_back(secondsSince(start));
        if (setup.vault()->value().isLocked() || !setup.lockAll()) {
            state.SkipWithError("the engine's unlock failed");
            break;
        }

        // The screen: the dialog is open and filled; the time runs from Continue.
        select(setup.window->app(), setup.home);
        app::LayerHost &layers = setup.window->layers();
        if (!spinUntil([&] { return layers.top() != nullptr; }, kWaitMs)) {
            state.SkipWithError("no password dialog");
            break;
        }
        layers.top()->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(kPassword);
        auto *proceed = layers.top()->findChild<QPushButton *>(QStringLiteral("passwordContinue"));
        painted->painted = false;
        releaseFreedMemory();
        start = Clock::now();
        proceed->click();
        if (!waitUntil([&] { return painted->painted; }, kWaitMs)) {
            state.SkipWithError("the vault screen never showed");
            break;
        }
        const double shown = secondsSince(start);
        screen.push_back(shown);
        state.SetIterationTime(shown);
        if (!setup.lockAll()) {
            state.SkipWithError("the vault did not lock");
            break;
        }
    }
    qApp->removeEventFilter(painted);
    delete painted;
    if (!engine.empty() && !screen.empty()) {
        state.counters["engine_unlock_ms"] = median(engine) * 1e3;
        state.counters["screen_unlock_ms"] = median(screen) * 1e3;
        state.counters["screen_to_engine_ratio"] = median(screen) / median(engine);
    }
}
} // namespace

int main(int argc, char **argv) {
    const std::vector<int> sizes = bench::takeSizes(argc, argv, {10'000});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    await(TrelvaneCryptographyV2::init());
    for (const int accounts : sizes) {
        benchmark::RegisterBenchmark("BM_UnlockScreenBesideEngine", BM_UnlockScreenBesideEngine)
            ->Arg(accounts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            // At 1,000 accounts the screen's own share (about 15 ms) is within the spread of one
            // key derivation: more rounds, so that the medians hold still.
            ->Iterations(bench::iterationsFor(accounts, accounts < 5'000 ? 40 : 15));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
