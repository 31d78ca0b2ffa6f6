#pragma once
// The partner operations the screens reach through the core: the connector client, with the
// passwords of new and handed-over accounts drawn here.

#include "features/connector/connector_api.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane {

class CoreContext;

struct CreatedConnectorAccount {
    QString password; // the new account's password
    QString userId;
};

struct ExportedConnectorAccount {
    ImportedAccountData accountData;
    QString password; // the account's new password
};

class TrelvaneCoreConnector {
  public:
    TrelvaneCoreConnector() = delete;

    // Length of the passwords drawn for partner accounts.
    static constexpr int kPasswordLength = 18;

    static QCoro::Task<ConnectorConnection> connect(CoreContext &context, QString partnerUrl,
                                                    QString userId, QString password,
                                                    std::optional<QString> buttonId = {});
    static QCoro::Task<CreatedConnectorAccount>
    createConnectorAccount(CoreContext &context, QString partnerUrl,
                           QList<SharedFieldStructure> data);
    static QCoro::Task<ExportedConnectorAccount>
    exportAccountWithToken(CoreContext &context, QString partnerUrl, QString connectionToken);
    static QCoro::Task<ButtonConfig> getConnectorButtonConfig(CoreContext &context,
                                                              QString partnerUrl, QString buttonId);
    static QCoro::Task<void> updateData(CoreContext &context, QString partnerUrl, QString userId,
                                        QString password, QList<SharedFieldStructure> data);
};

} // namespace trelvane
