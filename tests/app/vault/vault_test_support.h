#pragma once
// The application's window over the real engine, started on a temporary data folder, with
// vaults made for the test and a connectivity the test reports. Vault controllers run their
// automatic lock on the harness's manual clock.

#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/await.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"

#include <memory>

namespace trelvane::app::vault_test {

// Reports nothing until the test says what the network does.
class ScriptedConnectivity : public ConnectivitySource {
  public:
    void start() override {}
    void report(ConnectivityResult result) { emit connectivityChanged(result); }
};

struct EngineApp : test_support::HostedApp {
    EngineApp() {
        core.useMinimumDerivationLimitsForTests();
        testing::await(TrelvaneCryptographyV2::init());
        TrelvaneCore::Options options;
        options.connectivitySource = [this] {
            auto source = std::make_unique<ScriptedConnectivity>();
            connectivity = source.get();
            return source;
        };
        // Nothing answers there: a synchronisation fails at once and shows as a failure.
        options.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        testing::await(TrelvaneCore::initialize(core, options));
    }

    TrelvaneCore &engine() { return TrelvaneCore::instance(core); }
    AppContext &app() { return window->app(); }

    // A new personal vault without password, unlocked, its controller on the manual clock.
    std::shared_ptr<PersoVaultOrchestrator> addPersonalVault(const QString &name) {
        VaultListOrchestrator &registry = engine().vaultList();
        const PersoVaultPublicDescription description =
            testing::await(registry.createPersoVault(name));
        engine().personalVault(description.index())->lock();
        auto controller = std::make_shared<PersoVaultOrchestrator>(core, description, timers);
        testing::await(controller->authWithoutPassword());
        registry.persoVaultOrchestrators().insertOrAssign(description.index(), controller);
        return controller;
    }

    // A professional vault known only to this run (never unlocked: its server does not exist);
    // read-only shows it as a legacy vault opened for migration.
    std::shared_ptr<RedEvoraOrchestrator> addProfessionalVault(std::int64_t index, bool readOnly) {
        RedEvoraPublicDescription description(
            {.index = index,
             .deviceId = QStringLiteral("device-%1").arg(index),
             .email = QStringLiteral("ann@example.org"),
             .config = RedEvoraConfig({.bankName = QStringLiteral("Acme")}),
             .serverUrl = QStringLiteral("http://127.0.0.1:9"),
             .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
        auto controller = std::make_shared<RedEvoraOrchestrator>(core, description, timers);
        if (readOnly) {
            controller->loadReadOnlyContent(RawRedEvoraContent());
        }
        engine().vaultList().redEvoraOrchestrators().insertOrAssign(index, controller);
        return controller;
    }

    // Makes the vault current, then shows its screen, as every opening does.
    VaultScreen *open(bool isPro, std::int64_t index, VaultScreen::Options options = {}) {
        app().setCurrentVault({isPro, index});
        auto *screen = new VaultScreen(app(), options);
        navigator().push(screen);
        if (!isPro) {
            // The opening's full synchronisation fails at once (no server); it must end before
            // the test looks at the indicator or the engine goes away.
            EXPECT_TRUE(test_support::waitUntil([this] {
                return synchronizationState(core).value().kind() == SyncState::Kind::failure;
            }));
            QTest::qWait(20);
        }
        return screen;
    }

    ScriptedConnectivity *connectivity = nullptr;
};

} // namespace trelvane::app::vault_test
