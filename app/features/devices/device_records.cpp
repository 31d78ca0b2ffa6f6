/*
 * Reads the devices of personal and professional vaults, keeps what the server answers and signals
 * when it changes. A first read on DeviceLists starts a coroutine; the coroutine stores its result
 * and emits a signal, on which the await functions loop. DeviceStatusList works alike for a single
 * personal vault but asks again whenever that vault changes, and DeviceStatusHolder narrows its
 * result to one device. Requests are numbered and the number is compared after the wait, so a late
 * answer to an older request changes nothing. The owner may also be destroyed during a wait, which
 * a QPointer detects before members are touched.
 */
#include "app/features/devices/device_records.h"
#include "app/features/sync/sync_button.h"
#include "app/shell/next_signal.h"

#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_state.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace trelvane::app {

namespace {

// Turns the core's std::out_of_range into a null pointer, so callers test one result instead of
// catching. Other exceptions still pass through.
std::shared_ptr<PersoVaultOrchestrator> personalVaultAt(CoreContext &core, std::int64_t index) {
    try {
        return TrelvaneCore::instance(core).personalVault(index);
    } catch (const std::out_of_range &) {
        return nullptr;
    }
}

std::shared_ptr<RedEvoraOrchestrator> professionalVaultAt(CoreContext &core, std::int64_t index) {
    try {
        return TrelvaneCore::instance(core).redEvora(index);
    } catch (const std::out_of_range &) {
        return nullptr;
    }
}

} // namespace

// Device, DeviceStatus

Device Device::fromDTO(const DeviceDTO &device) {
    return Device{.index = device.index(),
                  .name = device.name(),
                  .appVersion = device.appVersion(),
                  .creationDate = device.creationDate()};
}

QString Device::toString() const {
    // The four-argument arg() fills the placeholders in one pass, so a device name that itself
    // contains "%3" is printed as it is and not replaced by the version.
    return QStringLiteral("Device(index: %1, name: %2, appVersion: %3, creationDate: %4)")
        .arg(QString::number(index), name, appVersion, creationDate.toString());
}

bool operator==(const DeviceStatus &a, const DeviceStatus &b) {
    return a.deviceIndex == b.deviceIndex && a.appVersion == b.appVersion &&
           a.outOfSync == b.outOfSync &&
           a.createdAt.microsecondsSinceEpoch() == b.createdAt.microsecondsSinceEpoch() &&
           a.activeAt.microsecondsSinceEpoch() == b.activeAt.microsecondsSinceEpoch();
}

// Hashes the same five fields as operator==, the dates again as microseconds, so that equal
// statuses get equal hashes. A field added to one must be added to the other.
std::size_t DeviceStatus::hash() const {
    std::size_t seed = std::hash<std::int64_t>{}(deviceIndex);
    // Each step folds the seed so far into the new one, so the order of the calls below is part of
    // the result.
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(qHash(appVersion));
    mix(std::hash<bool>{}(outOfSync));
    mix(std::hash<std::int64_t>{}(createdAt.microsecondsSinceEpoch()));
    mix(std::hash<std::int64_t>{}(activeAt.microsecondsSinceEpoch()));
    return seed;
}

QList<DeviceStatus> deviceStatusesOf(const QList<DeviceSyncStatusResponse> &answer) {
    // first() below needs a non-empty list.
    if (answer.isEmpty()) {
        return {};
    }
    // The reference is the most advanced device of this answer, not a number from the server. With
    // last event indices 7, 5 and 5, highest is 7; if only the second device reports missing
    // events, it alone is out of sync, and the third merely lags.
    std::int64_t highest = answer.first().lastEventIndex();
    for (const DeviceSyncStatusResponse &status : answer) {
        highest = std::max(highest, status.lastEventIndex());
    }
    QList<DeviceStatus> statuses;
    statuses.reserve(answer.size());
    for (const DeviceSyncStatusResponse &status : answer) {
        statuses.append(DeviceStatus{.deviceIndex = status.deviceIndex(),
                                     .appVersion = status.appVersion(),
                                     // A device that lags without missing anything is only waiting
                                     // for its next synchronisation.
                                     .outOfSync = status.lastEventIndex() < highest &&
                                                  !status.missingEventIndices().isEmpty(),
                                     .createdAt = status.createdAt(),
                                     .activeAt = status.activeAt()});
    }
    return statuses;
}

