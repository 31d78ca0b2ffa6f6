#pragma once
// A bottom sheet as tall as its content: not the host's usual share of the window, kept when the
// window is resized; only a window too small for it leaves the rest of the content to scroll.

class QScrollArea;
class QWidget;

namespace trelvane::app {

class Layer;

// Puts `content` in a scroll area filling `sheet` (margins none) and fits the sheet to it once
// shown and on every resize of the window.
QScrollArea *putInFittedSheet(Layer *sheet, QWidget *content);

} // namespace trelvane::app
