#pragma once
// The grey card of every item row, its shrinking subtitle, and the clickable area it is made of.

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace trelvane::app {

// A child under a hand-shaped cursor that runs an action when clicked anywhere on it (its blank
// space included), or when Space or Enter is pressed while it has the focus, which it shows.
// Assistive technologies meet a button named by the first text it shows, unless it has a name.
class ClickableArea : public QWidget {
    Q_OBJECT
  public:
    ClickableArea(std::function<void()> onTap, QWidget *child, const QString &tooltip = QString(),
                  QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Read as a link rather than a button: for areas that open a document, a web page or a mail.
    void setOpensLink(bool link);

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    std::function<void()> m_onTap;
    QWidget *m_child;
    bool m_pressed = false;
};

// A flat light-grey card of one row: the title (and subtitle) on a clickable area filling the
// free width, then the trailing actions in the given order.
class TileCard : public QFrame {
    Q_OBJECT
  public:
    TileCard(QWidget *title, QWidget *subtitle, std::function<void()> onTap,
             const QList<QWidget *> &trailing = {}, QWidget *parent = nullptr);

    ClickableArea *area() const { return m_area; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    ClickableArea *m_area;
};

// A bold one-line text of at most 12 pixels, shrunk one pixel at a time until it fits the width
// (elided only when even the smallest size is too wide).
class TileCardTextSubtitle : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kLargestSize = 12;
    static constexpr int kSmallestSize = 6;

    explicit TileCardTextSubtitle(const QString &text, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_text; }
    // The pixel size the text is drawn at for the current width.
    int fittedSize() const { return font().pixelSize(); }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void fit();

    QString m_text;
};

} // namespace trelvane::app
