#pragma once
// An on/off switch that shows a state held elsewhere: a click only asks for a change (clicked);
// the owner decides and calls setOn.

#include <QAbstractButton>

namespace trelvane::app {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    // A click never changes the state by itself.
    void nextCheckState() override {}
};

} // namespace trelvane::app
