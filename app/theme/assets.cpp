#include "app/theme/assets.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace trelvane::app {

namespace {

// One drawing of an image, `pixels` large at scale `dpr`, from the pixmap cache under `key` or
// made by `draw` and kept there: an icon is drawn again at every paint of its button and at every
// screen that shows it, and reading its file is most of the cost. The key names the image, size,
// colour (a disabled icon's faded one) and scale.
template <typename Draw>
QPixmap cachedDrawing(const QString &key, QSize pixels, qreal dpr, const Draw &draw) {
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    pixmap = QPixmap(pixels);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        draw(painter);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString cacheKey(const char *kind, const QString &path, QSize size, std::optional<QColor> color,
                 qreal dpr) {
    return QStringLiteral("%1:%2:%3x%4:%5:%6")
        .arg(QLatin1String(kind), path)
        .arg(size.width())
        .arg(size.height())
        .arg(color ? QString::number(color->rgba64(), 16) : QStringLiteral("-"))
        .arg(dpr);
}

QRectF fitted(QSizeF natural, const QRectF &box) {
    if (natural.isEmpty()) {
        return box;
    }
    natural.scale(box.size(), Qt::KeepAspectRatio);
    return {box.center() - QPointF(natural.width() / 2, natural.height() / 2), natural};
}

// Draws the vector file at whatever size is asked, so icons stay sharp at 2x.
class SvgEngine : public QIconEngine {
  public:
    SvgEngine(SvgGenImage image, std::optional<QColor> color) : m_image(image), m_color(color) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        m_image.paint(*painter, rect, colorIn(mode));
    }
    QIconEngine *clone() const override { return new SvgEngine(m_image, m_color); }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return cachedDrawing(
            cacheKey("icon", m_image.path(), size, colorIn(mode), 1.0), size, 1.0,
            [&](QPainter &painter) { paint(&painter, QRect(QPoint(), size), mode, state); });
    }

  private:
    // A disabled icon's colour is faded.
    std::optional<QColor> colorIn(QIcon::Mode mode) const {
        std::optional<QColor> color = m_color;
        if (mode == QIcon::Disabled && color) {
            color->setAlphaF(0.38);
        }
        return color;
    }

    SvgGenImage m_image;
    std::optional<QColor> m_color;
};

} // namespace

void SvgGenImage::paint(QPainter &painter, const QRectF &box, std::optional<QColor> color) const {
    QSvgRenderer renderer(resource());
    if (!renderer.isValid()) {
        return;
    }
    const QRectF target = fitted(renderer.defaultSize(), box);
    if (!color) {
        renderer.render(&painter, target);
        return;
    }
    // Tint on a layer of its own, so that only the image's pixels take the colour.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer((target.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        return;
    }
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        renderer.render(&inner, QRectF(QPointF(), target.size()));
        inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
        inner.fillRect(QRectF(QPointF(), target.size()), *color);
    }
    painter.drawImage(target.topLeft(), layer);
}

QPixmap SvgGenImage::svg(QSize size, std::optional<QColor> color, qreal dpr) const {
    return cachedDrawing(cacheKey("svg", path(), size, color, dpr), size * dpr, dpr,
                         [&](QPainter &painter) {
                             painter.setRenderHint(QPainter::Antialiasing);
                             paint(painter, QRectF(QPointF(), QSizeF(size)), color);
                         });
}

QIcon SvgGenImage::icon(std::optional<QColor> color) const {
    return QIcon(new SvgEngine(*this, color));
}

QPixmap AssetGenImage::image() const {
    return QPixmap(resource());
}

QIcon AssetGenImage::icon() const {
    return QIcon(resource());
}

} // namespace trelvane::app
