// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
#include "app/features/credentials/vault_access.h"
// which the context of its texts carries.
#include "perso_device_list_view.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/features/devices/connect_new_device_screen.h"
#include "app/l10n/translations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/relative_time.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/control_icons.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "trelvane_core.h"
#include "utils/timer_source.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace trelvane::app {

namespace {

// Used by both paint() and the accessible text, so the tile and a screen reader say the same
// thing. Only the word itself is translated, in the context of PersoDeviceListModel; the leading
// space and the parentheses are added here.
QString currentDeviceMarker() {
    return QStringLiteral(" (") + PersoDeviceListModel::tr("current") + QStringLiteral(")");
}

// The revocation by the vault's engine: a removal event, a synchronisation, then the server.
QCoro::Task<void> revokeDeviceOf(CoreContext &core, std::int64_t vaultIndex,
                                 std::int64_t deviceIndex) {
    // The shared pointer lives in the coroutine frame and keeps the orchestrator alive until the
    // awaited revocation ends, even if the core lets go of the vault meanwhile.
    const std::shared_ptr<PersoVaultOrchestrator> vault =
        TrelvaneCore::instance(core).personalVault(vaultIndex);
    co_await vault->revokeDevice(deviceIndex);
}

} // namespace

// Returns a reference to one static function object, so assigning to it changes the time that
// every later call of data() reads. It must hold a callable, since data() calls it without a test.
DeviceListClock &deviceListClock() {
    static DeviceListClock clock = [] { return QDateTime::currentDateTimeUtc(); };
    return clock;
}

// --- sources -------------------------------------------------------------------------------------

PersoDeviceSources PersoDeviceSources::of(AppContext &app) {
    // The lambdas keep this pointer and run at each call, not now, so `app` must outlive the
    // sources and every view that holds them.
    AppContext *context = &app;
    PersoDeviceSources sources;
    sources.devices = [context] { return persoDeviceList(*context); };
    sources.statuses = DeviceStatusList::of(app);
    sources.isCurrent = [context](std::int64_t deviceIndex) {
        return isCurrentDevice(*context, deviceIndex);
    };
    return sources;
}

// --- the model -----------------------------------------------------------------------------------

PersoDeviceListModel::PersoDeviceListModel(std::shared_ptr<DeviceStatusList> statuses,
                                           std::function<bool(std::int64_t)> isCurrent,
                                           QObject *parent)
    : QAbstractListModel(parent), m_statuses(std::move(statuses)),
      m_isCurrent(std::move(isCurrent)) {}

PersoDeviceListModel::~PersoDeviceListModel() = default;

// Replaces the whole list or does nothing: a difference in count, order or content resets the
// model. Going from phone, laptop to laptop, phone keeps the size at 2, but the comparison fails
// on the first row and all the rows are rebuilt, with new status holders.
void PersoDeviceListModel::setDevices(const QList<Device> &devices) {
    // Most new states of the vault leave its devices as they were: the tiles stay.
    if (static_cast<qsizetype>(m_rows.size()) == devices.size() &&
        std::equal(devices.cbegin(), devices.cend(), m_rows.cbegin(),
                   [](const Device &device, const Row &row) { return device == row.device; })) {
        return;
    }
    beginResetModel();
    // Destroys the old holders, and their connections with them, so no lambda made below is left
    // with a dangling holder.
    m_rows.clear();
    m_rows.reserve(devices.size());
    for (const Device &device : devices) {
        Row row;
        row.device = device;
        // Asked once per reset and kept in the row. An answer that changes later is not seen until
        // the devices themselves change. Without a function, no row is the current one.
        row.isCurrent = m_isCurrent && m_isCurrent(device.index);
        row.status = std::make_unique<DeviceStatusHolder>(m_statuses, device.index);
        // The holder is on the heap, so its address stays the same when the row is moved into the
        // vector. That address identifies the row later, which spares the lambda a row number.
        DeviceStatusHolder *holder = row.status.get();
        connect(holder, &DeviceStatusHolder::changed, this,
                [this, holder] { statusChanged(holder); });
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

// Finds the row by the address of its holder and announces it with no role list, which means that
// all its roles may have changed. The view answers with fitToRows(), as the tile may go from one
// line to three or back.
void PersoDeviceListModel::statusChanged(DeviceStatusHolder *holder) {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].status.get() == holder) {
            const QModelIndex changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed);
            return;
        }
    }
}

