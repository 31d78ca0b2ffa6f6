#pragma once
// A list row drawn by a delegate with one square button at its right end (delete, revoke): the
// press on that button and its tooltip (the row's Qt::ToolTipRole) are handled here, so that a
// list keeps no widget per row. The subclass paints the row, button included.

#include <QStyledItemDelegate>

namespace trelvane::app {

class TrailingButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using ButtonRect = QRect (*)(const QRect &row);

    TrailingButtonDelegate(ButtonRect buttonRect, int rowHeight, QObject *parent = nullptr);

    // A square of `side` at the right end of `row`, centred vertically.
    static QRect squareAtRightEnd(const QRect &row, int side);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

  signals:
    void buttonPressed(const QModelIndex &index);

  private:
    ButtonRect m_buttonRect;
    int m_rowHeight;
};

} // namespace trelvane::app
