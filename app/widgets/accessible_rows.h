#pragma once
// The rows of an item view as assistive technologies meet them: each row is a list item with the
// actions a person has on it with the mouse and the keys. Qt's own rows offer only "Toggle",
// which selects, and our lists mostly select nothing: a screen reader could read a row but not
// act on it.

#include <QList>
#include <QString>

#include <functional>

class QAbstractItemView;

namespace trelvane::app {

// One action of a row that its painted buttons offer (a bin, a revoke button), by the name
// people read on or for that button.
struct AccessibleRowAction {
    QString name;
    std::function<void(int row)> run;
    // Whether `row` offers it; unset: every row.
    std::function<bool(int row)> offered = {};
};

struct AccessibleRowActions {
    // What a click, or Return, on the row does; unset: nothing, and no "Press" action.
    std::function<void(int row)> press = {};
    // Whether `row` can be pressed; unset: every row.
    std::function<bool(int row)> pressable = {};
    // Opens the row's menu, as the Menu key or Shift+F10 does; unset: no "ShowMenu" action.
    std::function<void(int row)> showMenu = {};
    // Whether `row` has a menu; unset: every row.
    std::function<bool(int row)> hasMenu = {};
    QList<AccessibleRowAction> more = {};
};

// From now on assistive technologies see `view` as a list whose children are its rows (the child
// index is the row): named by their accessible text, else their display text, and acting by
// `actions`. A row that is not enabled offers no action. Call it once the view has its model.
void setAccessibleRows(QAbstractItemView *view, AccessibleRowActions actions);

} // namespace trelvane::app
