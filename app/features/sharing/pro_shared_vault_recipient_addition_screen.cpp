#include "app/features/sharing/pro_shared_vault_recipient_addition_screen.h"

namespace trelvane::app {

ProSharedVaultRecipientAdditionScreen::ProSharedVaultRecipientAdditionScreen(
    AppContext &app, QString displayName, std::int64_t sharedVaultId, QStringList currentRecipients,
    bool isSingleItem, QWidget *parent)
    : AppBarScreen(app, QString(), parent), m_displayName(std::move(displayName)),
      m_sharedVaultId(sharedVaultId), m_currentRecipients(std::move(currentRecipients)),
      m_isSingleItem(isSingleItem) {
    setObjectName(QStringLiteral("proSharedVaultRecipientAdditionScreen"));
}

} // namespace trelvane::app
