#pragma once
// "Add a field": a tonal button that opens a menu of optional fields anchored under it; a press
// while the menu is open closes it.

#include <QList>
#include <QPushButton>

class QAction;
class QMenu;

namespace trelvane::app {

class AddFieldButton : public QPushButton {
    Q_OBJECT
  public:
    explicit AddFieldButton(const QList<QAction *> &entries, QWidget *parent = nullptr);

    QMenu *menu() const { return m_menu; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void toggleMenu();

    QMenu *m_menu;
};

} // namespace trelvane::app