// Announces only the rows that have a status, since "Missing status" contains no time. Nothing is
// stored: the views ask data() again, which reads the clock and builds the phrases anew.
void PersoDeviceListModel::refreshRelativeTimes() {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].status->value().hasData()) {
            const QModelIndex changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed, {LinesRole, Qt::AccessibleTextRole});
        }
    }
}

// A flat list: a valid parent is a device, which has no children.
int PersoDeviceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

// Takes `now` as an argument instead of reading the clock, so the result depends on it and not on
// the moment of the call. The number of strings returned sets the height of the tile through
// sizeHint().
QStringList PersoDeviceListModel::statusLines(const DeviceStatus &status, const QDateTime &now) {
    // The date is taken after the conversion to local time, as the day can differ: 23:30 UTC on 1
    // May is already 2 May where local time is two hours ahead.
    const QDate added = status.createdAt.toQDateTime().toLocalTime().date();
    return {tr("Added on: %1").arg(formatShortDate(added)),
            tr("Last active %1").arg(relativeTimePhrase(status.activeAt.toQDateTime(), now)),
            tr("Trelvane version: %1").arg(status.appVersion)};
}

QVariant PersoDeviceListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row &row = m_rows.at(static_cast<std::size_t>(index.row()));
    const AsyncValue<DeviceStatus> &status = row.status->value();
    // A lambda, so that the dates and phrases are built only for the two roles that need them and
    // not for each name or flag the views ask for.
    const auto lines = [&] {
        // Not fetched yet, failed, or not listed by the server: the same line.
        return status.hasData() ? statusLines(*status.data, deviceListClock()())
                                : QStringList{tr("Missing status")};
    };
    switch (role) {
    case Qt::DisplayRole:
        return row.device.name;
    case DeviceIndexRole:
        // Stored explicitly as qint64 because std::int64_t is a different type on some platforms,
        // and the variant should hold the same one everywhere.
        return QVariant::fromValue<qint64>(row.device.index);
    case IsCurrentRole:
        return row.isCurrent;
    case HasStatusRole:
        return status.hasData();
    case LinesRole:
        return lines();
    case Qt::AccessibleTextRole:
        // Joins what the tile shows into one sentence. This device without a status, named Phone,
        // reads "Phone (current), Missing status" in English.
        return row.device.name + (row.isCurrent ? currentDeviceMarker() : QString()) +
               QStringLiteral(", ") + lines().join(QStringLiteral(", "));
    default:
        return {};
    }
}

// --- the tile ------------------------------------------------------------------------------------

int PersoDeviceTile::rowHeight(int lineCount) {
    return deviceTiles::rowHeight(lineCount);
}

QRect PersoDeviceTile::menuRect(const QRect &row) {
    return deviceTiles::menuRect(row);
}

QSize PersoDeviceTile::sizeHint(const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    // Counts the same LinesRole that paint() draws, so the height and the text agree: three lines
    // with a status, one without. The count changes when a status arrives, which is why the list
    // must be fitted again.
    const int lines =
        static_cast<int>(index.data(PersoDeviceListModel::LinesRole).toStringList().size());
    return QSize(option.rect.width(), rowHeight(lines));
}

