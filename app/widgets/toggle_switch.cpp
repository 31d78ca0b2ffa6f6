#include "toggle_switch.h"

#include "app/theme/trelvane_theme.h"

#include <QPainter>

namespace trelvane::app {

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const {
    return {52, 32};
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(6, 9, 40, 14);
    QColor trackColor = isChecked() ? colors::accent.lighter(140) : QColor(0xBD, 0xBD, 0xBD);
    QColor knobColor = isChecked() ? colors::accent : QColor(0xFA, 0xFA, 0xFA);
    if (!isEnabled()) {
        trackColor.setAlphaF(0.4);
        knobColor = QColor(0xE0, 0xE0, 0xE0);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 7, 7);
    const QPointF centre(isChecked() ? track.right() - 8 : track.left() + 8, track.center().y());
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(centre + QPointF(0, 1), 10.5, 10.5);
    painter.setBrush(knobColor);
    painter.drawEllipse(centre, 10, 10);
    if (hasFocus()) {
        painter.setPen(QPen(colors::primary, 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

} // namespace trelvane::app
