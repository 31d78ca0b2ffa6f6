#pragma once
// Whether a person can see the window: not minimised and not hidden to the tray. The auto-lock
// and the polling of the maker's messages follow it. It starts visible; the window's own minimise,
// restore and close notifications change it, nothing else does.

#include <QObject>

namespace trelvane::app {

class AppVisibility : public QObject {
    Q_OBJECT
  public:
    explicit AppVisibility(QObject *parent = nullptr) : QObject(parent) {}

    bool isVisible() const { return m_visible; }
    // Emits changed only when the value changes.
    void setVisible(bool visible) {
        if (visible == m_visible) {
            return;
        }
        m_visible = visible;
        emit changed(visible);
    }

  signals:
    void changed(bool visible);

  private:
    bool m_visible = true;
};

} // namespace trelvane::app
