// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "create_vault_scaffold.h"

#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/theme/trelvane_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {
namespace {

constexpr int kMargin = 24;
// Free space below the content, so that its end can be scrolled clear of the bottom bar.
constexpr int kFreeBelow = 128;
// Used for the button's fixed size, its place in resizeEvent and the page's top margin, so the
// three change together.
constexpr int kCloseSize = 40;

enum class Shape { previous, next, cross };

// Draws on a 48 by 48 grid. The two chevrons mirror each other: their x values add up to 48, as in
// 29 + 19 and 17 + 31.
QIcon strokeIcon(Shape shape, const QColor &color) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    switch (shape) {
    case Shape::previous:
        path.moveTo(29, 12);
        path.lineTo(17, 24);
        path.lineTo(29, 36);
        break;
    case Shape::next:
        path.moveTo(19, 12);
        path.lineTo(31, 24);
        path.lineTo(19, 36);
        break;
    case Shape::cross:
        path.moveTo(13, 13);
        path.lineTo(35, 35);
        // A new moveTo starts a second stroke; without it a line would join the two diagonals
        // along the right side.
        path.moveTo(35, 13);
        path.lineTo(13, 35);
        break;
    }
    painter.drawPath(path);
    return QIcon(pixmap);
}

} // namespace

// Takes over the content widget: it moves into the page, and the scroll area owns the page, so the
// caller must not delete it. Either action may be empty.
CreateVaultScaffold::CreateVaultScaffold(AppContext &app, const QString &backLabel, Action onBack,
                                         const QString &continueLabel, Action onContinue,
                                         QWidget *content, QWidget *parent)
    : QWidget(parent), m_app(app), m_onBack(std::move(onBack)), m_content(content),
      m_scroll(new QScrollArea(this)), m_back(new QPushButton(backLabel, this)),
      m_continue(new QPushButton(continueLabel, this)), m_close(new QToolButton(this)) {
    setObjectName(QStringLiteral("createVaultScaffold"));

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("createVaultContent"));
    auto *pageLayout = new QVBoxLayout(page);
    // The close cross sits over the top right corner: the content keeps clear of it.
    pageLayout->setContentsMargins(kMargin, kMargin + kCloseSize / 2, kMargin,
                                   kMargin + kFreeBelow);
    content->setParent(page);
    pageLayout->addWidget(content);
    // Takes up the spare height, so that short content stays at the top instead of being spread
    // over the page.
    pageLayout->addStretch();
    m_scroll->setObjectName(QStringLiteral("createVaultScroll"));
    // The page follows the viewport's width, so texts wrap instead of running out of view; with
    // the horizontal bar off, scrolling is vertical only.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(page);

    m_back->setObjectName(QStringLiteral("createVaultBack"));
    m_back->setProperty("variant", QString::fromLatin1(buttonVariant::text));
    m_back->setIcon(strokeIcon(Shape::previous, colors::secondary));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_onBack) {
            m_onBack();
        }
    });

    m_continue->setObjectName(QStringLiteral("createVaultContinue"));
    // The "next" chevron follows the label.
    m_continue->setLayoutDirection(Qt::RightToLeft);
    m_continue->setIcon(strokeIcon(Shape::next, Qt::white));
    m_continue->setCursor(Qt::PointingHandCursor);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // Read at each press, so one connection serves whichever action was set last.
        if (m_onContinue) {
            // A copy: the action may replace itself while it runs.
            const Action action = m_onContinue;
            action();
        }
    });

    m_close->setObjectName(QStringLiteral("createVaultClose"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setToolTip(tr("Close"));
    m_close->setIcon(strokeIcon(Shape::cross, colors::primary));
    m_close->setIconSize(QSize(20, 20));
    m_close->setFixedSize(kCloseSize, kCloseSize);
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // Goes straight to the navigator and does not call m_onBack, so an owner's back action does
    // not run when the cross is used.
    connect(m_close, &QToolButton::clicked, this, [this] { m_app.navigator().popToRoot(); });

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("createVaultBottomBar"));
    bar->setAutoFillBackground(true);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 12);
    barLayout->addWidget(m_back);
    barLayout->addStretch();
    barLayout->addWidget(m_continue);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The scroll area gets all the spare height; the bar keeps its own and stays at the bottom.
    layout->addWidget(m_scroll, 1);
    layout->addWidget(bar);

    // Set through the method rather than the initialiser list, so that the button's enabled state
    // matches the action from the start.
    setContinueAction(std::move(onContinue));
    m_close->raise();
}

// An empty action disables the button, which is how an owner holds the user on a step; passing an
// action again enables it.
void CreateVaultScaffold::setContinueAction(Action onContinue) {
    m_onContinue = std::move(onContinue);
    m_continue->setEnabled(static_cast<bool>(m_onContinue));
}

// The cross is in no layout, so it is placed by hand at each resize, 8 px from the top and right
// edges: at a width of 400 it goes to x = 400 - 40 - 8 = 352. It is raised to stay above the
// scroll area it overlaps.
void CreateVaultScaffold::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_close->move(width() - kCloseSize - 8, 8);
    m_close->raise();
}

} // namespace trelvane::app
