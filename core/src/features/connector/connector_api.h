#pragma once
// The client of a partner's connector server. It keeps no state: every operation takes the
// partner's address, which must be https (or this machine, for development), since passwords and
// identity fields are posted to it; anything else raises ServerAddressError before a byte is
// sent.

#include "api/proxied_request.h"
#include "features/connector/connector_records.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane {

class CoreContext;

namespace connector {

// The partner address cleaned, "/" and `pathAndQuery`, read leniently ("localhost:8080" is a
// host and port, read as https); refused when it does not parse or is neither https nor loopback
// http.
[[nodiscard]] QUrl partnerAddress(const QString &partnerUrl, const QString &pathAndQuery);

QCoro::Task<TrelvaneApiResponse> _partnerPost(CoreContext &context, QString partnerUrl,
                                              QString path, Json body);
QCoro::Task<TrelvaneApiResponse> _partnerGet(CoreContext &context, QString partnerUrl,
                                             QString pathAndQuery);

// Raises ConnectorAccountConnectionRefusedException for a status above 400. The redirection
// address must be an http or https address (a JsonReadError otherwise): it is opened in the
// browser.
QCoro::Task<ConnectorConnection> connect(CoreContext &context, QString partnerUrl, QString userId,
                                         QString password, std::optional<QString> buttonId);
// The partner's user id; 403 raises ConnectorForbiddenException with the partner's message.
QCoro::Task<QString> createAccount(CoreContext &context, QString partnerUrl, QString password,
                                   QList<SharedFieldStructure> data);
QCoro::Task<void> updateData(CoreContext &context, QString partnerUrl, QString userId,
                             QString password, QList<SharedFieldStructure> data);
QCoro::Task<ImportedAccountData> exportAccountWithToken(CoreContext &context, QString partnerUrl,
                                                        QString connectionToken,
                                                        QString newPassword);
// The button id travels percent-encoded as the one query value "buttonId".
QCoro::Task<ButtonConfig> getConnectorButtonConfig(CoreContext &context, QString partnerUrl,
                                                   QString buttonId);
// 401 (the partner no longer knows the account) counts as done.
QCoro::Task<DeletionStatus> deleteAccountAndData(CoreContext &context, QString partnerUrl,
                                                 QString userId, QString password);

} // namespace connector
} // namespace trelvane
