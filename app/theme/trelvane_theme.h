#pragma once
// The one light theme of the application: the Fusion style, a fixed palette (a dark desktop theme
// never mixes its colours in), one style sheet and the Noto Sans font.

#include <QColor>
#include <QRectF>
#include <QString>

class QApplication;
class QPainter;

namespace trelvane::app {

namespace colors {
inline const QColor primary{0x2C, 0x53, 0x84};   // text, icons, checkbox borders, radio fill
inline const QColor secondary{0x00, 0xAB, 0xA9}; // raised buttons, outlined buttons, tab indicator
inline const QColor accent{0xF6, 0xA4, 0x00};    // switches, professional vaults
inline const QColor error{0xB0, 0x00, 0x20};
inline const QColor surface{0xF0, 0xF0, 0xF0}; // surfaces and app bars
} // namespace colors

// The font family every text uses.
inline constexpr const char *kFontFamily = "Noto Sans";

// Style-sheet variants of QPushButton, set as its "variant" property: the two vault kinds' wide
// buttons, text-only buttons and destructive actions.
namespace buttonVariant {
inline constexpr const char *persoVault = "persoVault";
inline constexpr const char *redEvora = "redEvora";
inline constexpr const char *text = "text";
inline constexpr const char *danger = "danger";
} // namespace buttonVariant

// The keyboard focus of a control drawn by hand: a dotted ring in the primary colour just inside
// `box`. Controls filled with a colour leave a margin for it, so that it never lies on their fill.
// On a dark or coloured ground, a light `color` keeps it visible.
void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius = 4,
                    const QColor &color = colors::primary);

class TrelvaneTheme {
  public:
    // Loads the font files and sets style, palette, font and style sheet on `application`.
    static void apply(QApplication &application);
    static QString styleSheet();
};

} // namespace trelvane::app
