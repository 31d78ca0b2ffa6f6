#pragma once
// A scroll area that holds text alone. Scroll areas hand the focus on to the controls they hold;
// with none inside, this one takes the focus itself, so that the arrows and Page Up/Down scroll
// what overflows. It draws that focus and is read as a document by its accessible name.

#include <QColor>
#include <QScrollArea>

namespace trelvane::app {

class TextScrollArea : public QScrollArea {
    Q_OBJECT
  public:
    explicit TextScrollArea(QWidget *parent = nullptr);

    // The colour of its focus ring, light where the ground is dark or coloured.
    void setFocusRingColor(const QColor &color);

  protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    QColor m_ringColor;
};

} // namespace trelvane::app
