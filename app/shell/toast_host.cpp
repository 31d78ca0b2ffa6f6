/*
 * Shows short notices near the bottom of the host, each painted by its own widget and ended by a
 * timer. A toast wraps its text once, at construction, which fixes the font size, lines and height
 * used for painting. The host records the toast with its distance from the bottom edge and places
 * it again from that on resize. On expiry the record goes first, then the toast fades out and
 * deletes itself. An ordinary single toast replaces earlier ones but leaves lasting ones in place.
 */
#include "app/shell/toast_host.h"

#include "app/theme/trelvane_theme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextLayout>

namespace trelvane::app {

namespace {

constexpr int kAnimationMs = 250;
constexpr qreal kLetterSpacing = 0.4;

// Measuring and painting both take their font from here; a different size or letter spacing in one
// of them could make lines overrun the width they were wrapped to.
QFont toastFont(int pixelSize) {
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing);
    return font;
}

// Lines of `text` wrapped to `width`; the starts and lengths within the text.
QList<QPair<int, int>> wrap(const QString &text, const QFont &font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than a line, such as a long path, is split rather than running out of the
    // toast.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QPair<int, int>> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine, which starts where this line ends.
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

void drawIcon(QPainter &painter, const QRectF &box, NotificationType type) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToastWidget::colorOf(type));
    painter.drawEllipse(box);
    // Stroke and marks scale with the box: at 24 pixels the pen is 3 wide and the tick starts 0.27
    // * 24 = 6.48 from the left.
    QPen pen(Qt::black, box.width() / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal x = box.left();
    const qreal y = box.top();
    const qreal s = box.width();
    switch (type) {
    case NotificationType::success: {
        QPainterPath tick;
        tick.moveTo(x + 0.27 * s, y + 0.52 * s);
        tick.lineTo(x + 0.44 * s, y + 0.68 * s);
        tick.lineTo(x + 0.74 * s, y + 0.35 * s);
        painter.drawPath(tick);
        break;
    }
    case NotificationType::error:
        painter.drawLine(QPointF(x + 0.33 * s, y + 0.33 * s), QPointF(x + 0.67 * s, y + 0.67 * s));
        painter.drawLine(QPointF(x + 0.67 * s, y + 0.33 * s), QPointF(x + 0.33 * s, y + 0.67 * s));
        break;
    case NotificationType::info:
        painter.drawLine(QPointF(x + 0.5 * s, y + 0.45 * s), QPointF(x + 0.5 * s, y + 0.74 * s));
        // With the round cap, a point comes out as a dot as wide as the pen.
        painter.drawPoint(QPointF(x + 0.5 * s, y + 0.27 * s));
        break;
    }
}

} // namespace

ToastWidget::ToastWidget(const QString &text, NotificationType type, QWidget *parent)
    : QLabel(parent), m_type(type) {
    setObjectName(QStringLiteral("toast"));
    // Toast texts may quote a server's answer: never read as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setProperty("kind", static_cast<int>(type));
    layOutText();
}

QColor ToastWidget::colorOf(NotificationType type) {
    switch (type) {
    case NotificationType::success:
        return {0x66, 0xBB, 0x6A}; // green
    case NotificationType::error:
        return {0xEF, 0x53, 0x50}; // red
    case NotificationType::info:
        // Shares the return below, so a value not listed here gets a colour too.
        break;
    }
    return {0x4F, 0xC3, 0xF7}; // light blue
}

void ToastWidget::layOutText() {
    // Line breaks of the text stay line breaks.
    QString flowing = text();
    // QTextLayout breaks a line at this separator, but not at a plain newline.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const qreal width = kWidth - 2 * kPadding - kIconSize - kGap;
    QList<QPair<int, int>> lines;
    // Tries 14, 13, then 12 pixels and stops at the first size that fits in kMaxLines. When none
    // does, the 12-pixel lines remain and the last one kept is cut below.
    for (int size = 14; size >= 12; --size) {
        m_fontPixelSize = size;
        lines = wrap(flowing, toastFont(size), width);
        if (lines.size() <= kMaxLines) {
            break;
        }
    }
    const QFont font = toastFont(m_fontPixelSize);
    const QFontMetricsF metrics(font);
    m_lineHeight = metrics.height();
    m_lines.clear();
    for (int i = 0; i < lines.size() && i < kMaxLines; ++i) {
        QString line = flowing.mid(lines[i].first, lines[i].second);
        if (i == kMaxLines - 1 && lines.size() > kMaxLines) {
            // Takes everything from the start of the last visible line, not just that line, so the
            // elision can fill the width; separators become spaces to keep it on one line.
            QString rest = flowing.mid(lines[i].first);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            // Always shows that text was cut, even when the rest happens to fit.
            line = metrics.elidedText(rest + QStringLiteral("\u2026\u2026"), Qt::ElideRight, width);
            if (!line.endsWith(QChar(0x2026))) {
                line.append(QChar(0x2026));
            }
        }
        // A wrapped line can still end in the space or separator it was broken at.
        while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator)) {
            line.chop(1);
        }
        m_lines.append(line);
    }
    // Rounded up so that the last line is not clipped: two lines of 17.2 make 34.4, so 35. At
    // least one line is counted, even if there is none to draw.
    const int textHeight = qCeil(m_lineHeight * std::max<qsizetype>(1, m_lines.size()));
    resize(kWidth, std::max(textHeight, kIconSize) + 2 * kPadding);
}

void ToastWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Black at 87 % opacity.
    painter.setBrush(QColor(0, 0, 0, 222));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);

    const qreal textTop = kPadding;
    // Centres the icon on the first line when the line is taller: 20 against 16 would move it down
    // by 2. Otherwise it starts level with the text.
    const qreal iconTop = textTop + std::max<qreal>(0, (m_lineHeight - kIconSize) / 2);
    drawIcon(painter, QRectF(kPadding, iconTop, kIconSize, kIconSize), m_type);

    const QFont font = toastFont(m_fontPixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(font);
    const qreal left = kPadding + kIconSize + kGap;
    for (int i = 0; i < m_lines.size(); ++i) {
        // drawText takes the baseline, hence the ascent added to the top of the line.
        painter.drawText(QPointF(left, textTop + i * m_lineHeight + metrics.ascent()), m_lines[i]);
    }
}

void ToastWidget::fadeIn() {
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Slow at first: half-way, at 125 ms, the opacity is 0.5 squared, 0.25.
    animation->setEasingCurve(QEasingCurve::InQuad);
    // The effect costs a composition pass per frame: dropped once fully shown.
    connect(animation, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastWidget::fadeOutAndDelete() {
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1);
    setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // Half-way the opacity is still 0.75, as only a quarter of the fall is done.
    animation->setEasingCurve(QEasingCurve::InQuad);
    // Deleting the toast takes its effect along, since the widget owns it.
    connect(animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

ToastHost::ToastHost(std::shared_ptr<TimerSource> timers, QWidget *parent)
    : QWidget(parent), m_timers(std::move(timers)) {
    setObjectName(QStringLiteral("toastHost"));
    // Toasts never take a click: it reaches the control beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

ToastHost::~ToastHost() = default;

void ToastHost::showToast(const QString &text, NotificationType type) {
    // Also drops records whose widget is gone, so the size used below counts only toasts still
    // there: one lasting toast left puts the new one a single kStackStep higher.
    removeShown(true);
    // Above the lasting toasts still shown.
    add(text, type, kBottomOffset + kStackStep * static_cast<int>(m_entries.size()));
}

// Lasting means that a later showToast leaves it in place; its timer runs for the same kLifetime.
// Earlier lasting toasts are cleared too, so this one can take the lowest position.
void ToastHost::showLastingToast(const QString &text, NotificationType type) {
    removeShown(false);
    add(text, type, kBottomOffset, true);
}

void ToastHost::removeShown(bool keepLasting) {
    std::erase_if(m_entries, [keepLasting](const Entry &entry) {
        if (keepLasting && entry.lasting && entry.widget) {
            return false;
        }
        if (entry.widget) {
            // Gone at once, without the fade that expiry gives.
            entry.widget->hide();
            entry.widget->deleteLater();
        }
        return true;
    });
}

// Earlier toasts are not removed here. The first entry is the lowest; the third sits two steps
// above it.
void ToastHost::showToasts(const QList<QPair<QString, NotificationType>> &entries) {
    for (int i = 0; i < entries.size(); ++i) {
        add(entries[i].first, entries[i].second, kBottomOffset + kStackStep * i);
    }
}

QList<ToastWidget *> ToastHost::shownToasts() const {
    QList<ToastWidget *> shown;
    for (const auto &entry : m_entries) {
        if (entry.widget) {
            shown.append(entry.widget);
        }
    }
    return shown;
}

void ToastHost::add(const QString &text, NotificationType type, int offset, bool lasting) {
    auto *widget = new ToastWidget(text, type, this);
    Entry entry;
    entry.widget = widget;
    entry.offset = offset;
    entry.lasting = lasting;
    // The timer's callback may come after the host or the toast is gone, so it holds both weakly
    // and then does nothing.
    QPointer<ToastHost> self(this);
    QPointer<ToastWidget> target(widget);
    entry.timer = m_timers->startOneShot(kLifetime, [self, target] {
        if (self && target) {
            self->expire(target);
        }
    });
    place(entry);
    m_entries.push_back(std::move(entry));
    show();
    raise();
    widget->show();
    widget->fadeIn();
}

void ToastHost::place(const Entry &entry) {
    ToastWidget *widget = entry.widget;
    // The offset runs from the host's bottom edge up to the toast's: a host 720 high, an offset of
    // 40 and a toast 60 high would give y = 620.
    widget->move((width() - widget->width()) / 2, height() - entry.offset - widget->height());
}

void ToastHost::expire(ToastWidget *widget) {
    // Off the list first: while it fades, the toast no longer counts in the stacking of showToast,
    // nor is it moved on a resize.
    std::erase_if(m_entries, [widget](const Entry &entry) { return entry.widget == widget; });
    widget->fadeOutAndDelete();
}

void ToastHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (const auto &entry : m_entries) {
        if (entry.widget) {
            place(entry);
        }
    }
}

} // namespace trelvane::app
