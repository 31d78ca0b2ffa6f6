#include "app/features/credentials/credential_action_menu.h"
#include "app/features/connector/connector_account_screens.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/features/secure_code/secure_code_screens.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/widgets/control_icons.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace trelvane::app {

namespace {

QIcon moreVertical(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        for (const qreal y : {0.22, 0.5, 0.78}) {
            painter.drawEllipse(QPointF(0.5, y), 0.09, 0.09);
        }
    });
}

QIcon pencil(const QColor &color) {
    return controlIcons::drawnIcon(color, [](QPainter &painter, const QColor &c) {
        QPainterPath body;
        body.moveTo(0.16, 0.84);
        body.lineTo(0.2, 0.66);
        body.lineTo(0.64, 0.22);
        body.lineTo(0.78, 0.36);
        body.lineTo(0.34, 0.8);
        body.closeSubpath();
        QPainterPath cap;
        cap.moveTo(0.69, 0.17);
        cap.lineTo(0.76, 0.1);
        cap.lineTo(0.9, 0.24);
        cap.lineTo(0.83, 0.31);
        cap.closeSubpath();
        painter.fillPath(body, c);
        painter.fillPath(cap, c);
    });
}

} // namespace

CredentialActionMenu::CredentialActionMenu(AppContext &app, CredentialElement item, QWidget *parent)
    : QToolButton(parent), m_app(app), m_item(std::move(item)) {
    setObjectName(QStringLiteral("credentialActionMenu"));
    setIcon(moreVertical(Qt::white));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Actions"));
    setAccessibleName(tr("Actions"));
    connect(this, &QToolButton::clicked, this, &CredentialActionMenu::showMenu);
}

bool CredentialActionMenu::offers(const CredentialElement &item) {
    return std::holds_alternative<InternetAccountState>(item) ||
           std::holds_alternative<SecureCodeState>(item) ||
           std::holds_alternative<ConnectorAccountState>(item);
}

void CredentialActionMenu::showMenu() {
    if (m_menu) {
        // Closing deletes it.
        m_menu->close();
    }
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("credentialActionMenu.menu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    // The handler acts on a copy: the tile may be rebuilt before it runs.
    AppContext *app = &m_app;
    QAction *edit = m_menu->addAction(pencil(QColor(0x2C, 0x53, 0x84)), tr("Edit"));
    edit->setObjectName(QStringLiteral("credentialMenu.edit"));
    connect(edit, &QAction::triggered, m_menu, [app, item = m_item] { onEditPressed(*app, item); });
    m_menu->popup(mapToGlobal(QPoint(width() - m_menu->sizeHint().width(), height())));
}

void onEditPressed(AppContext &app, const CredentialElement &item) {
    if (const auto *account = std::get_if<InternetAccountState>(&item)) {
        app.navigator().push(new InternetAccountEditionScreen(app, account->id()));
    } else if (const auto *code = std::get_if<SecureCodeState>(&item)) {
        app.navigator().push(new SecureCodeEditionScreen(app, code->id()));
    } else if (const auto *connector = std::get_if<ConnectorAccountState>(&item)) {
        app.navigator().push(new EditConnectorAccountScreen(app, *connector));
    }
}

} // namespace trelvane::app
