/*
 * Lays an icon beside a wrapping text and paints a rounded box of one colour behind both. The icon
 * is rendered and the text colour fixed at construction, while the box colour is kept and used
 * again at each paint.
 */
#include "advice_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace trelvane::app {

AdviceTile::AdviceTile(const QColor &color, const QIcon &icon, const QString &text,
                       const QColor &textColor, int padding, QWidget *parent)
    : QFrame(parent), m_color(color), m_text(new QLabel(text, this)) {
    setObjectName(QStringLiteral("adviceTile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(8);
    auto *iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("adviceTileIcon"));
    // Rendered for the pixel ratio at construction: at a ratio of 2 the 24 by 24 icon is asked for
    // with 48 by 48 pixels, so it stays sharp.
    iconLabel->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    iconLabel->setFixedSize(kIconSize, kIconSize);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    m_text->setObjectName(QStringLiteral("adviceTileText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QFont small = m_text->font();
    small.setPixelSize(12);
    m_text->setFont(small);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, textColor);
    m_text->setPalette(palette);
    // HexArgb keeps the alpha of the colour: opaque black becomes "#ff000000".
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name(QColor::HexArgb)));
    row->addWidget(m_text, 1, Qt::AlignTop);
}

// Painted rather than styled: callers name the tile as they like, and the colour must not reach
// the text's own frame.
void AdviceTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

} // namespace trelvane::app
