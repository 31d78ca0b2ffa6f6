// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "choose_vault_to_unlock.h"

#include "app/desktop/clipboard_copy.h"
#include "app/features/vault_controls/red_evora_label.h"
#include "app/features/vault_list/presentation/vault_list_view.h"
#include "app/features/vault_list/pro_vault_unlock_steps.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/control_icons.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "trelvane_core.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// Lists the vaults of a registry and opens the one a person picks, for a flow that then works on
// it. A proxy model filters the rows, a delegate paints them, and mouse, keyboard and accessible
// presses all end in the coroutine onVaultPressed. It locks every vault, unlocks the tapped one by
// the steps of its kind and hands index and kind to the callback. After its waits it asks the
// navigator whether the page is still shown, since the page can be gone by then.
constexpr int kCloseButton = 40;

// The professional label exactly as its widget draws it, for the rows painted by the delegate.
QPixmap proChipPicture(AppContext &app, QWidget *page) {
    // The label is never shown and no layout sizes it, so it gets the page's font and its own size
    // hint by hand before it is rendered.
    RedEvoraLabel chip(app);
    chip.setFont(page->font());
    chip.resize(chip.sizeHint());
    // Allocated in device pixels and tagged with the ratio, so the chip stays sharp on dense
    // screens: at ratio 2, a label of 60 by 20 fills 120 by 40 pixels and is still drawn as 60 by
    // 20.
    QPixmap picture(chip.size() * page->devicePixelRatioF());
    picture.setDevicePixelRatio(page->devicePixelRatioF());
    // A new pixmap holds undefined pixels. Transparent ones let the row's hover colour show around
    // the chip, and DrawChildren without the window background flag keeps them so.
    picture.fill(Qt::transparent);
    chip.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

// The filter flag is set before the source model is attached, so filterAcceptsRow never reads it
// unset. The source model is a child of the proxy and is deleted with it.
ChooserVaultsModel::ChooserVaultsModel(VaultListOrchestrator &registry, bool personalOnly,
                                       QObject *parent)
    : QSortFilterProxyModel(parent), m_personalOnly(personalOnly) {
    // The registry's own order; the source follows every change of the registry.
    setSourceModel(new VaultListModel(registry, this));
}

// A screen reader is given the same text that the row shows. Other roles pass through unchanged,
// among them the vault's index and kind, which the page reads through this proxy.
QVariant ChooserVaultsModel::data(const QModelIndex &index, int role) const {
    if (role == Qt::AccessibleTextRole) {
        role = Qt::DisplayRole;
    }
    return QSortFilterProxyModel::data(index, role);
}

// The row counts in the source model, so the kind is read there and not through the proxy. With a
// personal, a professional and a personal vault, source rows 0 and 2 become rows 0 and 1 of the
// chooser.
bool ChooserVaultsModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    if (!m_personalOnly) {
        return true;
    }
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    return !row.data(VaultListModel::IsProRole).toBool();
}

ChooserVaultDelegate::ChooserVaultDelegate(QPixmap proChip, QObject *parent)
    : QStyledItemDelegate(parent), m_proChip(std::move(proChip)) {}

// The height is the same for each row, as the list's uniform item sizes require: the view measures
// one row and uses the result for the others.
QSize ChooserVaultDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &) const {
    return QSize(option.rect.width(), kRowHeight);
}

