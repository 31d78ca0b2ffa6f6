#pragma once
// The image files shipped with the application, one constant per file, by asset path. The files
// are compiled in as resources under ":/assets/...".

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;

namespace trelvane::app {

// A vector image.
class SvgGenImage {
  public:
    constexpr explicit SvgGenImage(const char *path) : m_path(path) {}

    // "assets/icons/keys.svg"
    QString path() const { return QString::fromLatin1(m_path); }
    // ":/assets/icons/keys.svg"
    QString resource() const { return QStringLiteral(":/") + path(); }

    // The image fitted inside `size` (aspect kept, centred), at the screen's scale `dpr`. With a
    // colour, every drawn pixel takes that colour (a source-in tint), as single-colour icons are
    // shown in white or in the dark blue.
    QPixmap svg(QSize size, std::optional<QColor> color = std::nullopt, qreal dpr = 1.0) const;
    // The same as an icon that stays sharp at every size.
    QIcon icon(std::optional<QColor> color = std::nullopt) const;
    // Draws the image fitted inside `box`.
    void paint(QPainter &painter, const QRectF &box,
               std::optional<QColor> color = std::nullopt) const;

  private:
    const char *m_path;
};

// A raster image.
class AssetGenImage {
  public:
    constexpr explicit AssetGenImage(const char *path) : m_path(path) {}
    QString path() const { return QString::fromLatin1(m_path); }
    QString resource() const { return QStringLiteral(":/") + path(); }
    QPixmap image() const;
    QIcon icon() const;

  private:
    const char *m_path;
};

namespace Assets {
namespace icons {
inline constexpr SvgGenImage keys{"assets/icons/keys.svg"};
inline constexpr SvgGenImage creditCard{"assets/icons/credit-card.svg"};
inline constexpr SvgGenImage devices{"assets/icons/devices.svg"};
inline constexpr SvgGenImage users{"assets/icons/users.svg"};
inline constexpr SvgGenImage user{"assets/icons/user.svg"};
inline constexpr SvgGenImage userPlus{"assets/icons/user-plus.svg"};
inline constexpr SvgGenImage userMinus{"assets/icons/user-minus.svg"};
inline constexpr SvgGenImage digicode{"assets/icons/digicode.svg"};
inline constexpr SvgGenImage website{"assets/icons/website.svg"};
inline constexpr SvgGenImage folder{"assets/icons/folder.svg"};
inline constexpr SvgGenImage lock{"assets/icons/lock.svg"};
inline constexpr SvgGenImage fingerprint{"assets/icons/fingerprint.svg"};
inline constexpr SvgGenImage qrCodeScanner{"assets/icons/qr_code_scanner.svg"};
inline constexpr SvgGenImage pwdGenerator{"assets/icons/pwd_generator.svg"};
inline constexpr SvgGenImage moreVert{"assets/icons/more_vert.svg"};
inline constexpr SvgGenImage moreHoriz{"assets/icons/more_horiz.svg"};
inline constexpr SvgGenImage logoMargin{"assets/icons/logo-margin.svg"};
inline constexpr SvgGenImage chrome{"assets/icons/chrome.svg"};
inline constexpr SvgGenImage mozillafirefox{"assets/icons/mozillafirefox.svg"};
inline constexpr SvgGenImage edge{"assets/icons/edge.svg"};
inline constexpr SvgGenImage safari{"assets/icons/safari.svg"};
inline constexpr SvgGenImage opera{"assets/icons/opera.svg"};
inline constexpr SvgGenImage brave{"assets/icons/brave.svg"};
} // namespace icons
inline constexpr AssetGenImage appIcon128{"assets/app_icon128.png"};
// The tray icon.
inline constexpr AssetGenImage appIcon{"assets/app_icon.ico"};
} // namespace Assets

} // namespace trelvane::app
