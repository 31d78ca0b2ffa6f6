#pragma once
// The few icons of the settings and document screens, drawn with the painter so that they stay
// sharp at every scale and take any colour.

#include <QColor>
#include <QIcon>

namespace trelvane::app::drawnIcons {

// A chevron pointing left (back) or right (forward).
QIcon chevronLeft(const QColor &color);
QIcon chevronRight(const QColor &color);
// An arrow pointing left: the way back of a page.
QIcon arrowBack(const QColor &color);
// A cross: closes a page.
QIcon close(const QColor &color);
// A filled disc with an exclamation mark: something failed.
QIcon error(const QColor &color);
// A ring with a lower-case "i": information.
QIcon info(const QColor &color);

} // namespace trelvane::app::drawnIcons
