#pragma once
// The few icons the shell draws itself, sharp at every scale.

#include <QColor>
#include <QIcon>

namespace trelvane::app::icons {

// A warning triangle with an exclamation mark.
QIcon warning(const QColor &color);

} // namespace trelvane::app::icons
