/*
 * Draws the icons in code, so they come out sharp at any size and in any colour. Each icon
 * function passes a colour and a drawing to drawnIcon, which wraps them in an engine; Qt calls the
 * engine when it needs the icon, and only then does the drawing run. The engine maps the unit
 * square onto the target first, so the drawings give positions and pen widths as fractions of the
 * icon's side, with y growing downwards. paintBin stands apart: it paints at once, in the
 * coordinates of its caller.
 */
#include "app/widgets/control_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

namespace trelvane::app::controlIcons {

namespace {

// Keeps the recipe of an icon instead of its pixels. The drawing can run many times, long after
// the icon function has returned, so it must not hold references to that function's locals.
class DrawnIconEngine : public QIconEngine {
  public:
    DrawnIconEngine(QColor color, IconDrawing drawing)
        : m_color(color), m_drawing(std::move(drawing)) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        // The painter may belong to a widget that goes on painting with it; without save and
        // restore the scaling below would leak into that work.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The shorter side sets the scale and the rest becomes equal margins: in a rect of 40 by
        // 24 at (0, 0) the side is 24 and the origin moves to (8, 0).
        const qreal side = std::min(rect.width(), rect.height());
        painter->translate(rect.left() + (rect.width() - side) / 2.0,
                           rect.top() + (rect.height() - side) / 2.0);
        // Pen widths scale along with the points: 0.08 is 1.92 pixels in a 24 pixel icon.
        painter->scale(side, side);
        QColor color = m_color;
        // Only the opacity changes: an alpha of 1.0 becomes 0.38, and 0.5 becomes 0.19. The other
        // modes draw with the plain colour.
        if (mode == QIcon::Disabled) {
            color.setAlphaF(color.alphaF() * 0.38);
        }
        m_drawing(*painter, color);
        painter->restore();
    }
    // QIcon clones its engine when a shared icon has to detach, so the copy needs both the colour
    // and the drawing.
    QIconEngine *clone() const override { return new DrawnIconEngine(m_color, m_drawing); }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap has undefined content; clearing it lets the background show around the
        // drawing and through its holes.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

