#pragma once
// The frame around the route stack: a band at the top of every page holding the warnings of the
// whole application, and the pages beneath it. With nothing to warn about, the pages fill the
// frame.
//
// The band shows the orange strip "Failed to setup socket server..." while the browser-extension
// server has no bound port.

#include <QWidget>

class QLabel;

namespace trelvane {
class CoreContext;
class TrelvaneSocketServer;
} // namespace trelvane

namespace trelvane::app {

class ContainerScreen : public QWidget {
    Q_OBJECT
  public:
    ContainerScreen(CoreContext &core, QWidget *child, QWidget *parent);

    // The top band (its height is where the pages start).
    QWidget *band() const { return m_band; }
    QWidget *socketWarning() const { return m_socketWarning; }

    // Follows the browser-extension server of the context, once the engine registered it.
    void watchSocketServer();
    // Shows or hides the strip (the server's state decides, through watchSocketServer).
    void showSocketWarning(bool shown);

  private:
    CoreContext &m_core;
    QWidget *m_band;
    QWidget *m_socketWarning;
};

} // namespace trelvane::app
