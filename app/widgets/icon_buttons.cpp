/*
 * Two buttons that paint themselves: a coloured disc, the icon tinted white on top, and a dotted
 * frame while focused. Each takes its action as a callback, whose presence decides whether the
 * button is enabled, and runs it from the clicked signal, so mouse and keyboard presses take the
 * same path. The paint helpers are shared, and the sizes in sizeHint must agree with the offsets
 * used in paintEvent.
 */
#include "icon_buttons.h"

#include "app/theme/trelvane_theme.h"

#include <QPainter>

namespace trelvane::app {

namespace {

const QColor kIconButtonDisabledDisc(0xE0, 0xE0, 0xE0);

// The box shrinks by 1 on each side so that the 1.5 wide pen is not cut off at the widget's edge.
void paintIconButtonFocus(QPainter &painter, const QRectF &box) {
    painter.setPen(QPen(colors::primary, 1.5, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
}

// The icon in white whatever its own colours: a source-in tint.
void paintIconInWhite(QPainter &painter, const QIcon &icon, const QRectF &box, qreal dpr) {
    // The pixmap is asked for at the screen's pixel ratio to stay sharp: a box of 24 at ratio 2
    // asks for 48 x 48 pixels.
    QPixmap pixmap = icon.pixmap(box.size().toSize(), dpr);
    {
        // The inner scope ends this painter before the pixmap is drawn below.
        QPainter tint(&pixmap);
        // Source-in keeps the icon's alpha and replaces its colour, so transparent parts stay
        // transparent under the white fill.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), Qt::white);
    }
    painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
}

} // namespace

TextButtonWithIcon::TextButtonWithIcon(std::function<void()> onPressed, const QString &label,
                                       const QIcon &icon, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_color(color) {
    setObjectName(QStringLiteral("textButtonWithIcon"));
    setText(label);
    setIcon(icon);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Read before the move below, which leaves `onPressed` unspecified.
    setEnabled(static_cast<bool>(onPressed));
    if (onPressed) {
        connect(this, &QAbstractButton::clicked, this,
                [action = std::move(onPressed)] { action(); });
    }
}

QSize TextButtonWithIcon::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Gap, disc, gap, label, gap: a label 60 wide gives 8 + 40 + 8 + 60 + 8 = 124, by 48 high.
    return {8 + kDisc + 8 + textWidth + 8, kDisc + 8};
}

void TextButtonWithIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        painter.fillRect(rect(), QColor(m_color.red(), m_color.green(), m_color.blue(), 20));
    }
    const QRectF disc(8, (height() - kDisc) / 2.0, kDisc, kDisc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? m_color : kIconButtonDisabledDisc);
    painter.drawEllipse(disc);
    // An inner padding of 8 leaves the icon 24 wide.
    paintIconInWhite(painter, icon(), disc.adjusted(8, 8, -8, -8), devicePixelRatioF());
    painter.setPen(isEnabled() ? m_color : QColor(0x9E, 0x9E, 0x9E));
    // The disc ends at 8 + 40 = 48, so the label starts at 56 and may run to the right edge; in a
    // narrower button it is elided instead of being cut.
    const QRect textBox(int(disc.right()) + 8, 0, width() - int(disc.right()) - 8, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    if (hasFocus()) {
        paintIconButtonFocus(painter, rect());
    }
}

BigIconButton::BigIconButton(const QIcon &icon, std::function<void()> onPressed,
                             const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("bigIconButton"));
    setIcon(icon);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // 30 + 2 * 8 makes a square of 46. paintEvent places the disc by the margin alone and does not
    // centre it, so it relies on this fixed size.
    setFixedSize(sizeHint());
    setEnabled(static_cast<bool>(onPressed));
    if (onPressed) {
        connect(this, &QAbstractButton::clicked, this,
                [action = std::move(onPressed)] { action(); });
    }
}

QSize BigIconButton::sizeHint() const {
    return {kDisc + 2 * kMargin, kDisc + 2 * kMargin};
}

void BigIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(kMargin, kMargin, kDisc, kDisc);
    painter.setPen(Qt::NoPen);
    QColor fill = isEnabled() ? colors::primary : kIconButtonDisabledDisc;
    if (isDown()) {
        fill = fill.darker(120);
    }
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    paintIconInWhite(painter, icon(), disc.adjusted(5, 5, -5, -5), devicePixelRatioF());
    if (hasFocus()) {
        paintIconButtonFocus(painter, rect());
    }
}

} // namespace trelvane::app