  private:
    QColor m_color;
    IconDrawing m_drawing;
};

// The control points at 0.02 and 0.98 are not reached: a quadratic curve passes halfway between
// them and the line of the corners, so the lids peak at y = 0.26 and 0.74.
QPainterPath iconEyeOutline() {
    QPainterPath eye;
    eye.moveTo(0.06, 0.5);
    eye.quadTo(0.5, 0.02, 0.94, 0.5);
    eye.quadTo(0.5, 0.98, 0.06, 0.5);
    eye.closeSubpath();
    return eye;
}

void drawIconEye(QPainter &p, const QColor &color) {
    p.setPen(roundPen(color, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawPath(iconEyeOutline());
    // Without a pen the pupil keeps its radius of 0.14; a stroke would enlarge it. Callers that
    // draw on have to set a pen again.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(0.5, 0.5), 0.14, 0.14);
}

QPainterPath iconFolderShape() {
    QPainterPath shape;
    shape.moveTo(0.06, 0.2);
    shape.lineTo(0.38, 0.2);
    shape.lineTo(0.47, 0.3);
    shape.lineTo(0.94, 0.3);
    shape.lineTo(0.94, 0.84);
    shape.lineTo(0.06, 0.84);
    shape.closeSubpath();
    return shape;
}

// Strokes one open path through the points, so that inner corners get the pen's round join. An
// empty list draws nothing.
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
    painter.setPen(roundPen(color, 0.11));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

// The width is in the painter's current units: a fraction inside a drawing, pixels in paintBin.
// The round cap extends a line by half the width at each end, and turns drawPoint into a round
// dot.
QPen roundPen(const QColor &color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A box with an arrow leaving it at the top right: opens elsewhere (a browser).
QIcon launch(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(roundPen(c, 0.08));
        painter.setBrush(Qt::NoBrush);
        // Left open between (0.44, 0.14) and (0.86, 0.56), which frees the top right corner for
        // the arrow.
        painter.drawPolyline(
            QList<QPointF>{{0.44, 0.14}, {0.14, 0.14}, {0.14, 0.86}, {0.86, 0.86}, {0.86, 0.56}});
        painter.drawLine(QPointF(0.44, 0.56), QPointF(0.86, 0.14));
        painter.drawPolyline(QList<QPointF>{{0.6, 0.14}, {0.86, 0.14}, {0.86, 0.4}});
    });
}

// A bin in `box` (a square), stroked in `color`: the delete and revoke buttons that a row's
// delegate paints itself.
void paintBin(QPainter &painter, const QRectF &box, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // No unit scaling here, so the width comes from the box: 24 pixels wide gives a pen of 2.
    painter.setPen(roundPen(color, box.width() / 12.0));
    painter.setBrush(Qt::NoBrush);
    // The width serves both axes, hence the need for a square. With a box of 20 at (100, 10), the
    // lid runs from (104, 15.4) to (116, 15.4).
    const qreal w = box.width();
    const qreal x = box.left();
    const qreal y = box.top();
    painter.drawLine(QPointF(x + 0.2 * w, y + 0.27 * w), QPointF(x + 0.8 * w, y + 0.27 * w));
    painter.drawLine(QPointF(x + 0.4 * w, y + 0.27 * w), QPointF(x + 0.42 * w, y + 0.17 * w));
    painter.drawLine(QPointF(x + 0.42 * w, y + 0.17 * w), QPointF(x + 0.58 * w, y + 0.17 * w));
    painter.drawLine(QPointF(x + 0.58 * w, y + 0.17 * w), QPointF(x + 0.6 * w, y + 0.27 * w));
    // Open at the top, where the lid closes it, and narrowing from 0.46 of the box to 0.36 at the
    // bottom.
    QPolygonF can;
    can << QPointF(x + 0.27 * w, y + 0.27 * w) << QPointF(x + 0.32 * w, y + 0.83 * w)
        << QPointF(x + 0.68 * w, y + 0.83 * w) << QPointF(x + 0.73 * w, y + 0.27 * w);
    painter.drawPolyline(can);
    painter.drawLine(QPointF(x + 0.44 * w, y + 0.4 * w), QPointF(x + 0.45 * w, y + 0.7 * w));
    painter.drawLine(QPointF(x + 0.56 * w, y + 0.4 * w), QPointF(x + 0.55 * w, y + 0.7 * w));
    painter.restore();
}

QIcon drawnIcon(const QColor &color, IconDrawing drawing) {
    // QIcon takes ownership of the engine and deletes it with the last icon that shares it.
    return QIcon(new DrawnIconEngine(color, std::move(drawing)));
}

QIcon copy(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(roundPen(c, 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.14, 0.08, 0.52, 0.62), 0.06, 0.06);
        // The brush is set only after the rear sheet, which stays an outline; the filled front
        // sheet then covers its corner.
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0.34, 0.3, 0.52, 0.62), 0.06, 0.06);
    });
}

QIcon eye(const QColor &color) {
    return drawnIcon(color, drawIconEye);
}

QIcon eyeCrossed(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) {
        drawIconEye(p, c);
        // Needed again, as drawIconEye leaves the painter without a pen and the line would not
        // show.
        p.setPen(roundPen(c, 0.08));
        p.drawLine(QPointF(0.14, 0.12), QPointF(0.86, 0.88));
    });
}

QIcon cameraCrossed(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) {
        QPainterPath body;
        body.addRoundedRect(QRectF(0.06, 0.28, 0.88, 0.58), 0.08, 0.08);
        body.addRect(QRectF(0.34, 0.18, 0.32, 0.12));
        QPainterPath lens;
        lens.addEllipse(QPointF(0.5, 0.57), 0.16, 0.16);
        // The stroke is cut out of the body, then drawn, so it reads on any background.
        QPainterPath slash;
        slash.moveTo(0.1, 0.08);
        slash.lineTo(0.9, 0.94);
        QPainterPathStroker wide;
        // The cut is 0.2 wide and the stroke drawn in it 0.08, which leaves a clear gap of 0.06 on
        // each side.
        wide.setWidth(0.2);
        wide.setCapStyle(Qt::RoundCap);
        p.fillPath(body.subtracted(lens).subtracted(wide.createStroke(slash)), c);
        p.setPen(roundPen(c, 0.08));
        p.drawPath(slash);
    });
}

