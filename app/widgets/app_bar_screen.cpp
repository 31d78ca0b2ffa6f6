/*
 * Builds two page skeletons: a screen with a bar above an empty body, and a form whose fields
 * scroll above a fixed Save button. The screen handles its back button itself, through the
 * navigator, while the form only hands its button out for others to connect. Both set their outer
 * margins to zero, so the spacing at the edges comes from the bar, the button row and the content.
 */
#include "app/widgets/app_bar_screen.h"
#include "app/shell/app_context.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {

AppBarScreen::AppBarScreen(AppContext &app, const QString &title, QWidget *parent)
    : Screen(parent), m_app(app) {
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(QStringLiteral("#appBar { background: %1; }").arg(colors::surface.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("appBarBack"));
    m_back->setIcon(controlIcons::arrowBack(colors::primary));
    m_back->setIconSize(QSize(24, 24));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setToolTip(tr("Back"));
    m_back->setAccessibleName(tr("Back"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The navigator acts on its current screen, so a click arriving while another screen is
        // current must be dropped, or it would send that other one back.
        if (m_app.navigator().current() == this) {
            m_app.navigator().maybePop();
        }
    });
    barRow->addWidget(m_back);
    m_title = new QLabel(title, bar);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    // A title holding characters such as "<b>" shows them as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("role", QStringLiteral("title"));
    m_title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    barRow->addWidget(m_title, 1);
    layout->addWidget(bar);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("appBarBody"));
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    // The stretch of 1 gives the body all the height that the bar leaves.
    layout->addWidget(body, 1);
}

FormWithPinnedSave::FormWithPinnedSave(QWidget *fields, QWidget *parent)
    : QWidget(parent), m_fields(fields) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    // The fields follow the width of the viewport, which is why the horizontal scroll bar can be
    // off; a form taller than the viewport scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fields->setParent(scroll);
    // The scroll area owns the fields from here on, so m_fields is a plain pointer that this class
    // must not delete.
    scroll->setWidget(fields);
    layout->addWidget(scroll, 1);

    auto *pinned = new QWidget(this);
    auto *pinnedRow = new QHBoxLayout(pinned);
    pinnedRow->setContentsMargins(16, 8, 16, 16);
    m_save = new QPushButton(controlIcons::check(Qt::white), tr("Save"), pinned);
    m_save->setObjectName(QStringLiteral("formSave"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(44);
    pinnedRow->addWidget(m_save, 1);
    // A sibling of the scroll area and not part of its content, so Save stays in view however long
    // the form is.
    layout->addWidget(pinned);
}

} // namespace trelvane::app
