#pragma once
// The small icons of the shared controls, drawn with the painter so that they stay sharp at every
// scale and take any colour.

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;
class QPen;

namespace trelvane::app::controlIcons {

// An icon drawn by `drawing` into a square of side 1 (centred in the icon's rect and scaled to
// it), given the icon's colour, faded when disabled.
using IconDrawing = std::function<void(QPainter &, const QColor &)>;
QIcon drawnIcon(const QColor &color, IconDrawing drawing);
// The pen of drawn strokes: round caps and joins.
QPen roundPen(const QColor &color, qreal width);
// A bin painted into `box` (a square) in `color`, for the buttons a row's delegate draws itself.
void paintBin(QPainter &painter, const QRectF &box, const QColor &color);

// Two overlapping sheets.
QIcon copy(const QColor &color);
// An open eye: the text is hidden, pressing shows it.
QIcon eye(const QColor &color);
// A crossed-out eye: the text is shown, pressing hides it.
QIcon eyeCrossed(const QColor &color);
// A camera with a stroke across it.
QIcon cameraCrossed(const QColor &color);
// A QR code between the four corners of a scanner's frame.
QIcon qrCodeScanner(const QColor &color);
// A warning triangle with rounded corners.
QIcon warningRounded(const QColor &color);
// A folder with two people on it: the top folder of a shared vault.
QIcon sharedFolder(const QColor &color);
// A plain folder, for when the image file is missing.
QIcon folder(const QColor &color);
// A plus sign.
QIcon add(const QColor &color);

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
// A funnel: filters a list.
QIcon filter(const QColor &color);
// A floppy disk: saves or imports.
QIcon save(const QColor &color);
// A tick: confirms or saves a form.
QIcon check(const QColor &color);
// A box with an arrow leaving it: opens in the browser.
QIcon launch(const QColor &color);
// A plus sign in a filled disc.
QIcon addCircle(const QColor &color);
// Two chevrons pointing down (expand everything) or right (collapse everything).
QIcon doubleArrowDown(const QColor &color);
QIcon doubleArrowRight(const QColor &color);

} // namespace trelvane::app::controlIcons
