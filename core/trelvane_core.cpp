/*
 * Brings the engine up for one context and gives the application a single object through which it
 * reaches vaults, device details and server checks. initialize() comes first: it prepares the
 * cryptography, registers the shared services in the context's registry, then has start() load the
 * vault lists and create a controller for each personal and professional vault. Those controllers
 * sit in maps owned by m_vaultList, where later calls find them by vault index. Work that nobody
 * waits for runs through startDetached or runBackgroundTask, which hand failures to the error
 * reporter.
 */
#include "trelvane_core.h"

#include "api/local_persistors/local_storage.h"
#include "api/proxied_request.h"
#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/app_update/app_version_informations_dto.h"
#include "features/emergency_message/emergency_message_dto.h"
#include "features/perso_vault/browser_extension_refresher.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/pro_vault_offline_cache/pro_vault_offline_cache.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/app_version.h"
#include "utils/data_folder.h"
#include "utils/lenient_uri.h"
#include "utils/platform_identity.h"

#include <QPointer>

#include <stdexcept>

namespace trelvane {

namespace {

const QString kAppVersionName = QStringLiteral("APP_VERSION");

// Reports a failure of work nobody waits for; the report itself never fails.
QCoro::Task<void> reportDetachedFailure(CoreContext &context, std::exception_ptr failure) {
    // With no ErrorReporter registered, the task ends without reporting anything.
    if (auto reporter = context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(traceHere(), failure);
    }
}

// Runs `work` (a callable giving a task) without anyone waiting for it: its failure is reported,
// never raised.
template <typename Work> void startDetached(CoreContext &context, Work work) {
    // The context and the work are parameters, not captures: a coroutine keeps its parameters in
    // its own frame, while the closure is a temporary destroyed at the end of this statement,
    // before a suspended task resumes. The context is held by reference and must outlive the work.
    [](CoreContext &context, Work work) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await work();
        } catch (...) {
            // co_await is not allowed inside a catch handler, so the exception is carried out of
            // it and reported below.
            failure = std::current_exception();
        }
        if (failure) {
            co_await reportDetachedFailure(context, failure);
        }
    }(context, std::move(work));
}

} // namespace

// The options count only for the call that creates the core; later calls in the same context get
// the existing one and their options are ignored.
TrelvaneCore &TrelvaneCore::instance(CoreContext &context, Options options) {
    if (auto existing = context.registry().tryGet<TrelvaneCore>()) {
        return *existing;
    }
    auto core = std::make_shared<TrelvaneCore>(context, std::move(options));
    context.registry().registerSingleton(core);
    return *core;
}

TrelvaneCore::TrelvaneCore(CoreContext &context, Options options)
    : m_context(context), m_options(std::move(options)),
      m_vaultList(std::make_unique<VaultListOrchestrator>(context)),
      m_vaultListV5(std::make_unique<VaultListV5>(context)) {
    // The watcher belongs to the facade, so its handler never outlives it.
    auto onReconnect = [this] { synchroniseAfterReconnect(); };
    m_connectivity =
        m_options.connectivitySource
            ? std::make_unique<TrelvaneConnectivity>(onReconnect, m_options.connectivitySource())
            : std::make_unique<TrelvaneConnectivity>(onReconnect);
}

TrelvaneCore::~TrelvaneCore() = default;

QCoro::Task<void> TrelvaneCore::initializeErrorReporter(CoreContext &context) {
    // The leading "::" is needed: without it the name would find this member function, which would
    // call itself without end.
    co_await ::trelvane::initializeErrorReporter(context);
}

std::shared_ptr<ErrorReporter> TrelvaneCore::errorReporter(CoreContext &context) {
    return context.registry().get<ErrorReporter>();
}

QCoro::Task<void> TrelvaneCore::initialize(CoreContext &context, Options options) {
    auto &storage = LocalStorage::of(context);
    co_await storage.logger->write(QStringLiteral("initializing TrelvaneCore"));
    co_await TrelvaneCryptographyV2::init();
    const QString version = co_await getAppVersion();

    // Each service is registered once and never replaced.
    auto &registry = context.registry();
    // A second initialize() in the same context keeps the first TrelvaneApi, so another
    // syncServerUrl has no effect by then.
    if (!registry.isRegistered<TrelvaneApi>()) {
        registry.registerSingleton(
            options.syncServerUrl
                ? std::make_shared<TrelvaneApi>(context, context.flavor(), version,
                                                *options.syncServerUrl)
                : std::make_shared<TrelvaneApi>(context, context.flavor(), version));
    }
    // start() and getDeviceInfo() read the version back under this name, so it must be in place
    // before start() runs.
    if (!registry.hasValue(kAppVersionName)) {
        registry.registerValue(kAppVersionName, version);
    }
    if (options.browserExtensionServer && !registry.isRegistered<BrowserExtensionServerHandle>()) {
        registry.registerSingleton(options.browserExtensionServer(context));
    }

    // The options are moved only now, after the last use of them above. The browser extension
    // server must already be registered too, since start() looks it up.
    TrelvaneCore &core = instance(context, std::move(options));
    // Runs even when instance() gave an existing core: the lists are fetched again and the
    // controllers under the same indexes are replaced.
    co_await core.start();
}

