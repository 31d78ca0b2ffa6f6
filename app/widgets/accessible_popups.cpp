#include "app/widgets/accessible_popups.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QMenu>

namespace trelvane::app {
namespace {

QList<QMenu *> shownPopupMenus() {
    QList<QMenu *> menus;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *menu = qobject_cast<QMenu *>(window);
        if (menu && menu->isVisible() && menu->windowType() == Qt::Popup) {
            menus.append(menu);
        }
    }
    return menus;
}

class ApplicationWithPopups : public QAccessibleApplication {
  public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(shownPopupMenus().size());
    }

    QAccessibleInterface *child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) {
            return QAccessibleApplication::child(index);
        }
        const QList<QMenu *> menus = shownPopupMenus();
        index -= windows;
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index))
                                    : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || !child) {
            return window;
        }
        const int menu = static_cast<int>(shownPopupMenus().indexOf(child->object()));
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + menu;
    }
};

QAccessibleInterface *popupAwareAccessible(const QString &className, QObject *object) {
    if (object == qApp) {
        return new ApplicationWithPopups;
    }
    // Asked once per menu, when an assistive technology first meets it: Qt's own interface
    // follows (nothing is returned), and an entry pressed through it now closes the menu.
    if (className == QLatin1String("QMenu")) {
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            QObject::connect(menu, &QMenu::triggered, menu, [menu] {
                if (menu->isVisible()) {
                    menu->close();
                }
            });
        }
    }
    return nullptr;
}

} // namespace

void showPopupMenusToAssistiveTechnologies() {
    static const bool installed = [] {
        QAccessible::installFactory(popupAwareAccessible);
        return true;
    }();
    (void)installed;
    // An interface Qt made for the application before now would be kept: it is dropped, so that
    // the next question gets the one that lists the menus.
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(qApp);
    if (current && !dynamic_cast<ApplicationWithPopups *>(current)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

} // namespace trelvane::app
