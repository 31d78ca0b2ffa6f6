#pragma once
// Everything the engine keeps in its data folder, one set per CoreContext: the daily log, the
// error reporter, the device identifier, the settings store and the file persistors, each bound
// to the context's data folder. Created on first use.

#include "api/local_persistors/device_uuid_persistor.h"
#include "api/local_persistors/simple_storage.h"
#include "api/local_persistors/vault_file_persistors.h"
#include "errors/error_reporter.h"
#include "errors/local_logger.h"

#include <memory>

namespace trelvane {

class CoreContext;

struct LocalStorage {
    std::shared_ptr<LocalLogger> logger;
    std::shared_ptr<SentryErrorReporter> errorReporter;
    std::shared_ptr<DeviceUUIDPersistor> deviceUuid;
    std::shared_ptr<SimpleStorage> settings;
    std::shared_ptr<RawVaultListPersistor> vaultList;
    std::shared_ptr<PersoVaultPersistor> persoVaults;
    std::shared_ptr<PersoSharedVaultPersistor> persoSharedVaults;
    std::shared_ptr<RedEvoraOfflineCachePersistor> offlineCaches;
    std::shared_ptr<ProDeviceKeyPairPersistor> deviceAuthenticationKeyPairs;
    std::shared_ptr<ProDeviceKeyPairPersistor> devicePasswordBackupKeyPairs;
    std::shared_ptr<GpoConfigurationPersistor> gpoConfiguration;

    // The context's set, made (and its error reporter registered as ErrorReporter) on first use.
    // Protection at rest: the context's registered DataProtection if any, else the platform's.
    static LocalStorage &of(CoreContext &context);
};

// Writes "initializing ErrorReporter" and registers the context's reporter, reporting off.
QCoro::Task<void> initializeErrorReporter(CoreContext &context);

} // namespace trelvane