QCoro::Task<void> TrelvaneCore::start() {
    auto &logger = *LocalStorage::of(m_context).logger;
    const RawVaultList list = co_await m_vaultList->fetchVaultList();
    for (const auto &description : list.persoVaultList()) {
        m_vaultList->persoVaultOrchestrators().insertOrAssign(
            description.index(), std::make_shared<PersoVaultOrchestrator>(m_context, description));
    }

    co_await logger.write(QStringLiteral("Will update device Metadata"));
    // The device details are read once, and only when there is a professional vault to send them
    // for.
    if (!list.redEvoraList().isEmpty()) {
        const DeviceMetadata device = co_await readDeviceMetadata(m_context);
        const QString version = m_context.registry().value(kAppVersionName).toString();
        for (const auto &description : list.redEvoraList()) {
            auto controller = std::make_shared<RedEvoraOrchestrator>(m_context, description);
            // Started, never awaited: an unreachable organisation server delays nothing.
            runBackgroundTask(controller, device, version);
            // Moved only after runBackgroundTask has taken its own copy of the pointer; in the
            // opposite order the task would receive a null controller.
            m_vaultList->redEvoraOrchestrators().insertOrAssign(description.index(),
                                                                std::move(controller));
        }
    }

    // A legacy list that cannot be read is reported by the list itself and left empty: it never
    // stops the start.
    co_await m_vaultListV5->fetchVaultList();

    if (auto server = m_context.registry().tryGet<BrowserExtensionServerHandle>()) {
        // Not awaited: the paired extensions load while the first screens come up.
        startDetached(m_context, [server] { return server->startServerSocket(); });
    }
}

