/*
 * Draws the warning icon from vector paths inside a QIconEngine, so each size is drawn afresh.
 * Direct painting and pixmap requests share the same path code, which ignores mode and state: a
 * disabled icon keeps its full colour.
 */
#include "app/theme/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace trelvane::app::icons {

namespace {

class WarningEngine : public QIconEngine {
  public:
    explicit WarningEngine(QColor color) : m_color(color) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect);
        const qreal s = std::min(box.width(), box.height());
        // Centres a square of side s in the box: a 40 by 20 rect gives s = 20 and an origin 10
        // from the left.
        const QPointF o(box.left() + (box.width() - s) / 2, box.top() + (box.height() - s) / 2);
        QPainterPath triangle;
        triangle.moveTo(o + QPointF(s * 0.5, s * 0.08));
        triangle.lineTo(o + QPointF(s * 0.96, s * 0.9));
        triangle.lineTo(o + QPointF(s * 0.04, s * 0.9));
        triangle.closeSubpath();
        QPainterPath mark;
        mark.addRect(QRectF(o + QPointF(s * 0.45, s * 0.36), QSizeF(s * 0.1, s * 0.28)));
        mark.addRect(QRectF(o + QPointF(s * 0.45, s * 0.7), QSizeF(s * 0.1, s * 0.1)));
        // The mark is cut out, not painted, so the background shows through it.
        painter->fillPath(triangle.subtracted(mark), m_color);
        painter->restore();
    }
    QIconEngine *clone() const override { return new WarningEngine(m_color); }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap starts with undefined content.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

  private:
    QColor m_color;
};

} // namespace

QIcon warning(const QColor &color) {
    // The QIcon takes ownership of the engine.
    return QIcon(new WarningEngine(color));
}

} // namespace trelvane::app::icons
