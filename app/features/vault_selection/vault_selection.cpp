/*
 * Takes a vault picked by the user from locked to open on screen. onVaultSelected splits by kind:
 * a personal vault goes to unlockPersoVault, while a professional one first asks for its
 * challenges, whose type picks first data, migration or login, with the offline copy as the way
 * out of a failed request. The unlock functions answer true or false; openVault then sets the
 * current vault and pushes its screen. The user can leave the page during an await, so the flows
 * ask the navigator whether it still shows that page before they go on.
 */
#include "app/features/vault_selection/vault_selection.h"
#include "app/features/vault_recovery/recovery_screens.h"

#include "app/features/master_password/create_password_screen.h"

#include "app/desktop/clipboard_copy.h"
#include "app/desktop/desktop_behavior_wrapper.h"
#include "app/desktop/screen_capture_stories.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/pro_enrolment/email_confirmation_screen.h"
#include "app/features/pro_reset/red_evora_reset_password_screen.h"
#include "app/features/vault/migrate_and_unlock_on_newly_enrolled_device.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "trelvane_core.h"

#include <QCoreApplication>

namespace trelvane::app {

namespace {

// Holds no data: it gives the free functions here a tr() with a translation context of its own.
struct VaultSelection {
    Q_DECLARE_TR_FUNCTIONS(VaultSelection)
};

void showErrorToast(const CoreFailure &failure) {
    TrelvaneNotifications::error(
        TrelvaneCoreExceptionTranslations::t(failure.exception()).value_or(QString()));
}

VaultListOrchestrator &registry(AppContext &app) {
    return TrelvaneCore::instance(app.core()).vaultList();
}

// The lines naming a vault in the password dialog: a personal vault's name, or a professional
// vault's organisation and e-mail address.
QStringList vaultNameDescriptors(AppContext &app, std::int64_t vaultIndex) {
    // The index is an identity and not a position in the list, so the entry is searched for by its
    // own index.
    for (const VaultDescription &description : registry(app).value()) {
        if (indexOf(description) != vaultIndex) {
            continue;
        }
        if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
            return {perso->name()};
        }
        // std::get raises when the variant holds something else, so a third kind of vault
        // description would need its own branch above.
        const auto &pro = std::get<RedEvoraPublicDescription>(description);
        return {pro.config().bankName(), pro.email()};
    }
    // A vault that is no longer listed gives no lines, and the dialog is opened without a vault
    // name.
    return {};
}

// Opens the vault screen of a vault just unlocked: the current vault first, then the screen,
// then the window's protection against captures when the user forbids them. Every path protects,
// the offline copy and the first data included: they show the same secrets.
QCoro::Task<void> openVault(AppContext &app, bool isPro, std::int64_t vaultIndex,
                            VaultScreen::Options options) {
    // The screen is given the app but no vault index, so the current vault has to be set before it
    // is built.
    app.setCurrentVault({isPro, vaultIndex});
    app.navigator().push(new VaultScreen(app, options));
    co_await toEither(maybeActivateScreenProtection());
}

// Biometric unlock is not offered on this platform: the attempt fails at once and the password
// is asked. The window fix still follows, as after every attempt.
QCoro::Task<bool> unlockPersoVaultWithBiometrics(AppContext &, std::int64_t, UnlockOptions) {
    hackFixWindowsTextInputWritabilityAfterWindowsHello();
    co_return false;
}

// The master password kept behind biometry for a professional vault; never on this platform.
QCoro::Task<std::optional<QString>> redEvoraBiometricPassword(AppContext &, std::int64_t) {
    hackFixWindowsTextInputWritabilityAfterWindowsHello();
    co_return std::nullopt;
}

// Runs the online unlock behind the loading overlay and turns its outcome into a dialog result,
// where an empty error means accepted. `showToast` is for a caller with no dialog open: the
// kept-password path passes true, while the dialog's check passes false because the dialog shows
// the error itself.
QCoro::Task<PasswordCheckResult> resolveRedEvoraChallenge(AppContext &app, std::int64_t vaultIndex,
                                                          QString password, bool showToast,
                                                          bool doNotKeepVaultUnlocked = false) {
    auto unlocking =
        registry(app).unlockRedEvoraWithPassword(vaultIndex, password, doNotKeepVaultUnlocked);
    auto outcome = co_await runWithLoading(std::move(unlocking));
    if (outcome.isSuccess()) {
        co_return {};
    }
    if (showToast) {
        showErrorToast(outcome.failure());
    }
    // The exception itself is handed on, not a text, so that the dialog can choose what to show
    // for it.
    co_return {outcome.failure().pointer()};
}

// The offline twin of resolveRedEvoraChallenge, with the same meaning of the result and of
// `showToast`. It has no flag to keep the vault locked: a right password opens the copy.
QCoro::Task<PasswordCheckResult> unlockRedEvoraWithPasswordOffline(AppContext &app,
                                                                   std::int64_t vaultIndex,
                                                                   QString password,
                                                                   bool showToast) {
    auto unlocking = registry(app).unlockRedEvoraWithPasswordOffline(vaultIndex, password);
    auto outcome = co_await runWithLoading(std::move(unlocking));
    if (outcome.isSuccess()) {
        co_return {};
    }
    if (showToast) {
        showErrorToast(outcome.failure());
    }
    co_return {outcome.failure().pointer()};
}

// The check of the password dialog of a personal vault. A plain function, not a capturing
// lambda coroutine: the check may outlive the dialog that holds the lambda.
QCoro::Task<PasswordCheckResult> checkPersoPassword(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                    QString password, bool doNotKeepVaultUnlocked) {
    // A wrong password raises out of this await, which a PasswordCheck may do, so reaching the
    // next line means it was accepted. The vault is taken by value, so the coroutine keeps it
    // alive by itself.
    co_await vault->authWithPassword(std::move(password), doNotKeepVaultUnlocked);
    co_return {};
}

// The professional flow: refuse a rooted device, fetch the challenges, then act on their type. The
// page is checked again after each long wait, so that no screen or dialog appears over a page the
// user has moved on to.
QCoro::Task<void> selectRedEvora(AppContext &app, QPointer<Screen> from, std::int64_t vaultIndex) {
    if (deviceIntegrity::isJailbroken) {
        TrelvaneNotifications::error(VaultSelection::tr(
            "Unlocking PRO vaults is forbidden on rooted / jailbroken devices!"));
        co_return;
    }
    auto asking = registry(app).getRedEvoraChallenges(vaultIndex);
    auto challenges = co_await runWithLoading(std::move(asking));
    if (!app.navigator().shows(from)) {
        co_return;
    }
    const VaultScreen::Options proOptions{false, false};
    if (challenges.isFailure()) {
        // Two failures mean that the enrolment is still pending, and both end the flow: one just
        // shows its message, the other opens the e-mail confirmation screen. Any other failure is
        // shown and the offline copy is tried.
        const CoreFailure &failure = challenges.failure();
        if (failure.as<PendingAdminAuthorizationException>() != nullptr) {
            showErrorToast(failure);
        } else if (failure.as<PendingAuthorizationException>() != nullptr) {
            app.navigator().push(new EmailConfirmationScreen(app, vaultIndex));
        } else {
            // The toast comes before the offline attempt because that attempt says nothing when
            // there is no copy; without it the user would see no reaction at all.
            showErrorToast(failure);
            const bool unlocked = co_await unlockRedEvoraOffline(app, from.data(), vaultIndex);
            if (unlocked && app.navigator().shows(from)) {
                co_await openVault(app, true, vaultIndex, proOptions);
            }
        }
        co_return;
    }
    // The outcome holds an optional: a request that succeeded without giving challenges ends the
    // flow quietly.
    if (!challenges.value()) {
        co_return;
    }
    // A local copy, so that the pointers taken by get_if below stay valid across the awaits.
    const AuthenticationChallenges challenge = *challenges.value();
    if (const auto *device = std::get_if<DeviceChallenge>(&challenge)) {
        // This path opens the vault screen itself, so no openVault follows here, unlike in the two
        // other branches.
        co_await setPasswordAndCreateRedEvora(app, from, vaultIndex, *device);
    } else if (const auto *legacy = std::get_if<DeviceAndPasswordChallengeV5>(&challenge)) {
        const bool confirmed = co_await migrationWarning(from);
        // Tested before the answer: if the page went away while the warning was open, no
        // "Migration cancelled" toast follows the user elsewhere.
        if (!app.navigator().shows(from)) {
            co_return;
        }
        if (!confirmed) {
            TrelvaneNotifications::error(VaultSelection::tr("Migration cancelled"));
            co_return;
        }
        const QPointer<QWidget> context(from.data());
        const bool migrated = co_await migrateRedEvoraThenUnlock(app, context, vaultIndex, *legacy);
        if (migrated && app.navigator().shows(from)) {
            co_await openVault(app, true, vaultIndex, proOptions);
        }
    } else {
        const auto &login = std::get<DeviceAndPasswordChallenge>(challenge);
        const bool unlocked = co_await unlockRedEvora(app, from.data(), vaultIndex, login);
        if (unlocked && app.navigator().shows(from)) {
            co_await openVault(app, true, vaultIndex, proOptions);
        }
    }
}

} // namespace

