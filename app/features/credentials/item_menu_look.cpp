/*
 * Builds the shared look and keyboard access of the credential menus. An action marked as
 * dangerous carries a dynamic property, which the menu reads back when it prepares that entry's
 * drawing and turns into red text. The icons are drawn from vector shapes laid out in a square
 * running from 0 to 1, in the colour the caller passes. The three-dot button finds its enclosing
 * tile when it is first shown, then filters that tile's events so that keyboard menu requests
 * reach showMenu.
 */
#include "app/features/credentials/item_menu_look.h"

#include "app/features/credentials/credential_tiles.h"
#include "app/widgets/control_icons.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

namespace trelvane::app {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this source.
const QColor kMenuDangerRed(0xB0, 0x00, 0x20);

void ItemMenu::markDanger(QAction *action) {
    action->setProperty(kMenuDangerProperty, true);
}

// The base call has to come first, because it fills the palette that the loop then overrides.
void ItemMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const {
    QMenu::initStyleOption(option, action);
    if (action && action->property(kMenuDangerProperty).toBool()) {
        // Styles differ in the role they take for menu text, so several are set; HighlightedText
        // keeps the entry red under the pointer. Without a colour group, setColor covers disabled
        // entries too.
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText,
                                QPalette::HighlightedText}) {
            option->palette.setColor(role, kMenuDangerRed);
        }
    }
}

namespace menuIcons {

QIcon moreVertical(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        for (const qreal y : {0.22, 0.5, 0.78}) {
            painter.drawEllipse(QPointF(0.5, y), 0.09, 0.09);
        }
    });
}

// A slanted pencil: the body has its tip at the lower left, and the cap is shifted 0.05 on both
// axes from the body's upper end, which leaves a thin gap.
QIcon edit(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath body;
        body.moveTo(0.16, 0.84);
        body.lineTo(0.2, 0.66);
        body.lineTo(0.64, 0.22);
        body.lineTo(0.78, 0.36);
        body.lineTo(0.34, 0.8);
        body.closeSubpath();
        QPainterPath cap;
        cap.moveTo(0.69, 0.17);
        cap.lineTo(0.76, 0.1);
        cap.lineTo(0.9, 0.24);
        cap.lineTo(0.83, 0.31);
        cap.closeSubpath();
        painter.fillPath(body, c);
        painter.fillPath(cap, c);
    });
}

// A folder with an arrow going into it.
QIcon moveIntoFolder(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath folder;
        folder.moveTo(0.1, 0.22);
        folder.lineTo(0.4, 0.22);
        folder.lineTo(0.48, 0.3);
        folder.lineTo(0.9, 0.3);
        folder.lineTo(0.9, 0.82);
        folder.lineTo(0.1, 0.82);
        folder.closeSubpath();
        painter.fillPath(folder, c);
        // The arrow is white whatever colour is asked for, since it has to stand out on the filled
        // folder.
        QPen pen(Qt::white, 0.07);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(0.3, 0.56), QPointF(0.66, 0.56));
        painter.drawLine(QPointF(0.54, 0.45), QPointF(0.66, 0.56));
        painter.drawLine(QPointF(0.54, 0.67), QPointF(0.66, 0.56));
    });
}

QIcon checkBox(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPen pen(c, 0.08);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(0.16, 0.16, 0.68, 0.68), 0.08, 0.08);
        painter.drawPolyline(
            QPolygonF({QPointF(0.3, 0.5), QPointF(0.45, 0.64), QPointF(0.7, 0.36)}));
    });
}

// Two people side by side.
QIcon group(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawEllipse(QPointF(0.36, 0.34), 0.13, 0.13);
        painter.drawEllipse(QPointF(0.68, 0.38), 0.1, 0.1);
        // Angles count in sixteenths of a degree, so 180 * 16 keeps the upper half of the ellipse:
        // shoulders with a flat base at y = 0.77.
        painter.drawChord(QRectF(0.1, 0.52, 0.52, 0.5), 0, 180 * 16);
        painter.drawChord(QRectF(0.52, 0.54, 0.4, 0.4), 0, 180 * 16);
    });
}

QIcon deleteBin(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawRect(QRectF(0.2, 0.2, 0.6, 0.08));
        painter.drawRect(QRectF(0.4, 0.12, 0.2, 0.08));
        QPainterPath bin;
        bin.moveTo(0.26, 0.32);
        bin.lineTo(0.74, 0.32);
        bin.lineTo(0.7, 0.88);
        bin.lineTo(0.3, 0.88);
        bin.closeSubpath();
        painter.fillPath(bin, c);
    });
}

} // namespace menuIcons

// Returns the first match in menu order, so names should be unique within a menu.
QAction *menuEntryNamed(const QMenu *menu, const QString &name) {
    if (!menu) {
        return nullptr;
    }
    for (QAction *candidate : menu->actions()) {
        if (candidate->objectName() == name) {
            return candidate;
        }
    }
    return nullptr;
}

// The search runs on showing, when the button already sits in its tile, and stops at the nearest
// one. Later shows skip it while that tile lives, so the filter is installed once.
void TileMenuButton::showEvent(QShowEvent *event) {
    QToolButton::showEvent(event);
    if (!m_keyboardSource) {
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (qobject_cast<CredentialTile *>(up)) {
                m_keyboardSource = up;
                up->installEventFilter(this);
                break;
            }
        }
    }
}

// Returning true consumes the event; a hidden button leaves the tile's keys alone.
bool TileMenuButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_keyboardSource && isVisible()) {
        // A right click also sends ContextMenu, but with another reason, and passes through.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            showMenu();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The modifiers must be exactly Shift: Ctrl+Shift+F10 is not taken.
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
                showMenu();
                return true;
            }
        }
    }
    return QToolButton::eventFilter(watched, event);
}

} // namespace trelvane::app
