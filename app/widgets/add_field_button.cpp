#include "add_field_button.h"

#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

namespace trelvane::app {

AddFieldButton::AddFieldButton(const QList<QAction *> &entries, QWidget *parent)
    : QPushButton(tr("Add a field"), parent), m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("addFieldButton"));
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setIcon(controlIcons::add(colors::primary));
    // Tonal: a light tint of the secondary colour, dark text.
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #C8EDEC; color: #2C5384; border-radius: 18px; "
        "padding: 6px 16px; } QPushButton:hover { background-color: #B5E5E4; }"));
    m_menu->setObjectName(QStringLiteral("addFieldMenu"));
    for (QAction *entry : entries) {
        if (!entry->parent()) {
            entry->setParent(m_menu);
        }
        m_menu->addAction(entry);
    }
    m_menu->installEventFilter(this);
    connect(this, &QPushButton::clicked, this, [this] { toggleMenu(); });
}

void AddFieldButton::toggleMenu() {
    if (m_menu->isVisible()) {
        m_menu->hide();
        return;
    }
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

bool AddFieldButton::eventFilter(QObject *watched, QEvent *event) {
    // A press on this button while the menu is open closes the menu, and is not replayed on the
    // button (which would open the menu again).
    if (watched == m_menu && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        const QPoint local = mapFromGlobal(press->globalPosition().toPoint());
        if (rect().contains(local)) {
            m_menu->setAttribute(Qt::WA_NoMouseReplay);
        }
    }
    return QPushButton::eventFilter(watched, event);
}

} // namespace trelvane::app
