#pragma once
// The per-vault preference "lock every vault when the desktop session is locked": the
// process-wide value its switch shows (whatever was loaded or set last, not per vault), the
// operations that load and store it for the current vault, and the switch row of the vault
// settings.

#include <QObject>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;

namespace trelvane::app {

class AppContext;
class ToggleSwitch;

class AutolockWithSessionPreferenceState : public QObject {
    Q_OBJECT
  public:
    explicit AutolockWithSessionPreferenceState(QObject *parent = nullptr) : QObject(parent) {}

    bool value() const { return m_value; }
    // Emits changed only when the value changes.
    void setValue(bool value) {
        if (value == m_value) {
            return;
        }
        m_value = value;
        emit changed(value);
    }

  signals:
    void changed(bool value);

  private:
    bool m_value = false;
};

struct AutolockWithSessionPreferenceStories {
    // Starts reading the current vault's stored value; the state takes it when it arrives.
    // Does not wait.
    static void initShouldAutolockWithSession(AppContext &app);
    // Stores `value` for the current vault, then sets the state to it. A failure to store
    // reaches the caller and leaves the state as it was.
    static QCoro::Task<void> setShouldAutolockWithSession(AppContext &app, bool value);
};

// The row of the vault settings: lock icon, title and a switch that shows the state. Each time
// it is built it reloads the current vault's value.
class AutolockWithSessionPreferenceWidget : public QWidget {
    Q_OBJECT
  public:
    explicit AutolockWithSessionPreferenceWidget(AppContext &app, QWidget *parent = nullptr);

    ToggleSwitch *toggle() const { return m_switch; }
    QLabel *title() const { return m_title; }

  protected:
    void changeEvent(QEvent *event) override;

  private:
    void retranslate();

    AppContext &m_app;
    QLabel *m_title;
    ToggleSwitch *m_switch;
};

} // namespace trelvane::app