QList<Device> devicesOf(const PersoVaultState &state) {
    QList<Device> devices;
    // unlocked() gives null in any other state, which leaves the list empty.
    if (const PersoVaultStateUnlocked *unlocked = state.unlocked()) {
        devices.reserve(unlocked->devices().size());
        for (const DeviceDTO &device : unlocked->devices()) {
            devices.append(Device::fromDTO(device));
        }
    }
    return devices;
}

QList<Device> persoDeviceList(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    // Professional vaults have their own numbering, so their index must not be used to look up a
    // personal vault.
    if (vault.isPro || vault.index < 0) {
        return {};
    }
    const auto controller = personalVaultAt(app.core(), vault.index);
    return controller ? devicesOf(controller->value()) : QList<Device>();
}

bool needsMoreDevice(bool isPro, const QList<Device> &persoDevices,
                     const AsyncValue<QList<ProAuthorizedDevice>> &proDevices) {
    // Only the argument that matches isPro is read; the other may be left empty, as the overload
    // below does.
    if (!isPro) {
        return persoDevices.size() < 2;
    }
    // The data is dereferenced only after hasData(), so a loading or failed list gives false. A
    // list that arrived with one device gives true, with two false.
    return proDevices.hasData() && proDevices.data->size() < 2;
}

bool needsMoreDevice(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    if (!vault.isPro) {
        return needsMoreDevice(false, persoDeviceList(app), {});
    }
    // This is more than a query: the first call for a vault starts the request and answers false.
    // Callers have to ask again after proDeviceListChanged.
    return needsMoreDevice(true, {}, DeviceLists::of(app.core()).proDeviceList(vault.index));
}

// DeviceLists

DeviceLists &DeviceLists::of(CoreContext &core) {
    // One instance per core, built on first use. The reference stays good because the registry
    // keeps a shared pointer to it.
    if (auto lists = core.registry().tryGet<DeviceLists>()) {
        return *lists;
    }
    // The lambdas outlive this call, so they capture a pointer to the core, which has to live as
    // long as the lists do. They look the vault up at each request instead of holding it, so a
    // vault that has gone since makes the request fail.
    CoreContext *context = &core;
    auto lists = std::make_shared<DeviceLists>(
        [context](std::int64_t vaultIndex) -> QCoro::Task<QList<ProAuthorizedDevice>> {
            const auto controller = professionalVaultAt(*context, vaultIndex);
            if (!controller) {
                // Thrown inside a coroutine, this is kept in the task and rethrown at the co_await
                // in fetchPro(), where it becomes the error state.
                throw std::out_of_range("no professional vault at this index");
            }
            co_return co_await controller->getAuthorizedDevices();
        },
        [context](std::int64_t vaultIndex) -> QCoro::Task<QList<DeviceSyncStatusResponse>> {
            const auto controller = personalVaultAt(*context, vaultIndex);
            if (!controller) {
                throw std::out_of_range("no personal vault at this index");
            }
            co_return co_await controller->getDeviceSyncStatuses();
        },
        [context](std::int64_t vaultIndex, std::int64_t deviceIndex) {
            const auto controller = personalVaultAt(*context, vaultIndex);
            // A missing vault answers false, with no error for the caller.
            return controller && controller->isCurrentDevice(deviceIndex);
        });
    // The synchronisation button asks every professional list again.
    QObject::connect(&ProDeviceListRefresh::instance(), &ProDeviceListRefresh::invalidated,
                     lists.get(), [list = lists.get()] { list->invalidateAllPro(); });
    core.registry().registerSingleton<DeviceLists>(lists);
    return *lists;
}

DeviceLists::DeviceLists(ProFetch proFetch, StatusFetch statusFetch,
                         CurrentDeviceCheck currentDevice)
    : m_proFetch(std::move(proFetch)), m_statusFetch(std::move(statusFetch)),
      m_currentDevice(std::move(currentDevice)) {}

void DeviceLists::startPro(std::int64_t vaultIndex) {
    // The counter belongs to the object and not to the entry, because invalidate() deletes
    // entries: a counter inside a recreated entry would start over and could match an old request
    // that is still running.
    const std::uint64_t request = ++m_lastRequest;
    Entry<ProAuthorizedDevice> &entry = m_pro[vaultIndex];
    entry.request = request;
    entry.value = {};
    entry.error = nullptr;
    // The entry has to be complete before this call. QCoro tasks begin running at once, so a fetch
    // that finishes without suspending already looks for its entry and number here. The local
    // reference is not used afterwards, since listeners may have changed the hash.
    fetchPro(vaultIndex, request);
}

