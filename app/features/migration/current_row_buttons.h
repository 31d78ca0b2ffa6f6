#pragma once
// Lists whose rows' buttons are painted by a delegate: which painted button a click fell on, and
// the real buttons kept over the current row, the way in for the keyboard and assistive
// technologies (painted buttons are neither focusable nor in the accessibility tree).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QEvent;
class QListView;
class QPushButton;
class QWidget;

namespace trelvane::app {

// The position in `buttons` (rectangles in the list's viewport) of the one a left-button release
// fell on; -1 for any other event or a release beside them.
int releasedPaintedButton(const QEvent *event, const QList<QRect> &buttons);

// Keeps `buttons` over the current row of `list`, where the delegate paints them, each carrying
// the row's description as accessible description; hidden when no row is current or the row's
// button is out of sight. Tab goes from the list to the buttons in their order.
class CurrentRowButtons : public QObject {
    Q_OBJECT
  public:
    // Where the n-th button sits in a row (viewport coordinates).
    using Placement = std::function<QRect(const QRect &row, int button)>;
    using Description = std::function<QString(int row)>;

    // `buttons` are children of `host`, a widget holding the list: not of the list's viewport,
    // whose children are left out of the accessibility tree.
    CurrentRowButtons(QListView *list, QWidget *host, QList<QPushButton *> buttons,
                      Placement placement, Description description);

    const QList<QPushButton *> &buttons() const { return m_buttons; }
    void place();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QListView *m_list;
    QWidget *m_viewport;
    // Cleared once the list is gone: no placing then.
    QPointer<QObject> m_listAlive;
    QWidget *m_host;
    QList<QPushButton *> m_buttons;
    Placement m_placement;
    Description m_description;
};

} // namespace trelvane::app