// Draws the whole row without the base class, so no selection or focus frame of the style appears.
// The painter is saved and restored because the view goes on to use it for other rows.
void ChooserVaultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // Focus wins over hover when both apply: alpha 30 of 255 is about 12 percent of the primary
    // colour, 18 about 7 percent.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QColor hover = colors::primary;
        hover.setAlpha(option.state & QStyle::State_HasFocus ? 30 : 18);
        painter->fillRect(row, hover);
    }
    if (!(option.state & QStyle::State_Enabled)) {
        // Beneath an open dialog, as the rest of the page.
        painter->setOpacity(0.6);
    }
    // A square of 24 pixels near the right edge, centred in height: in a row 400 wide, right() is
    // 399 and the chevron starts at x 359.
    const QRect chevron(row.right() - 16 - 24, row.center().y() - 12, 24, 24);
    controlIcons::chevronRight(colors::primary).paint(painter, chevron);

    // The name keeps clear of the chevron: 16 pixels on the left, and 16 + 24 + 12 = 52 on the
    // right. A row 400 wide leaves 332 for chip and name.
    QRect text = row.adjusted(16, 0, -(16 + 24 + 12), 0);
    // The chip is measured in logical pixels, not in those of its picture. One 40 wide moves the
    // start of the name from x 16 to 68; without a picture the name stands alone.
    if (index.data(VaultListModel::IsProRole).toBool() && !m_proChip.isNull()) {
        const QSize chip = m_proChip.deviceIndependentSize().toSize();
        painter->drawPixmap(QPoint(text.left(), row.center().y() - chip.height() / 2), m_proChip);
        text.setLeft(text.left() + chip.width() + 12);
    }
    QFont font = option.font;
    font.setPixelSize(16);
    painter->setFont(font);
    painter->setPen(colors::primary);
    // Measured after the font is set on the painter, so the name is shortened for the size in
    // which it is drawn.
    const QString name = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    painter->restore();
}

ChooseVaultToUnlock::ChooseVaultToUnlock(AppContext &app, ChosenVaultCallback callback,
                                         bool personalOnly, bool doNotKeepVaultUnlocked,
                                         QWidget *parent)
    : ChooseVaultToUnlock(app, TrelvaneCore::instance(app.core()).vaultList(), std::move(callback),
                          personalOnly, doNotKeepVaultUnlocked, parent) {}

// The registry given here decides only which vaults are listed: onVaultPressed locks and unlocks
// through the application's engine in either case.
ChooseVaultToUnlock::ChooseVaultToUnlock(AppContext &app, VaultListOrchestrator &registry,
                                         ChosenVaultCallback callback, bool personalOnly,
                                         bool doNotKeepVaultUnlocked, QWidget *parent)
    : Screen(parent), m_app(app), m_callback(std::move(callback)), m_personalOnly(personalOnly),
      m_doNotKeepVaultUnlocked(doNotKeepVaultUnlocked), m_close(new QToolButton(this)),
      m_heading(new QLabel(tr("Choose the vault that you want to use."), this)),
      m_list(new QListView(this)), m_model(new ChooserVaultsModel(registry, personalOnly, this)) {
    setObjectName(QStringLiteral("chooseVaultToUnlock"));

    m_close->setObjectName(QStringLiteral("chooseVaultClose"));
    m_close->setIcon(controlIcons::close(colors::primary));
    m_close->setIconSize(QSize(24, 24));
    m_close->setFixedSize(kCloseButton, kCloseButton);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                       "QToolButton:hover { background: #E0E4EA; }")
            .arg(colors::surface.name())
            .arg(kCloseButton / 2));
    connect(m_close, &QToolButton::clicked, this, [this] {
        // The callback is never called for a closed page.
        if (m_app.navigator().current() == this) {
            m_app.navigator().pop();
        } else {
            m_app.navigator().removeIf([this](Screen *page) { return page == this; });
        }
    });

    m_heading->setObjectName(QStringLiteral("chooseVaultHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    m_heading->setFont(bold);
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("chooseVaultDivider"));
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #D6D9DE;"));

    m_list->setObjectName(QStringLiteral("chooseVaultList"));
    m_list->setAccessibleName(tr("Choose the vault that you want to use."));
    m_list->setModel(m_model);
    // The chip is rendered once, with the font and pixel ratio the page has now, and the delegate
    // reuses the picture for each professional row.
    m_list->setItemDelegate(new ChooserVaultDelegate(proChipPicture(app, this), m_list));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are pressed, not selected. The current index is kept apart from the selection, so the
    // arrow keys still move it and eventFilter can act on it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    // Where the rows are: the list itself is no button.
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Key presses on the list then reach eventFilter before the list handles them itself.
    m_list->installEventFilter(this);
    // The index belongs to the proxy, so its row is the one onVaultPressed expects.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        runDetached(m_app.core(), onVaultPressed(index.row()));
    });
    setAccessibleRows(
        m_list, {.press = [this](int row) { runDetached(m_app.core(), onVaultPressed(row)); }});

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(m_heading);
    layout->addWidget(divider);
    layout->addWidget(m_list, 1);
}

