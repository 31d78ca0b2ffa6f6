#pragma once
// Accounts at partner services (connectors) kept in a vault: the creation screen opened by a
// partner's link, the edition screen of the item menu, and the content of their expanded tile.

#include "app/widgets/app_bar_screen.h"
#include "features/connector/connector_records.h"
#include "model/states/element_states.h"

#include <QList>
#include <QString>

namespace trelvane::app {

// Asks for the fields the partner requests, creates the account at the partner and in the
// current vault, then connects to the partner.
class CreateConnectorAccountScreen : public AppBarScreen {
    Q_OBJECT
  public:
    CreateConnectorAccountScreen(AppContext &app, QString url, QString buttonId,
                                 QList<ButtonFieldDeclaration> fields, QWidget *parent = nullptr);

  private:
    QString m_url;
    QString m_buttonId;
    QList<ButtonFieldDeclaration> m_fields;
};

// "Account edition" of a connector account: title, e-mail addresses (passed on to the partner
// first) and note.
class EditConnectorAccountScreen : public AppBarScreen {
    Q_OBJECT
  public:
    EditConnectorAccountScreen(AppContext &app, ConnectorAccountState account,
                               QWidget *parent = nullptr);

  private:
    ConnectorAccountState m_account;
};

} // namespace trelvane::app