void PersoDeviceTile::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    const bool current = index.data(PersoDeviceListModel::IsCurrentRole).toBool();
    deviceTiles::Look look;
    look.name = index.data(Qt::DisplayRole).toString();
    look.currentMarker = current ? currentDeviceMarker() : QString();
    look.lines = index.data(PersoDeviceListModel::LinesRole).toStringList();
    // Orange marks the missing-status line; a real status is grey.
    look.lineColor = index.data(PersoDeviceListModel::HasStatusRole).toBool()
                         ? deviceTiles::kLineGrey
                         : deviceTiles::kDangerOrange;
    // This device cannot be revoked from here: no menu.
    look.hasMenu = !current;
    // A divider separates two tiles, so the last has none: with 3 rows, row 1 gives 2 < 3 and row
    // 2 gives 3 < 3.
    deviceTiles::paint(painter, option, look, index.row() + 1 < index.model()->rowCount());
}

// The menu dots are painted, not a widget, so the click is recognised here by its position.
// Returning true tells the view that the event is handled; false leaves it to the view.
bool PersoDeviceTile::editorEvent(QEvent *event, QAbstractItemModel *model,
                                  const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    // This cast relies on the type test above: a mouse release is delivered as a QMouseEvent.
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The current device has no dots, so a click where they would be must not open a menu. The
    // position and option.rect are both in the coordinates of the list's viewport, which makes
    // them comparable.
    if (mouse->button() != Qt::LeftButton ||
        index.data(PersoDeviceListModel::IsCurrentRole).toBool() ||
        !menuRect(option.rect).contains(mouse->position().toPoint())) {
        return false;
    }
    // Sent in screen coordinates, which QMenu::popup() expects.
    emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    return true;
}

// --- the list widget -----------------------------------------------------------------------------

PersoDeviceListWidget::PersoDeviceListWidget(QWidget *parent) : DeviceTileList(parent) {
    setObjectName(QStringLiteral("persoDevices"));
}

// --- the view ------------------------------------------------------------------------------------

PersoDeviceListView::PersoDeviceListView(AppContext &app, QWidget *parent)
    : PersoDeviceListView(app, PersoDeviceSources::of(app), parent) {
    // Every new state of the vault may add or remove a device.
    if (const auto vault = currentPersonalVault(app)) {
        // The delegated constructor has already loaded the list once; this keeps it up to date.
        // The connection is to the vault that is current now, and ends with this view or that
        // vault. Without a vault nothing is connected and reload() is left to callers.
        connect(vault.get(), &PersoVaultOrchestrator::valueChanged, this,
                &PersoDeviceListView::reload);
    }
}