QIcon qrCodeScanner(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(roundPen(c, 0.07));
        const qreal a = 0.08;
        const qreal b = 0.92;
        const qreal arm = 0.2;
        // Each bracket is an open line through its corner: this one goes from (0.08, 0.28) to
        // (0.08, 0.08) to (0.28, 0.08).
        p.drawPolyline(QPolygonF({{a, a + arm}, {a, a}, {a + arm, a}}));
        p.drawPolyline(QPolygonF({{b - arm, a}, {b, a}, {b, a + arm}}));
        p.drawPolyline(QPolygonF({{b, b - arm}, {b, b}, {b - arm, b}}));
        p.drawPolyline(QPolygonF({{a + arm, b}, {a, b}, {a, b - arm}}));
        // Three finder squares and a few modules.
        QPainterPath code;
        for (const QPointF corner :
             {QPointF(0.26, 0.26), QPointF(0.56, 0.26), QPointF(0.26, 0.56)}) {
            QPainterPath finder;
            finder.addRect(QRectF(corner, QSizeF(0.18, 0.18)));
            QPainterPath hole;
            // A hole of 0.08 set in by 0.05 within a square of 0.18 leaves a ring 0.05 thick on
            // every side. The fourth corner has no ring and takes the modules.
            hole.addRect(QRectF(corner + QPointF(0.05, 0.05), QSizeF(0.08, 0.08)));
            code.addPath(finder.subtracted(hole));
        }
        code.addRect(QRectF(0.58, 0.58, 0.07, 0.07));
        code.addRect(QRectF(0.67, 0.67, 0.07, 0.07));
        code.addRect(QRectF(0.58, 0.67, 0.04, 0.04));
        p.fillPath(code, c);
    });
}

QIcon warningRounded(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) {
        QPainterPath triangle;
        triangle.moveTo(0.5, 0.12);
        triangle.lineTo(0.9, 0.84);
        triangle.lineTo(0.1, 0.84);
        triangle.closeSubpath();
        QPainterPathStroker round;
        round.setWidth(0.12);
        round.setJoinStyle(Qt::RoundJoin);
        // Uniting the triangle with its own stroke rounds the corners and grows it by half the
        // stroke, 0.06: the bottom edge moves from 0.84 to 0.9.
        QPainterPath shape = triangle.united(round.createStroke(triangle));
        QPainterPath mark;
        mark.addRoundedRect(QRectF(0.455, 0.36, 0.09, 0.26), 0.04, 0.04);
        mark.addEllipse(QPointF(0.5, 0.72), 0.055, 0.055);
        // The mark is a hole, so the background shows through it and no second colour has to be
        // chosen.
        p.fillPath(shape.subtracted(mark), c);
    });
}

QIcon sharedFolder(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) {
        QPainterPath people;
        people.addEllipse(QPointF(0.42, 0.5), 0.08, 0.08);
        people.addEllipse(QPointF(0.62, 0.5), 0.08, 0.08);
        QPainterPath shoulders;
        shoulders.moveTo(0.26, 0.78);
        // The curve peaks at 0.67, halfway from 0.78 to its control point at 0.56, which keeps the
        // shoulders clear of the head ending at 0.58.
        shoulders.quadTo(0.42, 0.56, 0.58, 0.78);
        shoulders.closeSubpath();
        shoulders.moveTo(0.46, 0.78);
        shoulders.quadTo(0.62, 0.56, 0.78, 0.78);
        shoulders.closeSubpath();
        people.addPath(shoulders);
        p.fillPath(iconFolderShape().subtracted(people.simplified()), c);
    });
}

QIcon folder(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) { p.fillPath(iconFolderShape(), c); });
}

QIcon add(const QColor &color) {
    return drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(roundPen(c, 0.1));
        // With the round caps of a 0.1 pen, each bar covers 0.15 to 0.85.
        p.drawLine(QPointF(0.5, 0.2), QPointF(0.5, 0.8));
        p.drawLine(QPointF(0.2, 0.5), QPointF(0.8, 0.5));
    });
}

