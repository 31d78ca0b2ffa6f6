/*
 * Shows the notifier's state and sends the person's clicks back to it. The constructor builds two
 * parts, a scrolling text with its link and a toggle row, then connects refresh to the notifier
 * and runs it once for the state already held. A click on the row or the arrow changes no widget
 * by itself: it asks the notifier to toggle, and the new state comes back through refresh. The
 * height in sizeHint follows from what refresh left visible, so the two have to change together.
 */
#include "app/features/emergency_message/emergency_message_banner.h"

#include "app/l10n/translations.h"
#include "app/widgets/text_scroll_area.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// The selectors go by object name and match only while the constructor sets these same names. The
// rule with two nested QWidget steps reaches the scroll area's viewport and the widget inside it;
// without it their own background could cover the red.
const char *const kStyle = R"(
#emergencyMessageBanner { background-color: #B00020; border: none; }
#emergencyMessageBanner QScrollArea, #emergencyMessageBanner QScrollArea > QWidget > QWidget {
    background: transparent; border: none; }
#emergencyMessageText { color: #F0F0F0; font-size: 14px; font-weight: 500; }
#emergencyMessageLink { color: #F0F0F0; font-size: 14px; font-weight: bold; background: transparent;
    border: none; padding: 0; text-align: left; }
#emergencyMessageUrgent { color: #F0F0F0; font-size: 14px; font-weight: 500; }
#emergencyMessageToggle { background: transparent; border: none; color: #F0F0F0; }
)";

// A light chevron pointing up or down, drawn sharp at twice the size shown.
QIcon chevron(bool up) {
    QPixmap pixmap(48, 48);
    // At ratio 2 the 48 pixels are painted as 24 by 24 units, so the points below lie between 0
    // and 24. The ratio has to be set before the painter opens the pixmap.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The y axis grows downwards: pointing up puts the tip at 8.5, above the ends at 15.5, and
    // pointing down swaps the two. Both shapes stay centred on 12.
    const qreal tip = up ? 8.5 : 15.5;
    const qreal base = up ? 15.5 : 8.5;
    const QPointF line[] = {{5, base}, {12, tip}, {19, base}};
    painter.drawPolyline(line, 3);
    return QIcon(pixmap);
}

} // namespace

