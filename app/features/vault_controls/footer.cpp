/*
 * Runs a tab's bottom bar from two pieces of state, the filtersActive option and the
 * SpeedDialOpenFlag, and reports back through the callbacks in FooterOptions. Text changes lead
 * through onTextChanged to a delayed search, while the clear pill drops that search and empties
 * the field silently before it calls onClear. The menu button, Escape and the menu entries only
 * set the flag; its changed signal leads to showMenu, which builds or deletes the panel. That
 * panel is a child of the window, so the bar has to delete it when hidden or destroyed and move it
 * when the window changes.
 */
#include "app/features/vault_controls/footer.h"

#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

const QColor kFooterDialTeal{0x00, 0xAB, 0xA9};
const QColor kFooterClearOrange{0xF6, 0xA4, 0x00};
constexpr int kFooterDialSize = 56;
constexpr int kFooterEntrySize = 40;

// A cross, for the open menu.
QIcon footerCloseIcon(const QColor &color) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(14, 14), QPointF(34, 34));
    painter.drawLine(QPointF(34, 14), QPointF(14, 34));
    painter.end();
    return QIcon(pixmap);
}

// Half the size as corner radius turns the square button into a circle: 56 gives a radius of 28,
// 40 gives 20.
QString footerRoundButtonStyle(const QColor &background, int size) {
    return QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
        .arg(background.name())
        .arg(size / 2);
}

} // namespace

// Members are initialised in declaration order, so m_initialSearch reads the already filled
// m_options; the options parameter has been moved from by then and must not be used in the body.
Footer::Footer(AppContext &app, FooterOptions options, QWidget *parent)
    : QWidget(parent), m_app(app), m_options(std::move(options)),
      m_initialSearch(m_options.initialSearch) {
    setObjectName(QStringLiteral("footer"));
    // The fallback flag is a child of the footer and goes with it; a flag passed in stays with its
    // owner, and the QPointer turns null if that owner deletes it.
    m_menuOpen = m_options.menuOpen ? m_options.menuOpen : new SpeedDialOpenFlag(this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("footerSearchField"));
    m_search->setPlaceholderText(tr("Search in my list"));
    m_search->setAccessibleName(tr("Search in my list"));
    MainWindow::clearOnEscape(m_search);
    m_search->setFixedHeight(kFieldHeight);
    QColor border = colors::primary;
    border.setAlphaF(0.5);
    // HexArgb keeps the half transparency in the colour's name; the default format would drop the
    // alpha and draw a solid border.
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 24px; padding: 0 18px; "
                       "background: white; }")
            .arg(border.name(QColor::HexArgb)));
    // Set before textChanged is connected, so the initial text starts no search.
    m_search->setText(m_options.initialSearch);
    m_search->installEventFilter(this);
    // Any change but the footer's own: typed, or set by an assistive technology (which sets the
    // text, with no edit reported).
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_settingText) {
            onTextChanged(text);
        }
    });
    row->addWidget(m_search, 1);

    // Over the right end of the field, not in the row: the field keeps its whole width.
    m_clear = new QPushButton(tr("Clear filters"), m_search);
    m_clear->setObjectName(QStringLiteral("clearFiltersButton"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                          "none; border-radius: 16px; padding: 0 14px; }")
                               .arg(kFooterClearOrange.name()));
    m_clear->setFixedHeight(32);
    m_clearOpacity = new QGraphicsOpacityEffect(m_clear);
    m_clear->setGraphicsEffect(m_clearOpacity);
    m_clearFade = new QPropertyAnimation(m_clearOpacity, "opacity", this);
    m_clearFade->setDuration(100);
    // The handler reads the flag when the fade ends, not when it began: a pill that was activated
    // again during its fade-out stays visible.
    connect(m_clearFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_options.filtersActive) {
            m_clear->hide();
        }
    });
    connect(m_clear, &QPushButton::clicked, this, &Footer::onClearPressed);
    // The first state is set directly, without a fade. Later changes go through setFiltersActive.
    const bool active = m_options.filtersActive;
    m_clearOpacity->setOpacity(active ? 1.0 : 0.0);
    m_clear->setVisible(active);
    m_clear->setEnabled(active);

    const bool withExtras = !m_options.readOnly && !m_options.extraControls.isEmpty();
    if (withExtras) {
        for (QWidget *control : m_options.extraControls) {
            row->addSpacing(4);
            control->setParent(this);
            row->addWidget(control);
        }
        row->addSpacing(4);
    } else {
        for (QWidget *control : m_options.extraControls) {
            // Not shown in this mode; owned here all the same so that nothing leaks.
            control->setParent(this);
            control->hide();
        }
        row->addSpacing(8);
    }

    // Without a menu m_dial stays null, which showMenu, placePanel and showEvent test before they
    // use it.
    if (!m_options.readOnly && !m_options.hideMenu) {
        m_dial = new QToolButton(this);
        m_dial->setObjectName(QStringLiteral("speedDialButton"));
        m_dial->setFixedSize(kFooterDialSize, kFooterDialSize);
        m_dial->setIconSize(QSize(28, 28));
        m_dial->setCursor(Qt::PointingHandCursor);
        m_dial->setStyleSheet(footerRoundButtonStyle(kFooterDialTeal, kFooterDialSize));
        connect(m_dial, &QToolButton::clicked, this,
                [this] { m_menuOpen->setValue(!m_menuOpen->value()); });
        // The flag is the single source of the menu's state: whoever sets it, the bar follows
        // here. It emits only on a real change, so setting the same value again rebuilds nothing.
        connect(m_menuOpen, &SpeedDialOpenFlag::changed, this, [this](bool open) {
            showMenu(open);
            // Opened, the focus goes to its first entry; closed, back to the menu button.
            if (open && m_panel) {
                if (QWidget *first =
                        m_panel->findChild<QToolButton *>(QStringLiteral("speedDialEntry0"))) {
                    first->setFocus(Qt::OtherFocusReason);
                }
            }
        });
        row->addWidget(m_dial);
        // Gives the button its icon and accessible name. A flag that is already true opens no
        // panel yet, because the bar is not visible during construction; showEvent builds it.
        showMenu(m_menuOpen->value());
    }
}

