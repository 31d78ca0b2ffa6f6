#pragma once
// How the menus of the credential list look: destructive entries in the danger red, and the icons
// their entries share.

#include <QColor>
#include <QIcon>
#include <QMenu>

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
