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

const QColor kTileDangerOrange(0xF6, 0xA4, 0x00);
const QColor kTileCurrentTeal(0x00, 0xAB, 0xA9);
const QColor kTileRevokeRed(0xB0, 0x00, 0x20);
const QColor kTileLineGrey(0x5F, 0x63, 0x68);
const QColor kTileDividerGrey(0xE0, 0xE0, 0xE0);

constexpr int kTilePadding = 12;
constexpr int kTileIconSize = 28;
constexpr int kTileTextLeft = 16 + kTileIconSize + 16;
constexpr int kTileNamePixels = 15;
constexpr int kTileLinePixels = 12;
constexpr int kDeviceFabSize = 56;
// Kept free under the last tile so that the floating button never hides it.
constexpr int kDeviceListBottomRoom = 128;

QFont deviceNameFont(const QFont &base) {
    QFont font = base;
    font.setPixelSize(kTileNamePixels);
    font.setBold(true);
    return font;
}

QFont deviceLineFont(const QFont &base) {
    QFont font = base;
    font.setPixelSize(kTileLinePixels);
    font.setBold(false);
    return font;
}

// A ring with a bar across it: removes something for good.
QIcon deviceRemovalIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(controlIcons::roundPen(c, 0.08));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(0.12, 0.12, 0.76, 0.76));
        painter.drawLine(QPointF(0.32, 0.5), QPointF(0.68, 0.5));
    });
}

QString currentDeviceMarker() {
    return QStringLiteral(" (") + PersoDeviceListModel::tr("current") + QStringLiteral(")");
}

// The revocation by the vault's engine: a removal event, a synchronisation, then the server.
QCoro::Task<void> revokeDeviceOf(CoreContext &core, std::int64_t vaultIndex,
                                 std::int64_t deviceIndex) {
    const std::shared_ptr<PersoVaultOrchestrator> vault =
        TrelvaneCore::instance(core).personalVault(vaultIndex);
    co_await vault->revokeDevice(deviceIndex);
}

} // namespace

DeviceListClock &deviceListClock() {
    static DeviceListClock clock = [] { return QDateTime::currentDateTimeUtc(); };
    return clock;
}

// --- sources -------------------------------------------------------------------------------------

PersoDeviceSources PersoDeviceSources::of(AppContext &app) {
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

void PersoDeviceListModel::setDevices(const QList<Device> &devices) {
    // Most new states of the vault leave its devices as they were: the tiles stay.
    if (static_cast<qsizetype>(m_rows.size()) == devices.size() &&
        std::equal(devices.cbegin(), devices.cend(), m_rows.cbegin(),
                   [](const Device &device, const Row &row) { return device == row.device; })) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(devices.size());
    for (const Device &device : devices) {
        Row row;
        row.device = device;
        row.isCurrent = m_isCurrent && m_isCurrent(device.index);
        row.status = std::make_unique<DeviceStatusHolder>(m_statuses, device.index);
        DeviceStatusHolder *holder = row.status.get();
        connect(holder, &DeviceStatusHolder::changed, this,
                [this, holder] { statusChanged(holder); });
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

void PersoDeviceListModel::statusChanged(DeviceStatusHolder *holder) {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].status.get() == holder) {
            const QModelIndex changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed);
            return;
        }
    }
}

void PersoDeviceListModel::refreshRelativeTimes() {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].status->value().hasData()) {
            const QModelIndex changed = index(static_cast<int>(i));
            emit dataChanged(changed, changed, {LinesRole, Qt::AccessibleTextRole});
        }
    }
}

int PersoDeviceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QStringList PersoDeviceListModel::statusLines(const DeviceStatus &status, const QDateTime &now) {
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
    const auto lines = [&] {
        // Not fetched yet, failed, or not listed by the server: the same line.
        return status.hasData() ? statusLines(*status.data, deviceListClock()())
                                : QStringList{tr("Missing status")};
    };
    switch (role) {
    case Qt::DisplayRole:
        return row.device.name;
    case DeviceIndexRole:
        return QVariant::fromValue<qint64>(row.device.index);
    case IsCurrentRole:
        return row.isCurrent;
    case HasStatusRole:
        return status.hasData();
    case LinesRole:
        return lines();
    case Qt::AccessibleTextRole:
        return row.device.name + (row.isCurrent ? currentDeviceMarker() : QString()) +
               QStringLiteral(", ") + lines().join(QStringLiteral(", "));
    default:
        return {};
    }
}

