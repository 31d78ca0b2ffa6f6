#include "app/desktop/tray_controller.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace trelvane::app {

namespace {

// Offscreen (tests, the gallery) there is no desktop, hence no tray to ask.
bool offscreen() {
    return QGuiApplication::platformName() == QStringLiteral("offscreen");
}

} // namespace

bool SystemTrayController::isAvailable() const {
    return !offscreen() && QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayController::setUp(const QIcon &icon, const QString &toolTip) {
    if (offscreen()) {
        return;
    }
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        // A right click opens the context menu by itself; a double click also sends a
        // trigger first, so only the trigger shows the window.
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit clicked();
                    }
                });
    }
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip);
    m_icon->show();
}

void SystemTrayController::setContextMenu(QMenu *menu) {
    if (m_icon) {
        m_icon->setContextMenu(menu);
    }
}

} // namespace trelvane::app
