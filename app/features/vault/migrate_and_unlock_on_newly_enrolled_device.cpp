#include "app/features/vault/migrate_and_unlock_on_newly_enrolled_device.h"

#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/not_available_page.h"

namespace trelvane::app {

QCoro::Task<bool> migrateRedEvoraThenUnlock(AppContext &app, QPointer<QWidget> context,
                                            std::int64_t vaultIndex,
                                            DeviceAndPasswordChallengeV5 challenges) {
    Q_UNUSED(vaultIndex);
    Q_UNUSED(challenges);
    if (context) {
        app.navigator().push(notAvailableYet(QStringLiteral("DATA MIGRATION!")));
    }
    co_return false;
}

} // namespace trelvane::app