// --- the tile ------------------------------------------------------------------------------------

int PersoDeviceTile::rowHeight(int lineCount) {
    const QFont base;
    const int name = QFontMetrics(deviceNameFont(base)).height();
    const int line = QFontMetrics(deviceLineFont(base)).height();
    return std::max(kTilePadding + name + 2 + lineCount * line + kTilePadding, 56);
}

QRect PersoDeviceTile::menuRect(const QRect &row) {
    return QRect(row.right() - kMenuWidth - 4, row.top(), kMenuWidth, row.height());
}

QSize PersoDeviceTile::sizeHint(const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const int lines =
        static_cast<int>(index.data(PersoDeviceListModel::LinesRole).toStringList().size());
    return QSize(option.rect.width(), rowHeight(lines));
}

void PersoDeviceTile::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_HasFocus) {
        painter->fillRect(row, QColor(0x2C, 0x53, 0x84, 20));
    }
    const bool current = index.data(PersoDeviceListModel::IsCurrentRole).toBool();
    const bool hasStatus = index.data(PersoDeviceListModel::HasStatusRole).toBool();
    const QStringList lines = index.data(PersoDeviceListModel::LinesRole).toStringList();

    Assets::icons::devices.paint(*painter,
                                 QRectF(row.left() + 16, row.center().y() - kTileIconSize / 2.0,
                                        kTileIconSize, kTileIconSize),
                                 colors::primary);

    const int left = row.left() + kTileTextLeft;
    const int right = current ? row.right() - 16 : menuRect(row).left() - 4;
    const int width = std::max(0, right - left);
    const QFont nameFont = deviceNameFont(option.font);
    const QFont lineFont = deviceLineFont(option.font);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics lineMetrics(lineFont);
    const int textHeight =
        nameMetrics.height() + 2 + static_cast<int>(lines.size()) * lineMetrics.height();
    int top = row.top() + (row.height() - textHeight) / 2;

    // The name, then " (current)" in the regular weight.
    const QString marker = current ? currentDeviceMarker() : QString();
    const int markerWidth = QFontMetrics(lineFont).horizontalAdvance(marker);
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                Qt::ElideRight, std::max(0, width - markerWidth));
    painter->setFont(nameFont);
    painter->setPen(colors::primary);
    const QRect nameRect(left, top, nameMetrics.horizontalAdvance(name), nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (current) {
        QFont markerFont = nameFont;
        markerFont.setBold(false);
        painter->setFont(markerFont);
        painter->setPen(kTileCurrentTeal);
        painter->drawText(QRect(nameRect.right() + 1, top, width, nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, marker);
    }
    top += nameMetrics.height() + 2;
    painter->setFont(lineFont);
    painter->setPen(hasStatus ? kTileLineGrey : kTileDangerOrange);
    for (const QString &line : lines) {
        painter->drawText(QRect(left, top, width, lineMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          lineMetrics.elidedText(line, Qt::ElideRight, width));
        top += lineMetrics.height();
    }

    if (!current) {
        const QRect menu = menuRect(row);
        Assets::icons::moreVert.paint(
            *painter, QRectF(menu.center().x() - 12, menu.center().y() - 12, 24, 24),
            colors::primary);
    }
    // A thin divider between tiles.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QPen(kTileDividerGrey, 1));
        painter->drawLine(row.left() + kTileTextLeft, row.bottom(), row.right(), row.bottom());
    }
    painter->restore();
}

bool PersoDeviceTile::editorEvent(QEvent *event, QAbstractItemModel *model,
                                  const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton ||
        index.data(PersoDeviceListModel::IsCurrentRole).toBool() ||
        !menuRect(option.rect).contains(mouse->position().toPoint())) {
        return false;
    }
    emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    return true;
}

// --- the list widget -----------------------------------------------------------------------------

