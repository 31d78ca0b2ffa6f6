// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
#include "app/features/credentials/vault_access.h"
// which the context of its texts carries.
#include "pro_device_list_view.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/l10n/translations.h"
#include "app/links/trelvane_links.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/control_icons.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace trelvane::app {

namespace {

const QColor kProListErrorRed(0xB0, 0x00, 0x20);

// Turns an index that no longer exists into null, so that the sources can answer with an empty or
// false value. Other exceptions still pass. The two operations below look the vault up themselves,
// because there a missing vault has to be reported.
std::shared_ptr<RedEvoraOrchestrator> proListVault(CoreContext &core, std::int64_t index) {
    try {
        return TrelvaneCore::instance(core).redEvora(index);
    } catch (const std::out_of_range &) {
        return nullptr;
    }
}

// The engine's operations on the vault at `vaultIndex`; a vault gone meanwhile is a failure.
QCoro::Task<void> renameProDevice(CoreContext &core, std::int64_t vaultIndex, QString deviceId,
                                  QString newName) {
    // Held in the coroutine frame, so the orchestrator lives until the awaited operation ends. An
    // exception from the lookup stays in the task and reaches whoever awaits it.
    const std::shared_ptr<RedEvoraOrchestrator> vault =
        TrelvaneCore::instance(core).redEvora(vaultIndex);
    co_await vault->renameDevice(std::move(deviceId), std::move(newName));
}

QCoro::Task<void> revokeProDevice(CoreContext &core, std::int64_t vaultIndex, QString deviceId) {
    const std::shared_ptr<RedEvoraOrchestrator> vault =
        TrelvaneCore::instance(core).redEvora(vaultIndex);
    co_await vault->revokeDeviceAuthenticated(std::move(deviceId));
}

// Back to the vault list, and the vault removed from this device without telling its server
// (which no longer knows this device, or is told by the revocation itself).
void leaveProVaultForList(AppContext &app, std::int64_t vaultIndex) {
    // The screens are closed before the vault they show is removed. This can delete the view that
    // asked for it, so the rest relies on `app` and the index alone.
    app.navigator().popToRoot();
    CoreContext &core = app.core();
    // Without a running core there is nothing to delete, and only the navigation happens. The
    // deletion is detached, since this plain function cannot await it.
    if (auto running = core.registry().tryGet<TrelvaneCore>()) {
        runDetached(core, running->vaultList().deleteRedEvoraWithoutRevocation(vaultIndex));
    }
}

// The type behind an exception_ptr can only be learnt by throwing it again. The pointer must not
// be null, which reload() tests first; every other exception type is caught and gives false.
bool isProDeviceRevoked(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProDeviceRevokedException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Gives the object names of the menu entries. The switch has no default, so a compiler that checks
// enum switches can point out a new action without a name; the empty string is for values outside
// the enum.
QString proDeviceActionName(ProDeviceAction action) {
    switch (action) {
    case ProDeviceAction::edit:
        return QStringLiteral("ProDeviceAction.edit");
    case ProDeviceAction::revoke:
        return QStringLiteral("ProDeviceAction.revoke");
    }
    return {};
}

// --- sources -------------------------------------------------------------------------------------

ProDeviceSources ProDeviceSources::of(AppContext &app) {
    // Captured by the lambdas below, which look up the current vault at each call. The application
    // context must therefore outlive these sources.
    AppContext *context = &app;
    ProDeviceSources sources;
    // A plain pointer to lists that belong elsewhere; the view does not own or delete them.
    sources.lists = &DeviceLists::of(app.core());
    sources.vaultIndex = [context] { return context->currentVault().index; };
    // Empty when the vault is gone, which the model and revoke() take as "no device is the current
    // one".
    sources.currentDeviceId = [context] {
        const auto vault = proListVault(context->core(), context->currentVault().index);
        return vault ? vault->description().deviceId() : QString();
    };
    // False for a vault that is not professional or no longer exists. The order matters: the
    // pointer is tested before it is used.
    sources.isReadOnly = [context] {
        const CurrentVault current = context->currentVault();
        const auto vault = proListVault(context->core(), current.index);
        return current.isPro && vault && vault->isReadOnly();
    };
    // Without a running core the link is empty, and showSetupLink() passes it to the dialog as it
    // is.
    sources.setupUrl = [context] {
        CoreContext &core = context->core();
        const auto running = core.registry().tryGet<TrelvaneCore>();
        return running
                   ? TrelvaneLinks::proSetupUrl(running->vaultList(), context->currentVault().index)
                   : QString();
    };
    return sources;
}

// --- the model -----------------------------------------------------------------------------------

ProDeviceListModel::ProDeviceListModel(QObject *parent) : QAbstractListModel(parent) {}

// The current id is compared as well as the devices, because a new id moves the " (current)"
// marker even when the list is the same. A real change resets the whole model; an unchanged list
// emits nothing.
void ProDeviceListModel::setDevices(const QList<ProAuthorizedDevice> &devices,
                                    const QString &currentDeviceId) {
    if (devices == m_devices && currentDeviceId == m_currentDeviceId) {
        return;
    }
    beginResetModel();
    m_devices = devices;
    m_currentDeviceId = currentDeviceId;
    endResetModel();
}

// Accepts any row and answers false outside the list. The test for an empty id keeps an unknown
// current device from matching a device whose own id is empty.
bool ProDeviceListModel::isCurrent(int row) const {
    return row >= 0 && row < m_devices.size() && !m_currentDeviceId.isEmpty() &&
           m_devices.at(row).deviceId == m_currentDeviceId;
}

int ProDeviceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_devices.size());
}

