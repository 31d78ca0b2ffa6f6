/*
 * Opens the way into a professional vault by fetching its authentication challenges under the
 * loading overlay and acting on their kind. Only a device and password challenge leads on to
 * unlockRedEvora, whose answer becomes the result. An unfinished setup, a pending migration or a
 * failed request ends in an error toast and false.
 */
#include "app/features/vault_list/pro_vault_unlock_steps.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "trelvane_core.h"

#include <QCoreApplication>

#include <variant>

namespace trelvane::app {

namespace {

// Exists only to give the texts below a translation context, since a free function has none.
struct ProVaultUnlockSteps {
    Q_DECLARE_TR_FUNCTIONS(ProVaultUnlockSteps)
};

} // namespace

QCoro::Task<bool> unlockRedEvoraThroughChallenges(AppContext &app, QPointer<QWidget> context,
                                                  std::int64_t vaultIndex, UnlockOptions options,
                                                  std::function<bool()> goOn) {
    auto asking = TrelvaneCore::instance(app.core()).vaultList().getRedEvoraChallenges(vaultIndex);
    const auto challenges = co_await runWithLoading(std::move(asking));
    // Asked right after the wait and before the result is looked at, so a caller that no longer
    // wants to go on sees no error toast either. `goOn` must hold a function; calling an empty one
    // throws.
    if (!goOn()) {
        co_return false;
    }
    if (challenges.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(challenges.failure().exception())
                .value_or(QString()));
        co_return false;
    }
    if (!challenges.value()) {
        co_return false;
    }
    const AuthenticationChallenges &challenge = *challenges.value();
    if (std::holds_alternative<DeviceChallenge>(challenge)) {
        TrelvaneNotifications::error(
            ProVaultUnlockSteps::tr("The setup of this PRO vault is not finished yet."));
        co_return false;
    }
    if (std::holds_alternative<DeviceAndPasswordChallengeV5>(challenge)) {
        TrelvaneNotifications::error(
            ProVaultUnlockSteps::tr("Your data need a migration. Please unlock your vault."));
        co_return false;
    }
    const DeviceAndPasswordChallenge login = std::get<DeviceAndPasswordChallenge>(challenge);
    co_return co_await unlockRedEvora(app, context, vaultIndex, login, options);
}

} // namespace trelvane::app
