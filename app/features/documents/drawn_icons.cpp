/*
 * Builds icons from small drawing functions that run each time the icon is painted, so no image
 * files are involved. Each public function wraps a colour and a drawing in an icon engine; the
 * engine maps a unit square onto the target rectangle and calls the drawing. Coordinates and pen
 * widths are therefore fractions of the icon's side, with y growing downwards.
 */
#include "app/features/documents/drawn_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <utility>

namespace trelvane::app::drawnIcons {

namespace {

// Draws into a square of side 1 (centred in the rect, scaled to it) with the icon's colour.
using IconDrawing = std::function<void(QPainter &, const QColor &)>;

class DrawnIconEngine : public QIconEngine {
  public:
    DrawnIconEngine(QColor color, IconDrawing drawing)
        : m_color(color), m_drawing(std::move(drawing)) {}
    // Saving and restoring keeps the translation, scale, pen and brush from leaking into whatever
    // the caller paints next.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(rect.width(), rect.height());
        // Centres the largest square that fits. In a rectangle 48 wide and 24 high the side is 24
        // and the origin moves 12 to the right, so the point (0.5, 0.5) lands at (24, 12).
        painter->translate(rect.left() + (rect.width() - side) / 2.0,
                           rect.top() + (rect.height() - side) / 2.0);
        painter->scale(side, side);
        QColor color = m_color;
        if (mode == QIcon::Disabled) {
            // Multiplies the alpha instead of replacing it, so a colour that is already
            // translucent fades further: 0.5 becomes 0.19.
            color.setAlphaF(color.alphaF() * 0.38);
        }
        m_drawing(*painter, color);
        painter->restore();
    }
    QIconEngine *clone() const override { return new DrawnIconEngine(m_color, m_drawing); }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents; without this fill the area around the strokes would
        // show garbage.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

  private:
    QColor m_color;
    IconDrawing m_drawing;
};

QIcon drawnIcon(const QColor &color, IconDrawing drawing) {
    // The icon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new DrawnIconEngine(color, std::move(drawing)));
}

QPen strokePen(const QColor &color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Strokes one connected, unfilled path, so inner corners get the round join rather than two
// overlapping line ends.
void drawPolyline(QPainter &painter, const QColor &color, std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    painter.setPen(strokePen(color, 0.11));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

QIcon chevronLeft(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        drawPolyline(painter, c, {{0.62, 0.22}, {0.34, 0.5}, {0.62, 0.78}});
    });
}

QIcon chevronRight(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        drawPolyline(painter, c, {{0.38, 0.22}, {0.66, 0.5}, {0.38, 0.78}});
    });
}

QIcon arrowBack(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        drawPolyline(painter, c, {{0.48, 0.22}, {0.2, 0.5}, {0.48, 0.78}});
        // The shaft starts at 0.22, just inside the tip at 0.2, and the thick round strokes merge
        // there.
        drawPolyline(painter, c, {{0.22, 0.5}, {0.8, 0.5}});
    });
}

QIcon close(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        drawPolyline(painter, c, {{0.25, 0.25}, {0.75, 0.75}});
        drawPolyline(painter, c, {{0.75, 0.25}, {0.25, 0.75}});
    });
}

QIcon error(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
        // The disc is painted first and the mark over it. The mark is white whatever colour is
        // passed, and it is not dimmed in disabled mode.
        painter.setPen(strokePen(Qt::white, 0.1));
        painter.drawLine(QPointF(0.5, 0.28), QPointF(0.5, 0.54));
        painter.drawPoint(QPointF(0.5, 0.71));
    });
}

QIcon info(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(strokePen(c, 0.08));
        painter.setBrush(Qt::NoBrush);
        // The stroke is centred on this outline, so half its width of 0.08 falls outside and the
        // ring reaches from 0.06 to 0.94, still within the unit square.
        painter.drawEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
        painter.setPen(strokePen(c, 0.1));
        painter.drawLine(QPointF(0.5, 0.46), QPointF(0.5, 0.7));
        painter.drawPoint(QPointF(0.5, 0.3));
    });
}

} // namespace trelvane::app::drawnIcons
