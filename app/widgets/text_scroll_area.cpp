/*
 * A focusable scroll area that paints a ring in its own margin and reports itself as a read-only
 * document. The ring is drawn after the base class has handled the area's paint event, and both
 * focus handlers ask for a repaint so that it appears and goes with the focus. The accessible side
 * is created by a factory that the first instance installs.
 */
#include "app/widgets/text_scroll_area.h"

#include "app/theme/trelvane_theme.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

namespace trelvane::app {

namespace {

// The ring lies in this margin around the text, never on it.
constexpr int kRingMargin = 2;

class TextScrollAreaAccessible : public QAccessibleWidget {
  public:
    explicit TextScrollAreaAccessible(QWidget *area)
        : QAccessibleWidget(area, QAccessible::Document) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

// Qt offers this factory other objects as well; null leaves them to the other factories.
QAccessibleInterface *textScrollAreaAccessible(const QString &, QObject *object) {
    auto *area = qobject_cast<TextScrollArea *>(object);
    return area ? new TextScrollAreaAccessible(area) : nullptr;
}

} // namespace

TextScrollArea::TextScrollArea(QWidget *parent)
    : QScrollArea(parent), m_ringColor(colors::primary) {
    // A function-local static runs its initialiser once, so further instances do not install the
    // factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(textScrollAreaAccessible);
        return true;
    }();
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    // Keeps the viewport, and with it the text, 2 pixels away from each edge, where the ring lies.
    setViewportMargins(kRingMargin, kRingMargin, kRingMargin, kRingMargin);
}

void TextScrollArea::setFocusRingColor(const QColor &color) {
    m_ringColor = color;
    update();
}

bool TextScrollArea::event(QEvent *event) {
    // The base class paints first; the other way round its frame could cover the ring.
    const bool handled = QScrollArea::event(event);
    // The area's own paint (its frame), not the viewport's: the ring goes around the text.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        paintFocusRing(painter, rect(), 4, m_ringColor);
    }
    return handled;
}

void TextScrollArea::focusInEvent(QFocusEvent *event) {
    QScrollArea::focusInEvent(event);
    update();
}

void TextScrollArea::focusOutEvent(QFocusEvent *event) {
    QScrollArea::focusOutEvent(event);
    update();
}

} // namespace trelvane::app
