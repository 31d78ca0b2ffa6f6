#pragma once
// The devices of the current vault as the device screens, the devices tab's warning mark and the
// version check read them: the devices recorded in a personal vault, their synchronisation
// statuses from the personal-sync server, and the devices that the organisation's server has
// authorised for a professional vault.

#include "api/perso_sync_records.h"
#include "api/pro_records.h"
#include "app/shell/app_context.h"
#include "utils/date_time.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace trelvane {
class CoreContext;
class DeviceDTO;
class PersoVaultState;
} // namespace trelvane

namespace trelvane::app {

class DeviceStatusList;

// One device of a personal vault, as it joined the vault.
struct Device {
    std::int64_t index = 0;
    QString name;
    QString appVersion;
    DateTime creationDate;

    static Device fromDTO(const DeviceDTO &device);
    // "Device(index: …, name: …, appVersion: …, creationDate: …)"
    QString toString() const;
    friend bool operator==(const Device &, const Device &) = default;
};

// The synchronisation status of one device of a personal vault.
struct DeviceStatus {
    std::int64_t deviceIndex = 0;
    QString appVersion;
    // The device lags behind the others and misses events.
    bool outOfSync = false;
    DateTime createdAt;
    DateTime activeAt;

    // Dates are compared as instants, whatever zone they were read in.
    friend bool operator==(const DeviceStatus &a, const DeviceStatus &b);
    std::size_t hash() const;
    friend std::size_t qHash(const DeviceStatus &status, std::size_t seed = 0) {
        return status.hash() ^ seed;
    }
};

// A value asked of a server: loading until the first answer, then the answer or the failure.
template <typename T> struct AsyncValue {
    enum class State { loading, data, error };
    State state = State::loading;
    std::optional<T> data;

    bool isLoading() const { return state == State::loading; }
    bool hasData() const { return state == State::data; }
    bool hasError() const { return state == State::error; }
    friend bool operator==(const AsyncValue &, const AsyncValue &) = default;
};

// The statuses that the server answered, in its order. A device is out of sync when its last event
// index is below the highest one and it misses events; an empty answer gives an empty list.
[[nodiscard]] QList<DeviceStatus> deviceStatusesOf(const QList<DeviceSyncStatusResponse> &answer);

// The devices of an unlocked personal vault state, in its order; none in any other state.
[[nodiscard]] QList<Device> devicesOf(const PersoVaultState &state);
// Those of the current vault: none for a locked or professional vault, or one that is gone.
[[nodiscard]] QList<Device> persoDeviceList(AppContext &app);

// Whether the vault should be given a second device: a personal vault with fewer than two
// devices (so a locked one too); a professional vault whose device list arrived with fewer than
// two (false while it loads or after it failed).
[[nodiscard]] bool needsMoreDevice(bool isPro, const QList<Device> &persoDevices,
                                   const AsyncValue<QList<ProAuthorizedDevice>> &proDevices);
[[nodiscard]] bool needsMoreDevice(AppContext &app);

// The device lists kept for the whole run, one per vault index: asked once, the professional one
// again after invalidate(). A newer request always wins over an older one still running. Also
// whether a device index is this device's own in the current vault, computed again only when the
// current vault changes.
class DeviceLists : public QObject {
    Q_OBJECT
  public:
    using ProFetch = std::function<QCoro::Task<QList<ProAuthorizedDevice>>(std::int64_t)>;
    using StatusFetch = std::function<QCoro::Task<QList<DeviceSyncStatusResponse>>(std::int64_t)>;
    using CurrentDeviceCheck = std::function<bool(std::int64_t vaultIndex, std::int64_t device)>;

    // The one of `core`, asking the vaults' controllers.
    static DeviceLists &of(CoreContext &core);

    DeviceLists(ProFetch proFetch, StatusFetch statusFetch, CurrentDeviceCheck currentDevice);
    // Tests put their own requests in place.
    void setProFetch(ProFetch fetch) { m_proFetch = std::move(fetch); }
    void setStatusFetch(StatusFetch fetch) { m_statusFetch = std::move(fetch); }

    // The authorised devices of the professional vault; the first read starts the request.
    AsyncValue<QList<ProAuthorizedDevice>> proDeviceList(std::int64_t vaultIndex);
    // Forgets the list (after a rename, a revocation, Retry, the synchronisation button): the next
    // read asks the server again, and an answer still on its way is dropped.
    void invalidate(std::int64_t vaultIndex);
    // Forgets the lists of every professional vault (the synchronisation button does not say
    // which one it synchronises).
    void invalidateAllPro();
    // The failure of the professional list while it is in the error state; null otherwise.
    std::exception_ptr proDeviceListError(std::int64_t vaultIndex) const;
    // The list once it is there; none when it failed.
    QCoro::Task<std::optional<QList<ProAuthorizedDevice>>>
    awaitProDeviceList(std::int64_t vaultIndex);

