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

    // The link of the start (empty or not a link: none stays none).
    void setInitialLink(const QString &text);
    // A link handed over by a later start: it replaces the pending one (empty or not a link: the
    // pending one stays), then the window comes forward.
    void receiveLink(const QString &text);
    // No link pending any more.
    void reset();

    // The window a later link brings forward; the application's window when none is set.
    void setWindow(QWidget *window) { m_window = window; }

  signals:
    void pendingLinkChanged();

  private:
    void setPending(std::optional<Uri> link);
    QWidget *window() const;

    std::optional<Uri> m_pending;
    QPointer<QWidget> m_window;
};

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
