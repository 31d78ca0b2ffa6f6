#include "app/features/browser_extension/browser_extension_screens.h"

namespace trelvane::app {

BrowserExtensionListScreen::BrowserExtensionListScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("Authorized browsers"), parent) {
    setObjectName(QStringLiteral("browserExtensionListScreen"));
}

BrowserSetupScreen::BrowserSetupScreen(AppContext &app, QString name, QString authorizationId,
                                       QString secretKey, std::int64_t vaultIndex, QWidget *parent)
    : AppBarScreen(app, tr("Browser setup"), parent), m_name(std::move(name)),
      m_authorizationId(std::move(authorizationId)), m_secretKey(std::move(secretKey)),
      m_vaultIndex(vaultIndex) {
    setObjectName(QStringLiteral("browserSetupScreen"));
}

} // namespace trelvane::app