// Deleting the bar's children does not reach the panel, which belongs to the window. If the window
// deleted it first, the QPointer is null and nothing is deleted twice.
Footer::~Footer() {
    if (m_panel) {
        delete m_panel.data();
    }
}

void Footer::onTextChanged(const QString &text) {
    // At most one pending search: each keystroke replaces it.
    m_pendingSearch.reset();
    QPointer<Footer> self(this);
    // With the 200 ms delay, "a" typed at 0 ms and "ab" at 150 ms give one search, for "ab", at
    // about 350 ms. The callback holds its own copy of the text and a guarded pointer, as the bar
    // may be gone when it fires.
    m_pendingSearch = m_app.timers().startOneShot(kSearchDelay, [self, text] {
        if (!self) {
            return;
        }
        self->m_pendingSearch.reset();
        if (self->m_options.onSearch) {
            self->m_options.onSearch(text);
        }
    });
}

void Footer::onClearPressed() {
    // Covers a press that arrives while the pill is still fading out. The flag itself is not
    // changed here; that is left to setFiltersActive.
    if (!m_options.filtersActive) {
        return;
    }
    // Emptied without a search: the clear callback resets everything itself.
    m_pendingSearch.reset();
    // clear() emits textChanged before it returns, so the mark needs to stand only around this one
    // call.
    m_settingText = true;
    m_search->clear();
    m_settingText = false;
    if (m_options.onClear) {
        m_options.onClear();
    }
}

// An unchanged value returns early, so repeated calls do not restart a running fade.
void Footer::setFiltersActive(bool active) {
    if (active == m_options.filtersActive) {
        return;
    }
    m_options.filtersActive = active;
    m_clear->setEnabled(active);
    m_clearFade->stop();
    // Starts from the current opacity, so a change of direction does not jump: a fade-out
    // interrupted at 0.4 goes from 0.4 back to 1.0.
    m_clearFade->setStartValue(m_clearOpacity->opacity());
    m_clearFade->setEndValue(active ? 1.0 : 0.0);
    if (active) {
        m_clear->show();
        placeClearButton();
    }
    m_clearFade->start();
    // Also needed when turning inactive: it gives the text its full width back at once, while the
    // pill is still fading.
    placeClearButton();
}

// Compared with the last value passed in, not with the field's text, so the same value passed
// twice moves the focus only once.
void Footer::setInitialSearch(const QString &text) {
    if (text == m_initialSearch) {
        return;
    }
    m_initialSearch = text;
    m_search->setFocus(Qt::OtherFocusReason);
}

void Footer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show takes the focus; coming back to the bar later leaves it where it is.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_search->setFocus(Qt::OtherFocusReason);
    }
    placeClearButton();
    // hideEvent deletes the panel but leaves the flag alone, so a menu that was open is built
    // again here, in the window the bar now belongs to.
    if (m_dial && m_menuOpen->value()) {
        showMenu(true);
    }
}

void Footer::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_panel) {
        delete m_panel.data();
    }
}

// Serves three watched objects: the panel for Escape, the search field for the pill's place, and
// the window for the panel's place. An entry button passes unhandled keys up to its parents, so
// Escape pressed on an entry reaches the panel.
bool Footer::eventFilter(QObject *watched, QEvent *event) {
    if (m_panel && watched == m_panel && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        // Closed once the key has been delivered: closing deletes the panel.
        QPointer<SpeedDialOpenFlag> flag = m_menuOpen;
        // With the footer as context, the queued call is dropped if the footer is destroyed first;
        // the guarded pointer covers the flag, which may have another owner.
        QMetaObject::invokeMethod(
            this,
            [flag] {
                if (flag) {
                    flag->setValue(false);
                }
            },
            Qt::QueuedConnection);
        return true;
    }
    if (watched == m_search && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        placeClearButton();
    }
    if (m_panel && watched == window() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placePanel();
    }
    return QWidget::eventFilter(watched, event);
}

