/*
 * Gives the application its look. `apply` runs the steps in order: it registers the fonts, then
 * sets the Fusion style, the palette, the default font and the style sheet. The colours stand in
 * two places: the palette reads them from `colors`, while the sheet spells them out as hex text,
 * so a change to `colors::primary` must also be made wherever the sheet says #2C5384.
 * `paintFocusRing` serves controls that paint themselves and so get no focus border from the
 * sheet.
 */
#include "app/theme/trelvane_theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>

namespace trelvane::app {

namespace {

// The Debian package fonts-noto-core installs them here; the application loads them itself so
// that the look never depends on the desktop's font configuration.
const char *const kFontFolder = "/usr/share/fonts/truetype/noto/";
// One file for each mix of weight and slant that the texts use, so that Qt finds a real face for
// bold and italic and need not slant or thicken the regular one.
const char *const kFontFiles[] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf",
                                  "NotoSans-Italic.ttf", "NotoSans-BoldItalic.ttf"};

void loadFonts() {
    static bool loaded = false;
    if (loaded) {
        return;
    }
    // Set before the loop, so the files are tried once per process even when one of them cannot be
    // loaded; the remaining files are still registered.
    loaded = true;
    for (const char *file : kFontFiles) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) +
                                          QString::fromLatin1(file));
    }
}

QPalette lightPalette() {
    const QColor white(Qt::white);
    const QColor disabledText(0x9E, 0x9E, 0x9E);
    QPalette palette;
    palette.setColor(QPalette::Window, white);
    palette.setColor(QPalette::WindowText, colors::primary);
    palette.setColor(QPalette::Base, white);
    palette.setColor(QPalette::AlternateBase, colors::surface);
    palette.setColor(QPalette::Text, colors::primary);
    palette.setColor(QPalette::PlaceholderText, QColor(0x75, 0x75, 0x75));
    palette.setColor(QPalette::Button, colors::surface);
    palette.setColor(QPalette::ButtonText, colors::primary);
    palette.setColor(QPalette::BrightText, white);
    palette.setColor(QPalette::Highlight, colors::primary);
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::Link, colors::secondary);
    palette.setColor(QPalette::LinkVisited, colors::secondary);
    palette.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    palette.setColor(QPalette::ToolTipText, white);
    // From Light down to Shadow the greys run from white to near black; a style draws its edges
    // and bevels from these roles, so their order of brightness matters.
    palette.setColor(QPalette::Light, white);
    palette.setColor(QPalette::Midlight, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::Mid, QColor(0xBD, 0xBD, 0xBD));
    palette.setColor(QPalette::Dark, QColor(0x9E, 0x9E, 0x9E));
    palette.setColor(QPalette::Shadow, QColor(0x42, 0x42, 0x42));
    // The calls above name no colour group and so write the active, inactive and disabled groups
    // alike. This loop has to come after them, or they would put the normal text colours back over
    // the disabled grey.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return palette;
}

} // namespace

void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on the outline it draws. With the box pulled in by 1 and a pen 1.5 wide,
    // the stroke covers 0.25 to 1.75 inside the edge, so nothing is painted outside `box` and
    // clipped there.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

// The pills reach 45 as 41 of content plus a 2 pixel border above and below, and their radius of
// 22 stays just under half of that. A focused pill keeps its text in place sideways because 6 + 18
// equals the usual 2 + 22. Selectors with "#" match a widget's object name. `variant` is read when
// a widget is polished, so set it before the widget is shown or polish it again afterwards.
QString TrelvaneTheme::styleSheet() {
    // Raised buttons are teal; the vault buttons are full-width pills 45 high; text buttons are
    // teal words on nothing. A focused pill draws its ring apart from its fill (a double border
    // whose gap shows the page; its padding keeps the text's room): a ring on the fill would be
    // the fill's own colour.
    return QStringLiteral(R"(
QToolTip { color: white; background-color: #616161; border: none; padding: 4px; }
QPushButton {
    background-color: #00ABA9; color: white; border: 2px solid transparent; border-radius: 4px;
    padding: 6px 14px; font-weight: bold;
}
QPushButton:hover { background-color: #00BDBB; }
QPushButton:pressed { background-color: #008F8D; }
QPushButton:disabled { background-color: #E0E0E0; color: #9E9E9E; }
QPushButton:focus { outline: none; border-color: #2C5384; }
QPushButton[variant="persoVault"], QPushButton[variant="redEvora"] {
    min-height: 41px; max-height: 41px; border-radius: 22px; padding: 0 22px;
}
QPushButton[variant="persoVault"] { background-color: #2C5384; }
QPushButton[variant="persoVault"]:focus, QPushButton[variant="redEvora"]:focus {
    border: 6px double #2C5384; background-clip: padding; padding: 0 18px;
}
QPushButton[variant="redEvora"] { background-color: #F6A400; }
QPushButton[variant="text"] { background-color: transparent; color: #00ABA9; padding: 6px; }
QPushButton[variant="text"]:hover { background-color: rgba(0, 171, 169, 20); }
QPushButton[variant="danger"] { background-color: transparent; color: #B00020; padding: 6px; }
QPushButton[variant="danger"]:hover { background-color: rgba(176, 0, 32, 20); }
QLineEdit, QPlainTextEdit, QTextEdit {
    border: 1px solid #BDBDBD; border-radius: 4px; padding: 6px; background: white;
    selection-background-color: #2C5384;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid #2C5384; }
QScrollArea { border: none; background: transparent; }
QListView { border: none; background: transparent; }
#appStartError QLabel { color: #2C5384; }
#socketWarningStrip { background-color: #F6A400; }
#socketWarningStrip QLabel { color: white; font-weight: bold; font-size: 14px; }
#dialogLayer, #sheetLayer { background-color: white; }
#dialogLayer { border-radius: 4px; }
#sheetLayer { border-top-left-radius: 16px; border-top-right-radius: 16px; }
#dialogTitle { font-size: 20px; font-weight: bold; }
)");
}

void TrelvaneTheme::apply(QApplication &application) {
    loadFonts();
    // `create` returns null for a style that Qt does not offer; the current style then stays.
    // Otherwise the application takes ownership of the new one.
    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QApplication::setPalette(lightPalette());
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(14);
    // Should the family be unavailable, the hint makes Qt look for another sans-serif font.
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    application.setStyleSheet(styleSheet());
}

} // namespace trelvane::app
