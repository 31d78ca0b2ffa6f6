#include "app/features/connector/connector_account_screens.h"

namespace trelvane::app {

CreateConnectorAccountScreen::CreateConnectorAccountScreen(AppContext &app, QString url,
                                                           QString buttonId,
                                                           QList<ButtonFieldDeclaration> fields,
                                                           QWidget *parent)
    : AppBarScreen(app, QString(), parent), m_url(std::move(url)), m_buttonId(std::move(buttonId)),
      m_fields(std::move(fields)) {
    setObjectName(QStringLiteral("createConnectorAccountScreen"));
}

EditConnectorAccountScreen::EditConnectorAccountScreen(AppContext &app,
                                                       ConnectorAccountState account,
                                                       QWidget *parent)
    : AppBarScreen(app, tr("Account edition"), parent), m_account(std::move(account)) {
    setObjectName(QStringLiteral("editConnectorAccountScreen"));
}

} // namespace trelvane::app
