#include "app/desktop/desktop_behavior_wrapper.h"

#include "app/desktop/app_visibility.h"
#include "app/desktop/tray_controller.h"
#include "app/shell/detached.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/core_context.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace trelvane::app {

namespace {

QCoro::Task<void> reportTraySetUpFailure(CoreContext &core, std::exception_ptr failure,
                                         QString trace) {
    if (auto reporter = core.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(std::move(trace), failure);
    }
}

// The application's icon; a plain square of the brand's blue while the icon file is missing, so
// that the tray entry (the only way back to a hidden window) always shows.
QIcon trayIcon() {
    if (QFile::exists(Assets::appIcon.resource())) {
        return Assets::appIcon.icon();
    }
    QPixmap square(32, 32);
    square.fill(colors::primary);
    return QIcon(square);
}

// Notes that the application is quitting.
class QuitWatcher : public QObject {
  public:
    QuitWatcher(bool &quitting, QObject *parent) : QObject(parent), m_quitting(quitting) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            m_quitting = true;
        }
        return false;
    }

  private:
    bool &m_quitting;
};

} // namespace

DesktopBehaviorWrapper::DesktopBehaviorWrapper(CoreContext &core, QWidget &window,
                                               AppVisibility &visibility)
    : QObject(&window), m_core(core), m_window(window), m_visibility(visibility),
      m_tray(std::make_unique<SystemTrayController>()) {
    // A closed (hidden) window must not end the program; only "Quit" does.
    QApplication::setQuitOnLastWindowClosed(false);
    m_window.installEventFilter(this);
    // Sees the application's quit request before it closes the windows. A filter of its own:
    // one on the application sees every object's events.
    auto *quitWatcher = new QuitWatcher(m_quitting, this);
    QCoreApplication::instance()->installEventFilter(quitWatcher);
    connect(m_tray.get(), &TrayController::clicked, this, &DesktopBehaviorWrapper::showWindow);
}

DesktopBehaviorWrapper::~DesktopBehaviorWrapper() = default;

void DesktopBehaviorWrapper::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    initSystemTray();
    // Asked once the window system had a turn: a window that starts minimised reports so.
    QTimer::singleShot(0, this, [this] { m_visibility.setVisible(!m_window.isMinimized()); });
}

void DesktopBehaviorWrapper::setTray(std::unique_ptr<TrayController> tray) {
    m_tray = std::move(tray);
    connect(m_tray.get(), &TrayController::clicked, this, &DesktopBehaviorWrapper::showWindow);
    if (m_started) {
        initSystemTray();
    }
}

void DesktopBehaviorWrapper::initSystemTray() {
    try {
        m_tray->setUp(trayIcon(), QStringLiteral("Trelvane"));
        auto menu = std::make_unique<QMenu>();
        menu->setObjectName(QStringLiteral("trayMenu"));
        QAction *quit = menu->addAction(tr("Quit"));
        quit->setObjectName(QStringLiteral("trayQuit"));
        // Quitting closes the window for good and ends the event loop: nothing else runs on the
        // way out.
        connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        m_tray->setContextMenu(menu.get());
        m_menu = std::move(menu);
    } catch (...) {
        // The window keeps working without a complete tray; nothing is shown to the user.
        runDetached(m_core, reportTraySetUpFailure(m_core, std::current_exception(), traceHere()));
    }
}

void DesktopBehaviorWrapper::showWindow() {
    if (m_window.isMinimized()) {
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    }
    m_window.show();
    m_window.raise();
    // The window manager may refuse the focus (focus-stealing prevention): it then only marks
    // the window as wanting attention.
    m_window.activateWindow();
    m_visibility.setVisible(true);
}

void DesktopBehaviorWrapper::onCloseRequested() {
    m_visibility.setVisible(false);
    if (m_tray->isAvailable()) {
        m_window.hide();
    } else {
        // Hidden without a tray, the window could not be brought back.
        m_window.showMinimized();
    }
}

bool DesktopBehaviorWrapper::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Close:
        if (m_quitting) {
            return false;
        }
        if (!m_started) {
            // No tray to hide to: the interface never started (the start-up error screen).
            // Living on hidden, the process would take the next start's link and show its old
            // error instead of starting again, so closing ends the program.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            return false;
        }
        event->ignore();
        onCloseRequested();
        return true;
    case QEvent::WindowStateChange: {
        const auto old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const bool minimised = m_window.windowState() & Qt::WindowMinimized;
        if (minimised && !(old & Qt::WindowMinimized)) {
            m_visibility.setVisible(false);
        } else if (!minimised && (old & Qt::WindowMinimized)) {
            m_visibility.setVisible(true);
        }
        break;
    }
    case QEvent::Show:
        // Shown again by anything (a later start's link, the tray): a person sees it.
        if (!m_window.isMinimized()) {
            m_visibility.setVisible(true);
        }
        break;
    case QEvent::LanguageChange:
        if (m_started) {
            initSystemTray();
        }
        break;
    default:
        break;
    }
    return false;
}

void hackFixWindowsTextInputWritabilityAfterWindowsHello() {}

} // namespace trelvane::app
