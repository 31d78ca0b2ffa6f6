#pragma once
// Gives more people of the organisation access to a professional shared vault: their e-mail
// addresses are searched on the organisation's server, picked, then invited together.

#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace trelvane::app {

class AppContext;

class ProSharedVaultRecipientAdditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    // `displayName`: the shared vault's name as its screen shows it; `currentRecipients`: the
    // addresses that already have access (shown greyed); `isSingleItem`: the shared vault holds
    // one item rather than a folder.
    ProSharedVaultRecipientAdditionScreen(AppContext &app, QString displayName,
                                          std::int64_t sharedVaultId, QStringList currentRecipients,
                                          bool isSingleItem, QWidget *parent = nullptr);

    std::int64_t sharedVaultId() const { return m_sharedVaultId; }

  private:
    QString m_displayName;
    std::int64_t m_sharedVaultId;
    QStringList m_currentRecipients;
    bool m_isSingleItem;
};

} // namespace trelvane::app
