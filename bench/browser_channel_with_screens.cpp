// The browser-extension channel's round trips (50 extensions at once, as bench_browser_channel
// times them) served by the application's own engine over a personal vault of 1,000 accounts,
// unlocked; measured twice in the same run:
// - BM_ChannelRoundTrip/withScreens:0: no window;
// - BM_ChannelRoundTrip/withScreens:1: the application's window shown (offscreen) with the vault
//   list at its root and the vault screen of the unlocked vault on top, so that its paints,
//   timers and reactions share the interface thread with the channel.
// Counters: the per-request p50 and p99 in microseconds, the median round in milliseconds and,
// for the second, "ratio_to_bare" (median round with the screens / without; goal at most 1.1).
// Use a Release build.
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app_event_loop.h"
#include "browser_channel_workload.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/browser_extension_channel/registry_browser_extension_vaults.h"
#include "features/sync_notifier/sync_state.h"
#include "large_perso_vault.h"
#include "linux/linux_host.h"
#include "same_run_timing.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

using namespace trelvane;
using trelvane::bench::SilentConnectivity;
using trelvane::bench::spinUntil;
using namespace trelvane::bench::browser_channel;
using trelvane::bench::Clock;
using trelvane::bench::median;
using trelvane::bench::secondsSince;
using trelvane::testing::await;

namespace {

constexpr int kFolders = 20;
constexpr int kWarmRounds = 3;
constexpr std::int64_t kIndex = 1;
const QString kPassword = QStringLiteral("correct horse battery staple");
const QString kExtension = QStringLiteral("bench-extension");

void makeData(const QString &folder) {
    CoreContext context(AppFlavor::prod, folder);
    const auto host = host::registerLinuxHost(context);
    {
        PersoVaultOrchestrator writer(
            context, PersoVaultPublicDescription({.index = kIndex, .name = QStringLiteral("Big")}));
        writer._loadContent(bench::largePersoVaultContent(kFolders, kAccounts), kPassword,
                            QStringLiteral("formatK002-x"));
        await(writer._persist());
    }
    const Json file = {{"nextVaultIndex", kIndex + 1},
                       {"persoVaultList", Json::array({{{"index", kIndex}, {"name", "Big"}}})},
                       {"redEvoraList", Json::array()}};
    QFile out(await(TrelvaneFiles::getV6File(context, QStringLiteral("vaults.json"))));
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(file.dump()));
}

// The engine with its vault unlocked and its channel bound; the window comes later.
struct Application {
    QTemporaryDir folder;
    std::unique_ptr<CoreContext> context;
    std::optional<host::RegisteredLinuxHost> linuxHost;
    std::shared_ptr<TrelvaneSocketServer> server;
    std::unique_ptr<app::MainWindow> window;
    const QByteArray key = QByteArray(64, '\x2a');

    Application() {
        makeData(folder.path());
        context = std::make_unique<CoreContext>(AppFlavor::prod, folder.path());
        linuxHost.emplace(host::registerLinuxHost(*context));
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        await(TrelvaneCore::initialize(*context, options));
        TrelvaneCore &engine = TrelvaneCore::instance(*context);
        await(engine.personalVault(kIndex)->authWithPassword(kPassword));
        // The channel over the engine's own vaults, as the application starts it.
        context->registry().registerSingleton<BrowserExtensionVaults>(
            std::make_shared<RegistryBrowserExtensionVaults>(engine.vaultList()));
        TrelvaneSocketServer::Options serverOptions;
        serverOptions.firstPort = freeLoopbackPort();
        serverOptions.portCount = 1;
        allowBenchClients(serverOptions.connections);
        server = TrelvaneSocketServer::registerWith(*context, serverOptions);
        storeBenchExtension(*context, kExtension, key, kIndex);
        await(TrelvaneCoreBrowserExtension::startServerSocker(*context));
    }

    // The window as a person has it with the vault open: the vault list under the vault screen.
    void showScreens() {
        window = std::make_unique<app::MainWindow>(*context);
        window->startInterface(
            new app::VaultListScreen(TrelvaneCore::instance(*context).vaultList()));
        window->resize(1000, 700);
        window->show();
        app::AppContext &app = window->app();
        app.setCurrentVault({false, kIndex});
        SynchronizationState &sync = synchronizationState(*context);
        const std::uint64_t failedBefore = sync.value().serial();
        window->navigator().push(new app::VaultScreen(app, {}));
        // The opening's synchronisation fails at once (nothing answers); then paints settle.
        spinUntil(
            [&] {
                return sync.value().kind() == SyncState::Kind::failure &&
                       sync.value().serial() != failedBefore;
            },
            30'000);
        spinUntil([] { return false; }, 500);
    }
};

std::unique_ptr<Application> benchApplication;
double bareRoundMedian = 0;

void BM_ChannelRoundTrip(benchmark::State &state) {
    Application &application = *benchApplication;
    const bool withScreens = state.range(0) == 1;
    if (withScreens && !application.window) {
        application.showScreens();
    }
    // An account of the vault (largePersoVaultContent numbers them after the folders).
    const QString accountId = QStringLiteral("1_%1").arg(kFolders + 42);
    Clients clients(application.server->value().usedPort.value_or(0));
    clients.waitConnected(true);
    std::vector<QString> frames;
    // Untimed rounds first: the engine's memoised strengths and the connections are warm in
    // both phases alike, so the first phase does not pay for the second.
    for (int warm = 0; warm < kWarmRounds; ++warm) {
        makeFrames(frames, kExtension, application.key, kIndex, accountId);
        clients.round(frames);
    }
    if (const QString wrong = checkAnswers(clients.answers(), application.key); !wrong.isEmpty()) {
        skipWith(state, wrong);
        return;
    }
    clients.clearSamples();
    std::vector<double> rounds;
    for (auto _ : state) {
        state.PauseTiming();
        makeFrames(frames, kExtension, application.key, kIndex, accountId);
        state.ResumeTiming();
        const auto started = Clock::now();
        clients.round(frames);
        rounds.push_back(secondsSince(started));
    }
    clients.report(state);
    const double round = median(rounds);
    state.counters["round_ms"] = round * 1e3;
    if (!withScreens) {
        bareRoundMedian = round;
    } else if (bareRoundMedian > 0) {
        state.counters["ratio_to_bare"] = round / bareRoundMedian;
    }
}

} // namespace

BENCHMARK(BM_ChannelRoundTrip)
    ->ArgName("withScreens")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qtApplication(argc, argv);
    await(TrelvaneCryptographyV2::init());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchApplication = std::make_unique<Application>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchApplication.reset();
    return 0;
}
