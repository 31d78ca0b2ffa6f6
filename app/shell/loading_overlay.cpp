/*
 * Blocks the window while a long operation runs, showing a spinner and an optional message.
 * LoadingNotifier holds the state and emits changed() on each call; LoadingOverlay::follow()
 * answers by recording the focus, filtering keys, raising the overlay, covering its lower siblings
 * and taking the focus, or by undoing this. Covering uses the name "loading", so a widget that an
 * open layer also covers stays disabled once the overlay hides. The order in follow() matters:
 * siblings are picked by stacking position, and the focus can return only to a widget that is
 * enabled again.
 */
#include "app/shell/loading_overlay.h"

#include "app/shell/layer_host.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace trelvane::app {

namespace {

// While it shows, the overlay holds the focus: it is read as the busy indicator it is.
class LoadingOverlayAccessible : public QAccessibleWidget {
  public:
    explicit LoadingOverlayAccessible(QWidget *overlay)
        : QAccessibleWidget(overlay, QAccessible::ProgressBar) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = true;
        state.readOnly = true;
        return state;
    }
};

QAccessibleInterface *loadingOverlayAccessible(const QString &, QObject *object) {
    auto *overlay = qobject_cast<LoadingOverlay *>(object);
    return overlay ? new LoadingOverlayAccessible(overlay) : nullptr;
}

} // namespace

void LoadingNotifier::show(std::optional<QString> message) {
    m_loading = true;
    m_message = std::move(message);
    // Emitted even when already loading, so that a second call replaces the message on screen.
    emit changed();
}

void LoadingNotifier::hide() {
    m_loading = false;
    m_message.reset();
    emit changed();
}

Loading::Loading(const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color), m_turn(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("loadingSpinner"));
    setFixedSize(64, 64);
    // A linear turn: 300 ms move the arcs by 90 degrees. A loop count of -1 repeats it until
    // stop().
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1200);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        QWidget::update();
    });
}

void Loading::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 7, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(pen);
    const qreal size = 50 - 7; // the line is drawn on the circle's centre line
    // A ring of 43 in a box of 64 leaves 10.5 on each side; half the pen's width reaches 3.5
    // further out, which makes the spinner 50 across.
    const QRectF ring((width() - size) / 2, (height() - size) / 2, size, size);
    // Qt counts angles in sixteenths of a degree, counter-clockwise.
    const int start = static_cast<int>(-m_angle * 16);
    // The angle is negated so that the arcs turn clockwise as it grows: at 90 degrees the start is
    // -1440. Each arc spans a quarter of the circle, and the second starts half a turn from the
    // first.
    painter.drawArc(ring, start, 90 * 16);
    painter.drawArc(ring, start + 180 * 16, 90 * 16);
}

void Loading::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Runs only while the spinner shows, so a hidden one asks for no repaints.
    m_turn->start();
}

void Loading::hideEvent(QHideEvent *event) {
    m_turn->stop();
    QWidget::hideEvent(event);
}

LoadingOverlay::LoadingOverlay(LoadingNotifier &notifier, QWidget *parent)
    : QWidget(parent), m_notifier(notifier), m_spinner(new Loading(Qt::white, this)),
      m_message(new QLabel(this)) {
    static const bool accessible = [] {
        QAccessible::installFactory(loadingOverlayAccessible);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("loadingOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Loading"));
    m_message->setObjectName(QStringLiteral("loadingMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_message);
    layout->addStretch();
    connect(&m_notifier, &LoadingNotifier::changed, this,
            [this] { follow(m_notifier.isLoading()); });
    // A child that is not hidden explicitly would appear together with its parent.
    QWidget::hide();
}

LoadingOverlay::~LoadingOverlay() {
    if (m_filtering) {
        qApp->removeEventFilter(this);
    }
    // Otherwise the siblings would stay disabled after the overlay is gone.
    uncoverBeneath();
}

void LoadingOverlay::follow(bool loading) {
    if (loading) {
        const auto &message = m_notifier.message();
        m_message->setText(message.value_or(QString()));
        // No message hides the label. An empty one leaves it shown, but the accessible name falls
        // back to the default.
        m_message->setVisible(message.has_value());
        // Named by the message it shows.
        setAccessibleName(message && !message->isEmpty() ? *message : tr("Loading"));
        // On a repeated show the overlay has the focus itself and must not be recorded in place of
        // the earlier control.
        if (!isVisible()) {
            m_focusBefore = QApplication::focusWidget();
        }
        if (!m_filtering) {
            qApp->installEventFilter(this);
            m_filtering = true;
        }
        // Raising moves a widget to the end of its parent's child list. With the overlay raised
        // first and the toast host after it, coverBeneath() finds the right siblings.
        raise();
        if (auto *host = parentWidget()->findChild<QWidget *>(QStringLiteral("toastHost"),
                                                              Qt::FindDirectChildrenOnly)) {
            host->raise(); // toasts stay above the overlay
        }
        coverBeneath();
        show();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // A hide without a show has nothing to undo: the flag is off, the list of covered widgets is
    // empty and no focus is recorded.
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QWidget::hide();
    uncoverBeneath();
    // Has to follow uncoverBeneath(), as a covered control counts as disabled. One that an open
    // layer still covers fails the check and does not get the focus.
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled()) {
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
    m_focusBefore = nullptr;
}

// Everything stacked beneath the overlay: the frame with its pages and the layers.
void LoadingOverlay::coverBeneath() {
    for (QObject *child : parentWidget()->children()) {
        // Children are listed from the bottom up, so those after this one lie above it and stay
        // usable.
        if (child == this) {
            break;
        }
        auto *widget = qobject_cast<QWidget *>(child);
        // Skips layouts and other objects that are not widgets, and child windows, which the
        // overlay does not lie over.
        if (!widget || widget->isWindow()) {
            continue;
        }
        // A repeated show adds only siblings that are new since the last one, so the list holds
        // each widget once.
        const bool known =
            std::any_of(m_covered.begin(), m_covered.end(),
                        [widget](const QPointer<QWidget> &w) { return w == widget; });
        if (!known) {
            cover(widget, "loading");
            m_covered.emplace_back(widget);
        }
    }
}

void LoadingOverlay::uncoverBeneath() {
    for (const auto &widget : m_covered) {
        // Null when the widget was deleted while loading.
        if (widget) {
            uncover(widget, "loading");
        }
    }
    m_covered.clear();
}

// Keys and shortcuts meant for anything in this window are dropped while loading.
bool LoadingOverlay::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut: {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter is installed on the application and sees events for other windows too; keys
        // for their widgets pass.
        if (widget && widget->window() == window()) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::Shortcut && !widget) {
            // A shortcut is delivered to its QShortcut or QAction, not to a widget.
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LoadingOverlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

// Nothing reaches the window beneath, not even the mouse's back button.
bool LoadingOverlay::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // An ignored press would climb to the main window, which takes the back button as a
        // request to leave the page.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool LoadingOverlay::focusNextPrevChild(bool) {
    // Tells Qt that the move was handled; as nothing moved, the focus stays on the overlay.
    return true;
}

} // namespace trelvane::app
