#pragma once
// Buttons with a round icon: a text button led by a coloured disc, and the small dark-blue round
// button of the document viewer.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <functional>

namespace trelvane::app {

// The icon in white inside a 40 x 40 disc of the colour, then the label. Without an action the
// button is disabled.
class TextButtonWithIcon : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kDisc = 40;

    TextButtonWithIcon(std::function<void()> onPressed, const QString &label, const QIcon &icon,
                       const QColor &color, QWidget *parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor m_color;
};

// A 30 x 30 disc in #2C5384 holding the icon in white at 20, with a margin of 8 around it.
class BigIconButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kDisc = 30;
    static constexpr int kMargin = 8;

    // `accessibleName` names the action for assistive technologies (the button has no text).
    BigIconButton(const QIcon &icon, std::function<void()> onPressed, const QString &accessibleName,
                  QWidget *parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace trelvane::app