// Always four lines, so all the professional tiles are equally tall. None of them depends on the
// present time, which is why this view needs no refresh timer.
QStringList ProDeviceListModel::lines(const ProAuthorizedDevice &device) {
    // Converted to local time before the date is taken: 23:30 UTC on 1 May is shown as 2 May where
    // local time is two hours ahead.
    const QDate added = device.createdAt.toQDateTime().toLocalTime().date();
    return {tr("Type: %1").arg(device.deviceType), tr("OS: %1").arg(device.osNameAndVersion),
            tr("Trelvane version: %1").arg(device.appVersion),
            tr("Added on: %1").arg(formatShortDate(added))};
}

// Shared by the accessible text and the tile's painting, so both mark this device with the same
// words.
QString ProDeviceListModel::currentMarker() {
    return QStringLiteral(" (") + tr("current") + QStringLiteral(")");
}

QVariant ProDeviceListModel::data(const QModelIndex &index, int role) const {
    // An invalid index, or a row past the end, gets an empty variant instead of reading outside
    // the list.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ProAuthorizedDevice &device = m_devices.at(index.row());
    const bool current = isCurrent(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return device.deviceName;
    case DeviceIdRole:
        return device.deviceId;
    case IsCurrentRole:
        return current;
    case LinesRole:
        return lines(device);
    case Qt::AccessibleTextRole:
        // One sentence for a screen reader: the name, the marker if this is the current device,
        // then the four lines separated by commas.
        return device.deviceName + (current ? currentMarker() : QString()) + QStringLiteral(", ") +
               lines(device).join(QStringLiteral(", "));
    default:
        return {};
    }
}

// --- the tile ------------------------------------------------------------------------------------

QSize ProDeviceTile::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Counted from the same role that paint() draws, so a line added to lines() makes the tile
    // taller with no change here.
    const int lines =
        static_cast<int>(index.data(ProDeviceListModel::LinesRole).toStringList().size());
    return QSize(option.rect.width(), deviceTiles::rowHeight(lines));
}

