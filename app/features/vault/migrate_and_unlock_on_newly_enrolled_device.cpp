/*
 * Migrates a vault with its master password, obtained in one of two ways.
 * migrateRedEvoraThenUnlock first asks for the password kept behind biometry and opens the
 * password dialog only when that yields nothing. Both ways lead to _migrateAndUnlock, called
 * directly in the first case and handed to the dialog as its password check in the second. The
 * challenges are therefore passed along by value until one of them uses them.
 */
#include "app/features/vault/migrate_and_unlock_on_newly_enrolled_device.h"

#include "app/desktop/desktop_behavior_wrapper.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "trelvane_core.h"

#include <QCoreApplication>

#include <stdexcept>

namespace trelvane::app {

// Named, not anonymous: the library is built in batches of files.
namespace migrate_and_unlock {

// Exists only to give the free functions below a translation context for tr().
struct MigrateAndUnlock {
    Q_DECLARE_TR_FUNCTIONS(MigrateAndUnlock)
};

// The master password kept behind biometry for the vault, or nothing (no set-up, cancelled,
// failed, or no controller for the index).
QCoro::Task<std::optional<QString>> biometricPassword(AppContext &app, std::int64_t vaultIndex) {
    // Declared outside the try block so that this coroutine shares ownership of the controller
    // while the biometric prompt is awaited.
    std::shared_ptr<RedEvoraOrchestrator> vault;
    try {
        vault = TrelvaneCore::instance(app.core()).redEvora(vaultIndex);
    } catch (const std::out_of_range &) {
        co_return std::nullopt;
    }
    const QString prompt = MigrateAndUnlock::tr("Unlock vault");
    const QString cancel = MigrateAndUnlock::tr("Cancel");
    auto asking = vault->authenticateWithBiometry(prompt, cancel, false);
    auto outcome = co_await runWithLoading(std::move(asking));
    // Runs before the outcome is looked at, so a cancelled or failed prompt gets it too.
    hackFixWindowsTextInputWritabilityAfterWindowsHello();
    if (outcome.isFailure()) {
        co_return std::nullopt;
    }
    co_return outcome.value();
}

} // namespace migrate_and_unlock

QCoro::Task<PasswordCheckResult> _migrateAndUnlock(AppContext &app, std::int64_t vaultIndex,
                                                   DeviceAndPasswordChallengeV5 challenges,
                                                   QString password) {
    auto migrating = TrelvaneCore::instance(app.core())
                         .vaultList()
                         .migrateDataOnlyFromV5ToV6ForV6Device(vaultIndex, std::move(password),
                                                               std::move(challenges));
    auto outcome = co_await runWithLoading(std::move(migrating));
    if (outcome.isSuccess()) {
        co_return PasswordCheckResult{};
    }
    // A null `error` stands for success, as in the empty result above; callers tell the two apart
    // by that pointer alone.
    co_return PasswordCheckResult{outcome.failure().pointer()};
}

QCoro::Task<bool>
_attemptMigratingAndUnlockingRedEvoraWithPassword(AppContext &app, QPointer<QWidget> context,
                                                  std::int64_t vaultIndex,
                                                  DeviceAndPasswordChallengeV5 challenges) {
    PasswordDialogOptions dialog;
    try {
        const auto vault = TrelvaneCore::instance(app.core()).redEvora(vaultIndex);
        const auto description = vault->description();
        dialog.vaultNameDescriptors = {description.config().bankName(), description.email()};
    } catch (const std::out_of_range &) {
        // Named by the title alone.
    }
    // The lambda is no coroutine: it copies the index and the challenges into the task it returns,
    // so the task does not depend on the lambda's lifetime. Its own challenges stay intact, so it
    // can be called again with another password. `app` is held by reference and must outlive the
    // dialog.
    dialog.onCheckPassword = [&app, vaultIndex, challenges](QString password) {
        return _migrateAndUnlock(app, vaultIndex, challenges, std::move(password));
    };
    const std::optional<QString> password =
        co_await showPasswordDialog(context.data(), unlockTitle(), std::move(dialog));
    // Only the presence of a password counts; the text itself is dropped, since the check has
    // already used it.
    co_return password.has_value();
}

QCoro::Task<bool> migrateRedEvoraThenUnlock(AppContext &app, QPointer<QWidget> context,
                                            std::int64_t vaultIndex,
                                            DeviceAndPasswordChallengeV5 challenges) {
    const std::optional<QString> kept =
        co_await migrate_and_unlock::biometricPassword(app, vaultIndex);
    if (kept) {
        // A failure after biometry stays silent: the caller opens nothing.
        const PasswordCheckResult result =
            co_await _migrateAndUnlock(app, vaultIndex, challenges, *kept);
        co_return result.error == nullptr;
    }
    // The biometric prompt may have taken a while: the QPointer is null if the widget was
    // destroyed meanwhile, and the navigator may have moved on to another screen. In both cases no
    // dialog opens and the answer is false.
    if (!context || !app.navigator().shows(context)) {
        co_return false;
    }
    co_return co_await _attemptMigratingAndUnlockingRedEvoraWithPassword(app, context, vaultIndex,
                                                                         std::move(challenges));
}

} // namespace trelvane::app
