#pragma once
// Whether screen capture of the window is forbidden, for this run only: every run starts
// forbidden, so a permission given once never carries over to the next start.

#include <QObject>

namespace trelvane::app {

class ScreenCapturePreferenceState : public QObject {
    Q_OBJECT
  public:
    explicit ScreenCapturePreferenceState(QObject *parent = nullptr) : QObject(parent) {}

    bool isForbidden() const { return m_forbidden; }
    // Emits changed only when the value changes.
    void setForbidden(bool forbidden) {
        if (forbidden == m_forbidden) {
            return;
        }
        m_forbidden = forbidden;
        emit changed(forbidden);
    }

  signals:
    void changed(bool forbidden);

  private:
    bool m_forbidden = true;
};

} // namespace trelvane::app
