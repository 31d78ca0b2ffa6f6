/*
 * Measures and paints the rows of a device list, and provides a list view that is as tall as its
 * rows. rowHeight() and paint() build on the same fonts and spacing, so a change to the text
 * layout has to be made in both. paint() draws from a Look and keeps no state between rows.
 * DeviceTileList leaves scrolling to whatever contains it and reports menu requests by row number.
 */
#include "app/features/devices/device_tiles.h"

#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace trelvane::app {

namespace deviceTiles {

namespace {

constexpr int kTilePadding = 12;
constexpr int kTileIconSize = 28;
// Left margin, icon and gap: 16 + 28 + 16 = 60. The first 16 is repeated where paint() places the
// icon.
constexpr int kTileTextLeft = 16 + kTileIconSize + 16;
constexpr int kTileNamePixels = 15;
constexpr int kTileLinePixels = 12;

QFont nameFont(const QFont &base) {
    QFont font = base;
    font.setPixelSize(kTileNamePixels);
    font.setBold(true);
    return font;
}

QFont lineFont(const QFont &base) {
    QFont font = base;
    font.setPixelSize(kTileLinePixels);
    font.setBold(false);
    return font;
}

} // namespace

int rowHeight(int lineCount) {
    const QFont base;
    const int name = QFontMetrics(nameFont(base)).height();
    const int line = QFontMetrics(lineFont(base)).height();
    // With a name 18 pixels high and lines of 15, one line gives 12 + 18 + 2 + 15 + 12 = 59. With
    // no line the sum is 44 and the minimum of 56 applies.
    return std::max(kTilePadding + name + 2 + lineCount * line + kTilePadding, 56);
}

QRect menuRect(const QRect &row) {
    // A strip over the full row height. QRect::right() is the last column inside, so in a row with
    // right() at 399 the strip ends at 394.
    return QRect(row.right() - kMenuWidth - 4, row.top(), kMenuWidth, row.height());
}

QIcon removalIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(controlIcons::roundPen(c, 0.08));
        painter.setBrush(Qt::NoBrush);
        // The circle spans 0.12 to 0.88 and the dash 0.32 to 0.68, both centred on 0.5.
        painter.drawEllipse(QRectF(0.12, 0.12, 0.76, 0.76));
        painter.drawLine(QPointF(0.32, 0.5), QPointF(0.68, 0.5));
    });
}

void paint(QPainter *painter, const QStyleOptionViewItem &option, const Look &look,
           bool dividerBelow) {
    // Rows share one painter, so its font, pen and hints are restored at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_HasFocus) {
        // Drawn first and nearly transparent, so that the icon and text lie on top of it.
        painter->fillRect(row, QColor(0x2C, 0x53, 0x84, 20));
    }

    Assets::icons::devices.paint(*painter,
                                 QRectF(row.left() + 16, row.center().y() - kTileIconSize / 2.0,
                                        kTileIconSize, kTileIconSize),
                                 colors::primary);

    const bool current = !look.currentMarker.isEmpty();
    const int left = row.left() + kTileTextLeft;
    const int right = look.hasMenu ? menuRect(row).left() - 4 : row.right() - 16;
    // With the row from 0 to 399 and no menu, the text runs from 60 to 383, which is 323 wide. A
    // very narrow row would give a negative width, hence the limit at 0.
    const int width = std::max(0, right - left);
    const QFont names = nameFont(option.font);
    const QFont lines = lineFont(option.font);
    const QFontMetrics nameMetrics(names);
    const QFontMetrics lineMetrics(lines);
    // Must add up the same steps by which top advances below, or the block is no longer centred. A
    // name of 18 and two lines of 15 make 50, which leaves 12 above and below in a row of 74.
    const int textHeight =
        nameMetrics.height() + 2 + static_cast<int>(look.lines.size()) * lineMetrics.height();
    int top = row.top() + (row.height() - textHeight) / 2;

    // The name, then " (current)" in the regular weight.
    QFont markerFont = names;
    markerFont.setBold(false);
    // When space is short the name is cut, not the marker: with 323 available and a marker of 60,
    // the name gets 263. An empty marker measures 0.
    const int markerWidth = QFontMetrics(markerFont).horizontalAdvance(look.currentMarker);
    const QString name =
        nameMetrics.elidedText(look.name, Qt::ElideRight, std::max(0, width - markerWidth));
    painter->setFont(names);
    painter->setPen(colors::primary);
    // As wide as the text after cutting, so that the marker starts right behind it.
    const QRect nameRect(left, top, nameMetrics.horizontalAdvance(name), nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (current) {
        painter->setFont(markerFont);
        painter->setPen(kCurrentTeal);
        painter->drawText(QRect(nameRect.right() + 1, top, width, nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          look.currentMarker);
    }
    top += nameMetrics.height() + 2;
    painter->setFont(lines);
    painter->setPen(look.lineColor);
    for (const QString &line : look.lines) {
        painter->drawText(QRect(left, top, width, lineMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          lineMetrics.elidedText(line, Qt::ElideRight, width));
        top += lineMetrics.height();
    }

    if (look.hasMenu) {
        const QRect menu = menuRect(row);
        Assets::icons::moreVert.paint(
            *painter, QRectF(menu.center().x() - 12, menu.center().y() - 12, 24, 24),
            colors::primary);
    }
    // A thin divider between tiles.
    if (dividerBelow) {
        painter->setPen(QPen(kDividerGrey, 1));
        // Uses the last pixel line of the row and starts at the text, leaving the icon column
        // free.
        painter->drawLine(row.left() + kTileTextLeft, row.bottom(), row.right(), row.bottom());
    }
    painter->restore();
}

} // namespace deviceTiles

DeviceTileList::DeviceTileList(QWidget *parent) : QListView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without selection the view still has a current index, on which the keyboard menu depends.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Rows differ in height with their number of lines, so each has to be measured.
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Fixes the height for the rows present now, so it has to run again after rows are added, removed
// or change height. Rows of 59 and 74 give 133 plus the frame; without a model only the frame
// remains.
void DeviceTileList::fitToRows() {
    int height = 0;
    if (QAbstractItemModel *rows = model()) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            height += sizeHintForRow(row);
        }
    }
    setFixedHeight(height + 2 * frameWidth());
}

void DeviceTileList::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->key() == Qt::Key_Menu) {
        // The key is consumed here; without a current row it goes to the base class like other
        // keys.
        emit menuKeyPressed(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

void DeviceTileList::contextMenuEvent(QContextMenuEvent *event) {
    // Shift+F10 on the focused row; a right click on a row.
    const QModelIndex at = event->reason() == QContextMenuEvent::Keyboard
                               ? currentIndex()
                               : indexAt(viewport()->mapFrom(this, event->pos()));
    // Both ways end in the same signal, and accepting the event keeps it from the parent widgets.
    // A click outside the rows falls through to the base class.
    if (at.isValid()) {
        emit menuKeyPressed(at.row());
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

} // namespace trelvane::app