QString unlockTitle() {
    return VaultSelection::tr("Type your master password to continue");
}

bool biometryAvailableProvider() {
    return false;
}

QCoro::Task<void> onVaultSelected(AppContext &app, QPointer<Screen> from, std::int64_t vaultIndex,
                                  bool isPro) {
    if (isPro) {
        co_await selectRedEvora(app, from, vaultIndex);
        co_return;
    }
    const bool unlocked = co_await unlockPersoVault(app, from.data(), vaultIndex);
    if (unlocked && app.navigator().shows(from)) {
        co_await openVault(app, false, vaultIndex, {false, false});
    }
}

// Tries without a password first; a WrongMasterPasswordException from that attempt is the sign
// that the vault has one. Only then do biometry and the dialog follow, while any other failure is
// shown and ends the unlock.
QCoro::Task<bool> unlockPersoVault(AppContext &app, QPointer<QWidget> context,
                                   std::int64_t vaultIndex, UnlockOptions options) {
    std::shared_ptr<PersoVaultOrchestrator> vault;
    try {
        vault = TrelvaneCore::instance(app.core()).personalVault(vaultIndex);
    } catch (const std::out_of_range &) {
        co_return false;
    }
    auto withoutPassword = vault->authWithoutPassword(options.doNotKeepVaultUnlocked);
    auto outcome = co_await runWithLoading(std::move(withoutPassword));
    if (outcome.isSuccess()) {
        co_return true;
    }
    if (outcome.failure().as<WrongMasterPasswordException>() == nullptr) {
        showErrorToast(outcome.failure());
        co_return false;
    }
    if (!app.navigator().shows(context)) {
        co_return false;
    }
    const bool byBiometry = co_await unlockPersoVaultWithBiometrics(app, vaultIndex, options);
    if (byBiometry) {
        co_return true;
    }
    if (!app.navigator().shows(context)) {
        co_return false;
    }
    // The flag is copied out and captured by value, so the check needs nothing from this
    // coroutine's frame.
    const bool keepLocked = options.doNotKeepVaultUnlocked;
    PasswordDialogOptions dialog;
    dialog.vaultNameDescriptors = vaultNameDescriptors(app, vaultIndex);
    dialog.onCheckPassword = [vault, keepLocked](QString password) {
        return checkPersoPassword(vault, std::move(password), keepLocked);
    };
    if (!options.preventForgottenPassword) {
        // Choosing this closes the dialog without an answer, so the unlock returns false while the
        // recovery screen goes its own way.
        dialog.onForgotPasswordPressed = [&app, vaultIndex] {
            app.navigator().push(new ForgottenPasswordScreen(app, vaultIndex));
        };
    }
    // The check has already unlocked the vault, or proved the password, when the dialog answers.
    // So having an answer is the whole result, and the text is not used again.
    const std::optional<QString> password =
        co_await showPasswordDialog(context, unlockTitle(), std::move(dialog));
    co_return password.has_value();
}

