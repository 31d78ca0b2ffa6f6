#include "app/features/internet_account/internet_account_screens.h"

namespace trelvane::app {

InternetAccountCreationScreen::InternetAccountCreationScreen(
    AppContext &app, std::optional<TotpInitialData> totpInitialData, QWidget *parent)
    : AppBarScreen(app, tr("New account"), parent) {
    setObjectName(QStringLiteral("internetAccountCreationScreen"));
    Q_UNUSED(totpInitialData);
}

InternetAccountEditionScreen::InternetAccountEditionScreen(AppContext &app, QString elementId,
                                                           QWidget *parent)
    : AppBarScreen(app, tr("Account edition"), parent), m_elementId(std::move(elementId)) {
    setObjectName(QStringLiteral("internetAccountEditionScreen"));
}

} // namespace trelvane::app