void DeviceLists::startStatuses(std::int64_t vaultIndex) {
    const std::uint64_t request = ++m_lastRequest;
    Entry<DeviceSyncStatusResponse> &entry = m_statuses[vaultIndex];
    entry.request = request;
    entry.value = {};
    // The entry is stamped before the call for the same reason as in startPro().
    fetchStatuses(vaultIndex, request);
}

AsyncValue<QList<ProAuthorizedDevice>> DeviceLists::proDeviceList(std::int64_t vaultIndex) {
    if (!m_pro.contains(vaultIndex)) {
        startPro(vaultIndex);
    }
    // Looked up afresh because startPro() may already have stored an answer or run listeners. If
    // one of them removed the entry, value() yields a default one, which reads as loading.
    return m_pro.value(vaultIndex).value;
}

void DeviceLists::invalidate(std::int64_t vaultIndex) {
    // Signals only when there was something to forget. Removing the entry also orphans a running
    // request, as its number no longer finds a match.
    if (m_pro.remove(vaultIndex) > 0) {
        emit proDeviceListChanged(vaultIndex);
    }
}

void DeviceLists::invalidateAllPro() {
    // keys() is a copy, so invalidate() can remove entries during the loop. A listener that reads
    // a list again puts back a fresh entry, which this loop does not visit a second time.
    for (const std::int64_t vaultIndex : m_pro.keys()) {
        invalidate(vaultIndex);
    }
}

std::exception_ptr DeviceLists::proDeviceListError(std::int64_t vaultIndex) const {
    const auto it = m_pro.constFind(vaultIndex);
    // The vault may be unknown, loading or loaded; each of these gives null.
    return it == m_pro.constEnd() || !it->value.hasError() ? nullptr : it->error;
}

