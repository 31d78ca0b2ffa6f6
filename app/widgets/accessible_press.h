#pragma once
// A control drawn by hand (a label, a clickable area) that acts when tapped: assistive
// technologies see its one action, "Press", which acts as the tap does. Without a name of its
// own, a label is named by its text and any other control by the first text it shows.

#include <QAccessible>
#include <QWidget>

#include <functional>

namespace trelvane::app {

// From now on `widget` offers the press action, which runs `onPress` while the widget is
// enabled. Its role stays what the toolkit gives it unless `role` is given.
void setAccessiblePress(QWidget *widget, std::function<void()> onPress,
                        QAccessible::Role role = QAccessible::NoRole);

} // namespace trelvane::app
