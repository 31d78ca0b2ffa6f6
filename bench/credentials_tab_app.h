#pragma once
// One personal vault of many internet accounts on the real credentials tab: its data folder
// written, then the engine and the application's window opened on it. Shared by the tab's
// benchmarks and by bench_credentials_tab_shown, the program the memory comparison measures,
// which links no benchmark library.

#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app_event_loop.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "large_perso_vault.h"
#include "linux/linux_host.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace trelvane::bench {

using trelvane::testing::await;

inline const QString kPassword = QStringLiteral("correct horse battery staple");
inline constexpr int kSmall = 50;

// A few hundred folders for the large vaults, a handful for the small one.
inline int foldersFor(int accounts) {
    if (accounts <= kSmall) {
        return 5;
    }
    return accounts <= 10'000 ? 200 : 500;
}

// The same vault index for every size, so that the figures read alike.
inline std::int64_t indexFor(int accounts) {
    return accounts;
}

// Writes one personal vault of `accounts` accounts protected by the password into a data
// folder, and the vault list naming it (and those already listed in `listed`).
inline void writeVault(CoreContext &context, int accounts, Json &listed) {
    const std::int64_t index = indexFor(accounts);
    {
        PersoVaultOrchestrator writer(
            context, PersoVaultPublicDescription(
                         {.index = index, .name = QStringLiteral("Vault %1").arg(accounts)}));
        writer._loadContent(bench::largePersoVaultContent(foldersFor(accounts), accounts),
                            kPassword, QStringLiteral("formatK002-x"));
        await(writer._persist());
    }
    listed.push_back(
        {{"index", index}, {"name", QStringLiteral("Vault %1").arg(accounts).toStdString()}});
    const Json file = {
        {"nextVaultIndex", index + 1}, {"persoVaultList", listed}, {"redEvoraList", Json::array()}};
    QFile out(await(TrelvaneFiles::getV6File(context, QStringLiteral("vaults.json"))));
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(file.dump()));
}

inline void makeData(const QString &folder, const std::vector<int> &sizes) {
    CoreContext context(AppFlavor::prod, folder);
    const auto host = host::registerLinuxHost(context);
    Json listed = Json::array();
    for (const int accounts : sizes) {
        writeVault(context, accounts, listed);
    }
}

// The home page under the vault screen.
class Home : public app::Screen {};

// The credentials tab shown for one vault.
struct Tab {
    QPointer<app::VaultScreen> screen;
    QPointer<app::CredentialsView> view;
    // Whether the list is given its rows (false while the tab is a stub).
    bool listFed = false;
};

// The engine started on a data folder and the application's window shown.
struct Application {
    std::unique_ptr<CoreContext> context;
    std::optional<host::RegisteredLinuxHost> linuxHost;
    std::unique_ptr<app::MainWindow> window;
    Home *home = new Home;

    explicit Application(const QString &folder) {
        context = std::make_unique<CoreContext>(AppFlavor::prod, folder);
        linuxHost.emplace(host::registerLinuxHost(*context));
        TrelvaneCore::Options options;
        options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        // Nothing answers there: the opening's synchronisation fails at once.
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        await(TrelvaneCore::initialize(*context, options));
        window = std::make_unique<app::MainWindow>(*context);
        window->startInterface(home);
        window->resize(800, 600);
        window->show();
    }

    std::shared_ptr<PersoVaultOrchestrator> vault(int accounts) const {
        return TrelvaneCore::instance(*context).personalVault(indexFor(accounts));
    }

    // Unlocks the vault if needed, then opens its screen on the credentials tab, as an opening
    // does; waits for the opening's synchronisation to fail and for the rows. Empty on failure.
    std::optional<Tab> open(int accounts) {
        window->navigator().popToRoot();
        QCoreApplication::processEvents();
        const auto controller = vault(accounts);
        if (controller->value().isLocked()) {
            await(controller->authWithPassword(kPassword));
        }
        if (controller->value().isLocked()) {
            return std::nullopt;
        }
        app::AppContext &app = window->app();
        app.setCurrentVault({false, indexFor(accounts)});
        SynchronizationState &sync = synchronizationState(*context);
        const std::uint64_t failedBefore = sync.value().serial();
        Tab tab;
        tab.screen = new app::VaultScreen(app, {});
        window->navigator().push(tab.screen);
        // Every opening synchronises the vault, which fails at once here, then rebuilds it: that
        // is over before anything is timed.
        if (!spinUntil([&] {
                return sync.value().kind() == SyncState::Kind::failure &&
                       sync.value().serial() != failedBefore;
            })) {
            return std::nullopt;
        }
        tab.view = qobject_cast<app::CredentialsView *>(tab.screen->tabBody());
        if (!tab.view) {
            return std::nullopt;
        }
        // The list of a finished tab holds rows within a few seconds; a stub never gives any.
        tab.listFed = spinUntil([&] { return !tab.view->list()->rows().isEmpty(); }, 5'000);
        if (!tab.listFed && tab.view->state().rows().isEmpty() &&
            !spinUntil([&] { return !tab.view->state().rows().isEmpty(); })) {
            return std::nullopt;
        }
        // Paints and timers of the opening are over before anything is timed.
        spinUntil([] { return false; }, 300);
        return tab;
    }
};

} // namespace trelvane::bench
