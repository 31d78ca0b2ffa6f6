#pragma once
// Two devices against one personal-sync stand-in: the application's window over an engine (the
// device the test looks at) and a second engine of its own data folder without a window (the
// other device of the pairing).

#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "linux/linux_host.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "testing/recording_reporter.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"
#include "utils/trelvane_connectivity.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trelvane::app::devices_ui_test {

class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

inline TrelvaneCore::Options engineOptions(const QUrl &sync) {
    TrelvaneCore::Options options;
    options.syncServerUrl = sync;
    options.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
    return options;
}

// A device without a window: its engine on its own data folder.
struct OtherDevice {
    explicit OtherDevice(const QUrl &sync)
        : core(AppFlavor::dev, root.path()), host(host::registerLinuxHost(core)),
          reporter(std::make_shared<testing::RecordingReporter>()) {
        core.useMinimumDerivationLimitsForTests();
        core.registry().registerSingleton<ErrorReporter>(reporter);
        testing::await(TrelvaneCryptographyV2::init());
        testing::await(TrelvaneCore::initialize(core, engineOptions(sync)));
    }
    ~OtherDevice() { testing::drainEngineWork(); }

    TrelvaneCore &engine() { return TrelvaneCore::instance(core); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return engine().personalVault(index);
    }

    QTemporaryDir root;
    CoreContext core;
    host::RegisteredLinuxHost host;
    std::shared_ptr<testing::RecordingReporter> reporter;
};

// Takes the vault that `code` hands over onto `device`, as its vault `name`: its index there.
inline std::int64_t takeVault(CoreContext &device, const QString &code, const QString &name,
                              const std::optional<QString> &password = std::nullopt) {
    const QString encrypted = testing::await(PhysicalTransferMethods::checkPhysicalDataTransferCode(
        device, code, PhysicalDataTransferType::devicePairing));
    DevicePairingDataToTransfer data =
        password ? testing::await(
                       PersoVaultOrchestrator::decryptPairingDataWithPassword(encrypted, *password))
                 : testing::await(
                       PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(encrypted));
    return testing::await(TrelvaneCore::instance(device).vaultList().createPersoVaultByPairing(
                              name, std::move(data), password))
        .index();
}

// The window's device with one personal vault, "Family", unlocked and current; the stand-in and
// the toasts recorded.
struct WindowDevice : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        testing::await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        testing::await(TrelvaneCore::initialize(app.core, engineOptions(sync.baseUrl())));
        family =
            testing::await(engine().vaultList().createPersoVault(QStringLiteral("Family"))).index();
        testing::await(vault(family)->authWithoutPassword());
        // A pairing hands over the events the server holds: the vault's first ones among them.
        testing::await(vault(family)->launchFullSynchro());
        context().setCurrentVault({false, family});
        context().setToastSink(&toasts);
    }
    void TearDown() override {
        app.layers().closeAll();
        context().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    TrelvaneCore &engine() { return TrelvaneCore::instance(app.core); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return engine().personalVault(index);
    }
    // The layer on top once it is the one named so; null when it never comes.
    Layer *layerNamed(const char *name) {
        test_support::waitUntil(
            [&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == QLatin1String(name) ? top : nullptr;
    }
    void press(Layer *layer, const char *button) {
        ASSERT_TRUE(layer);
        auto *found = layer->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }
    QStringList toastTexts() const {
        QStringList texts;
        for (const auto &toast : toasts.all) {
            texts.append(toast.text);
        }
        return texts;
    }
    qsizetype requests(const char *path) const {
        return sync.requestLog(QString::fromLatin1(path)).size();
    }

    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::int64_t family = -1;
};

} // namespace trelvane::app::devices_ui_test
