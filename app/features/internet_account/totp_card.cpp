/*
 * Makes a time-based code on demand, shows it beside a shrinking ring and, when its window ends,
 * replaces it with one more code before going back to the generate button. generate() computes a
 * code and its deadline, show() puts it in the widgets, and scheduleTick() and tick() pass
 * one-shot timers to each other until the deadline leads back to generate(). The number of codes
 * made and the current deadline carry the state between these calls, and clear() resets both. Time
 * is read through the TotpClock given to the card, so a manual clock can drive the whole cycle.
 */
#include "app/features/internet_account/totp_card.h"
#include "app/features/items/note_card.h"

#include "app/desktop/clipboard_copy.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/shell/app_context.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/control_icons.h"
#include "utils/totp_extension.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace trelvane::app {

namespace {

constexpr qint64 kTotpDefaultPeriodSeconds = 30;
// The ring moves in steps this long.
constexpr qint64 kTotpTickMs = 250;

// A circular arrow: start again.
QIcon totpRestartIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        QPen pen(c, 0.09);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // the arc starts at 120 degrees and runs 300, which leaves a gap of 60 at the top. The
        // head drawn below sits on its start.
        p.drawArc(QRectF(0.2, 0.22, 0.6, 0.6), 120 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath head;
        head.moveTo(0.22, 0.14);
        head.lineTo(0.44, 0.25);
        head.lineTo(0.25, 0.40);
        head.closeSubpath();
        p.drawPath(head);
    });
}

// A period that is absent, zero or negative falls back to 30 seconds, so the result can serve as a
// modulus and a divisor. A period of 60 gives 60000.
qint64 totpPeriodMs(const TotpUrlDescriptor &totp) {
    const auto &period = totp.period();
    return (period && *period > 0 ? *period : kTotpDefaultPeriodSeconds) * 1000;
}

// The % operator keeps the sign of the value, so a time before 1970 needs the correction: -1000
// with a modulus of 30000 gives 29000, not -1000.
qint64 totpFloorMod(qint64 value, qint64 modulus) {
    const qint64 rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

} // namespace

TotpClock TotpClock::system() {
    return {[] { return QDateTime::currentMSecsSinceEpoch(); }, TimerSource::eventLoopTimers()};
}

QString groupTotpCode(const QString &code) {
    QString grouped;
    for (qsizetype i = 0; i < code.size(); i += 3) {
        if (!grouped.isEmpty()) {
            grouped += QLatin1Char(' ');
        }
        grouped += code.mid(i, 3);
    }
    return grouped;
}

// TotpCountdownRing

TotpCountdownRing::TotpCountdownRing(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("totpCountdown"));
    setFixedSize(kSide, kSide);
}

// The duration is kept at 1 or more because filled() divides by it.
void TotpCountdownRing::setRemaining(qint64 remainingMs, qint64 durationMs) {
    m_remainingMs = std::max<qint64>(0, remainingMs);
    m_durationMs = std::max<qint64>(1, durationMs);
    const QString seconds = QString::number(shownSeconds());
    setAccessibleName(seconds);
    update();
}

// Rounds up, so a number stays until its second has fully passed: 29001 ms reads 30, 29000 reads
// 29, and 0 is raised to 1.
int TotpCountdownRing::shownSeconds() const {
    return static_cast<int>(std::max<qint64>(1, (m_remainingMs + 999) / 1000));
}

double TotpCountdownRing::filled() const {
    return std::clamp(static_cast<double>(m_remainingMs) / static_cast<double>(m_durationMs), 0.0,
                      1.0);
}

void TotpCountdownRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor surface(0xF0, 0xF0, 0xF0);
    const qreal stroke = 4;
    // A pen draws half its width on each side of the path, so the ring is inset by half the stroke
    // to stay inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(surface);
    p.drawEllipse(ring);
    QPen track(surface, stroke);
    p.setPen(track);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    QPen fill(colors::primary, stroke);
    fill.setCapStyle(Qt::RoundCap);
    p.setPen(fill);
    // From the top, clockwise; the part left shrinks towards the top.
    const int span = static_cast<int>(std::lround(-filled() * 360.0 * 16.0));
    // A negative span runs clockwise: half a ring is -2880, drawn from 90 * 16, which is twelve
    // o'clock.
    if (span != 0) {
        p.drawArc(ring, 90 * 16, span);
    }
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(12);
    p.setFont(bold);
    p.setPen(colors::primary);
    p.drawText(rect(), Qt::AlignCenter, QString::number(shownSeconds()));
}

// TotpCard

struct TotpCard::Parts {
    QLabel *title;
    QWidget *subtitle;
    TileCardTextSubtitle *code;
    TotpCountdownRing *ring;
    QPushButton *generate;
    ClipboardButton *copy;

    // The widgets are made before the card because the TileCard constructor takes them as
    // arguments, while the card also keeps pointers to them.
    static Parts make() {
        Parts parts{};
        parts.title = tileCardTitle(TotpCard::tr("TOTP code"));
        parts.title->setObjectName(QStringLiteral("totpCard.title"));
        parts.subtitle = new QWidget;
        parts.subtitle->setObjectName(QStringLiteral("totpCard.subtitle"));
        auto *row = new QHBoxLayout(parts.subtitle);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        parts.code = new TileCardTextSubtitle(QString(), parts.subtitle);
        parts.code->setObjectName(QStringLiteral("totpCard.code"));
        // Maximum keeps the label no wider than its text, so the ring stays next to the code and
        // the stretch takes the remaining width.
        parts.code->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row->addWidget(parts.code);
        parts.ring = new TotpCountdownRing(parts.subtitle);
        row->addWidget(parts.ring);
        row->addStretch(1);
        parts.subtitle->hide();

        const QString generateTip = TotpCard::tr("Generate a TOTP code");
        parts.generate = new QPushButton;
        parts.generate->setObjectName(QStringLiteral("totpCard.generate"));
        parts.generate->setIcon(totpRestartIcon(colors::primary));
        parts.generate->setIconSize(QSize(ClipboardButton::kIconSize, ClipboardButton::kIconSize));
        parts.generate->setProperty("variant", QString::fromLatin1(buttonVariant::text));
        parts.generate->setFixedSize(40, 40);
        parts.generate->setAutoDefault(false);
        parts.generate->setCursor(Qt::PointingHandCursor);
        parts.generate->setToolTip(generateTip);
        parts.generate->setAccessibleName(generateTip);
        parts.copy = new ClipboardButton(std::nullopt, TotpCard::tr("TOTP code"), true);
        parts.copy->hide();
        return parts;
    }
};

TotpCard::TotpCard(TotpUrlDescriptor totp, QWidget *parent)
    : TotpCard(std::move(totp), TotpClock::system(), parent) {}

TotpCard::TotpCard(TotpUrlDescriptor totp, TotpClock clock, QWidget *parent)
    : TotpCard(Parts::make(), std::move(totp), std::move(clock), parent) {}

// The base class is built first, from the same parts the members then copy. The tap handler
// captures this before m_code and the other members exist, so it must not run until construction
// is over.
TotpCard::TotpCard(Parts parts, TotpUrlDescriptor totp, TotpClock clock, QWidget *parent)
    : TileCard(
          parts.title, parts.subtitle, [this] { tap(); }, {parts.generate, parts.copy}, parent),
      m_totp(std::move(totp)), m_clock(std::move(clock)), m_subtitle(parts.subtitle),
      m_codeLabel(parts.code), m_ring(parts.ring), m_generate(parts.generate), m_copy(parts.copy) {
    setObjectName(QStringLiteral("totpCard"));
    connect(m_generate, &QPushButton::clicked, this, &TotpCard::generate);
}

TotpCard::~TotpCard() = default;

void TotpCard::setTotp(TotpUrlDescriptor totp) {
    if (totp == m_totp) {
        return;
    }
    m_totp = std::move(totp);
    // A code of the former key is not a code of this one.
    clear();
}

