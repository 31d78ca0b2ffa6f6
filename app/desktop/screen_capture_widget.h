#pragma once
// The global settings' row of the screen-capture protection, and the duration picker it opens
// when the user lifts the protection.

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLabel;

namespace trelvane::app {

class ToggleSwitch;

// "Prevent screenshots of Trelvane during:" 5, 30 or 60 minutes; Cancel or a click outside gives
// nothing. `owner`: the widget whose flow waits (the dialog closes when it goes).
QCoro::Task<std::optional<std::chrono::seconds>>
showScreenCaptureDurationPicker(QWidget *owner = nullptr);

// A crossed-out camera, the title and a switch that follows the preference: switching on forbids
// captures at once; switching off asks for how long first. Under the switch, one line says that
// this desktop cannot actually keep the window out of screenshots.
class ScreenCapturePreferenceWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ScreenCapturePreferenceWidget(QWidget *parent = nullptr);

    ToggleSwitch *toggle() const { return m_switch; }
    QLabel *platformNote() const { return m_note; }

  private:
    QCoro::Task<void> onSwitchPressed();

    ToggleSwitch *m_switch;
    QLabel *m_note;
    bool m_busy = false;
};

} // namespace trelvane::app
