/*
 * A switch drawn by hand, with its own on state rather than the checked state of QAbstractButton.
 * setOn stores that state, repaints and tells assistive technologies; paintEvent and the
 * accessible interface both read it. An accessible action goes through click(), not setOn, so it
 * takes the same route as a mouse press. The first instance installs the factory that creates the
 * interface.
 */
#include "toggle_switch.h"

#include "app/theme/trelvane_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace trelvane::app {

namespace {

// Assistive technologies see a check box showing the owner's state; its action asks for the
// change exactly as a click does.
class ToggleSwitchAccessible : public QAccessibleWidget {
  public:
    explicit ToggleSwitchAccessible(ToggleSwitch *toggle)
        : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The base class knows nothing of m_on, so both flags are filled in here.
        state.checkable = true;
        state.checked = toggle()->isOn();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        // A disabled switch does not offer toggling, but keeps the actions of the base class.
        if (widget()->isEnabled()) {
            names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        // Press is accepted as well as toggle, though the list above adds toggle alone.
        if (actionName == toggleAction() || actionName == pressAction()) {
            // click() does nothing on a disabled switch.
            toggle()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

  private:
    // The cast holds because the factory creates this interface for a ToggleSwitch and nothing
    // else.
    ToggleSwitch *toggle() const { return static_cast<ToggleSwitch *>(widget()); }
};

QAccessibleInterface *toggleSwitchAccessible(const QString &, QObject *object) {
    if (auto *toggle = qobject_cast<ToggleSwitch *>(object)) {
        return new ToggleSwitchAccessible(toggle);
    }
    return nullptr;
}

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(toggleSwitchAccessible);
        return true;
    }();
    (void)accessible;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void ToggleSwitch::setOn(bool on) {
    // Setting the same value again neither repaints nor announces a change.
    if (m_on == on) {
        return;
    }
    // Stored before the event below, since a listener that reacts to it asks state() for the new
    // value.
    m_on = on;
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // Marks which flag changed, not its new value, so it is true when switching off too.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QSize ToggleSwitch::sizeHint() const {
    return {52, 32};
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred in the fixed 52 x 32: 6 free on the left and right, 9 above and below.
    const QRectF track(6, 9, 40, 14);
    QColor trackColor = m_on ? colors::accent.lighter(140) : QColor(0xBD, 0xBD, 0xBD);
    QColor knobColor = m_on ? colors::accent : QColor(0xFA, 0xFA, 0xFA);
    if (!isEnabled()) {
        // The track keeps a faded hue and the knob its side, so a disabled switch still shows
        // whether it is on.
        trackColor.setAlphaF(0.4);
        knobColor = QColor(0xE0, 0xE0, 0xE0);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 7, 7);
    // The track runs from 6 to 46, so the knob's centre is at 38 when on and at 14 when off. With
    // a radius of 10 it reaches 2 past the track's end, to 48 or 4, still inside the widget.
    const QPointF centre(m_on ? track.right() - 8 : track.left() + 8, track.center().y());
    painter.setBrush(QColor(0, 0, 0, 40));
    // The shadow goes first, half a pixel larger and one lower, so that the knob covers all but
    // its rim.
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