void TotpCard::tap() {
    if (!m_code.isEmpty()) {
        // Copies the code without the spaces that the label shows.
        copyToClipboard(m_code, tr("TOTP code"), true);
        return;
    }
    generate();
}

void TotpCard::generate() {
    // The third call of a cycle ends it. With a period of 30 s and a first call at 40000, the
    // first code lasts until 60000, the second until 90000, and the call made then clears the
    // card.
    if (m_count >= 2) {
        clear();
        return;
    }
    const qint64 now = m_clock.nowMsSinceEpoch();
    const qint64 period = totpPeriodMs(m_totp);
    // A countdown that ended is followed by the code of the window it ended on, even when its
    // timer came a little early.
    const qint64 at = m_count == 0 ? now : std::max(now, m_deadlineMs);
    QString code;
    try {
        code = TotpExtension::generateTotp(m_totp.toParameters(), at);
    } catch (...) {
        // A failure on the second code also lands here, so the expired first code does not stay on
        // screen.
        clear();
        if (tryGlobalAppRef() != nullptr) {
            TrelvaneNotifications::error(
                TrelvaneCoreExceptionTranslations::t(std::current_exception()));
        }
        return;
    }
    const qint64 intoWindow = totpFloorMod(at, period);
    // Exactly at the end of a window, the first countdown has nothing left: it completes at once
    // and the next one covers the whole new window.
    const qint64 remaining = m_count == 0 && intoWindow == 0 ? 0 : period - intoWindow;
    // Both fields must be set before the nested call below, which takes its time and its place in
    // the cycle from them. At exactly 60000 the first pass leaves a count of 1 and a deadline of
    // 60000; the nested one then gets the full 30000 ms, so it goes no deeper.
    ++m_count;
    m_deadlineMs = at + remaining;
    show(code);
    if (remaining == 0) {
        generate();
        return;
    }
    m_ring->setRemaining(m_deadlineMs - now, period);
    scheduleTick();
}

void TotpCard::show(const QString &code) {
    m_code = code;
    const QString grouped = groupTotpCode(code);
    m_codeLabel->setFullText(grouped);
    m_codeLabel->setAccessibleName(grouped);
    // The new text changes the width the label asks for, so the row must be laid out again.
    m_codeLabel->updateGeometry();
    m_copy->setValue(code);
    m_subtitle->show();
    m_generate->hide();
    m_copy->show();
}

void TotpCard::clear() {
    m_timer.reset();
    m_code.clear();
    m_count = 0;
    m_deadlineMs = 0;
    m_codeLabel->setFullText(QString());
    m_codeLabel->setAccessibleName(QString());
    m_copy->setValue(std::nullopt);
    m_subtitle->hide();
    m_copy->hide();
    m_generate->show();
}

void TotpCard::scheduleTick() {
    const qint64 remaining = m_deadlineMs - m_clock.nowMsSinceEpoch();
    // The first step takes off the odd part, so later ticks fall on multiples of 250 ms before the
    // deadline: 20130 left waits 130, then 250 each time. The number in the ring therefore changes
    // on time. With nothing left the step is 0 and tick() goes straight on to generate().
    qint64 step = remaining > 0 ? remaining % kTotpTickMs : 0;
    if (remaining > 0 && step == 0) {
        step = kTotpTickMs;
    }
    m_timer = m_clock.timers->startOneShot(std::chrono::milliseconds(step), [this] { tick(); });
}

// The clock decides, not the timer: one that fires early finds time left and waits again.
void TotpCard::tick() {
    const qint64 now = m_clock.nowMsSinceEpoch();
    if (now >= m_deadlineMs) {
        generate();
        return;
    }
    // The ring is measured against the whole period, so a code made 10 s into a window of 30
    // starts two thirds full.
    m_ring->setRemaining(m_deadlineMs - now, totpPeriodMs(m_totp));
    scheduleTick();
}

QString TotpCard::shownCode() const {
    return m_code.isEmpty() ? QString() : groupTotpCode(m_code);
}

} // namespace trelvane::app