    // The server's statuses of the personal vault's devices, asked once; the first read starts
    // the request.
    AsyncValue<QList<DeviceSyncStatusResponse>> persoDeviceListStatus(std::int64_t vaultIndex);
    QCoro::Task<std::optional<QList<DeviceSyncStatusResponse>>>
    awaitPersoDeviceListStatus(std::int64_t vaultIndex);

    // Asks the list of `vault` now, and again when its last request failed.
    void prefetch(const CurrentVault &vault);

    bool isCurrentDevice(const CurrentVault &current, std::int64_t deviceIndex);

  signals:
    // A list of that vault arrived, failed or was forgotten.
    void proDeviceListChanged(std::int64_t vaultIndex);
    void persoDeviceListStatusChanged(std::int64_t vaultIndex);

  private:
    template <typename T> struct Entry {
        AsyncValue<QList<T>> value;
        std::exception_ptr error;
        std::uint64_t request = 0;
    };
    QCoro::Task<void> fetchPro(std::int64_t vaultIndex, std::uint64_t request);
    QCoro::Task<void> fetchStatuses(std::int64_t vaultIndex, std::uint64_t request);
    void startPro(std::int64_t vaultIndex);
    void startStatuses(std::int64_t vaultIndex);

    ProFetch m_proFetch;
    StatusFetch m_statusFetch;
    CurrentDeviceCheck m_currentDevice;
    std::uint64_t m_lastRequest = 0;
    QHash<std::int64_t, Entry<ProAuthorizedDevice>> m_pro;
    QHash<std::int64_t, Entry<DeviceSyncStatusResponse>> m_statuses;
    std::optional<CurrentVault> m_currentDeviceVault;
    QHash<std::int64_t, bool> m_currentDeviceAnswers;
    // The status list of each personal vault while somebody holds it: one request per vault
    // state, however many tiles show it.
    friend class DeviceStatusList;
    QHash<std::int64_t, std::weak_ptr<DeviceStatusList>> m_statusLists;
};

// Starts asking the current vault's device list, so that the menus reading it later find it
// there. The vault screen calls it when it opens.
void prefetchDeviceLists(AppContext &app);

// The device statuses of one personal vault, asked again at every new state of that vault
// (change, lock, unlock, synchronisation); only the newest request's answer is published. Until
// the first answer the list is loading; a later request keeps the last answer shown while it runs.
// A failed request, or an empty answer, puts the list in the error state.
class DeviceStatusList : public QObject {
    Q_OBJECT
  public:
    using Fetch = std::function<QCoro::Task<QList<DeviceSyncStatusResponse>>()>;

    // The one of the current vault while somebody holds it; in the error state for a vault that
    // is not personal or is gone.
    static std::shared_ptr<DeviceStatusList> of(AppContext &app);

    // Asks at once; followChanges() names what makes it ask again.
    explicit DeviceStatusList(Fetch fetch, QObject *parent = nullptr);
    template <typename Sender, typename Signal> void followChanges(Sender *sender, Signal signal) {
        connect(sender, signal, this, [this] { refresh(); });
    }

    const AsyncValue<QList<DeviceStatus>> &value() const { return m_value; }
    // Asks the server again; an answer to an older request arriving later is dropped.
    void refresh();

  signals:
    void changed();

  private:
    QCoro::Task<void> fetch(std::uint64_t request);
    void publish(AsyncValue<QList<DeviceStatus>> value);

    Fetch m_fetch;
    std::uint64_t m_request = 0;
    AsyncValue<QList<DeviceStatus>> m_value;
};

// The status of one device, selected from a status list: loading with it, in the error state when
// the list failed or holds no status of that device; `changed` only when the selection changes.
class DeviceStatusHolder : public QObject {
    Q_OBJECT
  public:
    DeviceStatusHolder(std::shared_ptr<DeviceStatusList> list, std::int64_t deviceIndex,
                       QObject *parent = nullptr);
    // The status of that device of the current vault.
    static std::unique_ptr<DeviceStatusHolder> deviceStatus(AppContext &app,
                                                            std::int64_t deviceIndex);

    const AsyncValue<DeviceStatus> &value() const { return m_value; }
    std::int64_t deviceIndex() const { return m_deviceIndex; }

  signals:
    void changed();

  private:
    void select();

    std::shared_ptr<DeviceStatusList> m_list;
    std::int64_t m_deviceIndex;
    AsyncValue<DeviceStatus> m_value;
};

// Whether `deviceIndex` is this device's own index in the current personal vault; false while it
// is locked. Computed again only when the current vault changes.
[[nodiscard]] bool isCurrentDevice(AppContext &app, std::int64_t deviceIndex);

} // namespace trelvane::app