QCoro::Task<void> TrelvaneCore::runBackgroundTask(std::shared_ptr<RedEvoraOrchestrator> controller,
                                                  DeviceMetadata device, QString appVersion) {
    // The core may be destroyed while this task is suspended, so self is tested after a wait
    // before members are used again. The controller, device and version are parameters held in the
    // coroutine's frame and stay valid regardless.
    QPointer<TrelvaneCore> self(this);
    // A QCoro task runs at once up to its first suspension, so it is already counted when start()
    // goes on to the next vault.
    ++m_runningBackgroundTasks;
    const std::int64_t index = controller->vaultIndex();
    std::exception_ptr failure;
    try {
        // Never raises; the list and the controller already hold what changed.
        const bool changed = co_await controller->updateBankNameAndUrl(*m_vaultList);
        if (changed && self) {
            // The published list shows the organisation's name; extensions list it too.
            self->m_vaultList->recomputeState();
            refreshAllVaultsInBrowserExtensions(m_context);
        }
        // Needs only the controller and the copied device details, so it goes ahead even if the
        // core is gone by now.
        co_await controller->proApi().updateDeviceMetadata(
            device.deviceName, device.deviceType, device.installType, device.osNameAndVersion);
        // The local record is written only after the server call has succeeded, because an
        // exception from that call skips it.
        if (self) {
            co_await self->m_vaultList->updateLocalMetadata(
                index, appVersion, device.deviceName, device.osNameAndVersion, device.installType);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        co_await reportDetachedFailure(m_context, failure);
        // Reporting the failure may suspend as well, so the core is tested once more before the
        // counter and the signal.
        if (!self) {
            co_return;
        }
    }
    // Reached after success and failure alike: backgroundTaskFinished says that the task has
    // ended, not that the update went through.
    --m_runningBackgroundTasks;
    emit backgroundTaskFinished(index);
}

void TrelvaneCore::synchroniseAfterReconnect() {
    // Taken first: a push starts at once and must not meet the map half-walked.
    QList<std::shared_ptr<RedEvoraOrchestrator>> unlocked;
    for (const auto &[index, controller] : m_vaultList->redEvoraOrchestrators()) {
        // Locked vaults are passed over, and nothing here retries them once they are unlocked.
        if (!controller->value().isLocked()) {
            unlocked.append(controller);
        }
    }
    for (const auto &controller : unlocked) {
        // Only changes made while offline are pushed; the controller lives until its push ends.
        startDetached(m_context, [controller] { return controller->launchFullSynchro(true); });
    }
}

std::shared_ptr<PersoVaultOrchestrator> TrelvaneCore::personalVault(std::int64_t index) const {
    // The shared pointer is copied out, so the caller's controller stays alive even if the map
    // entry is replaced later. An unknown index raises std::out_of_range rather than giving null.
    if (const auto *controller = m_vaultList->persoVaultOrchestrators().find(index)) {
        return *controller;
    }
    throw std::out_of_range(
        QStringLiteral("no personal vault controller for index %1").arg(index).toStdString());
}

TrelvaneCorePasswordRecoveryMethods TrelvaneCore::passwordRecovery() {
    QPointer<TrelvaneCore> self(this);
    // The lookup is passed as a function and runs on each use, so it finds the controller
    // registered at that moment. The guarded pointer turns a use after the core's destruction into
    // an exception.
    return TrelvaneCorePasswordRecoveryMethods(
        m_context, [self](std::int64_t index) -> std::shared_ptr<PersoVaultOrchestrator> {
            if (!self) {
                throw std::out_of_range("the engine is gone");
            }
            return self->personalVault(index);
        });
}

std::shared_ptr<RedEvoraOrchestrator> TrelvaneCore::redEvora(std::int64_t index) const {
    if (const auto *controller = m_vaultList->redEvoraOrchestrators().find(index)) {
        return *controller;
    }
    throw std::out_of_range(
        QStringLiteral("no professional vault controller for index %1").arg(index).toStdString());
}

void TrelvaneCore::lockAllVaults() {
    for (const auto &[index, controller] : m_vaultList->persoVaultOrchestrators()) {
        // The personal controllers are locked by a direct call, whereas the professional ones give
        // a task, so this method may return before the latter are finished.
        controller->lock();
    }
    for (const auto &[index, controller] : m_vaultList->redEvoraOrchestrators()) {
        // Not awaited; the controller lives until its lock ends.
        startDetached(m_context, [controller] { return controller->lock(); });
    }
}

QCoro::Task<void> TrelvaneCore::clearAllLocalVaultData(std::int64_t vaultIndex) {
    co_await ::trelvane::clearAllLocalVaultData(m_context, vaultIndex);
}

QCoro::Task<bool> TrelvaneCore::hasOfflineCache(std::int64_t vaultIndex) {
    co_return co_await RedEvoraOfflineCache::hasOfflineCache(m_context, vaultIndex);
}

QCoro::Task<DeviceInfo> TrelvaneCore::getDeviceInfo() {
    const DeviceMetadata device = co_await readDeviceMetadata(m_context);
    // The version is the one registered by initialize(), not read again, while the device details
    // are read on each call.
    co_return DeviceInfo{.appVersion = m_context.registry().value(kAppVersionName).toString(),
                         .deviceName = device.deviceName,
                         .osFamily = wirePlatformName(),
                         .osNameAndVersion = device.osNameAndVersion};
}

bool TrelvaneCore::isStoreApp() const {
    return getIsStoreApp();
}

QCoro::Task<void> TrelvaneCore::checkIsPro(QString proUrl) {
    // There is no result to return: besides plain completion, a caller can only see an exception.
    co_await TrelvaneApi::of(m_context)->checkIsPro(std::move(proUrl));
}

QCoro::Task<bool> TrelvaneCore::checkIsPartner(QString partnerUrl) {
    co_return co_await TrelvaneApi::of(m_context)->checkIsPartner(std::move(partnerUrl));
}

QCoro::Task<AppVersionInformationsDto> TrelvaneCore::fetchAppVersionInformations() {
    co_return co_await TrelvaneApi::of(m_context)->fetchAppVersionInformations();
}

QCoro::Task<EmergencyMessageResponseDto> TrelvaneCore::getEmergencyMessage() {
    co_return co_await TrelvaneApi::of(m_context)->getEmergencyMessage();
}

// The arguments are taken by value because the coroutine suspends before it uses them again, when
// references to a caller's temporaries could be gone.
QCoro::Task<Uri> TrelvaneCore::handleHTTPBasic(Uri address, QString login, QString password) {
    const bool asksForBasic =
        co_await ProxiedRequest::isHTTPBasicUrl(m_context, QUrl(address.toString()));
    // The login and password go into the address only when it asks for Basic authentication;
    // otherwise they are left unused and the address comes back unchanged.
    if (asksForBasic) {
        co_return buildHttpBasicUrl(address, login, password);
    }
    co_return address;
}

QCoro::Task<bool> TrelvaneCore::installWindowsStoreUpdate(std::function<void(double)> onProgress) {
    co_return co_await TrelvaneCorePlatform::instance(m_context)->installWindowsStoreUpdate(
        std::move(onProgress));
}

} // namespace trelvane