// A handled key returns true and goes no further. Other keys, and these three while there is no
// current row, go on to the base class.
bool ChooseVaultToUnlock::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() &&
            (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            runDetached(m_app.core(), onVaultPressed(current.row()));
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

// The row counts in the filtered model. A press during another one's flow, or with a row outside
// the model, ends here without effect.
QCoro::Task<void> ChooseVaultToUnlock::onVaultPressed(int row) {
    if (m_busy || row < 0 || row >= m_model->rowCount()) {
        co_return;
    }
    // Index and kind are read before the first wait: the registry may change during it, and the
    // same row could then stand for another vault.
    const QModelIndex index = m_model->index(row, 0);
    const std::int64_t vaultIndex = index.data(VaultListModel::VaultIndexRole).toLongLong();
    const bool isPro = index.data(VaultListModel::IsProRole).toBool();
    // These locals live in the coroutine's frame and outlast the page, which may be deleted during
    // a wait. Members are read again only after the navigator has been asked.
    QPointer<ChooseVaultToUnlock> self = this;
    AppContext &app = m_app;
    m_busy = true;
    // Taps count again once this one's flow is over, however it ends.
    struct Release {
        QPointer<ChooseVaultToUnlock> page;
        ~Release() {
            if (page) {
                page->m_busy = false;
            }
        }
    } release{self};

    // Comes before either kind of unlock, so a vault that was already open has to be proven again.
    co_await TrelvaneCore::instance(app.core()).vaultList().lockAll();
    if (!app.navigator().shows(self.data())) {
        co_return;
    }
    UnlockOptions options;
    options.doNotKeepVaultUnlocked = m_doNotKeepVaultUnlocked;
    bool unlocked = false;
    if (!isPro) {
        unlocked = co_await unlockPersoVault(app, self.data(), vaultIndex, options);
    } else if (deviceIntegrity::isJailbroken) {
        // Only professional vaults are refused here. The page stays, and leaving the coroutine
        // lets another row be tapped.
        TrelvaneNotifications::error(
            tr("Unlocking PRO vaults is forbidden on rooted / jailbroken devices!"));
        co_return;
    } else {
        options.preventForgottenPassword = true;
        // Lets the challenge steps ask whether to go on. It holds the guarded pointer instead of
        // this, so calling it after the page is deleted does not touch freed memory.
        std::function<bool()> goOn = [&app, self] { return app.navigator().shows(self.data()); };
        unlocked = co_await unlockRedEvoraThroughChallenges(app, self.data(), vaultIndex, options,
                                                            std::move(goOn));
    }
    // After a failed unlock the page stays for another try. If the page has gone meanwhile, the
    // callback is not called even though the unlock succeeded.
    if (!unlocked || !app.navigator().shows(self.data())) {
        co_return;
    }
    // A copy: the flow it starts may remove this page.
    const ChosenVaultCallback callback = self->m_callback;
    // Calling an empty std::function would throw.
    if (callback) {
        callback(vaultIndex, isPro);
    }
}

// The context is checked twice because both the locking and the return to the root can take it off
// the screen. In either case the flow ends without a page, and the callback is never called.
QCoro::Task<void> showChooseVaultToUnlockPage(AppContext &app, QPointer<QWidget> context,
                                              ChosenVaultCallback callback, bool personalOnly,
                                              bool doNotKeepVaultUnlocked) {
    co_await TrelvaneCore::instance(app.core()).vaultList().lockAll();
    if (!app.navigator().shows(context.data())) {
        co_return;
    }
    app.navigator().popToRoot();
    if (!app.navigator().shows(context.data())) {
        co_return;
    }
    auto *page =
        new ChooseVaultToUnlock(app, std::move(callback), personalOnly, doNotKeepVaultUnlocked);
    co_await app.navigator().pushForResult(page);
}

} // namespace trelvane::app
