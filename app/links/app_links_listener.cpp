#include "app/links/app_links_listener.h"

#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "app/shell/trelvane_notifications.h"

#include <QApplication>

namespace trelvane::app {

namespace {

AppLinksListener *g_links = nullptr;

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters a URI holds as they are: unreserved, sub-delimiters, the delimiters of its parts and
// the letters beyond ASCII of an internationalised address.
bool mayStayRaw(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
        return true;
    }
    if (c >= 0xA0) {
        return true;
    }
    return std::u16string_view(u"-._~!$&'()*+,;=:/?@").find(c) != std::u16string_view::npos;
}

// Where the authority of `text` lies ("//" after the scheme, up to the path), or an empty range.
std::pair<qsizetype, qsizetype> authorityRange(QStringView text) {
    qsizetype colon = 0;
    while (colon < text.size() &&
           std::u16string_view(u":/?#").find(text[colon].unicode()) == std::u16string_view::npos) {
        ++colon;
    }
    if (colon == 0 || colon == text.size() || text[colon] != u':' ||
        !text.mid(colon + 1).startsWith(u"//")) {
        return {0, 0};
    }
    const qsizetype start = colon + 3;
    qsizetype end = start;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') {
        ++end;
    }
    return {start, end};
}

// The text with what a URI may not hold percent-encoded, as a browser hands a link over.
// Escapes already written stay as they are; a "%" that starts none is a percent sign. Brackets
// stay raw only in the authority (an address's), "#" only the first time (the fragment's start).
QString encodeForUri(QStringView text) {
    const auto [authorityStart, authorityEnd] = authorityRange(text);
    QString encoded;
    bool fragment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool escape =
            c == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
        const bool bracket = (c == u'[' || c == u']') && i >= authorityStart && i < authorityEnd;
        const bool fragmentStart = c == u'#' && !fragment;
        if (escape || bracket || fragmentStart || mayStayRaw(c.unicode())) {
            fragment = fragment || fragmentStart;
            encoded += c;
        } else {
            encoded += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
        }
    }
    return encoded;
}

} // namespace

std::optional<Uri> readIncomingLink(const QString &text) {
    // Blanks around the link, and tabs and line breaks inside it, are no part of it.
    QString link = text.trimmed();
    link.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
    std::optional<Uri> uri = Uri::tryParse(link);
    if (!uri) {
        uri = Uri::tryParse(encodeForUri(link));
    }
    // A link names what it is for by its scheme: a text without one is no link.
    if (!uri || !uri->hasScheme()) {
        return std::nullopt;
    }
    return uri;
}

AppLinksListener::AppLinksListener(QObject *parent) : QObject(parent) {}

AppLinksListener::~AppLinksListener() {
    if (g_links == this) {
        g_links = nullptr;
    }
}

void AppLinksListener::setInitialLink(const QString &text) {
    take(text);
}

void AppLinksListener::receiveLink(const QString &text) {
    take(text);
    if (QWidget *target = window()) {
        bringWindowForward(*target);
    }
}

void AppLinksListener::take(const QString &text) {
    if (text.trimmed().isEmpty()) {
        return; // a start without a link
    }
    if (auto link = readIncomingLink(text)) {
        setPending(std::move(link));
        return;
    }
    m_unreadableOwed = true;
    interfaceStarted();
}

void AppLinksListener::interfaceStarted() {
    if (!m_unreadableOwed || !tryGlobalAppRef()) {
        return; // said once the interface can say it
    }
    m_unreadableOwed = false;
    TrelvaneNotifications::error(tr("This link cannot be read."));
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