void ProDeviceTile::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const {
    deviceTiles::Look look;
    look.name = index.data(Qt::DisplayRole).toString();
    look.currentMarker = index.data(ProDeviceListModel::IsCurrentRole).toBool()
                             ? ProDeviceListModel::currentMarker()
                             : QString();
    look.lines = index.data(ProDeviceListModel::LinesRole).toStringList();
    // Unlike in the personal list, this device has a menu too: it can be renamed, and revoke()
    // handles its own revocation by leaving the vault.
    look.hasMenu = true;
    deviceTiles::paint(painter, option, look, index.row() + 1 < index.model()->rowCount());
}

// Recognises a click on the painted menu dots by its position. Events other than a mouse release
// go to the base class; a release elsewhere returns false and stays with the view.
bool ProDeviceTile::editorEvent(QEvent *event, QAbstractItemModel *model,
                                const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    // There is no test for the current device here, since every tile has its dots. The rectangle
    // and the position are both in viewport coordinates.
    if (mouse->button() != Qt::LeftButton ||
        !deviceTiles::menuRect(option.rect).contains(mouse->position().toPoint())) {
        return false;
    }
    emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    return true;
}

// --- the view ------------------------------------------------------------------------------------

ProDeviceListView::ProDeviceListView(AppContext &app, QWidget *parent)
    : ProDeviceListView(app, ProDeviceSources::of(app), parent) {}