QCoro::Task<void> DeviceLists::fetchPro(std::int64_t vaultIndex, std::uint64_t request) {
    // The registry owns this object for the engine's whole life.
    QPointer<DeviceLists> self(this);
    AsyncValue<QList<ProAuthorizedDevice>> value;
    std::exception_ptr error;
    try {
        // The copy lives in the coroutine frame. A lambda coroutine reaches its captures through
        // the closure object, so that object must survive the wait even if setProFetch() replaces
        // the member meanwhile.
        auto fetch = m_proFetch;
        value.data = co_await fetch(vaultIndex);
        value.state = AsyncValue<QList<ProAuthorizedDevice>>::State::data;
    } catch (...) {
        // Shown by the professional device list; the version check answers false.
        value.state = AsyncValue<QList<ProAuthorizedDevice>>::State::error;
        // The exception can only be captured inside the handler; it is kept for
        // proDeviceListError().
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const auto it = self->m_pro.find(vaultIndex);
    // Say request 4 is running when the list is invalidated and a new read starts request 5. When
    // 4 returns, the entry is either missing or carries 5, so its answer is dropped without a
    // signal.
    if (it == self->m_pro.end() || it->request != request) {
        co_return;
    }
    it->value = std::move(value);
    it->error = std::move(error);
    // Emitted after the entry is stored, so that listeners read the new value. Nothing may follow
    // that relies on the iterator, since a listener can change the hash.
    emit self->proDeviceListChanged(vaultIndex);
}

QCoro::Task<std::optional<QList<ProAuthorizedDevice>>>
DeviceLists::awaitProDeviceList(std::int64_t vaultIndex) {
    QPointer<DeviceLists> self(this);
    for (;;) {
        // Reading also starts the request if needed, so a list forgotten during the wait is asked
        // again here. Nothing suspends between this check and the wait below, so an answer cannot
        // slip past in between.
        const AsyncValue<QList<ProAuthorizedDevice>> value = self->proDeviceList(vaultIndex);
        if (!value.isLoading()) {
            // After a failure the data was never set, so this returns nullopt.
            co_return value.data;
        }
        // The signal is emitted for any vault and also when a list is forgotten, so waking up
        // proves nothing about this list; the loop checks again.
        co_await nextSignal(self.data(), &DeviceLists::proDeviceListChanged);
        if (!self) {
            co_return std::nullopt;
        }
    }
}

AsyncValue<QList<DeviceSyncStatusResponse>>
DeviceLists::persoDeviceListStatus(std::int64_t vaultIndex) {
    if (!m_statuses.contains(vaultIndex)) {
        startStatuses(vaultIndex);
    }
    return m_statuses.value(vaultIndex).value;
}

QCoro::Task<void> DeviceLists::fetchStatuses(std::int64_t vaultIndex, std::uint64_t request) {
    QPointer<DeviceLists> self(this);
    AsyncValue<QList<DeviceSyncStatusResponse>> value;
    try {
        // Copied for the same reason as in fetchPro().
        auto fetch = m_statusFetch;
        value.data = co_await fetch(vaultIndex);
        value.state = AsyncValue<QList<DeviceSyncStatusResponse>>::State::data;
    } catch (...) {
        // The cause is not kept for statuses, only the state.
        value.state = AsyncValue<QList<DeviceSyncStatusResponse>>::State::error;
    }
    if (!self) {
        co_return;
    }
    const auto it = self->m_statuses.find(vaultIndex);
    if (it == self->m_statuses.end() || it->request != request) {
        co_return;
    }
    it->value = std::move(value);
    emit self->persoDeviceListStatusChanged(vaultIndex);
}

QCoro::Task<std::optional<QList<DeviceSyncStatusResponse>>>
DeviceLists::awaitPersoDeviceListStatus(std::int64_t vaultIndex) {
    QPointer<DeviceLists> self(this);
    for (;;) {
        const AsyncValue<QList<DeviceSyncStatusResponse>> value =
            self->persoDeviceListStatus(vaultIndex);
        if (!value.isLoading()) {
            co_return value.data;
        }
        co_await nextSignal(self.data(), &DeviceLists::persoDeviceListStatusChanged);
        if (!self) {
            co_return std::nullopt;
        }
    }
}

void DeviceLists::prefetch(const CurrentVault &vault) {
    if (vault.index < 0) {
        return;
    }
    // A list that failed (offline at the opening, vault still locked) is asked again when a vault
    // screen opens, rather than answering "old devices" for the rest of the run.
    if (vault.isPro) {
        const auto it = m_pro.constFind(vault.index);
        // An entry that is loading or already has data is left alone, so opening screens
        // repeatedly causes no extra requests.
        if (it == m_pro.constEnd() || it->value.hasError()) {
            startPro(vault.index);
        }
    } else {
        const auto it = m_statuses.constFind(vault.index);
        if (it == m_statuses.constEnd() || it->value.hasError()) {
            startStatuses(vault.index);
        }
    }
}

bool DeviceLists::isCurrentDevice(const CurrentVault &current, std::int64_t deviceIndex) {
    // The answers are stored by device index alone. Device 2 of one vault would be mistaken for
    // device 2 of another if they were not cleared when either the kind or the index of the vault
    // changes.
    if (!m_currentDeviceVault || m_currentDeviceVault->isPro != current.isPro ||
        m_currentDeviceVault->index != current.index) {
        m_currentDeviceVault = current;
        m_currentDeviceAnswers.clear();
    }
    const auto it = m_currentDeviceAnswers.constFind(deviceIndex);
    if (it != m_currentDeviceAnswers.constEnd()) {
        return *it;
    }
    // The check is called only for a personal vault with a valid index; otherwise the short
    // circuit gives false, which is stored like any other answer.
    const bool answer =
        !current.isPro && current.index >= 0 && m_currentDevice(current.index, deviceIndex);
    m_currentDeviceAnswers.insert(deviceIndex, answer);
    return answer;
}

void prefetchDeviceLists(AppContext &app) {
    DeviceLists::of(app.core()).prefetch(app.currentVault());
}

bool isCurrentDevice(AppContext &app, std::int64_t deviceIndex) {
    return DeviceLists::of(app.core()).isCurrentDevice(app.currentVault(), deviceIndex);
}

// DeviceStatusList

std::shared_ptr<DeviceStatusList> DeviceStatusList::of(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    DeviceLists &lists = DeviceLists::of(app.core());
    // -1 stands for "no personal vault" and skips both the shared list and the lookup of the
    // vault.
    const std::int64_t key = vault.isPro ? -1 : vault.index;
    if (key >= 0) {
        // value() gives an empty weak pointer for an unknown key, so a list never made and one
        // already released both lead to a new list.
        if (auto shared = lists.m_statusLists.value(key).lock()) {
            return shared;
        }
    }
    const auto controller = key >= 0 ? personalVaultAt(app.core(), key) : nullptr;
    if (!controller) {
        // This list is not registered for sharing. Its only request throws, which puts it in the
        // error state, so callers need no null check.
        return std::make_shared<DeviceStatusList>(
            []() -> QCoro::Task<QList<DeviceSyncStatusResponse>> {
                throw std::logic_error("the current vault is not a personal vault");
                // Never reached, but a co_return is what makes the lambda a coroutine.
                co_return {};
            });
    }
    // Held weakly so that a status list kept by a tile does not keep the vault alive.
    std::weak_ptr<PersoVaultOrchestrator> weak = controller;
    auto list = std::make_shared<DeviceStatusList>(
        [weak]() -> QCoro::Task<QList<DeviceSyncStatusResponse>> {
            // The strong pointer stays in the coroutine frame and holds the vault until its answer
            // is in.
            const auto vault = weak.lock();
            if (!vault) {
                throw std::logic_error("the vault is gone");
            }
            co_return co_await vault->getDeviceSyncStatuses();
        });
    list->followChanges(controller.get(), &PersoVaultOrchestrator::valueChanged);
    // Stored as a weak pointer, so the list dies with its last holder; insert() replaces an
    // expired entry.
    lists.m_statusLists.insert(key, list);
    return list;
}

DeviceStatusList::DeviceStatusList(Fetch fetch, QObject *parent)
    : QObject(parent), m_fetch(std::move(fetch)) {
    refresh();
}

void DeviceStatusList::refresh() {
    // The previous value is not reset to loading, so it stays readable during the request.
    fetch(++m_request);
}

QCoro::Task<void> DeviceStatusList::fetch(std::uint64_t request) {
    QPointer<DeviceStatusList> self(this);
    AsyncValue<QList<DeviceStatus>> value;
    try {
        auto fetch = m_fetch;
        const QList<DeviceSyncStatusResponse> answer = co_await fetch();
        // Every device of the vault has a status on the server: an empty answer is a fault.
        value.state = answer.isEmpty() ? AsyncValue<QList<DeviceStatus>>::State::error
                                       : AsyncValue<QList<DeviceStatus>>::State::data;
        // An empty answer leaves data unset, as a failure does, so no state but data carries a
        // list.
        if (!answer.isEmpty()) {
            value.data = deviceStatusesOf(answer);
        }
    } catch (...) {
        value.state = AsyncValue<QList<DeviceStatus>>::State::error;
    }
    if (!self || self->m_request != request) {
        // Gone, or a newer request was made since: its answer is the one shown.
        co_return;
    }
    self->publish(std::move(value));
}

void DeviceStatusList::publish(AsyncValue<QList<DeviceStatus>> value) {
    // A vault change often brings back the same statuses; comparing first spares listeners a
    // pointless update. Dates count as equal when they are the same instant.
    if (value == m_value) {
        return;
    }
    m_value = std::move(value);
    emit changed();
}

// DeviceStatusHolder

DeviceStatusHolder::DeviceStatusHolder(std::shared_ptr<DeviceStatusList> list,
                                       std::int64_t deviceIndex, QObject *parent)
    : QObject(parent), m_list(std::move(list)), m_deviceIndex(deviceIndex) {
    // The shared pointer held here also keeps the list available to other holders of the same
    // vault.
    connect(m_list.get(), &DeviceStatusList::changed, this, &DeviceStatusHolder::select);
    // The list may already have its answer, in which case no signal would come to fill this
    // holder.
    select();
}

std::unique_ptr<DeviceStatusHolder> DeviceStatusHolder::deviceStatus(AppContext &app,
                                                                     std::int64_t deviceIndex) {
    return std::make_unique<DeviceStatusHolder>(DeviceStatusList::of(app), deviceIndex);
}

void DeviceStatusHolder::select() {
    const AsyncValue<QList<DeviceStatus>> &list = m_list->value();
    // Starts as loading and stays so if the list has neither data nor an error.
    AsyncValue<DeviceStatus> selected;
    if (list.hasData()) {
        const auto it =
            std::find_if(list.data->cbegin(), list.data->cend(),
                         [this](const DeviceStatus &s) { return s.deviceIndex == m_deviceIndex; });
        if (it != list.data->cend()) {
            selected.state = AsyncValue<DeviceStatus>::State::data;
            selected.data = *it;
        } else {
            // The answer arrived without this device, so waiting longer would not help.
            selected.state = AsyncValue<DeviceStatus>::State::error;
        }
    } else if (list.hasError()) {
        selected.state = AsyncValue<DeviceStatus>::State::error;
    }
    // The list signals when any device changes; a holder whose own device is unchanged stays
    // silent.
    if (selected == m_value) {
        return;
    }
    m_value = std::move(selected);
    emit changed();
}

} // namespace trelvane::app