// Same order as for a personal vault, but the first attempt without a password is missing: the
// caller already holds a challenge that asks for one.
QCoro::Task<bool> unlockRedEvora(AppContext &app, QPointer<QWidget> context,
                                 std::int64_t vaultIndex, DeviceAndPasswordChallenge challenge,
                                 UnlockOptions options) {
    const std::optional<QString> kept = co_await redEvoraBiometricPassword(app, vaultIndex);
    if (!app.navigator().shows(context)) {
        co_return false;
    }
    if (kept) {
        // When just a proof is wanted, a kept password ends the flow here without a call to the
        // engine.
        if (options.doNotKeepVaultUnlocked) {
            co_return true;
        }
        const PasswordCheckResult result =
            co_await resolveRedEvoraChallenge(app, vaultIndex, *kept, true);
        co_return result.error == nullptr;
    }
    const bool keepLocked = options.doNotKeepVaultUnlocked;
    PasswordDialogOptions dialog;
    dialog.vaultNameDescriptors = vaultNameDescriptors(app, vaultIndex);
    dialog.onCheckPassword = [&app, vaultIndex, keepLocked](QString password) {
        return resolveRedEvoraChallenge(app, vaultIndex, std::move(password), false, keepLocked);
    };
    // The reset is offered only when the challenge says that a password backup exists, besides the
    // caller's own wish.
    if (!options.preventForgottenPassword && challenge.hasPasswordBackup) {
        dialog.onForgotPasswordPressed = [&app, vaultIndex] {
            app.navigator().push(new RedEvoraResetPasswordScreen(app, vaultIndex));
        };
    }
    const std::optional<QString> password =
        co_await showPasswordDialog(context, unlockTitle(), std::move(dialog));
    co_return password.has_value();
}

