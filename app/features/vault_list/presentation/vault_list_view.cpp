// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "vault_list_view.h"

#include "app/features/vault_list/vault_names.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <variant>

namespace trelvane::app {
namespace {

// A bin with its lid, for the delete entry.
QIcon deleteIcon(const QColor &color) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(10, 13), QPointF(38, 13));
    painter.drawLine(QPointF(19, 13), QPointF(20, 7));
    painter.drawLine(QPointF(20, 7), QPointF(28, 7));
    painter.drawLine(QPointF(28, 7), QPointF(29, 13));
    QPainterPath bin;
    bin.moveTo(13, 13);
    bin.lineTo(15, 41);
    bin.lineTo(33, 41);
    bin.lineTo(35, 13);
    painter.drawPath(bin);
    return QIcon(pixmap);
}

} // namespace

VaultListModel::VaultListModel(VaultListOrchestrator &registry, QObject *parent)
    : QAbstractListModel(parent), m_vaults(registry.value()) {
    connect(&registry, &VaultListOrchestrator::valueChanged, this,
            [this](const QList<VaultDescription> &value) {
                beginResetModel();
                m_vaults = value;
                endResetModel();
            });
}

int VaultListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_vaults.size());
}

QVariant VaultListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_vaults.size()) {
        return {};
    }
    const VaultDescription &description = m_vaults.at(index.row());
    const auto *pro = std::get_if<RedEvoraPublicDescription>(&description);
    switch (role) {
    case Qt::DisplayRole:
        return vaultDisplayName(description);
    case Qt::AccessibleTextRole:
        return pro ? QStringLiteral("PRO ") + vaultDisplayName(description)
                   : vaultDisplayName(description);
    case IsProRole:
        return pro != nullptr;
    case VaultIndexRole:
        return QVariant::fromValue<qint64>(indexOf(description));
    case TitleRole:
        return pro ? pro->config().bankName()
                   : std::get<PersoVaultPublicDescription>(description).name();
    case SubtitleRole:
        return pro ? pro->email() : QString();
    default:
        return {};
    }
}

QRect VaultTileDelegate::tileRect(const QRect &row) {
    return row.adjusted(0, kGap / 2, 0, -kGap / 2);
}

QRect VaultTileDelegate::menuRect(const QRect &row) {
    const QRect tile = tileRect(row);
    return QRect(tile.right() - kMenuWidth - 4, tile.top(), kMenuWidth, tile.height());
}

QSize VaultTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return QSize(option.rect.width(), kTileHeight + kGap);
}

void VaultTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    const bool isPro = index.data(VaultListModel::IsProRole).toBool();
    const QRect tile = tileRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = isPro ? colors::accent : colors::primary;
    if (!(option.state & QStyle::State_Enabled)) {
        // Beneath an open dialog, as the other buttons of the page.
        painter->setOpacity(0.6);
    } else if (option.state & QStyle::State_MouseOver) {
        fill = fill.lighter(110);
    }
    const qreal radius = tile.height() / 2.0;
    QRectF filled(tile);
    if (option.state & QStyle::State_HasFocus) {
        // The focus ring apart from the fill, as on a focused pill: on the fill it would be lost.
        painter->setPen(QPen(colors::primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(filled.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        filled.adjust(4, 4, -4, -4);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(filled, filled.height() / 2.0, filled.height() / 2.0);

    const QRect menu = menuRect(option.rect);
    Assets::icons::moreVert.paint(
        *painter, QRectF(menu.center().x() - 12, menu.center().y() - 12, 24, 24), Qt::white);

    painter->setPen(Qt::white);
    QFont font = option.font;
    font.setPixelSize(15);
    QRect text = tile.adjusted(24, 0, -(kMenuWidth + 8), 0);
    if (!isPro) {
        // The name in the middle of the tile, as on a button.
        painter->setFont(font);
        const QString name = painter->fontMetrics().elidedText(
            index.data(VaultListModel::TitleRole).toString(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignCenter | Qt::TextSingleLine, name);
        painter->restore();
        return;
    }
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(12);
    painter->setFont(bold);
    const QString chip = QStringLiteral("PRO");
    const int chipWidth = painter->fontMetrics().horizontalAdvance(chip);
    painter->drawText(QRect(text.left(), text.top(), chipWidth, text.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, chip);
    text.setLeft(text.left() + chipWidth + 12);

    QFont title = font;
    title.setPixelSize(14);
    title.setBold(true);
    QFont subtitle = font;
    subtitle.setPixelSize(12);
    const int titleHeight = QFontMetrics(title).height();
    const int subtitleHeight = QFontMetrics(subtitle).height();
    const int top = text.top() + (text.height() - titleHeight - subtitleHeight) / 2;
    painter->setFont(title);
    painter->drawText(
        QRect(text.left(), top, text.width(), titleHeight), Qt::AlignCenter | Qt::TextSingleLine,
        painter->fontMetrics().elidedText(index.data(VaultListModel::TitleRole).toString(),
                                          Qt::ElideRight, text.width()));
    painter->setFont(subtitle);
    painter->drawText(
        QRect(text.left(), top + titleHeight, text.width(), subtitleHeight),
        Qt::AlignCenter | Qt::TextSingleLine,
        painter->fontMetrics().elidedText(index.data(VaultListModel::SubtitleRole).toString(),
                                          Qt::ElideRight, text.width()));
    painter->restore();
}

bool VaultTileDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !tileRect(option.rect).contains(at)) {
        return false;
    }
    if (menuRect(option.rect).contains(at)) {
        emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    } else {
        emit tapped(index.row());
    }
    return true;
}

VaultListView::VaultListView(VaultListOrchestrator &registry, QWidget *parent)
    : QListView(parent), m_model(new VaultListModel(registry, this)),
      m_delegate(new VaultTileDelegate(this)) {
    setObjectName(QStringLiteral("vaultList"));
    setAccessibleName(tr("Vaults"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));

    connect(m_delegate, &VaultTileDelegate::tapped, this,
            [this](int row) { emit vaultTapped(m_model->description(row)); });
    connect(m_delegate, &VaultTileDelegate::menuRequested, this,
            [this](int row, QPoint at) { showMenu(row, at); });
}

void VaultListView::openMenuOf(int row) {
    const QRect menu = VaultTileDelegate::menuRect(visualRect(m_model->index(row)));
    showMenu(row, viewport()->mapToGlobal(menu.bottomLeft()));
}

void VaultListView::showMenu(int row, QPoint globalPosition) {
    if (m_menu) {
        m_menu->close();
    }
    // The entry acts on the vault the menu was opened for, whatever the list became meanwhile.
    const VaultDescription description = m_model->description(row);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("vaultTileMenu"));
    connect(m_menu, &QMenu::aboutToHide, m_menu, &QObject::deleteLater);
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { color: #B00020; }"));
    QAction *remove = m_menu->addAction(deleteIcon(colors::error), tr("Delete"));
    remove->setObjectName(QStringLiteral("vaultTileDelete"));
    connect(remove, &QAction::triggered, this,
            [this, description] { emit deleteRequested(description); });
    m_menu->popup(globalPosition);
}

void VaultListView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                              event->key() == Qt::Key_Space)) {
        emit vaultTapped(m_model->description(current.row()));
        return;
    }
    if (current.isValid() && event->key() == Qt::Key_Menu) {
        openMenuOf(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace trelvane::app
