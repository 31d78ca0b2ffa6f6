// The images shipped with the application: every icon at its usual 24 px, in white on the dark blue
// and in the dark blue on white as the screens tint them, then larger for detail, then the
// application's icon and each size of the tray icon on a light and a dark panel.
#include "app/theme/assets.h"
#include "testing/app/gallery/gallery.h"

#include <QImageReader>
#include <QPainter>
#include <QWidget>

#include <vector>

namespace trelvane::app::gallery {
namespace {

struct SheetIcon {
    SvgGenImage image;
    bool tinted;
};

std::vector<SheetIcon> sheetIcons() {
    namespace i = Assets::icons;
    return {{i::keys, true},
            {i::creditCard, true},
            {i::devices, true},
            {i::users, true},
            {i::user, true},
            {i::userPlus, true},
            {i::userMinus, true},
            {i::digicode, true},
            {i::website, true},
            {i::folder, true},
            {i::lock, true},
            {i::fingerprint, true},
            {i::qrCodeScanner, true},
            {i::pwdGenerator, true},
            {i::moreVert, true},
            {i::moreHoriz, true},
            {i::logoMargin, false},
            {i::chrome, false},
            {i::mozillafirefox, false},
            {i::edge, false},
            {i::safari, false},
            {i::opera, false},
            {i::brave, false}};
}

class AssetSheet : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent *) override {
        const QColor blue(0xFF2C5384);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        const auto icons = sheetIcons();

        // 24 px, as the screens show them.
        const int cell = 32;
        const int left = (width() - cell * static_cast<int>(icons.size())) / 2;
        painter.fillRect(QRect(0, 16, width(), 48), blue);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const QRectF box(left + cell * static_cast<int>(i) + 4, 28, 24, 24);
            const SheetIcon &icon = icons[i];
            icon.image.paint(painter, box,
                             icon.tinted ? std::optional(QColor(Qt::white)) : std::nullopt);
            icon.image.paint(painter, box.translated(0, 56),
                             icon.tinted ? std::optional(blue) : std::nullopt);
        }

        // 48 px, for the detail.
        const int bigCell = 64;
        const int perRow = 12;
        const int bigLeft = (width() - bigCell * perRow) / 2;
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const int row = static_cast<int>(i) / perRow;
            const int column = static_cast<int>(i) % perRow;
            const QRectF box(bigLeft + bigCell * column + 8, 136 + bigCell * row + 8, 48, 48);
            icons[i].image.paint(painter, box,
                                 icons[i].tinted ? std::optional(blue) : std::nullopt);
        }

        // The application's icon, then the tray icon at each of its sizes on two panels.
        const QPixmap appIcon = Assets::appIcon128.image();
        painter.drawPixmap(QRect(bigLeft, 300, 128, 128), appIcon);
        QImageReader tray(Assets::appIcon.resource());
        const int panelLeft = bigLeft + 160;
        const QColor panels[] = {QColor(0xFFEDEDED), QColor(0xFF303030)};
        for (int p = 0; p < 2; ++p) {
            const int top = 300 + p * 80;
            painter.fillRect(QRect(panelLeft, top, 260, 72), panels[p]);
            int x = panelLeft + 8;
            for (int index = 0; index < tray.imageCount(); ++index) {
                tray.jumpToImage(index);
                const QImage image = tray.read();
                painter.drawImage(
                    QRect(x, top + (72 - image.height()) / 2, image.width(), image.height()),
                    image);
                x += image.width() + 12;
            }
        }
    }
};

TRELVANE_GALLERY_SCENES({
    {"assets_icons",
     [](MainWindow &window, Fixtures &) {
         auto *sheet = new AssetSheet(&window);
         sheet->setGeometry(window.rect());
         sheet->raise();
     }},
});

} // namespace
} // namespace trelvane::app::gallery