QIcon chevronLeft(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        drawPolyline(painter, c, {{0.62, 0.22}, {0.34, 0.5}, {0.62, 0.78}});
    });
}

QIcon chevronRight(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        // The left chevron mirrored about x = 0.5: 0.62 becomes 0.38 and 0.34 becomes 0.66.
        drawPolyline(painter, c, {{0.38, 0.22}, {0.66, 0.5}, {0.38, 0.78}});
    });
}

QIcon arrowBack(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        drawPolyline(painter, c, {{0.48, 0.22}, {0.2, 0.5}, {0.48, 0.78}});
        // The shaft starts just inside the tip at 0.2, so its round end merges with the head.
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
        // The mark is white whatever colour is asked for, so that colour has to contrast with
        // white.
        painter.setPen(roundPen(Qt::white, 0.1));
        painter.drawLine(QPointF(0.5, 0.28), QPointF(0.5, 0.54));
        painter.drawPoint(QPointF(0.5, 0.71));
    });
}

QIcon info(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(roundPen(c, 0.08));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
        painter.setPen(roundPen(c, 0.1));
        painter.drawLine(QPointF(0.5, 0.46), QPointF(0.5, 0.7));
        // The dot sits above the stem, the reverse of error(), and takes its size from the 0.1
        // pen.
        painter.drawPoint(QPointF(0.5, 0.3));
    });
}

QIcon filter(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath funnel;
        funnel.moveTo(0.16, 0.22);
        funnel.lineTo(0.84, 0.22);
        funnel.lineTo(0.57, 0.52);
        funnel.lineTo(0.57, 0.8);
        // The spout ends in a slant, 0.8 on the right against 0.72 on the left.
        funnel.lineTo(0.43, 0.72);
        funnel.lineTo(0.43, 0.52);
        funnel.closeSubpath();
        painter.fillPath(funnel, c);
    });
}

QIcon save(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath disk;
        disk.moveTo(0.18, 0.14);
        disk.lineTo(0.7, 0.14);
        disk.lineTo(0.86, 0.3);
        disk.lineTo(0.86, 0.86);
        disk.lineTo(0.18, 0.86);
        disk.closeSubpath();
        // The shutter and the hub are cut out of the disk, like the mark in warningRounded.
        QPainterPath holes;
        holes.addRect(QRectF(0.3, 0.2, 0.34, 0.18));
        holes.addEllipse(QPointF(0.52, 0.64), 0.1, 0.1);
        painter.fillPath(disk.subtracted(holes), c);
    });
}

QIcon check(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPen pen(c, 0.12);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QPointF tick[] = {{0.18, 0.52}, {0.4, 0.74}, {0.84, 0.28}};
        // The count must match the length of tick, since a bare array does not carry it to
        // drawPolyline.
        painter.drawPolyline(tick, 3);
    });
}

QIcon addCircle(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath disc;
        disc.addEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
        QPainterPath plus;
        // Both bars run from 0.27 to 0.73, well inside the disc, so the plus never breaks its
        // edge.
        plus.addRect(QRectF(0.45, 0.27, 0.1, 0.46));
        plus.addRect(QRectF(0.27, 0.45, 0.46, 0.1));
        painter.fillPath(disc.subtracted(plus.simplified()), c);
    });
}

QIcon doubleArrowDown(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        drawPolyline(painter, c, {{0.28, 0.24}, {0.5, 0.46}, {0.72, 0.24}});
        // The first arrow moved down by 0.3.
        drawPolyline(painter, c, {{0.28, 0.54}, {0.5, 0.76}, {0.72, 0.54}});
    });
}

QIcon doubleArrowRight(const QColor &color) {
    return drawnIcon(color, [](QPainter &painter, const QColor &c) {
        // The figure of doubleArrowDown with x and y swapped: (0.5, 0.46) becomes (0.46, 0.5). A
        // change to one needs the same in the other to keep them alike.
        drawPolyline(painter, c, {{0.24, 0.28}, {0.46, 0.5}, {0.24, 0.72}});
        drawPolyline(painter, c, {{0.54, 0.28}, {0.76, 0.5}, {0.54, 0.72}});
    });
}

} // namespace trelvane::app::controlIcons