// Builds the fixed top of the page, then a stack of three pages for loading, error and data, and
// connects everything before the first reload(), which uses all of these widgets. Sources without
// lists are allowed: reload() then returns at once.
ProDeviceListView::ProDeviceListView(AppContext &app, ProDeviceSources sources, QWidget *parent)
    : QWidget(parent), m_app(app), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("proDeviceListView"));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("proDeviceListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    auto *explanation =
        new QLabel(tr("This is the list of smartphones, tablets and computers from which you are "
                      "allowed to access your vault."),
                   content);
    explanation->setObjectName(QStringLiteral("proDeviceListExplanation"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    QFont small = explanation->font();
    small.setPixelSize(12);
    explanation->setFont(small);
    column->addWidget(explanation);

    m_danger = new AdviceTile(
        deviceTiles::kDangerOrange, controlIcons::warningRounded(Qt::white),
        tr("DANGER! you have not synced your vault on any other device. If there is a problem "
           "with this device, and if you've also forgotten your master password, your data will "
           "be lost forever."),
        Qt::white, 12, content);
    m_danger->setObjectName(QStringLiteral("proDeviceDanger"));
    m_danger->setAccessibleName(m_danger->textLabel()->text());
    column->addWidget(m_danger);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    column->addWidget(divider);

    // Only this part of the page changes with the state of the list; the explanation and the
    // danger tile stay outside it.
    m_pages = new QStackedWidget(content);
    m_pages->setObjectName(QStringLiteral("proDeviceListPages"));

    m_loading = new QWidget(m_pages);
    m_loading->setObjectName(QStringLiteral("proDeviceListLoading"));
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(0, 24, 0, 24);
    auto *spinner = new Loading(colors::primary, m_loading);
    spinner->setAccessibleName(tr("Loading"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_pages->addWidget(m_loading);

    m_error = new QWidget(m_pages);
    m_error->setObjectName(QStringLiteral("proDeviceListError"));
    auto *errorColumn = new QVBoxLayout(m_error);
    errorColumn->setContentsMargins(0, 16, 0, 16);
    errorColumn->setSpacing(12);
    const QString red = QStringLiteral("color: %1;").arg(kProListErrorRed.name());
    auto *unknown = new QLabel(tr("Unknown error"), m_error);
    unknown->setObjectName(QStringLiteral("proDeviceListUnknownError"));
    unknown->setTextFormat(Qt::PlainText);
    unknown->setAlignment(Qt::AlignCenter);
    unknown->setStyleSheet(red);
    errorColumn->addWidget(unknown);
    // Left empty here; reload() fills it with the translated failure. Plain text keeps markup
    // inside such a message from being interpreted.
    m_errorText = new QLabel(m_error);
    m_errorText->setObjectName(QStringLiteral("proDeviceListErrorText"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(red);
    errorColumn->addWidget(m_errorText);
    m_retry = new QPushButton(tr("Retry"), m_error);
    m_retry->setObjectName(QStringLiteral("proDeviceListRetry"));
    m_retry->setAccessibleName(m_retry->text());
    // Outlined: the teal border and text on nothing.
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: "
                                          "%1; border: 1px solid %1; padding: 6px 16px; }"
                                          "QPushButton:hover { background-color: "
                                          "rgba(0, 171, 169, 20); }")
                               .arg(colors::secondary.name()));
    // Only discards the list. The page changes when proDeviceListChanged arrives for this vault
    // and calls reload(), not from this handler.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_sources.lists && m_sources.vaultIndex) {
            m_sources.lists->invalidate(m_sources.vaultIndex());
        }
    });
    errorColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    errorColumn->addStretch();
    m_pages->addWidget(m_error);

    m_data = new QWidget(m_pages);
    m_data->setObjectName(QStringLiteral("proDeviceListData"));
    auto *dataColumn = new QVBoxLayout(m_data);
    dataColumn->setContentsMargins(0, 0, 0, 0);
    m_model = new ProDeviceListModel(this);
    m_list = new DeviceTileList(m_data);
    m_list->setObjectName(QStringLiteral("proDevices"));
    m_list->setAccessibleName(tr("Authorized devices"));
    m_list->setModel(m_model);
    // The list is the parent because setItemDelegate() does not take ownership.
    auto *tile = new ProDeviceTile(m_list);
    m_list->setItemDelegate(tile);
    connect(tile, &ProDeviceTile::menuRequested, this,
            [this](int row, QPoint at) { showMenu(row, at); });
    connect(m_list, &DeviceTileList::menuKeyPressed, this, &ProDeviceListView::openMenuOf);
    // No hasMenu rule is given, unlike in the personal list, since each row here has a menu.
    setAccessibleRows(m_list, {.showMenu = [this](int row) { openMenuOf(row); }});
    // A reset is the only way this model announces new contents, so it is the only signal that has
    // to fit the list to its rows.
    connect(m_model, &QAbstractItemModel::modelReset, m_list, [this] { m_list->fitToRows(); });
    dataColumn->addWidget(m_list);
    // The button takes 56 + 16 = 72 pixels at the bottom of the view, so 128 leaves 56 pixels
    // between it and the last tile once the page is scrolled to its end.
    dataColumn->addSpacing(deviceTiles::kBottomRoom);
    dataColumn->addStretch();
    m_pages->addWidget(m_data);

    column->addWidget(m_pages);
    column->addStretch();
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Belongs to the view and not to the scrolled content, so it does not move with the page. No
    // layout holds it; resizeEvent() puts it in its place.
    m_connect = new QToolButton(this);
    m_connect->setObjectName(QStringLiteral("connectNewDevice"));
    m_connect->setToolTip(tr("Connect a new device"));
    m_connect->setAccessibleName(m_connect->toolTip());
    m_connect->setIcon(controlIcons::add(Qt::white));
    m_connect->setIconSize(QSize(28, 28));
    m_connect->setFixedSize(deviceTiles::kFabSize, deviceTiles::kFabSize);
    m_connect->setCursor(Qt::PointingHandCursor);
    // Half of 56 is 28, the radius that makes the square button round.
    m_connect->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
            .arg(colors::secondary.name())
            .arg(deviceTiles::kFabSize / 2));
    connect(m_connect, &QToolButton::clicked, this,
            [this] { runDetached(m_app.core(), showSetupLink()); });

    if (m_sources.lists) {
        // The signal carries the index of the vault that changed, and this view answers only for
        // its own. That index is asked for again at each signal, so the comparison is with the
        // vault that is current then.
        connect(m_sources.lists, &DeviceLists::proDeviceListChanged, this,
                [this](std::int64_t vaultIndex) {
                    if (m_sources.vaultIndex && vaultIndex == m_sources.vaultIndex()) {
                        reload();
                    }
                });
    }
    reload();
}

