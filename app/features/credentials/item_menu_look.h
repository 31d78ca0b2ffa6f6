#pragma once
// How the menus of the credential list look: destructive entries in the danger red, and the icons
// their entries share.

#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace trelvane::app {

extern const QColor kMenuDangerRed;
// The property that marks an entry as destructive; tests read it.
inline constexpr const char *kMenuDangerProperty = "trelvaneDanger";

// A menu whose entries marked as destructive are written in the danger red.
class ItemMenu : public QMenu {
  public:
    using QMenu::QMenu;
    static void markDanger(QAction *action);

  protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

// The entry of `menu` whose object name is `name` (menus name their entries after their choices);
// none without a menu or such an entry.
[[nodiscard]] QAction *menuEntryNamed(const QMenu *menu, const QString &name);

// The three-dot button of an expanded tile's header: the menu key (or Shift+F10) anywhere in the
// tile opens its menu too.
class TileMenuButton : public QToolButton {
    Q_OBJECT
  public:
    using QToolButton::QToolButton;
    // Opens the menu under the button, as a press does.
    virtual void showMenu() = 0;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    QPointer<QWidget> m_keyboardSource;
};

namespace menuIcons {
// Three dots one above the other: the button that opens a row's menu.
QIcon moreVertical(const QColor &color);
QIcon edit(const QColor &color);
// A folder with an arrow going into it.
QIcon moveIntoFolder(const QColor &color);
QIcon checkBox(const QColor &color);
// Two people side by side.
QIcon group(const QColor &color);
QIcon deleteBin(const QColor &color);
} // namespace menuIcons

} // namespace trelvane::app
