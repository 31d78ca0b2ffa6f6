#pragma once
// The engine's one entry point for the application: it starts the engine in its fixed order,
// owns the vault registry, hands out the controller of a vault by its index, locks every vault,
// erases the local traces of one vault index and forwards a few requests to the personal-sync
// server client and to the host. It holds no vault data itself.
//
// One facade per CoreContext (the application has one context; a test makes one per simulated
// device), created at its first use and kept in the context's registry for the rest of the run.

#include "features/perso_vault/perso_vault_recovery.h"
#include "features/vault_list/local_vault_data.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "utils/core_context.h"
#include "utils/trelvane_connectivity.h"
#include "utils/uri.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace trelvane {

class AppVersionInformationsDto;
class EmergencyMessageResponseDto;
class ErrorReporter;
class PersoVaultOrchestrator;
class RedEvoraOrchestrator;

// What getDeviceInfo answers.
struct DeviceInfo {
    QString appVersion;
    QString deviceName;
    QString osFamily;
    QString osNameAndVersion;
};

class TrelvaneCore : public QObject {
    Q_OBJECT
  public:
    // What the application leaves at its default and a test may choose.
    struct Options {
        // Reachability reports; the platform's by default.
        std::function<std::unique_ptr<ConnectivitySource>()> connectivitySource;
        // The personal-sync server; the build's by default.
        std::optional<QUrl> syncServerUrl;
        // The browser-extension server; none by default (the channel is then not started).
        // browserExtensionServerFactory() gives the loopback server over this registry.
        std::function<std::shared_ptr<BrowserExtensionServerHandle>(CoreContext &)>
            browserExtensionServer;
    };

    // The context's facade, created with `options` at the first call (later calls ignore them).
    static TrelvaneCore &instance(CoreContext &context, Options options = {});

    TrelvaneCore(CoreContext &context, Options options);
    ~TrelvaneCore() override;
    TrelvaneCore(const TrelvaneCore &) = delete;
    TrelvaneCore &operator=(const TrelvaneCore &) = delete;

    // The first engine call of the application: the first local log line, then the context's
    // error reporter registered with remote reporting off.
    static QCoro::Task<void> initializeErrorReporter(CoreContext &context);
    // Starts the engine; afterwards the registry holds one locked controller per vault of the
    // vault list. Any failure of the start ends it and reaches the caller.
    static QCoro::Task<void> initialize(CoreContext &context, Options options = {});
    static std::shared_ptr<ErrorReporter> errorReporter(CoreContext &context);

    CoreContext &context() const { return m_context; }
    VaultListOrchestrator &vaultList() { return *m_vaultList; }
    TrelvaneConnectivity &connectivity() { return *m_connectivity; }
    // The version-5 vaults still on this device; read at start-up.
    VaultListV5 &vaultListV5() { return *m_vaultListV5; }

    // The controller of a vault of the registry; std::out_of_range for an index without one.
    std::shared_ptr<PersoVaultOrchestrator> personalVault(std::int64_t index) const;
    std::shared_ptr<RedEvoraOrchestrator> redEvora(std::int64_t index) const;
    // Recovery of a forgotten master password of a personal vault of the registry.
    TrelvaneCorePasswordRecoveryMethods passwordRecovery();

    // Locks every controller, locked ones included, without waiting.
    void lockAllVaults();
    // Erases the index's settings, biometric set-up, files and approved browser extensions.
    QCoro::Task<void> clearAllLocalVaultData(std::int64_t vaultIndex);
    // Whether the professional vault's offline copy can be read.
    QCoro::Task<bool> hasOfflineCache(std::int64_t vaultIndex);

    QCoro::Task<DeviceInfo> getDeviceInfo();
    bool isStoreApp() const;

    // Forwarded unchanged to the context's personal-sync client.
    QCoro::Task<void> checkIsPro(QString proUrl);
    QCoro::Task<bool> checkIsPartner(QString partnerUrl);
    QCoro::Task<AppVersionInformationsDto> fetchAppVersionInformations();
    QCoro::Task<EmergencyMessageResponseDto> getEmergencyMessage();

    // The address with the login and password as its (encoded) user information when it asks for
    // HTTP Basic authentication; otherwise unchanged.
    QCoro::Task<Uri> handleHTTPBasic(Uri address, QString login, QString password);
    QCoro::Task<bool> installWindowsStoreUpdate(std::function<void(double)> onProgress);

    // Background tasks still running (one per professional vault loaded at start-up).
    int runningBackgroundTasks() const { return m_runningBackgroundTasks; }

  signals:
    // A background task ended (successfully or not).
    void backgroundTaskFinished(std::int64_t vaultIndex);

  private:
    QCoro::Task<void> start();
    // Refreshes the organisation's name and address, then what the organisation and the vault
    // list know of this device; never raises.
    QCoro::Task<void> runBackgroundTask(std::shared_ptr<RedEvoraOrchestrator> controller,
                                        DeviceMetadata device, QString appVersion);
    // The network came back: every unlocked professional vault pushes what it queued offline.
    void synchroniseAfterReconnect();

    CoreContext &m_context;
    Options m_options;
    std::unique_ptr<VaultListOrchestrator> m_vaultList;
    std::unique_ptr<VaultListV5> m_vaultListV5;
    std::unique_ptr<TrelvaneConnectivity> m_connectivity;
    int m_runningBackgroundTasks = 0;
};

} // namespace trelvane