ProDeviceListView::~ProDeviceListView() = default;

// Reads the state of the list once and shows the page that fits: loading, then error, then data.
// It runs at the start and at each change of this vault's list, so it must bear being called
// repeatedly with the same state.
void ProDeviceListView::reload() {
    if (!m_sources.lists || !m_sources.vaultIndex) {
        return;
    }
    const std::int64_t vaultIndex = m_sources.vaultIndex();
    const AsyncValue<QList<ProAuthorizedDevice>> value = m_sources.lists->proDeviceList(vaultIndex);
    // Decided before the page is chosen, because the tile is visible or hidden in the loading and
    // error states too.
    m_danger->setVisible(needsMoreDevice(true, {}, value));
    // Tested first, so a list that is being fetched shows the spinner whatever else the value
    // holds.
    if (value.isLoading()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (value.hasError()) {
        const std::exception_ptr failure = m_sources.lists->proDeviceListError(vaultIndex);
        // With no exception to translate, the text is empty and the page shows only "Unknown
        // error".
        m_errorText->setText(failure ? TrelvaneCoreExceptionTranslations::t(failure) : QString());
        m_pages->setCurrentWidget(m_error);
        // A revoked device leaves its vault once per failure. Exception pointers are equal when
        // they refer to the same exception object, so a second reload() with the same failure only
        // shows the error page. The pointer is noted before leaving, and the null test protects
        // isProDeviceRevoked().
        if (failure && failure != m_leftFor && isProDeviceRevoked(failure)) {
            m_leftFor = failure;
            leaveRevokedVault(failure);
        }
        return;
    }
    // A menu still open belongs to a row that may be gone or moved after the update.
    if (m_menu) {
        m_menu->close();
    }
    // A value without data is shown as an empty list.
    m_model->setDevices(value.data.value_or(QList<ProAuthorizedDevice>()),
                        m_sources.currentDeviceId ? m_sources.currentDeviceId() : QString());
    // Needed besides the modelReset connection: setDevices() emits nothing when the devices are
    // unchanged, and the list must have its height before its page is shown.
    m_list->fitToRows();
    m_pages->setCurrentWidget(m_data);
}

void ProDeviceListView::leaveRevokedVault(std::exception_ptr failure) {
    // After the current frame: leaving deletes this view.
    AppContext *app = &m_app;
    // The index and the message are worked out now, while this view and its sources still exist.
    // The queued call captures copies of them and never `this`.
    const std::int64_t vaultIndex = m_sources.vaultIndex();
    const QString message = TrelvaneCoreExceptionTranslations::t(failure);
    // The navigator is the context of the queued call, as it is expected to outlive this view: Qt
    // drops the call if the navigator is deleted first. The QPointer is tested again inside before
    // anything is done.
    QPointer<Navigator> navigator(&m_app.navigator());
    QMetaObject::invokeMethod(
        navigator.data(),
        [navigator, app, vaultIndex, message] {
            if (!navigator) {
                return;
            }
            leaveProVaultForList(*app, vaultIndex);
            TrelvaneNotifications::error(message);
        },
        Qt::QueuedConnection);
}

void ProDeviceListView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeConnectButton();
}

// Places the button 16 pixels from the right and bottom edges. A view of 360 by 640 puts it at 360
// - 56 - 16 = 288 and 640 - 56 - 16 = 568. It is raised to stay above the scroll area.
void ProDeviceListView::placeConnectButton() {
    m_connect->move(width() - deviceTiles::kFabSize - 16, height() - deviceTiles::kFabSize - 16);
    m_connect->raise();
}