PersoDeviceListWidget::PersoDeviceListWidget(QWidget *parent) : QListView(parent) {
    setObjectName(QStringLiteral("persoDevices"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void PersoDeviceListWidget::fitToRows() {
    int height = 0;
    if (QAbstractItemModel *rows = model()) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            height += sizeHintForRow(row);
        }
    }
    setFixedHeight(height + 2 * frameWidth());
}

void PersoDeviceListWidget::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->key() == Qt::Key_Menu) {
        emit menuKeyPressed(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

void PersoDeviceListWidget::contextMenuEvent(QContextMenuEvent *event) {
    // Shift+F10 on the focused row; a right click on a row.
    const QModelIndex at = event->reason() == QContextMenuEvent::Keyboard
                               ? currentIndex()
                               : indexAt(viewport()->mapFrom(this, event->pos()));
    if (at.isValid()) {
        emit menuKeyPressed(at.row());
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

// --- the view ------------------------------------------------------------------------------------

PersoDeviceListView::PersoDeviceListView(AppContext &app, QWidget *parent)
    : PersoDeviceListView(app, PersoDeviceSources::of(app), parent) {
    // Every new state of the vault may add or remove a device.
    if (const auto vault = currentPersonalVault(app)) {
        connect(vault.get(), &PersoVaultOrchestrator::valueChanged, this,
                &PersoDeviceListView::reload);
    }
}

PersoDeviceListView::PersoDeviceListView(AppContext &app, PersoDeviceSources sources,
                                         QWidget *parent)
    : QWidget(parent), m_app(app), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("persoDeviceList"));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("persoDeviceListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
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

    m_danger = new AdviceTile(kTileDangerOrange, controlIcons::warningRounded(Qt::white),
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
    auto *tile = new PersoDeviceTile(m_list);
    m_list->setItemDelegate(tile);
    connect(tile, &PersoDeviceTile::menuRequested, this,
            [this](int row, QPoint at) { showMenu(row, at); });
    connect(m_list, &PersoDeviceListWidget::menuKeyPressed, this, &PersoDeviceListView::openMenuOf);
    // Tiles grow or shrink when their status arrives or goes.
    connect(m_model, &QAbstractItemModel::dataChanged, m_list, [this] { m_list->fitToRows(); });
    connect(m_model, &QAbstractItemModel::modelReset, m_list, [this] { m_list->fitToRows(); });
    column->addWidget(m_list);
    column->addSpacing(kDeviceListBottomRoom);
    column->addStretch();
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    m_connect = new QToolButton(this);
    m_connect->setObjectName(QStringLiteral("connectNewDevice"));
    m_connect->setToolTip(tr("Connect a new device"));
    m_connect->setAccessibleName(m_connect->toolTip());
    m_connect->setIcon(controlIcons::add(Qt::white));
    m_connect->setIconSize(QSize(28, 28));
    m_connect->setFixedSize(kDeviceFabSize, kDeviceFabSize);
    m_connect->setCursor(Qt::PointingHandCursor);
    m_connect->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
            .arg(colors::secondary.name())
            .arg(kDeviceFabSize / 2));
    connect(m_connect, &QToolButton::clicked, this,
            [this] { m_app.navigator().push(new ConnectNewDeviceScreen(m_app)); });

    reload();
    scheduleRefresh();
}

PersoDeviceListView::~PersoDeviceListView() = default;

void PersoDeviceListView::reload() {
    const QList<Device> devices = m_sources.devices ? m_sources.devices() : QList<Device>();
    m_danger->setVisible(needsMoreDevice(false, devices, {}));
    m_model->setDevices(devices);
}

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

void PersoDeviceListView::placeConnectButton() {
    m_connect->move(width() - kDeviceFabSize - 16, height() - kDeviceFabSize - 16);
    m_connect->raise();
}

void PersoDeviceListView::openMenuOf(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const QRect menu = PersoDeviceTile::menuRect(m_list->visualRect(m_model->index(row)));
    showMenu(row, m_list->viewport()->mapToGlobal(menu.bottomLeft()));
}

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
    connect(m_menu, &QMenu::aboutToHide, m_menu, &QObject::deleteLater);
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { color: %1; }").arg(kTileRevokeRed.name()));
    QAction *revoking = m_menu->addAction(deviceRemovalIcon(kTileRevokeRed), tr("Revoke device"));
    revoking->setObjectName(QStringLiteral("revokeDevice"));
    revoking->setData(static_cast<int>(PersoDeviceAction::revoke));
    connect(revoking, &QAction::triggered, this,
            [this, device] { runDetached(m_app.core(), revoke(device)); });
    m_menu->popup(globalPosition);
}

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
    auto asking = showConfirmationDialog(this, std::move(cancel), std::move(message),
                                         std::move(confirm), std::move(title));
    // The dialog is open now: its confirm button is the red one of a removal.
    if (Layer *dialog = app.layers().top()) {
        if (auto *button =
                dialog->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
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
    TrelvaneNotifications::success(tr("Done"));
}

} // namespace trelvane::app
