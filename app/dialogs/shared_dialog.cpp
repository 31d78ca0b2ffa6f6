#include "shared_dialog.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <qrencode.h>

#include <memory>

namespace trelvane::app {

SharedDialog::SharedDialog(const QString &title, QWidget *parent) : DialogLayer(title, parent) {
    // A text button that cannot be pressed yet looks it.
    setStyleSheet(QStringLiteral("QPushButton[variant=\"text\"]:disabled { color: #9E9E9E; }"));
}

void SharedDialog::addButtonControl(QWidget *control) {
    // The button row is the last part of the dialog's layout.
    auto *whole = layout();
    auto *row = qobject_cast<QBoxLayout *>(whole->itemAt(whole->count() - 1)->layout());
    control->setParent(this);
    row->addWidget(control);
}

QPushButton *SharedDialog::addActionButton(const QString &label, const QString &objectName,
                                           const char *variant) {
    QPushButton *button = addButton(label, QVariant(), objectName, variant);
    disconnect(button, &QPushButton::clicked, this, nullptr);
    return button;
}

QrCodeView::QrCodeView(const QString &text, QWidget *parent) : QWidget(parent), m_text(text) {
    setObjectName(QStringLiteral("qrCode"));
    setFixedSize(kSide, kSide);
}

QImage QrCodeView::render(const QString &text, int side) {
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code || code->width <= 0) {
        return {};
    }
    const int modules = code->width;
    const int margin = kMargin * side / kSide;
    // Whole pixels per module: no module is blurred across two pixels.
    const int module = std::max(1, (side - 2 * margin) / modules);
    const int offset = (side - module * modules) / 2;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code->data[y * modules + x] & 1) {
                painter.fillRect(offset + x * module, offset + y * module, module, module,
                                 Qt::black);
            }
        }
    }
    return image;
}

void QrCodeView::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    QImage image = render(m_text, qRound(kSide * ratio));
    if (image.isNull()) {
        return;
    }
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace trelvane::app
