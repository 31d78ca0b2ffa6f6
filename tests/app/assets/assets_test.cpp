// The image files shipped with the application: each reference loads, the single-colour icons take
// a tint cleanly, the tray icon carries every size a tray may ask for.
#include "app/theme/assets.h"
#include "testing/test_paths.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <vector>

namespace trelvane::app {
namespace {

struct Icon {
    SvgGenImage image;
    // The logos keep their own colours; every other icon is drawn in one colour and tinted.
    bool ownColours;
};

std::vector<Icon> allIcons() {
    namespace i = Assets::icons;
    return {{i::keys, false},          {i::creditCard, false},   {i::devices, false},
            {i::users, false},         {i::user, false},         {i::userPlus, false},
            {i::userMinus, false},     {i::digicode, false},     {i::website, false},
            {i::folder, false},        {i::lock, false},         {i::fingerprint, false},
            {i::qrCodeScanner, false}, {i::pwdGenerator, false}, {i::moreVert, false},
            {i::moreHoriz, false},     {i::logoMargin, true},    {i::chrome, true},
            {i::mozillafirefox, true}, {i::edge, true},          {i::safari, true},
            {i::opera, true},          {i::brave, true}};
}

// The distinct colours of the fully opaque pixels, and whether any pixel is drawn at all.
struct Drawn {
    QSet<QRgb> opaqueColours;
    int drawnPixels = 0;
};

Drawn drawnPixels(const QPixmap &pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Drawn drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 0) {
                ++drawn.drawnPixels;
            }
            if (qAlpha(pixel) == 255) {
                drawn.opaqueColours.insert(pixel);
            }
        }
    }
    return drawn;
}

TEST(Assets, EveryVectorIconLoadsOnTheSameSquareGridAndDrawsSomething) {
    for (const Icon &icon : allIcons()) {
        SCOPED_TRACE(icon.image.path().toStdString());
        EXPECT_TRUE(icon.image.path().startsWith(QStringLiteral("assets/icons/")));
        QSvgRenderer renderer(icon.image.resource());
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
        EXPECT_GT(drawnPixels(icon.image.svg(QSize(24, 24))).drawnPixels, 24);
    }
}

TEST(Assets, SingleColourIconsAreDrawnInOneColourAndATintReplacesIt) {
    const QColor tints[] = {QColor(Qt::white), QColor(0xFF2C5384), QColor(0xFFD03020)};
    for (const Icon &icon : allIcons()) {
        SCOPED_TRACE(icon.image.path().toStdString());
        if (icon.ownColours) {
            continue;
        }
        const Drawn own = drawnPixels(icon.image.svg(QSize(48, 48)));
        EXPECT_EQ(own.opaqueColours.size(), 1);
        for (const QColor &tint : tints) {
            for (const qreal dpr : {1.0, 2.0}) {
                const Drawn tinted = drawnPixels(icon.image.svg(QSize(24, 24), tint, dpr));
                EXPECT_EQ(tinted.opaqueColours, QSet<QRgb>{tint.rgba()})
                    << tint.name().toStdString() << " at " << dpr << "x";
            }
        }
    }
}

// An icon is drawn once per size, colour, scale and state and then served from the pixmap cache:
// a repaint must not read the file again, and no two of those may share a drawing.
TEST(Assets, DrawingsAreKeptAndEachSizeColourScaleAndStateHasItsOwn) {
    const SvgGenImage &image = Assets::icons::lock;
    const QColor blue(0xFF2C5384);
    const QPixmap first = image.svg(QSize(24, 24), blue, 2.0);
    EXPECT_EQ(image.svg(QSize(24, 24), blue, 2.0).cacheKey(), first.cacheKey());
    EXPECT_EQ(first.size(), QSize(48, 48));
    EXPECT_EQ(image.svg(QSize(24, 24), blue, 1.0).size(), QSize(24, 24));
    EXPECT_EQ(image.svg(QSize(20, 20), blue, 2.0).size(), QSize(40, 40));
    EXPECT_EQ(drawnPixels(image.svg(QSize(24, 24), QColor(Qt::white), 2.0)).opaqueColours,
              QSet<QRgb>{QColor(Qt::white).rgba()});
    EXPECT_FALSE(Assets::icons::keys.svg(QSize(24, 24), blue, 2.0).toImage() == first.toImage());

    const QIcon icon = image.icon(blue);
    const QPixmap normal = icon.pixmap(QSize(24, 24), QIcon::Normal);
    EXPECT_EQ(icon.pixmap(QSize(24, 24), QIcon::Normal).cacheKey(), normal.cacheKey());
    const Drawn shown = drawnPixels(normal);
    const Drawn disabled = drawnPixels(icon.pixmap(QSize(24, 24), QIcon::Disabled));
    EXPECT_EQ(shown.opaqueColours, QSet<QRgb>{blue.rgba()});
    EXPECT_GT(disabled.drawnPixels, 0);
    EXPECT_TRUE(disabled.opaqueColours.isEmpty()); // drawn faded
    EXPECT_TRUE(drawnPixels(image.icon(QColor(Qt::white)).pixmap(QSize(24, 24)))
                    .opaqueColours.contains(QColor(Qt::white).rgba()));
}

TEST(Assets, TheApplicationIconIsSquareAndTheTrayIconHoldsEverySize) {
    const QPixmap appIcon = Assets::appIcon128.image();
    ASSERT_FALSE(appIcon.isNull());
    EXPECT_EQ(appIcon.size(), QSize(128, 128));
    EXPECT_FALSE(Assets::appIcon.image().isNull());

    QImageReader reader(Assets::appIcon.resource());
    ASSERT_EQ(reader.imageCount(), 5);
    QList<QSize> sizes;
    for (int index = 0; index < reader.imageCount(); ++index) {
        ASSERT_TRUE(reader.jumpToImage(index));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.hasAlphaChannel());
        sizes << image.size();
    }
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    // The tray picks the size its panel needs from the icon, so every image must reach it.
    EXPECT_EQ(Assets::appIcon.icon().availableSizes().size(), 5);

    // The generator that remakes these files is not shipped.
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/assets/tools/make_app_icons.py")));
}

TEST(Assets, TheDesktopIconHasEachSizeItsFolderNames) {
    const QString theme = QStringLiteral(TRELVANE_SOURCE_DIR "/linux/icons/hicolor/");
    for (const int size : {48, 128, 256}) {
        const QImage image(theme + QStringLiteral("%1x%1/apps/trelvane.png").arg(size));
        EXPECT_EQ(image.size(), QSize(size, size));
    }
    QSvgRenderer scalable(theme + QStringLiteral("scalable/apps/trelvane.svg"));
    ASSERT_TRUE(scalable.isValid());
    EXPECT_EQ(scalable.viewBoxF().width(), scalable.viewBoxF().height());
}

} // namespace
} // namespace trelvane::app