// Builds the page from top to bottom, connects the model to the list, and only then loads the
// devices, because reload() writes to the danger tile and the model, and the first reset must
// already find its connection to fitToRows().
PersoDeviceListView::PersoDeviceListView(AppContext &app, PersoDeviceSources sources,
                                         QWidget *parent)
    : QWidget(parent), m_app(app), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("persoDeviceList"));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("persoDeviceListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport and the explanation wraps, so there is nothing
    // to scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    auto *explanation =
        new QLabel(tr("This is the list of smartphones, tablets and computers that have a "
                      "synchronized copy of your vault."),
                   content);
    explanation->setObjectName(QStringLiteral("persoDeviceListExplanation"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    QFont small = explanation->font();
    small.setPixelSize(12);
    explanation->setFont(small);
    column->addWidget(explanation);

    m_danger = new AdviceTile(deviceTiles::kDangerOrange, controlIcons::warningRounded(Qt::white),
                              tr("DANGER! you have not synced your vault on any other device. If "
                                 "there is a problem with this device, your data will be lost "
                                 "forever."),
                              Qt::white, 12, content);
    m_danger->setObjectName(QStringLiteral("persoDeviceDanger"));
    m_danger->setAccessibleName(m_danger->textLabel()->text());
    column->addWidget(m_danger);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    column->addWidget(divider);

    m_model = new PersoDeviceListModel(m_sources.statuses, m_sources.isCurrent, this);
    m_list = new PersoDeviceListWidget(content);
    m_list->setAccessibleName(tr("Synchronized devices"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is given as the parent that
    // deletes it.
    auto *tile = new PersoDeviceTile(m_list);
    m_list->setItemDelegate(tile);
    connect(tile, &PersoDeviceTile::menuRequested, this,
            [this](int row, QPoint at) { showMenu(row, at); });
    connect(m_list, &PersoDeviceListWidget::menuKeyPressed, this, &PersoDeviceListView::openMenuOf);
    // Gives assistive tools the same menu as the mouse and the keyboard. hasMenu repeats the rule
    // of paint(): every device but the current one.
    setAccessibleRows(
        m_list,
        {.showMenu = [this](int row) { openMenuOf(row); },
         .hasMenu =
             [this](int row) {
                 return !m_model->index(row).data(PersoDeviceListModel::IsCurrentRole).toBool();
             }});
    // Tiles grow or shrink when their status arrives or goes.
    connect(m_model, &QAbstractItemModel::dataChanged, m_list, [this] { m_list->fitToRows(); });
    // Connected apart from dataChanged, since a reset does not emit that signal and the number of
    // rows may have changed.
    connect(m_model, &QAbstractItemModel::modelReset, m_list, [this] { m_list->fitToRows(); });
    column->addWidget(m_list);
    // The floating button covers the lowest 56 + 16 = 72 pixels of the view. With 128 kept free,
    // the last tile can be scrolled 56 pixels clear of it.
    column->addSpacing(deviceTiles::kBottomRoom);
    column->addStretch();
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // A child of the view and not of the scrolled content, so it stays in its corner while the
    // page moves. It is in no layout; placeConnectButton() positions it.
    m_connect = new QToolButton(this);
    m_connect->setObjectName(QStringLiteral("connectNewDevice"));
    m_connect->setToolTip(tr("Connect a new device"));
    m_connect->setAccessibleName(m_connect->toolTip());
    m_connect->setIcon(controlIcons::add(Qt::white));
    m_connect->setIconSize(QSize(28, 28));
    m_connect->setFixedSize(deviceTiles::kFabSize, deviceTiles::kFabSize);
    m_connect->setCursor(Qt::PointingHandCursor);
    // A radius of half the side, 56 / 2 = 28, turns the square button into a circle.
    m_connect->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
            .arg(colors::secondary.name())
            .arg(deviceTiles::kFabSize / 2));
    connect(m_connect, &QToolButton::clicked, this,
            [this] { m_app.navigator().push(new ConnectNewDeviceScreen(m_app)); });

    reload();
    scheduleRefresh();
}

// Defined here because the header only declares OneShotTimer, and the unique_ptr member needs the
// complete type to delete it.
PersoDeviceListView::~PersoDeviceListView() = default;

// Sources without a device function count as an empty list. The danger tile is decided at each
// call, while setDevices() may find the list unchanged and leave the tiles alone.
void PersoDeviceListView::reload() {
    const QList<Device> devices = m_sources.devices ? m_sources.devices() : QList<Device>();
    m_danger->setVisible(needsMoreDevice(false, devices, {}));
    m_model->setDevices(devices);
}

// Repeats by starting a new one-shot timer from the callback of the last, once every 60,000 ms, a
// minute. The call must stay last in the lambda: it replaces m_refresh, whose callback is still
// running.
void PersoDeviceListView::scheduleRefresh() {
    m_refresh = m_app.timers().startOneShot(std::chrono::milliseconds(kRefreshMs), [this] {
        m_model->refreshRelativeTimes();
        scheduleRefresh();
    });
}

void PersoDeviceListView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeConnectButton();
}

// Keeps the button 16 pixels from the right and bottom edges: in a view of 400 by 600 its corner
// goes to 400 - 56 - 16 = 328 and 600 - 56 - 16 = 528. Raising it keeps it above the scroll area.
void PersoDeviceListView::placeConnectButton() {
    m_connect->move(width() - deviceTiles::kFabSize - 16, height() - deviceTiles::kFabSize - 16);
    m_connect->raise();
}

// The way in for the keyboard and assistive tools, which have no click position: the menu opens at
// the bottom left of the dots. A row outside the list is ignored.
void PersoDeviceListView::openMenuOf(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const QRect menu = PersoDeviceTile::menuRect(m_list->visualRect(m_model->index(row)));
    showMenu(row, m_list->viewport()->mapToGlobal(menu.bottomLeft()));
}

// Every path to the menu ends here, so the current device is refused here too; openMenuOf() does
// not test for it. The row must exist, as device(row) is read below.
void PersoDeviceListView::showMenu(int row, QPoint globalPosition) {
    if (m_model->index(row).data(PersoDeviceListModel::IsCurrentRole).toBool()) {
        return;
    }
    if (m_menu) {
        m_menu->close();
    }
    // The entry acts on the device the menu was opened for, whatever the list became meanwhile.
    const Device device = m_model->device(row);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("persoDeviceMenu"));
    // The menu hides before the chosen entry is triggered, so it may only be deleted later;
    // deleting it at once would destroy the action too early. Once it is gone, the QPointer m_menu
    // reads as null.
    connect(m_menu, &QMenu::aboutToHide, m_menu, &QObject::deleteLater);
    m_menu->setStyleSheet(
        QStringLiteral("QMenu::item { color: %1; }").arg(deviceTiles::kRevokeRed.name()));
    QAction *revoking =
        m_menu->addAction(deviceTiles::removalIcon(deviceTiles::kRevokeRed), tr("Revoke device"));
    revoking->setObjectName(QStringLiteral("revokeDevice"));
    revoking->setData(static_cast<int>(PersoDeviceAction::revoke));
    // The device is captured by value, and the coroutine runs detached because a signal has nobody
    // to await it.
    connect(revoking, &QAction::triggered, this,
            [this, device] { runDetached(m_app.core(), revoke(device)); });
    m_menu->popup(globalPosition);
}

// Asks, revokes, then reports. The view can be deleted at each co_await, so `self` is tested after
// both of them before going on. The device is a by-value parameter, which keeps it in the
// coroutine frame for the whole run.
QCoro::Task<void> PersoDeviceListView::revoke(Device device) {
    QPointer<PersoDeviceListView> self = this;
    AppContext &app = m_app;
    QString cancel = tr("Cancel");
    QString message = tr("This device will no longer be able to synchronize with this vault but "
                         "this action will not delete the data stored locally on the device.\n\n"
                         "If you fear your data may have been compromised, do change all your "
                         "passwords as soon as possible after the revocation.");
    QString confirm = tr("Revoke");
    std::optional<QString> title = tr("Revoke %1").arg(device.name);
    // The task is kept instead of awaited at once: it has already run as far as opening the
    // dialog, which leaves time to restyle the button before waiting for the answer.
    auto asking = showConfirmationDialog(this, std::move(cancel), std::move(message),
                                         std::move(confirm), std::move(title));
    // The dialog is open now: its confirm button is the red one of a removal.
    if (Layer *dialog = app.layers().top()) {
        if (auto *button =
                dialog->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
            // Qt does not apply a style sheet again when a dynamic property changes; unpolish and
            // polish make the button pick up the new variant.
            button->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) {
        co_return;
    }
    const std::int64_t vaultIndex = app.currentVault().index;
    auto revoking = revokeDeviceOf(app.core(), vaultIndex, device.index);
    // A failure comes back as an Outcome and not as an exception, so it is handled by a plain test
    // below.
    const Outcome<void> outcome = co_await runWithLoading(std::move(revoking));
    if (!self) {
        co_return;
    }
    if (outcome.isFailure()) {
        // The error's own text, as the engine or the server gave it.
        TrelvaneNotifications::error(
            tr("Cannot revoke %1 : %2").arg(device.name, outcome.failure().exception().toString()));
        co_return;
    }
    // The list is not reloaded here. With the current vault's own sources, reload() follows from
    // the vault's valueChanged signal.
    TrelvaneNotifications::success(tr("Done"));
}

} // namespace trelvane::app