// Used by the menu key and by assistive tools, which give a row but no position. The point is
// worked out in the viewport from the row's dots, then mapped to the screen.
void ProDeviceListView::openMenuOf(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const QRect menu = deviceTiles::menuRect(m_list->visualRect(m_model->index(row)));
    showMenu(row, m_list->viewport()->mapToGlobal(menu.bottomLeft()));
}

// Called with a click position from the tile, or with a computed one from openMenuOf(). The row is
// checked here too, because the device is read from it below. An open menu is closed first, so
// only one is shown at a time.
void ProDeviceListView::showMenu(int row, QPoint globalPosition) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    if (m_menu) {
        m_menu->close();
    }
    // The entry acts on the device the menu was opened for, whatever the list became meanwhile.
    const ProAuthorizedDevice device = m_model->device(row);
    // Settled when the menu opens and handed to revoke(), like the device itself, so the warning
    // matches the list the user was looking at.
    const bool onlyDevice = m_model->rowCount() == 1;
    // A read-only vault loses the entry to rename but keeps the one to revoke. Without an
    // isReadOnly function both are shown.
    const bool readOnly = m_sources.isReadOnly && m_sources.isReadOnly();
    auto *menu = new ItemMenu(this);
    m_menu = menu;
    m_menu->setObjectName(QStringLiteral("proDeviceMenu"));
    // Deleted later and not at once, because the menu hides before its chosen action is triggered.
    // When it is gone, m_menu becomes null by itself.
    connect(m_menu, &QMenu::aboutToHide, m_menu, &QObject::deleteLater);
    if (!readOnly) {
        QAction *editing =
            m_menu->addAction(menuIcons::edit(colors::primary), tr("Edit device name"));
        editing->setObjectName(proDeviceActionName(ProDeviceAction::edit));
        editing->setData(static_cast<int>(ProDeviceAction::edit));
        connect(editing, &QAction::triggered, this,
                [this, device] { runDetached(m_app.core(), rename(device)); });
    }
    QAction *revoking =
        m_menu->addAction(deviceTiles::removalIcon(deviceTiles::kRevokeRed), tr("Revoke device"));
    revoking->setObjectName(proDeviceActionName(ProDeviceAction::revoke));
    revoking->setData(static_cast<int>(ProDeviceAction::revoke));
    ItemMenu::markDanger(revoking);
    connect(revoking, &QAction::triggered, this,
            [this, device, onlyDevice] { runDetached(m_app.core(), revoke(device, onlyDevice)); });
    m_menu->popup(globalPosition);
}

// A coroutine of its own so that the link, read at the click, stays alive while the dialog is
// open.
QCoro::Task<void> ProDeviceListView::showSetupLink() {
    QString url = m_sources.setupUrl ? m_sources.setupUrl() : QString();
    co_await showUrlDialog(this, std::move(url));
}

// Asks for a name, renames, then discards the cached list. Everything needed after the dialog is
// copied into locals first, so that the view may be deleted while the server answers.
QCoro::Task<void> ProDeviceListView::rename(ProAuthorizedDevice device) {
    QPointer<ProDeviceListView> self = this;
    AppContext &app = m_app;
    DeviceLists *lists = m_sources.lists;
    // Called without a test: menus exist only for loaded rows, and reload() loads none without
    // this function.
    const std::int64_t vaultIndex = m_sources.vaultIndex();
    QString title = tr("Type new device name");
    std::optional<QString> initial = device.deviceName;
    const std::optional<QString> name =
        co_await showTextEditionDialog(this, std::move(title), std::move(initial));
    // No name means that the dialog was cancelled. If the view is gone, the rename is given up as
    // well.
    if (!name || !self) {
        co_return;
    }
    auto renaming = renameProDevice(app.core(), vaultIndex, device.deviceId, *name);
    const Outcome<void> outcome = co_await runWithLoading(std::move(renaming));
    if (outcome.isFailure()) {
        // `self` is not tested after this wait, because what follows uses only locals and static
        // calls. The result is reported even if the user has left the page.
        TrelvaneNotifications::error(
            tr("Cannot rename device : %1")
                .arg(TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer())));
        co_return;
    }
    TrelvaneNotifications::success(tr("Done"));
    if (lists) {
        // Discards the list that still holds the old name. The view shows the new one when
        // proDeviceListChanged brings it back to reload().
        lists->invalidate(vaultIndex);
    }
}

