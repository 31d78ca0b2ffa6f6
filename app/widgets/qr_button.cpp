#include "app/widgets/qr_button.h"

#include "app/widgets/control_icons.h"

namespace trelvane::app {

QRButton::QRButton(QWidget *parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("qrButton"));
    setText(tr("Scan"));
    setAccessibleName(tr("Scan"));
    // White in the disabled state too, instead of the style's faded copy.
    const QPixmap drawn = controlIcons::qrCodeScanner(Qt::white).pixmap(QSize(72, 72));
    QIcon icon;
    icon.addPixmap(drawn, QIcon::Normal);
    icon.addPixmap(drawn, QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(36, 36));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setEnabled(false);
    // A raised grey button while disabled, its icon and word in white.
    setStyleSheet(QStringLiteral("QToolButton { background: #BDBDBD; color: white; border: none; "
                                 "border-radius: 4px; padding: 4px 10px; font-size: 11px; }"));
}

} // namespace trelvane::app
