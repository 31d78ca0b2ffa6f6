/*
 * Builds a row card from a clickable area and trailing widgets, with a subtitle that fits itself
 * to the width. Mouse, keyboard and assistive technologies all end in the area's m_onTap, while
 * the trailing widgets sit beside the area, so their clicks do not run it. The subtitle keeps its
 * full text in m_text and recomputes font size and shown text on each new text or width.
 */
#include "tile_card.h"

#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_press.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace trelvane::app {

ClickableArea::ClickableArea(std::function<void()> onTap, QWidget *child, const QString &tooltip,
                             QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_child(child) {
    setObjectName(QStringLiteral("clickableArea"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    // The whole rectangle reacts, not only the child's pixels.
    setAttribute(Qt::WA_NoMousePropagation);
    // Gives the area its button role from the start; it reads m_onTap, which the initialiser list
    // has already filled.
    setOpensLink(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        layout->addWidget(child);
    }
}

void ClickableArea::setOpensLink(bool link) {
    // Without an action there is nothing to press, so no accessible press is set.
    if (m_onTap) {
        setAccessiblePress(
            this, [this] { m_onTap(); }, link ? QAccessible::Link : QAccessible::Button);
    }
}

void ClickableArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        // The press is only remembered here; the action waits for the release.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ClickableArea::mouseReleaseEvent(QMouseEvent *event) {
    // A tap needs a left press that began here and a release inside the rectangle, so dragging off
    // the area before letting go cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    // Cleared before the action runs. The action comes last and no member is touched after it,
    // since it may close the page that holds this area.
    m_pressed = false;
    event->accept();
    if (tap && m_onTap) {
        m_onTap();
    }
}

void ClickableArea::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter) &&
        m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClickableArea::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        paintFocusRing(painter, rect());
    }
}

TileCard::TileCard(QWidget *title, QWidget *subtitle, std::function<void()> onTap,
                   const QList<QWidget *> &trailing, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("tileCard"));
    // As high as its content: a page's spare height never stretches a card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Created without a parent: the area's layout adopts it, as the card's layouts adopt the
    // title, the subtitle and the trailing widgets. The title must not be null; the subtitle may
    // be.
    auto *texts = new QWidget;
    auto *stack = new QVBoxLayout(texts);
    stack->setContentsMargins(8, 4, 4, 4);
    stack->setSpacing(0);
    // Together with the stretch at the end, this centres the texts vertically when the trailing
    // widgets make the row higher.
    stack->addStretch(1);
    stack->addSpacing(4);
    stack->addWidget(title);
    if (subtitle) {
        stack->addSpacing(4);
        stack->addWidget(subtitle);
    }
    stack->addSpacing(4);
    stack->addStretch(1);
    m_area = new ClickableArea(std::move(onTap), texts, QString(), this);
    m_area->setObjectName(QStringLiteral("tileCardArea"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_area, 1);
    for (QWidget *action : trailing) {
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
}

TileCardTextSubtitle::TileCardTextSubtitle(const QString &text, QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("tileCardSubtitle"));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(kLargestSize);
    setFont(bold);
    // Ignored lets the layout give any width, so a long text shrinks instead of widening the card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void TileCardTextSubtitle::setFullText(const QString &text) {
    m_text = text;
    fit();
}

QSize TileCardTextSubtitle::minimumSizeHint() const {
    // font() holds the fitted size, so both hints measure at the largest one; the row then keeps
    // its height while the text shrinks.
    QFont largest = font();
    largest.setPixelSize(kLargestSize);
    return {0, QFontMetrics(largest).height()};
}

QSize TileCardTextSubtitle::sizeHint() const {
    QFont largest = font();
    largest.setPixelSize(kLargestSize);
    const QFontMetrics metrics(largest);
    // Measured on m_text, because text() may hold the elided form.
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

void TileCardTextSubtitle::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    fit();
}

void TileCardTextSubtitle::fit() {
    const int available = contentsRect().width();
    QFont sized = font();
    int size = kLargestSize;
    // Sizes 12 down to 7 are measured, and 6 is what remains when none fits. With 100 available
    // and widths of 120, 110 and 100 at sizes 12, 11 and 10, the loop stops at 10.
    for (; size > kSmallestSize; --size) {
        sized.setPixelSize(size);
        if (QFontMetrics(sized).horizontalAdvance(m_text) <= available) {
            break;
        }
    }
    sized.setPixelSize(size);
    // Skips a font change, and the new layout it would cause, when the size stays the same.
    if (font().pixelSize() != size) {
        setFont(sized);
    }
    const QFontMetrics metrics(sized);
    setText(metrics.horizontalAdvance(m_text) <= available
                ? m_text
                : metrics.elidedText(m_text, Qt::ElideRight, available));
}

void TileCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

} // namespace trelvane::app