// Confirms, revokes, reports, and leaves the vault if the device revoked is this one. As in
// rename(), the locals are taken before the first wait, since the view may be deleted before the
// end.
QCoro::Task<void> ProDeviceListView::revoke(ProAuthorizedDevice device, bool onlyDevice) {
    QPointer<ProDeviceListView> self = this;
    AppContext &app = m_app;
    DeviceLists *lists = m_sources.lists;
    const std::int64_t vaultIndex = m_sources.vaultIndex();
    const QString currentId = m_sources.currentDeviceId ? m_sources.currentDeviceId() : QString();
    // Settled before the dialog opens: it decides both the extra sentence in the message and
    // whether the vault is left afterwards. An unknown current id never counts as this device.
    const bool isCurrent = !currentId.isEmpty() && device.deviceId == currentId;

    QStringList lines{tr("This device will not be able to connect to this vault anymore. You "
                         "will still be able to enroll another device. Your data will not be "
                         "deleted from the server.")};
    if (isCurrent) {
        lines.append(tr("You will be disconnected."));
    }
    QString message = lines.join(u'\n');
    // QLocale applies the upper-case rules of the user's language, which differ from the general
    // ones in Turkish, for example.
    QString cancel = QLocale().toUpper(tr("Cancel"));
    const QString confirmLabel = tr("Revoke");
    // A copy, because `confirm` is moved into the dialog while the label is needed again to reset
    // the button's text.
    QString confirm = confirmLabel;
    std::optional<QString> title = tr("Revoke %1").arg(device.deviceName);
    std::optional<QString> warning;
    // Independent of isCurrent: the only device in the list gets this warning even when the
    // current id is unknown.
    if (onlyDevice) {
        warning = tr("DANGER! this is your only device. If you continue, you will lose the ability "
                     "to reset your master password because this feature only works from an "
                     "authorized device. Make sure you have not forgotten your master password.");
    }
    // The task runs as far as opening the dialog and is awaited only further down. In between, the
    // button can be found and changed before the user answers.
    auto asking = showConfirmationDialog(this, std::move(cancel), std::move(message),
                                         std::move(confirm), std::move(title), std::move(warning));
    // The dialog is open now: its confirm label is the red one of a removal, as written.
    if (Layer *dialog = app.layers().top()) {
        if (auto *button =
                dialog->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
            button->setText(confirmLabel);
            button->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
            // A style sheet is not evaluated again when a dynamic property changes, so the button
            // is unpolished and polished to take the new variant.
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    const bool confirmed = co_await std::move(asking);
    // This is the last point where the view matters: once the user has confirmed and the
    // revocation starts, it runs to its end and reports even if the view is deleted.
    if (!confirmed || !self) {
        co_return;
    }
    auto revoking = revokeProDevice(app.core(), vaultIndex, device.deviceId);
    const Outcome<void> outcome = co_await runWithLoading(std::move(revoking));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            tr("Cannot revoke %1 : %2")
                .arg(device.deviceName,
                     TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer())));
        co_return;
    }
    TrelvaneNotifications::success(tr("Done"));
    // Done only after the revocation succeeded, so a failure leaves the vault in place. Leaving
    // can delete this view, which is why the lines after it use locals alone.
    if (isCurrent) {
        leaveProVaultForList(app, vaultIndex);
    }
    if (lists) {
        lists->invalidate(vaultIndex);
    }
}

} // namespace trelvane::app
