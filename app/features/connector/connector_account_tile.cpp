/*
 * Shows a connector account's address on a card and, when the card or its button is pressed,
 * connects to the partner with the stored login and password, then opens the redirection it
 * returns in the browser. The tile holds the account state and hands copies of its strings to a
 * detached coroutine, so a running connection does not depend on the widget. The address sits in a
 * label that keeps the full text apart from the shortened one on display and recomputes the latter
 * at every resize.
 */
#include "app/features/connector/connector_account_tile.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/connector/connector_account_screens.h"
#include "app/features/items/note_card.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/tile_card.h"
#include "features/connector/trelvane_core_connector.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app {

namespace connector_tile_parts {

constexpr int kLaunchIconSize = 20;

// A box with an arrow leaving it at the top right: opens the partner's page.
QIcon launchIcon(const QColor &color) {
    // The box outline stops at 0.44 on the top edge and 0.56 on the right edge, which leaves its
    // corner open for the arrow ending at (0.86, 0.14).
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(controlIcons::roundPen(c, 0.08));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(
            QList<QPointF>{{0.44, 0.14}, {0.14, 0.14}, {0.14, 0.86}, {0.86, 0.86}, {0.86, 0.56}});
        painter.drawLine(QPointF(0.44, 0.56), QPointF(0.86, 0.14));
        painter.drawPolyline(QList<QPointF>{{0.6, 0.14}, {0.86, 0.14}, {0.86, 0.4}});
    });
}

// The strings are taken by value so that they live in the coroutine's frame while it is suspended;
// `core` is only a reference and must outlive the call.
QCoro::Task<ConnectorConnection> connectAccount(CoreContext &core, QString url, QString login,
                                                QString password) {
    co_return co_await TrelvaneCoreConnector::connect(core, std::move(url), std::move(login),
                                                      std::move(password));
}

QCoro::Task<void> connectAndOpen(CoreContext &core, QString url, QString login, QString password) {
    // The strings are copied rather than moved because `login` is needed again after the await, as
    // the user id of the redirection.
    auto connecting = connectAccount(core, url, login, password);
    const auto connection = co_await runWithLoading(std::move(connecting));
    if (connection.isFailure()) {
        // This is a free function, so it borrows the tile's `tr` to have a translation context.
        TrelvaneNotifications::error(
            ConnectorAccountTile::tr("Cannot connect: ") +
            TrelvaneCoreExceptionTranslations::t(connection.failure().pointer()));
        co_return;
    }
    openPartnerRedirection(connection.value().redirectionUri, login,
                           connection.value().connectionToken);
}

} // namespace connector_tile_parts

ElidedBoldLabel::ElidedBoldLabel(const QString &text, QWidget *parent)
    : QLabel(parent), m_text(text) {
    setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(kSize);
    setFont(bold);
    // The width hint of a QLabel follows its current text, here the shortened one. Ignoring it
    // lets the layout alone set the width, so eliding cannot feed back into the label's size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    fit();
}

void ElidedBoldLabel::setFullText(const QString &text) {
    m_text = text;
    fit();
}

// A minimum width of zero lets a long address shrink with the tile instead of forcing it wider;
// the height stays one line of the bold font.
QSize ElidedBoldLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedBoldLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    fit();
}

// Always elides from `m_text`, never from `text()`, which may already be cut: otherwise a label
// that grew again could not regain its lost end.
void ElidedBoldLabel::fit() {
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(0, width()));
    // Setting the text asks for a new layout, so an unchanged result is skipped during resizes.
    if (shown != text()) {
        setText(shown);
    }
    // The tooltip gives the whole address only when it is cut; an empty string removes an earlier
    // one.
    setToolTip(shown == m_text ? QString() : m_text);
}

ConnectorAccountTile::ConnectorAccountTile(AppContext &app, ConnectorAccountState account,
                                           QWidget *parent)
    : QWidget(parent), m_app(app), m_account(std::move(account)) {
    setObjectName(QStringLiteral("connectorAccountTile"));
    // "Url" reads the same in both languages.
    auto *title = tileCardTitle(tr("Url"));
    title->setObjectName(QStringLiteral("connectorUrlTitle"));
    m_url = new ElidedBoldLabel(m_account.url());
    m_url->setObjectName(QStringLiteral("connectorUrlText"));

    m_connect = new QPushButton;
    m_connect->setObjectName(QStringLiteral("connectorConnectButton"));
    // Keeps Enter in a dialog from triggering a connection through this button.
    m_connect->setAutoDefault(false);
    m_connect->setCursor(Qt::PointingHandCursor);
    m_connect->setProperty("variant", QString::fromLatin1(buttonVariant::text));
    m_connect->setIcon(connector_tile_parts::launchIcon(colors::primary));
    const int iconSize = connector_tile_parts::kLaunchIconSize;
    m_connect->setIconSize(QSize(iconSize, iconSize));
    // Leaves 10 pixels around the icon on each side: 20 + 20 gives a 40-pixel square.
    m_connect->setFixedSize(iconSize + 20, iconSize + 20);
    m_connect->setToolTip(tr("Connect"));
    m_connect->setAccessibleName(tr("Connect"));
    connect(m_connect, &QPushButton::clicked, this, [this] { connectToPartner(); });

    m_card = new TileCard(
        title, m_url, [this] { connectToPartner(); }, {m_connect}, this);
    m_card->setObjectName(QStringLiteral("connectorUrlCard"));
    m_card->area()->setAccessibleName(title->text());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_card);
}

void ConnectorAccountTile::setAccount(ConnectorAccountState account) {
    // The label must read from `m_account`, since `account` is moved from here. A connection
    // already running keeps the values it started with.
    m_account = std::move(account);
    m_url->setFullText(m_account.url());
}

void ConnectorAccountTile::connectToPartner() {
    // A copy: the tile may be rebuilt or gone before the partner answers.
    runDetached(m_app.core(),
                connector_tile_parts::connectAndOpen(m_app.core(), m_account.url(),
                                                     m_account.login(), m_account.password()));
}

} // namespace trelvane::app
