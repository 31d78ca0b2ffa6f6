/*
 * Forwards partner operations to the connector client functions and, for new and handed-over
 * accounts, first draws the password that the call sends. The class holds no state: what a call
 * needs arrives as arguments, and each coroutine finishes when the client call it awaits does. The
 * two methods that draw a password return it together with that call's result, which is how the
 * caller learns it.
 */
#include "features/connector/trelvane_core_connector.h"

#include "utils/trelvane_password_generator.h"

namespace trelvane {

// The strings are taken by value and moved on, so they live in the coroutine frame across a
// suspension; `context` is only a reference and must outlive the task.
QCoro::Task<ConnectorConnection> TrelvaneCoreConnector::connect(CoreContext &context,
                                                                QString partnerUrl, QString userId,
                                                                QString password,
                                                                std::optional<QString> buttonId) {
    co_return co_await connector::connect(context, std::move(partnerUrl), std::move(userId),
                                          std::move(password), std::move(buttonId));
}

QCoro::Task<CreatedConnectorAccount>
TrelvaneCoreConnector::createConnectorAccount(CoreContext &context, QString partnerUrl,
                                              QList<SharedFieldStructure> data) {
    CreatedConnectorAccount created;
    created.password = TrelvanePasswordGenerator::generateRandomPassword(kPasswordLength);
    // The password is passed without std::move because `created` must still hold it for the caller
    // afterwards.
    created.userId = co_await connector::createAccount(context, std::move(partnerUrl),
                                                       created.password, std::move(data));
    co_return created;
}

QCoro::Task<ExportedConnectorAccount>
TrelvaneCoreConnector::exportAccountWithToken(CoreContext &context, QString partnerUrl,
                                              QString connectionToken) {
    ExportedConnectorAccount exported;
    exported.password = TrelvanePasswordGenerator::generateRandomPassword(kPasswordLength);
    exported.accountData = co_await connector::exportAccountWithToken(
        context, std::move(partnerUrl), std::move(connectionToken), exported.password);
    // Reached only when the awaited call succeeds; if it throws, the caller gets the exception
    // instead of a result.
    co_return exported;
}

QCoro::Task<ButtonConfig> TrelvaneCoreConnector::getConnectorButtonConfig(CoreContext &context,
                                                                          QString partnerUrl,
                                                                          QString buttonId) {
    co_return co_await connector::getConnectorButtonConfig(context, std::move(partnerUrl),
                                                           std::move(buttonId));
}

QCoro::Task<void> TrelvaneCoreConnector::updateData(CoreContext &context, QString partnerUrl,
                                                    QString userId, QString password,
                                                    QList<SharedFieldStructure> data) {
    co_await connector::updateData(context, std::move(partnerUrl), std::move(userId),
                                   std::move(password), std::move(data));
}

} // namespace trelvane
