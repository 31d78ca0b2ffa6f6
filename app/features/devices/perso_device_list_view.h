#pragma once
// The devices tab of a personal vault: the devices that hold a synchronised copy of the vault,
// their statuses, their revocation, and the way to connect a new device.

#include "app/features/devices/device_records.h"
#include "app/features/devices/device_tiles.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace trelvane {
class OneShotTimer;
}

namespace trelvane::app {

class AdviceTile;
class AppContext;

// Where the "Last active" phrases read the time; the wall clock unless a test replaces it.
using DeviceListClock = std::function<QDateTime()>;
DeviceListClock &deviceListClock();

// The entries of a device tile's menu.
enum class PersoDeviceAction { revoke };

// What the list shows, and where it comes from: the current vault's devices, their statuses on
// the personal-sync server and whether a device is this one. The gallery gives its own.
struct PersoDeviceSources {
    std::function<QList<Device>()> devices;
    std::shared_ptr<DeviceStatusList> statuses;
    std::function<bool(std::int64_t deviceIndex)> isCurrent;

    // Those of the current vault of `app`.
    static PersoDeviceSources of(AppContext &app);
};

// One row per device, in the vault's order, with the status selected for it. A row changes only
// when its own status changes; the "Last active" phrase is read again at each refresh.
class PersoDeviceListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        DeviceIndexRole = Qt::UserRole + 1,
        IsCurrentRole,
        HasStatusRole,
        // The status lines, or the missing-status line, as shown.
        LinesRole,
    };

    explicit PersoDeviceListModel(std::shared_ptr<DeviceStatusList> statuses,
                                  std::function<bool(std::int64_t)> isCurrent,
                                  QObject *parent = nullptr);
    ~PersoDeviceListModel() override;

    void setDevices(const QList<Device> &devices);
    const Device &device(int row) const { return m_rows.at(row).device; }
    // The "Last active" phrases of every row, read again from the clock.
    void refreshRelativeTimes();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The three lines of an available status: added on, last active at `now`, version.
    static QStringList statusLines(const DeviceStatus &status, const QDateTime &now);

  private:
    struct Row {
        Device device;
        bool isCurrent = false;
        std::unique_ptr<DeviceStatusHolder> status;
    };
    void statusChanged(DeviceStatusHolder *holder);

    std::shared_ptr<DeviceStatusList> m_statuses;
    std::function<bool(std::int64_t)> m_isCurrent;
    std::vector<Row> m_rows;
};

// Paints one device tile: the devices icon; the name in bold, " (current)" after it for this
// device; the status lines or "Missing status"; the menu button of the other devices.
class PersoDeviceTile : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kMenuWidth = deviceTiles::kMenuWidth;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static QRect menuRect(const QRect &row);
    static int rowHeight(int lineCount);

  signals:
    void menuRequested(int row, QPoint globalPosition);
};

// The rows of the personal devices.
class PersoDeviceListWidget : public DeviceTileList {
    Q_OBJECT
  public:
    explicit PersoDeviceListWidget(QWidget *parent = nullptr);
};

class PersoDeviceListView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 60'000;

    explicit PersoDeviceListView(AppContext &app, QWidget *parent = nullptr);
    // Shows what `sources` give (the gallery's devices).
    PersoDeviceListView(AppContext &app, PersoDeviceSources sources, QWidget *parent = nullptr);
    ~PersoDeviceListView() override;

    PersoDeviceListModel *model() const { return m_model; }
    PersoDeviceListWidget *list() const { return m_list; }
    AdviceTile *dangerTile() const { return m_danger; }
    QToolButton *connectButton() const { return m_connect; }
    // The menu of the tile opened last; null when none is open.
    QMenu *openMenu() const { return m_menu; }
    // Opens the menu of the tile at `row`, as a press on its menu button does; nothing for the
    // current device.
    void openMenuOf(int row);

    // Reads the devices again (the vault's state changed).
    void reload();
    // Asks to revoke `device`: the confirmation, then the revocation.
    QCoro::Task<void> revoke(Device device);

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void showMenu(int row, QPoint globalPosition);
    void placeConnectButton();
    void scheduleRefresh();

    AppContext &m_app;
    PersoDeviceSources m_sources;
    PersoDeviceListModel *m_model = nullptr;
    PersoDeviceListWidget *m_list = nullptr;
    AdviceTile *m_danger = nullptr;
    QToolButton *m_connect = nullptr;
    QPointer<QMenu> m_menu;
    std::unique_ptr<OneShotTimer> m_refresh;
};

} // namespace trelvane::app
