#pragma once
// A flat coloured box of advice, warning or danger: an icon, a gap of 8 and a text of up to 100
// lines, never cut.

#include <QColor>
#include <QFrame>
#include <QIcon>

class QLabel;

namespace trelvane::app {

class AdviceTile : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kIconSize = 24;

    AdviceTile(const QColor &color, const QIcon &icon, const QString &text, const QColor &textColor,
               int padding, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    const QColor &color() const { return m_color; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor m_color;
    QLabel *m_text;
};

} // namespace trelvane::app
