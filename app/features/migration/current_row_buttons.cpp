/*
 * Links buttons painted inside list rows to real ones. releasedPaintedButton finds which painted
 * rectangle a click hit, while CurrentRowButtons moves real buttons over the current row. Changes
 * of current row, scrolling and watched resize, move or paint events all lead to place(), which
 * recomputes everything and may therefore run at any time.
 */
#include "app/features/migration/current_row_buttons.h"

#include <QEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

namespace trelvane::app {

// The type is checked before the cast, which is valid only for mouse events. If rectangles
// overlap, the first one wins.
int releasedPaintedButton(const QEvent *event, const QList<QRect> &buttons) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return -1;
    }
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton) {
        return -1;
    }
    const QPoint at = mouse->position().toPoint();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).contains(at)) {
            return i;
        }
    }
    return -1;
}

// The list needs its model beforehand: setModel installs a new selection model, and the connection
// below is to the present one.
CurrentRowButtons::CurrentRowButtons(QListView *list, QWidget *host, QList<QPushButton *> buttons,
                                     Placement placement, Description description)
    : QObject(host), m_list(list), m_viewport(list->viewport()), m_listAlive(list), m_host(host),
      m_buttons(std::move(buttons)), m_placement(std::move(placement)),
      m_description(std::move(description)) {
    QWidget *previous = m_list;
    for (QPushButton *button : m_buttons) {
        button->hide();
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { place(); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    // The rows are laid out again lazily, before the viewport paints: the buttons follow then.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_host->installEventFilter(this);
}

bool CurrentRowButtons::eventFilter(QObject *watched, QEvent *event) {
    // Only pointers compared: the list may be half destroyed when an event comes.
    const QEvent::Type type = event->type();
    const bool moved =
        (watched == m_viewport && (type == QEvent::Resize || type == QEvent::Paint)) ||
        (watched == m_list && (type == QEvent::Resize || type == QEvent::Move)) ||
        (watched == m_host && type == QEvent::Resize);
    if (moved) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

void CurrentRowButtons::place() {
    if (m_listAlive == nullptr) {
        return;
    }
    // An empty list, or one with no current row, hides all the buttons.
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid()) {
        for (QPushButton *button : m_buttons) {
            button->hide();
        }
        return;
    }
    const QRect row = m_list->visualRect(current);
    const QString description = m_description(current.row());
    // mapTo requires the host to be an ancestor of the viewport. With the viewport at (10, 40) in
    // the host, a button placed at (200, 5) goes to (210, 45).
    const QPoint viewportOrigin = m_list->viewport()->mapTo(m_host, QPoint(0, 0));
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *button = m_buttons.at(i);
        const QRect inViewport = m_placement(row, i);
        // A button of a row scrolled out of sight would stand over what is above the list.
        if (!m_list->viewport()->rect().contains(inViewport)) {
            // A button only partly inside the viewport is hidden too.
            button->hide();
            continue;
        }
        const QRect rect = inViewport.translated(viewportOrigin);
        // place() runs on every viewport paint, so geometry, description and visibility are
        // touched only when they differ, sparing needless events.
        if (button->geometry() != rect) {
            button->setGeometry(rect);
        }
        if (button->accessibleDescription() != description) {
            button->setAccessibleDescription(description);
        }
        if (!button->isVisible()) {
            button->show();
        }
        button->raise();
    }
}

} // namespace trelvane::app
