/*
 * Shows a list of earlier passwords, one tile per entry in the order received, with its date and
 * buttons to reveal, copy or restore. PasswordHistory builds the scrolled column and passes the
 * restore callback on to the tiles. Inside a tile, m_hidden is the one state behind the reveal
 * button and a press on the card; when it changes, refresh rewrites the subtitle. Restoring goes
 * out through the callback with the entry's password.
 */
#include "app/features/internet_account/password_history.h"

#include "app/features/items/note_card.h"
#include "app/l10n/translations.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/text_utils.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace trelvane::app {

namespace {

// The numeric date and the hours and minutes of each interface language. Written out rather than
// taken from the locale: the toolkit's short formats have two-digit years.
struct DatePattern {
    const char *language;
    const char *pattern;
};
// The first entry doubles as the fallback for a language that is not listed, so its place matters.
constexpr DatePattern kDatePatterns[] = {
    {"en", "M/d/yyyy h:mm AP"},
    {"fr", "dd/MM/yyyy HH:mm"},
};

// An arrow turning back around a clock's centre: puts an older value back.
QIcon restoreIcon(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPen pen(c, 0.08);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF ring(0.16, 0.14, 0.72, 0.72);
        // From the left, clockwise over the top and round to the bottom left.
        painter.drawArc(ring, 200 * 16, -300 * 16);
        // Finds the point where the arc starts, at 200 degrees on a ring of radius 0.36 around
        // (0.52, 0.5). The sine is subtracted because y grows downwards: the result is about
        // (0.18, 0.62), at the lower left, where the arrowhead goes.
        const qreal angle = 200 * M_PI / 180;
        const QPointF tip(0.52 + 0.36 * std::cos(angle), 0.5 - 0.36 * std::sin(angle));
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        QPainterPath head;
        head.moveTo(tip + QPointF(-0.14, -0.04));
        head.lineTo(tip + QPointF(0.1, -0.06));
        head.lineTo(tip + QPointF(-0.02, 0.14));
        head.closeSubpath();
        painter.drawPath(head);
        painter.setPen(pen);
        painter.drawPolyline(QList<QPointF>{{0.52, 0.32}, {0.52, 0.52}, {0.66, 0.6}});
    });
}

} // namespace

// The language has to match a listed one exactly; "de" falls back to the English pattern. The time
// is moved to the local zone first, and five past two in the afternoon there reads "2:05 PM" in
// English and "14:05" in French.
QString passwordHistoryDate(const QDateTime &date, const QString &language) {
    const char *pattern = kDatePatterns[0].pattern;
    for (const DatePattern &known : kDatePatterns) {
        if (language == QLatin1String(known.language)) {
            pattern = known.pattern;
        }
    }
    // The patterns are numeric; the C locale gives the fixed "AM" and "PM".
    return QLocale::c().toString(date.toLocalTime(), QString::fromLatin1(pattern));
}

PasswordHistory::PasswordHistory(AppContext &app, QList<PasswordHistoryEntry> entries,
                                 Restore restore, QWidget *parent)
    : AppBarScreen(app, tr("Password history"), parent) {
    setObjectName(QStringLiteral("passwordHistory"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("passwordHistoryScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("passwordHistoryList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 24, 12, 24);
    column->setSpacing(8);
    // The last entry is marked so that its tile offers no restoring: of three, that is index 2.
    // With no entries the loop does not run and the column is left blank.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        column->addWidget(new PasswordHistoryTile(entries[i], i == entries.size() - 1, restore));
    }
    // Room after the last tile, so that it can be scrolled up from the window's bottom edge.
    column->addSpacing(128);
    column->addStretch(1);
    scroll->setWidget(list);
    body()->addWidget(scroll, 1);
}

PasswordHistoryTile::PasswordHistoryTile(PasswordHistoryEntry entry, bool isLast,
                                         PasswordHistory::Restore restore, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry)), m_hidden(new BoolNotifier(true, this)) {
    setObjectName(QStringLiteral("passwordHistoryTile"));
    m_date = tileCardTitle(passwordHistoryDate(m_entry.date().toQDateTime(), localeName()));
    m_date->setObjectName(QStringLiteral("passwordHistoryTile.date"));
    m_subtitle = new TileCardTextSubtitle(QString());
    m_subtitle->setObjectName(QStringLiteral("passwordHistoryTile.password"));
    const QString label = PasswordHistory::tr("Password");
    m_obscure = new ObscureTextButton(m_hidden, 20, label.toLower());
    // Gets the real password from the start, whether or not the tile shows it hidden.
    m_copy = new ClipboardButton(m_entry.password(), label, true);
    m_restore = new QPushButton;
    m_restore->setObjectName(QStringLiteral("passwordHistoryTile.restore"));
    m_restore->setAutoDefault(false);
    m_restore->setCursor(Qt::PointingHandCursor);
    m_restore->setProperty("variant", QString::fromLatin1(buttonVariant::text));
    m_restore->setIcon(restoreIcon(colors::primary));
    m_restore->setIconSize(QSize(20, 20));
    m_restore->setFixedSize(40, 40);
    m_restore->setToolTip(PasswordHistory::tr("Restore password"));
    m_restore->setAccessibleName(PasswordHistory::tr("Restore password"));
    // Without a callback, or on the last tile, the button is shown disabled and no click is
    // connected. Otherwise the handler holds the callback and a copy of the password itself.
    if (isLast || !restore) {
        m_restore->setEnabled(false);
    } else {
        const QString password = m_entry.password();
        connect(m_restore, &QPushButton::clicked, this,
                [restore = std::move(restore), password] { restore(password); });
    }
    // Pressing the card flips the same state as the reveal button, so the two cannot disagree.
    m_card = new TileCard(
        m_date, m_subtitle, [this] { m_hidden->setValue(!m_hidden->value()); },
        {m_obscure, m_copy, m_restore}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    connect(m_hidden, &BoolNotifier::changed, this, [this] { refresh(); });
    // The subtitle was created empty and the starting value signals no change here, so the first
    // masked text is set by this call. It must follow the creation of m_card, which refresh uses.
    refresh();
}

bool PasswordHistoryTile::isPasswordHidden() const {
    return m_hidden->value();
}

// While hidden, the mask also goes to assistive technologies, so the subtitle does not read the
// password aloud before it is revealed.
void PasswordHistoryTile::refresh() {
    const QString shown =
        m_hidden->value() ? StringX::hideCharacters(m_entry.password()) : m_entry.password();
    m_subtitle->setFullText(shown);
    // The label may be shrunk or cut; assistive technologies read the whole text.
    m_subtitle->setAccessibleName(shown);
    m_card->area()->setAccessibleName(m_date->text());
}

} // namespace trelvane::app