QCoro::Task<bool> unlockRedEvoraOffline(AppContext &app, QPointer<QWidget> context,
                                        std::int64_t vaultIndex) {
    // An unreadable copy counts as none: the online failure was already shown.
    auto reading = TrelvaneCore::instance(app.core()).hasOfflineCache(vaultIndex);
    const Outcome<bool> hasCache = co_await toEither(std::move(reading));
    // The failure is tested first because value() is meaningful only on success. No copy, an
    // unreadable one and a page that went away all give the same silent false.
    if (hasCache.isFailure() || !hasCache.value() || !app.navigator().shows(context)) {
        co_return false;
    }
    const std::optional<QString> kept = co_await redEvoraBiometricPassword(app, vaultIndex);
    if (!app.navigator().shows(context)) {
        co_return false;
    }
    if (kept) {
        const PasswordCheckResult result =
            co_await unlockRedEvoraWithPasswordOffline(app, vaultIndex, *kept, true);
        co_return result.error == nullptr;
    }
    // No "Forgotten password" is offered on this path, so the dialog can end in just two ways: an
    // accepted password or no answer.
    PasswordDialogOptions dialog;
    dialog.vaultNameDescriptors = vaultNameDescriptors(app, vaultIndex);
    dialog.onCheckPassword = [&app, vaultIndex](QString password) {
        return unlockRedEvoraWithPasswordOffline(app, vaultIndex, std::move(password), false);
    };
    const std::optional<QString> password =
        co_await showPasswordDialog(context, unlockTitle(), std::move(dialog));
    co_return password.has_value();
}

// Asks for the new password, has the engine create the data with it, then opens the vault. Leaving
// at the first step creates nothing.
QCoro::Task<void> setPasswordAndCreateRedEvora(AppContext &app, QPointer<Screen> from,
                                               std::int64_t vaultIndex, DeviceChallenge challenge) {
    // The master-password creation screen answers the chosen password, or nothing.
    const QVariant chosen = co_await app.navigator().pushForResult(
        new CreatePasswordScreen(app, VaultSelection::tr("Choose a master password"), true));
    // An invalid answer means that the creation screen was left without a choice; an empty
    // password is treated the same way.
    if (!chosen.isValid() || chosen.toString().isEmpty() || !app.navigator().shows(from)) {
        co_return;
    }
    auto creating = registry(app).createRedEvoraData(vaultIndex, chosen.toString(), challenge);
    auto outcome = co_await runWithLoading(std::move(creating));
    // The page is checked before the outcome, so neither an error toast nor the vault screen
    // appears once the user has left it.
    if (!app.navigator().shows(from)) {
        co_return;
    }
    if (outcome.isFailure()) {
        showErrorToast(outcome.failure());
        co_return;
    }
    co_await openVault(app, true, vaultIndex, {false, false});
}

} // namespace trelvane::app
