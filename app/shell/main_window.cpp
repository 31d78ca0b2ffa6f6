#include "app/shell/main_window.h"

#include "app/desktop/app_visibility.h"
#include "app/desktop/desktop_behavior_wrapper.h"
#include "app/shell/container_screen.h"
#include "app/shell/detached.h"
#include "app/shell/focus_keeper.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "app/shell/toast_host.h"
#include "app/start/app_start_error.h"
#include "errors/error_reporter.h"
#include "utils/core_context.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextEdit>

namespace trelvane::app {

namespace {

// Every child covers the whole root: the frame, then the layers above it.
class LayeredRoot : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        for (auto *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->setGeometry(rect());
        }
    }
};

// Assistive technologies see the one window as an application's window (a frame), as they would
// a main window.
QAccessibleInterface *windowAccessible(const QString &, QObject *object) {
    if (auto *window = qobject_cast<MainWindow *>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    // Qt 6.4's own interface of a scroll area lists a scroll bar only while it is visible and
    // answers a child index without checking it: a screen reader that counted the children
    // before a page covered the area asked for one that no longer was, and the program crashed.
    // The plain widget interface lists the same parts and checks the index.
    if (auto *area = qobject_cast<QScrollArea *>(object)) {
        return new QAccessibleWidget(area, QAccessible::Client);
    }
    return nullptr;
}

constexpr char kClearsOnEscape[] = "clearsOnEscape";

// A field where the person types: a line, a text, a spin box or an editable combo box (and the
// line editor inside the last two).
bool isTextField(const QWidget *widget) {
    if (!widget) {
        return false;
    }
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget)) {
        return !spin->isReadOnly();
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        return combo->isEditable();
    }
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        const QWidget *owner = line->parentWidget();
        if (qobject_cast<const QAbstractSpinBox *>(owner) ||
            qobject_cast<const QComboBox *>(owner)) {
            return isTextField(owner);
        }
        return !line->isReadOnly();
    }
    if (const auto *text = qobject_cast<const QTextEdit *>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
        return !plain->isReadOnly();
    }
    return false;
}

// Return or Enter, with no modifier but the keypad's, on a button that is pressed, not toggled:
// a check box, a switch or a tab segment is Space's alone.
bool pressesOnReturn(const QKeyEvent *event, const QWidget *focus) {
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    const auto *button = qobject_cast<const QAbstractButton *>(focus);
    return button && button->isEnabled() && !button->isCheckable();
}

QString routeName(const Screen *page) {
    return page ? QString::fromLatin1(page->metaObject()->className()) : QStringLiteral("none");
}

} // namespace

MainWindow::MainWindow(CoreContext &core, std::shared_ptr<TimerSource> timers)
    : m_core(core), m_pages(new QStackedLayout(this)), m_root(new LayeredRoot(this)),
      m_loading(new LoadingNotifier(this)) {
    static const bool accessible = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Trelvane"));
    setAutoFillBackground(true);
    resize(kDefaultSize);
    setMinimumSize(360, 480);
    if (!timers) {
        timers = TimerSource::eventLoopTimers();
    }
    m_app = std::make_unique<AppContext>(core, *this, timers);

    m_root->setObjectName(QStringLiteral("appRoot"));
    m_layers = new LayerHost(m_root);
    m_navigator = new Navigator(*m_layers, *m_loading, nullptr);
    m_frame = new ContainerScreen(core, m_navigator, m_root);
    m_layers->setCovered(m_frame);
    m_overlay = new LoadingOverlay(*m_loading, m_root);
    m_toasts = new ToastHost(timers, m_root);
    // From the bottom up: frame, layers, overlay, toasts.
    m_frame->lower();
    m_toasts->raise();
    m_pages->addWidget(m_root);
    m_desktop = new DesktopBehaviorWrapper(core, *this, m_app->visibility());
    m_focus = new FocusKeeper(*this, *m_navigator, *m_layers, *m_overlay);
}

MainWindow::~MainWindow() {
    // Nothing is refocused while the window goes.
    delete m_focus;
    m_focus = nullptr;
    // It refers to the visibility, which goes with the application context below.
    delete m_desktop;
    m_desktop = nullptr;
    if (tryGlobalAppRef() == m_app.get()) {
        setGlobalAppRef(nullptr);
    }
    // Pages first, so that a flow resumed below finds its screen gone and ends.
    delete m_frame;
    m_frame = nullptr;
    m_layers->closeAll();
}

void MainWindow::startInterface(Screen *home) {
    setGlobalAppRef(m_app.get());
    m_navigator->setRoot(home);
    m_desktop->start();
    observeNavigation();
    m_frame->watchSocketServer();
    m_frame->startWatchers();
}

void MainWindow::observeNavigation() {
    // Route changes become breadcrumbs of later error reports.
    auto breadcrumb = [this](const QString &line) {
        if (auto reporter = m_core.registry().tryGet<ErrorReporter>()) {
            runDetached(m_core, reporter->addLog(line));
        }
    };
    connect(m_navigator, &Navigator::pushed, this, [breadcrumb](Screen *page) {
        breadcrumb(QStringLiteral("Navigation: push ") + routeName(page));
    });
    connect(m_navigator, &Navigator::popped, this, [breadcrumb](Screen *page) {
        breadcrumb(QStringLiteral("Navigation: pop ") + routeName(page));
    });
}

AppStartError *MainWindow::startError() const {
    return m_startError.data();
}

void MainWindow::showStartError(const QString &error, const QString &trace) {
    if (m_startError) {
        return;
    }
    m_startError = new AppStartError(error, trace, this);
    m_pages->addWidget(m_startError);
    m_pages->setCurrentWidget(m_startError);
}

void MainWindow::clearOnEscape(QLineEdit *field) {
    field->setProperty(kClearsOnEscape, true);
}

// A back request that nothing beneath took: Escape, or the keyboard's back key. Escape in a text
// field is the field's: leaving the page there would lose what was typed (or, on the vault
// screen, lock the vault).
void MainWindow::keyPressEvent(QKeyEvent *event) {
    QWidget *focus = focusWidget();
    if (!m_startError && event->key() == Qt::Key_Escape && isTextField(focus)) {
        event->accept();
        auto *line = qobject_cast<QLineEdit *>(focus);
        if (line && line->property(kClearsOnEscape).toBool() && !line->text().isEmpty()) {
            // Erased as by hand: the field reports the edit and it can be undone.
            line->selectAll();
            line->del();
        }
        return;
    }
    if (pressesOnReturn(event, focus)) {
        // Return presses the focused button, as Space does and as on the desktop's other
        // programs; a button that gives Return a meaning of its own took it before it got here.
        event->accept();
        static_cast<QAbstractButton *>(focus)->click();
        return;
    }
    if (!m_startError && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back)) {
        event->accept();
        m_navigator->maybePop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent *event) {
    if (!m_startError && event->button() == Qt::BackButton) {
        event->accept();
        m_navigator->maybePop();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace trelvane::app
