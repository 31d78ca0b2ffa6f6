/*
 * Assembles the file-backed stores of one CoreContext and keeps the set as a singleton in that
 * context's registry, so repeated calls to LocalStorage::of give the same objects. The stores
 * receive callables that find their path or error reporter when run, not values fixed at assembly.
 * The settings store and both key pair stores share one protection object, which picks its
 * implementation at each call.
 */
#include "api/local_persistors/local_storage.h"

#include "api/local_persistors/platform_data_protection.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

namespace trelvane {

namespace {

// The context's registered protection when there is one (tests register their own), else the
// platform's per-user protection; looked up at each use, so it may be registered later.
class RegisteredProtection : public DataProtection {
  public:
    explicit RegisteredProtection(CoreContext &context) : m_context(context), m_platform(context) {}
    QCoro::Task<QByteArray> protect(QByteArray plain) override {
        co_return co_await target().protect(std::move(plain));
    }
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override {
        co_return co_await target().unprotect(std::move(stored));
    }
    bool isProtected(const QByteArray &stored) const override {
        return target().isProtected(stored);
    }

  private:
    // The reference outlives the local pointer, so the registry has to keep the registered object
    // alive while a call on it is in progress.
    DataProtection &target() const {
        auto protection = m_context.registry().tryGet<DataProtection>();
        return protection ? *protection : m_platform;
    }
    CoreContext &m_context;
    // Mutable because target() is const yet hands out a non-const reference.
    mutable PlatformDataProtection m_platform;
};

} // namespace

LocalStorage &LocalStorage::of(CoreContext &context) {
    if (auto existing = context.registry().tryGet<LocalStorage>()) {
        return *existing;
    }
    // The closures stored in the set keep this raw pointer, so the context must outlive them.
    CoreContext *ctx = &context;
    V6FileResolver files = [ctx](QString name) -> QCoro::Task<QString> {
        co_return co_await TrelvaneFiles::getV6File(*ctx, std::move(name));
    };
    auto protection = std::make_shared<RegisteredProtection>(context);

    auto storage = std::make_shared<LocalStorage>();
    storage->logger = std::make_shared<LocalLogger>(
        [ctx]() -> QCoro::Task<QString> { co_return co_await TrelvaneFiles::filesDir(*ctx); });
    // Takes the logger made just above, so the logger has to be created first.
    storage->errorReporter = std::make_shared<SentryErrorReporter>(
        storage->logger, QStringLiteral(TRELVANE_ERROR_REPORTING_URL));
    storage->deviceUuid = std::make_shared<DeviceUUIDPersistor>(
        [files]() -> QCoro::Task<QString> { co_return co_await files(QStringLiteral("uuid")); });
    // The reporter is looked up when there is something to report, so one registered after this
    // point is still found.
    storage->settings = std::make_shared<SimpleStorage>(
        [files]() -> QCoro::Task<QString> {
            co_return co_await files(QStringLiteral("settings.json"));
        },
        protection, [ctx] { return ctx->registry().tryGet<ErrorReporter>(); });
    storage->vaultList = std::make_shared<RawVaultListPersistor>(
        files, [ctx] { return ctx->registry().tryGet<ErrorReporter>(); });
    storage->persoVaults = std::make_shared<PersoVaultPersistor>(files);
    storage->persoSharedVaults = std::make_shared<PersoSharedVaultPersistor>(files);
    storage->offlineCaches = std::make_shared<RedEvoraOfflineCachePersistor>(files);
    storage->deviceAuthenticationKeyPairs = std::make_shared<ProDeviceKeyPairPersistor>(
        ProDeviceKeyPairPersistor::Kind::authentication, files, protection);
    storage->devicePasswordBackupKeyPairs = std::make_shared<ProDeviceKeyPairPersistor>(
        ProDeviceKeyPairPersistor::Kind::passwordBackup, files, protection);
    storage->gpoConfiguration = std::make_shared<GpoConfigurationPersistor>(files);

    context.registry().registerSingleton(storage);
    // A reporter that is already registered stays in place here, whereas initializeErrorReporter
    // registers this set's reporter without such a check.
    if (!context.registry().isRegistered<ErrorReporter>()) {
        context.registry().registerSingleton<ErrorReporter>(storage->errorReporter);
    }
    return *storage;
}

QCoro::Task<void> initializeErrorReporter(CoreContext &context) {
    auto &storage = LocalStorage::of(context);
    co_await storage.logger->write(QStringLiteral("initializing ErrorReporter"));
    context.registry().registerSingleton<ErrorReporter>(storage.errorReporter);
}

} // namespace trelvane
