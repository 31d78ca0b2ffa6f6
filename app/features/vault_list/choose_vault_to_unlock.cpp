#include "app/features/vault_list/choose_vault_to_unlock.h"

#include "app/shell/app_context.h"

namespace trelvane::app {

ChooseVaultToUnlock::ChooseVaultToUnlock(AppContext &app, ChosenVaultCallback callback,
                                         bool personalOnly, bool doNotKeepVaultUnlocked,
                                         QWidget *parent)
    : Screen(parent), m_app(app), m_callback(std::move(callback)), m_personalOnly(personalOnly),
      m_doNotKeepVaultUnlocked(doNotKeepVaultUnlocked) {
    setObjectName(QStringLiteral("chooseVaultToUnlock"));
}

QCoro::Task<void> showChooseVaultToUnlockPage(AppContext &app, QPointer<QWidget> context,
                                              ChosenVaultCallback callback, bool personalOnly,
                                              bool doNotKeepVaultUnlocked) {
    if (!context) {
        co_return;
    }
    co_await app.navigator().pushForResult(
        new ChooseVaultToUnlock(app, std::move(callback), personalOnly, doNotKeepVaultUnlocked));
}

} // namespace trelvane::app
