/*
 * Turns left-button releases on a computed square in each row into buttonPressed, and shows the
 * row's tooltip there. Both handlers derive that square afresh from option.rect through the one
 * ButtonRect function, so painting must use the same function.
 */
#include "app/widgets/trailing_button_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace trelvane::app {

// buttonRect is a plain function pointer and must not be null.
TrailingButtonDelegate::TrailingButtonDelegate(ButtonRect buttonRect, int rowHeight,
                                               QObject *parent)
    : QStyledItemDelegate(parent), m_buttonRect(buttonRect), m_rowHeight(rowHeight) {}

QRect TrailingButtonDelegate::squareAtRightEnd(const QRect &row, int side) {
    // QRect::right() is the last column inside the row: for columns 0 to 199 and side 24, x is
    // 171, leaving five columns free.
    return QRect(row.right() - side - 4, row.top() + (row.height() - side) / 2, side, side);
}

QSize TrailingButtonDelegate::sizeHint(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight};
}

bool TrailingButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                         const QStyleOptionViewItem &option,
                                         const QModelIndex &index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_buttonRect(option.rect).contains(mouse->position().toPoint())) {
            // Returning true keeps the release from the base class, which could toggle a checkable
            // item.
            emit buttonPressed(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TrailingButtonDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                       const QStyleOptionViewItem &option,
                                       const QModelIndex &index) {
    if (event->type() == QEvent::ToolTip && m_buttonRect(option.rect).contains(event->pos())) {
        // The hit test uses view coordinates, but showText needs screen ones.
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
        return true;
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace trelvane::app
