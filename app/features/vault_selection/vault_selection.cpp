#include "app/features/vault_selection/vault_selection.h"

#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/not_available_page.h"

namespace trelvane::app {

QCoro::Task<void> onVaultSelected(AppContext &app, QPointer<Screen> from, std::int64_t, bool) {
    if (from) {
        app.navigator().push(notAvailableYet(QObject::tr("Vault")));
    }
    co_return;
}

} // namespace trelvane::app
