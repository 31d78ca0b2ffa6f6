#pragma once
// The devices tab of a professional vault: the devices the organisation authorised for the
// person, their renaming and revocation, and the set-up link for another device.
//
// For assistive technologies and journeys (English names):
// - the explanation label "This is the list of smartphones, tablets and computers from which you
//   are allowed to access your vault."; while the vault has a single device, the danger tile
//   named by its text "DANGER! you have not synced your vault on any other device. …";
// - while the list loads, the spinner "Loading"; after a failure, the labels "Unknown error" and
//   the error's text, and the push button "Retry";
// - the list "Authorized devices" (object "proDevices"), one list item per device in the server's
//   order, named "<device name>[ (current)], Type: <type>, OS: <os>, Trelvane version: <version>,
//   Added on: <date>";
// - a row's menu: a click on the dots at the row's right end (centred 26 pixels left of the
//   row's right edge, vertically centred), a right click on the row, or, with the row focused
//   (Tab into the list, arrow keys), the Menu key or Shift+F10. Its entries: "Edit device name"
//   (not on a vault shown read-only) and "Revoke device" (objects "ProDeviceAction.edit",
//   "ProDeviceAction.revoke"); pop-up menus are not in the tree: the entries are one under the
//   other, the first at the top;
// - renaming: the dialog "Type new device name" with its text field of that name (filled with
//   the current name; Enter saves), "CANCEL" and "SAVE"; the toast "Done", or
//   "Cannot rename device : …";
// - revoking: the dialog "Revoke <device name>" with "CANCEL" and "Revoke" (and, for the only
//   device, the danger "DANGER! this is your only device. …"); the toast "Done", or
//   "Cannot revoke <device name> : …"; revoking this device ends on the vault list without the
//   vault;
// - the floating push button "Connect a new device" (bottom right) opens the set-up link dialog
//   "Connect a new device" (its QR code, the address, "CANCEL" and "Url").

#include "app/features/devices/device_records.h"
#include "app/features/devices/device_tiles.h"

#include <QAbstractListModel>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace trelvane::app {

class AdviceTile;
class AppContext;

// The entries of a device tile's menu, in their order.
enum class ProDeviceAction { edit, revoke };
// "ProDeviceAction.edit", "ProDeviceAction.revoke": the object names of the menu's entries.
QString proDeviceActionName(ProDeviceAction action);

// Where the list comes from: the device lists of the engine (or the gallery's own), the vault
// whose list is shown, this device's id in it, whether the vault is shown read-only, and the
// vault's set-up link for another device.
struct ProDeviceSources {
    DeviceLists *lists = nullptr;
    std::function<std::int64_t()> vaultIndex;
    std::function<QString()> currentDeviceId;
    std::function<bool()> isReadOnly;
    std::function<QString()> setupUrl;

    // Those of the current vault of `app`.
    static ProDeviceSources of(AppContext &app);
};

// One row per authorised device, in the server's order.
class ProDeviceListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        DeviceIdRole = Qt::UserRole + 1,
        IsCurrentRole,
        // The four small lines, as shown.
        LinesRole,
    };

    explicit ProDeviceListModel(QObject *parent = nullptr);

    void setDevices(const QList<ProAuthorizedDevice> &devices, const QString &currentDeviceId);
    const QList<ProAuthorizedDevice> &devices() const { return m_devices; }
    const ProAuthorizedDevice &device(int row) const { return m_devices.at(row); }
    bool isCurrent(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // "Type: …", "OS: …", "Trelvane version: …", "Added on: …".
    static QStringList lines(const ProAuthorizedDevice &device);
    // " (current)".
    static QString currentMarker();

  private:
    QList<ProAuthorizedDevice> m_devices;
    QString m_currentDeviceId;
};

// Paints one device: the devices icon; the name in bold, " (current)" after it for this device;
// the four lines; the menu dots, on every tile.
class ProDeviceTile : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

  signals:
    void menuRequested(int row, QPoint globalPosition);
};

class ProDeviceListView : public QWidget {
    Q_OBJECT
  public:
    explicit ProDeviceListView(AppContext &app, QWidget *parent = nullptr);
    // Shows what `sources` give (the gallery's devices).
    ProDeviceListView(AppContext &app, ProDeviceSources sources, QWidget *parent = nullptr);
    ~ProDeviceListView() override;

    ProDeviceListModel *model() const { return m_model; }
    DeviceTileList *list() const { return m_list; }
    AdviceTile *dangerTile() const { return m_danger; }
    QWidget *loadingPage() const { return m_loading; }
    QWidget *errorPage() const { return m_error; }
    QWidget *dataPage() const { return m_data; }
    QLabel *errorText() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }
    QToolButton *connectButton() const { return m_connect; }
    // The menu of the tile opened last; null when none is open.
    QMenu *openMenu() const { return m_menu; }
    // Opens the menu of the tile at `row`, as a press on its dots does.
    void openMenuOf(int row);

    // Shows the list's state again (it arrived, failed or was forgotten).
    void reload();
    // The menu's entries, on the device they were chosen for.
    QCoro::Task<void> rename(ProAuthorizedDevice device);
    QCoro::Task<void> revoke(ProAuthorizedDevice device, bool onlyDevice);
    // The set-up link dialog of the shown vault.
    QCoro::Task<void> showSetupLink();

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void showMenu(int row, QPoint globalPosition);
    void placeConnectButton();
    void leaveRevokedVault(std::exception_ptr failure);

    AppContext &m_app;
    ProDeviceSources m_sources;
    ProDeviceListModel *m_model = nullptr;
    DeviceTileList *m_list = nullptr;
    AdviceTile *m_danger = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_data = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QToolButton *m_connect = nullptr;
    QPointer<QMenu> m_menu;
    // The revoked-device failure already acted upon: the list is rebuilt more than once.
    std::exception_ptr m_leftFor;
};

} // namespace trelvane::app