// The pill sits 8 px from the field's right end, centred in height: in a field 400 wide, a pill
// 100 wide goes to x = 292 and y = (48 - 32) / 2 = 8, and the text margin becomes 108. In a field
// too narrow for it, x stops at 0.
void Footer::placeClearButton() {
    m_clear->adjustSize();
    const int x = m_search->width() - m_clear->width() - 8;
    m_clear->move(std::max(0, x), (m_search->height() - m_clear->height()) / 2);
    m_clear->raise();
    // Typed text never runs under the pill.
    m_search->setTextMargins(0, 0, m_options.filtersActive ? m_clear->width() + 8 : 0, 0);
}

// Brings button and panel in line with the given state; it does not touch the flag. Calling it
// again with the same state is harmless, since an existing panel is kept and a missing one is not
// deleted.
void Footer::showMenu(bool open) {
    if (!m_dial) {
        return;
    }
    m_dial->setIcon(open ? footerCloseIcon(Qt::white) : controlIcons::add(Qt::white));
    m_dial->setAccessibleName(open ? tr("Close") : tr("Add"));
    if (!open) {
        if (m_panel) {
            // The focus moves before the panel is deleted, so that keyboard users land on the menu
            // button. Focus outside the panel is left alone.
            if (m_panel->isAncestorOf(QApplication::focusWidget()) && m_dial->isVisible()) {
                m_dial->setFocus(Qt::OtherFocusReason);
            }
            // The QPointer becomes null by itself, and a null m_panel is what the other methods
            // read as closed.
            delete m_panel.data();
        }
        return;
    }
    if (m_panel || !isVisible()) {
        // Built when the bar shows, inside the window it shows in.
        return;
    }
    // Over the tab's content, above the menu button: a child of the window, not of the bar.
    QWidget *host = window();
    // Lets eventFilter follow the window's size. Installing the same filter at each opening does
    // not stack up: Qt keeps one registration.
    host->installEventFilter(this);
    auto *panel = new QWidget(host);
    panel->setObjectName(QStringLiteral("speedDialPanel"));
    // Escape closes the menu, as it closes the desktop's menus.
    panel->installEventFilter(this);
    QWidget *previous = m_dial;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    int number = 0;
    for (const TrelvaneSpeedDialChild &child : m_options.speedDialChildren) {
        // Hidden entries take no number, so the names stay gapless and speedDialEntry0 is the
        // first entry shown, the one that gets the focus on opening.
        if (!child.visible) {
            continue;
        }
        auto *entry = new QWidget(panel);
        auto *line = new QHBoxLayout(entry);
        // Centres the smaller buttons over the menu button: the right margin is (56 - 40) / 2 = 8,
        // so an entry's centre lies 8 + 20 = 28 px from the panel's right edge, half of 56.
        line->setContentsMargins(0, 0, (kFooterDialSize - kFooterEntrySize) / 2, 0);
        line->setSpacing(12);
        line->addStretch();
        auto *label = new QLabel(child.label, entry);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setFamily(QString::fromLatin1(kFontFamily));
        font.setPixelSize(TrelvaneSpeedDialChild::kLabelPixelSize);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: white; "
                                            "border-radius: 6px; padding: 4px 10px; }")
                                 .arg(QColor::fromRgba(TrelvaneSpeedDialChild::kPrimary).name()));
        line->addWidget(label);
        auto *button = new QToolButton(entry);
        button->setObjectName(QStringLiteral("speedDialEntry%1").arg(number++));
        button->setAccessibleName(child.label);
        button->setIcon(child.child);
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(kFooterEntrySize, kFooterEntrySize);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(footerRoundButtonStyle(
            QColor::fromRgba(TrelvaneSpeedDialChild::kPrimary), kFooterEntrySize));
        const std::function<void()> onTap = child.onTap;
        QPointer<SpeedDialOpenFlag> flag = m_menuOpen;
        // The flag goes first, so the panel is already gone when the entry's action runs and, say,
        // opens another screen. The action is a copy held by the connection, and may be empty.
        connect(button, &QToolButton::clicked, this, [flag, onTap] {
            if (flag) {
                flag->setValue(false);
            }
            if (onTap) {
                onTap();
            }
        });
        line->addWidget(button);
        column->addWidget(entry);
        // Tab goes from the menu button through the entries, as they are shown above it.
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    m_panel = panel;
    placePanel();
    panel->show();
    panel->raise();
}

// Aligns the right edges and leaves 12 px above the menu button: with the button's top right
// corner at (900, 700) in the window, a panel of 200 by 92 goes to (700, 596).
void Footer::placePanel() {
    if (!m_panel || !m_dial) {
        return;
    }
    QWidget *host = m_panel->parentWidget();
    m_panel->adjustSize();
    const QPoint dialTopRight = m_dial->mapTo(host, QPoint(m_dial->width(), 0));
    m_panel->move(dialTopRight.x() - m_panel->width(), dialTopRight.y() - 12 - m_panel->height());
    m_panel->raise();
}

} // namespace trelvane::app
