#include "app/links/app_links_listener.h"

#include "app/shell/app_context.h"
#include "app/shell/main_window.h"

#include <QApplication>

namespace trelvane::app {

namespace {

AppLinksListener *g_links = nullptr;

std::optional<Uri> linkOf(const QString &text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return Uri::tryParse(text);
}

} // namespace

AppLinksListener::AppLinksListener(QObject *parent) : QObject(parent) {}

AppLinksListener::~AppLinksListener() {
    if (g_links == this) {
        g_links = nullptr;
    }
}

void AppLinksListener::setInitialLink(const QString &text) {
    if (auto link = linkOf(text)) {
        setPending(std::move(link));
    }
}

void AppLinksListener::receiveLink(const QString &text) {
    if (auto link = linkOf(text)) {
        setPending(std::move(link));
    }
    if (QWidget *target = window()) {
        bringWindowForward(*target);
    }
}

void AppLinksListener::reset() {
    setPending(std::nullopt);
}

void AppLinksListener::setPending(std::optional<Uri> link) {
    if (link == m_pending) {
        return;
    }
    m_pending = std::move(link);
    emit pendingLinkChanged();
}

QWidget *AppLinksListener::window() const {
    if (m_window) {
        return m_window.data();
    }
    if (AppContext *app = tryGlobalAppRef()) {
        return &app->window();
    }
    // A start that failed shows its error in the window; one still starting shows it when done.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *main = qobject_cast<MainWindow *>(top);
        if (main && main->startError()) {
            return main;
        }
    }
    return nullptr;
}

void bringWindowForward(QWidget &window) {
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

AppLinksListener &appLinksListener() {
    if (!g_links) {
        throw AppLinksNotStarted();
    }
    return *g_links;
}

AppLinksListener *tryAppLinksListener() {
    return g_links;
}

void setAppLinksListener(AppLinksListener *listener) {
    g_links = listener;
}

} // namespace trelvane::app