// The notifier is kept by reference and has to outlive the banner. The text and the link start
// without a parent and get one when they join the column.
EmergencyMessageBanner::EmergencyMessageBanner(EmergencyMessageStateNotifier &notifier,
                                               QWidget *parent)
    : QFrame(parent), m_notifier(notifier), m_scroll(new TextScrollArea(this)),
      m_column(new QVBoxLayout), m_text(new QLabel), m_link(new QPushButton),
      m_toggleRow(new QWidget(this)), m_urgent(new QLabel(tr("Urgent message"), m_toggleRow)),
      m_arrow(new QToolButton(m_toggleRow)) {
    setObjectName(QStringLiteral("emergencyMessageBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kStyle));
    // 600 wide, narrower only when the window itself is.
    setMaximumWidth(kWidth);
    // Vertically the size hint is the upper limit: a taller page does not stretch the banner, and
    // a low maximum height can still shrink it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *inner = new QWidget;
    // Installed before the column is filled, so the widgets added below become children of this
    // one.
    inner->setLayout(m_column);
    // Right 32 and bottom 8 around the text.
    m_column->setContentsMargins(0, 0, 32, 8);
    m_column->setSpacing(4);
    m_text->setObjectName(QStringLiteral("emergencyMessageText"));
    // Left to itself a QLabel guesses the format and would render a text that looks like HTML.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_column->addWidget(m_text);
    m_link->setObjectName(QStringLiteral("emergencyMessageLink"));
    m_link->setText(tr("Click here for more information."));
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setFlat(true);
    m_column->addWidget(m_link, 0, Qt::AlignLeft);
    // Takes the spare height, so the text and link stay together at the top.
    m_column->addStretch();
    connect(m_link, &QPushButton::clicked, this, [this] {
        // Read at the time of the click, so the link opened belongs to the message held now and
        // not to an earlier one.
        const auto &message = m_notifier.state().emergencyMessageToDisplay;
        if (message && message->link) {
            openLink(*message->link);
        }
    });

    m_scroll->setObjectName(QStringLiteral("emergencyMessageScroll"));
    m_scroll->setAccessibleName(tr("Urgent message"));
    m_scroll->setFocusRingColor(QColor(0xF0, 0xF0, 0xF0));
    m_scroll->setWidget(inner);
    // The inner widget follows the viewport's width, so the text wraps; with the horizontal bar
    // off, a wider content could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_urgent->setObjectName(QStringLiteral("emergencyMessageUrgent"));
    m_urgent->setTextFormat(Qt::PlainText);
    m_arrow->setObjectName(QStringLiteral("emergencyMessageToggle"));
    m_arrow->setAccessibleName(tr("Urgent message"));
    m_arrow->setCursor(Qt::PointingHandCursor);
    m_arrow->setAutoRaise(true);
    m_arrow->setFixedSize(28, 28);
    m_arrow->setIconSize(QSize(24, 24));
    // The arrow reports its own clicks and gets no event filter, otherwise one press would toggle
    // twice.
    connect(m_arrow, &QToolButton::clicked, this,
            [this] { m_notifier.toggleEmergencyMessageBanner(); });
    auto *row = new QHBoxLayout(m_toggleRow);
    row->setContentsMargins(0, 0, 8, 4);
    row->setSpacing(4);
    row->addWidget(m_urgent);
    row->addWidget(m_arrow);
    m_toggleRow->setObjectName(QStringLiteral("emergencyMessageToggleRow"));
    m_toggleRow->setCursor(Qt::PointingHandCursor);
    // The row and its label are plain widgets without a click signal, so eventFilter watches both
    // for the mouse release.
    m_toggleRow->installEventFilter(this);
    m_urgent->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    // Left 16 and the top margin the frame sets; the column keeps right and bottom.
    layout->setContentsMargins(16, 16, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_toggleRow, 0, Qt::AlignRight | Qt::AlignBottom);

    connect(&m_notifier, &EmergencyMessageStateNotifier::stateChanged, this,
            &EmergencyMessageBanner::refresh);
    // The signal comes only on a change, so a state set before this banner existed has to be
    // applied here.
    refresh(m_notifier.state());
}

// Adds up the parts by hand, because the height of a wrapped text depends on its width. With the
// constructor's margins the text gets 600 - 16 - 0 - 0 - 32 = 552, and the height is 16 for the
// top, the toggle row, the text at 552 and 8 below it, plus 4 and the link's height when there is
// a link. Keep this sum in step with the layouts.
QSize EmergencyMessageBanner::sizeHint() const {
    // The text wraps at the banner's width; the frame's maximum height caps it and the column
    // scrolls beyond.
    const QMargins outer = layout()->contentsMargins();
    const QMargins column = m_column->contentsMargins();
    int height = outer.top() + m_toggleRow->sizeHint().height() + outer.bottom();
    // Asked relative to the banner, so the answer is right even while the banner itself is not on
    // screen yet.
    if (m_scroll->isVisibleTo(this)) {
        const int textWidth =
            kWidth - outer.left() - outer.right() - column.left() - column.right();
        height += column.top() + m_text->heightForWidth(textWidth) + column.bottom();
        if (m_link->isVisibleTo(this)) {
            height += m_column->spacing() + m_link->sizeHint().height();
        }
    }
    return {kWidth, height};
}

// The margin lies outside the scroll area and sizeHint counts it, so a larger one makes the banner
// ask for more height.
void EmergencyMessageBanner::setTextTopMargin(int margin) {
    auto margins = layout()->contentsMargins();
    margins.setTop(margin);
    layout()->setContentsMargins(margins);
}

void EmergencyMessageBanner::setMaximumBannerHeight(int height) {
    setMaximumHeight(height);
}

// Tries the language asked for, then English, then a built-in sentence. A step is passed over only
// when its key is absent: an entry that holds an empty text is returned as it is.
QString EmergencyMessageBanner::messageText(const EmergencyMessage &message,
                                            const QString &language) {
    if (auto text = message.messageByLanguage.constFind(language);
        text != message.messageByLanguage.cend()) {
        return *text;
    }
    if (auto text = message.messageByLanguage.constFind(QStringLiteral("en"));
        text != message.messageByLanguage.cend()) {
        return *text;
    }
    return tr("The Trelvane team is currently working on the resolution of an incident.");
}

bool EmergencyMessageBanner::openLink(const QString &link) {
    // Strict mode refuses a malformed address where the tolerant mode would try to repair it.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is matched against a list of two, so a new kind of link is refused until it is
    // added here. The host test also turns away a web scheme followed by a path alone.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool EmergencyMessageBanner::eventFilter(QObject *watched, QEvent *event) {
    // The type is tested before the cast, which is valid for a mouse event only. Returning true
    // ends the release here, so one on the label does not go on to the row and toggle back.
    if ((watched == m_toggleRow || watched == m_urgent) &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_notifier.toggleEmergencyMessageBanner();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Without a message the text and link keep their last content, and just the expanded or collapsed
// look is updated.
void EmergencyMessageBanner::refresh(const EmergencyMessageBannerState &state) {
    const bool expanded = state.isExpanded;
    const auto &message = state.emergencyMessageToDisplay;
    if (message) {
        m_text->setText(messageText(*message, localeName()));
        m_link->setVisible(message->link.has_value());
        // The link is the stop when there is one; a text alone is a stop itself, to be scrolled.
        m_scroll->setFocusPolicy(message->link ? Qt::NoFocus : Qt::StrongFocus);
    }
    m_scroll->setVisible(expanded);
    m_urgent->setVisible(!expanded);
    m_arrow->setIcon(chevron(expanded));
    m_arrow->setProperty("pointsUp", expanded);
    // The text, the link and the expanded part all enter into sizeHint, so the surrounding layout
    // has to ask for it again.
    updateGeometry();
}

} // namespace trelvane::app
