#include "app/shell/focus_keeper.h"

#include "app/shell/layer_host.h"
#include "app/shell/navigator.h"
#include "app/widgets/text_scroll_area.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>

namespace trelvane::app {

namespace {

// Shown, and not inside something being hidden right now (whose children are told one by one).
bool isShown(const QWidget *widget) {
    return widget->isVisible() && widget->isVisibleTo(widget->window());
}

bool takesTabFocus(const QWidget *widget) {
    return widget && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && isShown(widget) &&
           widget->isEnabled();
}

bool isInside(const QWidget *scope, const QWidget *widget) {
    return widget && (widget == scope || scope->isAncestorOf(widget));
}

std::vector<QPointer<QWidget>> trailOf(QWidget *widget, const QWidget *window) {
    std::vector<QPointer<QWidget>> trail;
    for (QWidget *inside = widget; inside && inside != window; inside = inside->parentWidget()) {
        trail.emplace_back(inside);
    }
    return trail;
}

} // namespace

FocusKeeper::FocusKeeper(QWidget &window, Navigator &navigator, LayerHost &layers, QWidget &overlay)
    : QObject(&window), m_window(window), m_navigator(&navigator), m_layers(&layers),
      m_overlay(&overlay) {
    // Sees every widget polished (the scroll areas) and every hidden one (the focused control).
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::onFocusChanged);
    connect(&navigator, &QStackedWidget::currentChanged, this, &FocusKeeper::scheduleCheck);
}

FocusKeeper::~FocusKeeper() {
    qApp->removeEventFilter(this);
}

QWidget *FocusKeeper::firstControl(QWidget *scope) {
    if (!scope) {
        return nullptr;
    }
    // The focus chain runs through the whole window and comes back to `scope`.
    for (QWidget *widget = scope->nextInFocusChain(); widget && widget != scope;
         widget = widget->nextInFocusChain()) {
        if (scope->isAncestorOf(widget) && takesTabFocus(widget)) {
            return widget;
        }
    }
    return nullptr;
}

bool FocusKeeper::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Polish:
        // A scroll area has no name of its own to announce, and Tab scrolls to the control it
        // reaches inside: the controls are the stops. The toolkit's own dialogs keep theirs, and
        // an area of text alone is a stop itself, or its text could not be scrolled by keys.
        if (auto *area = qobject_cast<QScrollArea *>(watched);
            area && !qobject_cast<QDialog *>(area->window()) &&
            !qobject_cast<TextScrollArea *>(area)) {
            area->setFocusPolicy(Qt::NoFocus);
        }
        break;
    case QEvent::Hide:
        // The focused control, or what holds it, is being hidden. Moved now, before the toolkit
        // hands the focus to whatever comes next in the chain, or leaves it on the hidden widget
        // when everything around is covered. (A minimised window's widgets are told too, as a
        // spontaneous event: they stay where they are.)
        if (auto *hidden = qobject_cast<QWidget *>(watched);
            hidden && !event->spontaneous() && m_window.isVisible() &&
            isInside(hidden, m_window.focusWidget())) {
            if (QWidget *top = scope()) {
                if (QWidget *target = replacement(top)) {
                    target->setFocus(Qt::OtherFocusReason);
                }
            }
            scheduleCheck();
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusKeeper::onFocusChanged(QWidget *, QWidget *now) {
    if (!now) {
        scheduleCheck();
        return;
    }
    if (now->window() != &m_window || now == m_overlay) {
        return;
    }
    if (m_layers && m_layers->isAncestorOf(now)) {
        m_layerTrail = trailOf(now, &m_window);
    } else {
        m_pageTrail = trailOf(now, &m_window);
    }
}

void FocusKeeper::scheduleCheck() {
    if (m_checkPending) {
        return;
    }
    m_checkPending = true;
    // After the change that lost the focus has run to its end (a layer or the overlay gives the
    // focus back to the control it took it from, when that one is still there).
    QTimer::singleShot(0, this, &FocusKeeper::check);
}

void FocusKeeper::check() {
    m_checkPending = false;
    if (!m_window.isVisible() || !m_navigator || !m_layers) {
        return;
    }
    if (m_overlay && m_overlay->isVisible()) {
        return; // the loading overlay holds the focus until it goes
    }
    if (holdsFocusWell(m_window.focusWidget())) {
        return;
    }
    QWidget *top = scope();
    if (!top || !top->isVisible() || !top->isEnabled()) {
        return;
    }
    if (QWidget *target = replacement(top)) {
        target->setFocus(Qt::OtherFocusReason);
    } else {
        // Nothing to focus on it: the keys still reach the page, and Tab goes on from there.
        top->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *FocusKeeper::scope() const {
    if (!m_navigator || !m_layers) {
        return nullptr;
    }
    if (Layer *layer = m_layers->top(); layer && layer->isVisible()) {
        return layer;
    }
    return m_navigator->current();
}

bool FocusKeeper::holdsFocusWell(QWidget *focus) const {
    if (!focus || focus == &m_window || !focus->isVisible() || !focus->isEnabled()) {
        return false;
    }
    QWidget *top = scope();
    if (!top || isInside(top, focus)) {
        return true;
    }
    if (m_layers->top()) {
        return false; // beneath the open layer
    }
    // Outside the route stack (the frame's banner, a page's floating panel) it stays; on a page
    // that is no longer the top one, it does not.
    return !m_navigator->isAncestorOf(focus) && !m_layers->isAncestorOf(focus);
}

QWidget *FocusKeeper::replacement(QWidget *top) const {
    // The control the page or layer had last, when it is still shown.
    if (QWidget *own = top->focusWidget(); own != top && isInside(top, own) && takesTabFocus(own)) {
        return own;
    }
    // The nearest container of the lost control that is still shown: its first control.
    const bool layer = m_layers && m_layers->top() == top;
    for (const QPointer<QWidget> &widget : layer ? m_layerTrail : m_pageTrail) {
        if (!widget || !isInside(top, widget) || !isShown(widget)) {
            continue;
        }
        if (takesTabFocus(widget)) {
            return widget;
        }
        if (QWidget *first = firstControl(widget)) {
            return first;
        }
    }
    return firstControl(top);
}

} // namespace trelvane::app
