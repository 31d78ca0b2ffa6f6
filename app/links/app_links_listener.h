#pragma once
// The pending link: the link the application was started with, then each link a later start hands
// over, until the vault list takes it (reset). A later link also brings the window forward, shown
// again when it was minimised or hidden in the tray.

#include "utils/uri.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <stdexcept>

namespace trelvane::app {

class AppLinksListener : public QObject {
    Q_OBJECT
  public:
    explicit AppLinksListener(QObject *parent = nullptr);
    ~AppLinksListener() override;

    // None, or the link that waits for the vault list.
    const std::optional<Uri> &pendingLink() const { return m_pending; }

    // The link of the start (empty or not a link: none stays none; a text that is no link is
    // told to the person once the interface started).
    void setInitialLink(const QString &text);
    // A link handed over by a later start: it replaces the pending one (empty or not a link: the
    // pending one stays, and a text that is no link is told), then the window comes forward.
    void receiveLink(const QString &text);
    // No link pending any more.
    void reset();
    // The interface can show messages now: a link that could not be read before it started is
    // told then.
    void interfaceStarted();

    // The window a later link brings forward; the application's window when none is set.
    void setWindow(QWidget *window) { m_window = window; }

  signals:
    void pendingLinkChanged();

  private:
    void take(const QString &text);
    void setPending(std::optional<Uri> link);
    QWidget *window() const;

    std::optional<Uri> m_pending;
    QPointer<QWidget> m_window;
    // A link could not be read while the interface could not say so yet.
    bool m_unreadableOwed = false;
};

// A link as a browser hands it over: blanks around it and tabs or line breaks in it dropped, and
// what a URI may not hold (a space in a TOTP label or a device name, a stray "%") percent-encoded
// before it is parsed. Nothing when even then it is no URI with a scheme.
[[nodiscard]] std::optional<Uri> readIncomingLink(const QString &text);

// Shows the window (from the tray, or un-minimised), raises it and asks for the focus; the window
// manager may only flag it.
void bringWindowForward(QWidget &window);

// The application's listener, for the screens that take the pending link; AppLinksNotStarted when
// none is installed.
AppLinksListener &appLinksListener();
AppLinksListener *tryAppLinksListener();
// Installed for the whole run by the start; a listener being destroyed uninstalls itself.
void setAppLinksListener(AppLinksListener *listener);

class AppLinksNotStarted : public std::logic_error {
  public:
    AppLinksNotStarted() : std::logic_error("no link listener is installed") {}
};

} // namespace trelvane::app
