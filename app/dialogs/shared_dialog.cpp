#include "shared_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <qrencode.h>

#include <memory>

namespace trelvane::app {

namespace {

// A scroll area as high as its content wants, and able to shrink to a few lines: the dialog takes
// the content's height when the window has it, and scrolls otherwise.
class FittingScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
    QSize minimumSizeHint() const override {
        const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
        return {content.width(), std::min(content.height(), 48)};
    }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    // Measured as if the scroll bar were shown: a text that only just fits at the full width
    // would otherwise bring the bar, lose that width to it, wrap once more and scroll.
    int heightForWidth(int width) const override {
        return widget() ? widget()->heightForWidth(width - verticalScrollBar()->sizeHint().width())
                        : -1;
    }
};

} // namespace

SharedDialog::SharedDialog(const QString &title, QWidget *parent)
    : DialogLayer(title, parent), m_scroll(new FittingScrollArea(this)), m_body(nullptr) {
    m_scroll->setObjectName(QStringLiteral("dialogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The first control of the content takes the focus when the dialog opens, not the scroller.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("dialogBody"));
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    m_scroll->setWidget(inner);
    content()->addWidget(m_scroll);
    // A text button that cannot be pressed yet looks it.
    setStyleSheet(QStringLiteral("QPushButton[variant=\"text\"]:disabled { color: #9E9E9E; }"));
}

QLabel *SharedDialog::addParagraph(const QString &text) {
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("dialogMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    m_body->addWidget(label);
    return label;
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
