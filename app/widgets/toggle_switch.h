#pragma once
// An on/off switch that shows a state held elsewhere. A click, the Space key and an assistive
// technology's "Toggle" only ask for a change (clicked); the owner decides and calls setOn, the one
// thing that changes what the switch shows. It is not a checkable button on purpose: the
// toolkit's setChecked and toggle() would change the drawn state without the owner storing
// anything.

#include <QAbstractButton>

namespace trelvane::app {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool m_on = false;
};

} // namespace trelvane::app
