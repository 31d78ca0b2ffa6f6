/*
 * Keeps two records per vault in step: a boolean setting telling that biometry is in use, and a
 * keychain item holding the password. Both keys are built from the vault index, so setup, removal
 * and reading meet only when given the same index. Whether biometry is set up is answered from the
 * setting alone; the keychain is asked only for the password itself.
 */
#include "api/local_persistors/biometry_persistor.h"

#include "api/local_persistors/local_storage.h"
#include "cryptography/trelvane_keychain.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"

namespace trelvane {

namespace {
QString usesBiometryKey(int vaultIndex) {
    return SimpleStorage::buildKeyForVault(vaultIndex, QStringLiteral("USES_BIOMETRY"));
}
} // namespace

// Vault 3 gives "vault3.PASSWORD"; with another format, items already stored would no longer be
// found.
QString BiometryPersistor::itemKeyFor(int vaultIndex) {
    return QStringLiteral("vault%1.PASSWORD").arg(vaultIndex);
}

QCoro::Task<void> BiometryPersistor::setupBiometry(CoreContext &context, int vaultIndex,
                                                   QString masterPassword) {
    co_await LocalStorage::of(context).settings->set(usesBiometryKey(vaultIndex), true);
    const auto result = co_await TrelvaneKeychain::upsertBiometricSecureItem(
        context, itemKeyFor(vaultIndex), std::move(masterPassword));
    // Only the error status raises; with another status the setup ends normally.
    if (result.status == BiometryUpsertStatus::error) {
        throw BiometrySetupException(traceHere());
    }
}

QCoro::Task<void> BiometryPersistor::unsetupBiometry(CoreContext &context, int vaultIndex) {
    // The item goes before the setting: if the deletion raises, the setting is left as it was.
    co_await TrelvaneKeychain::deleteKeychainItem(context, itemKeyFor(vaultIndex), false);
    co_await LocalStorage::of(context).settings->set(usesBiometryKey(vaultIndex), false);
}

QCoro::Task<bool> BiometryPersistor::hasBiometrySetup(CoreContext &context, int vaultIndex) {
    auto value =
        co_await LocalStorage::of(context).settings->get<bool>(usesBiometryKey(vaultIndex));
    // A setting that was never written counts as not set up.
    co_return value.value_or(false);
}

QCoro::Task<BiometryGetResult> BiometryPersistor::getPasswordWithBiometry(CoreContext &context,
                                                                          int vaultIndex,
                                                                          QString prompt,
                                                                          QString cancel) {
    co_return co_await TrelvaneKeychain::getBiometricSecureItem(
        context, itemKeyFor(vaultIndex), std::move(prompt), std::move(cancel), false);
}

QCoro::Task<bool> BiometryPersistor::isBiometryAvailable(CoreContext &context) {
    auto platform = TrelvaneCorePlatform::instance(context);
    co_return co_await platform->getBiometryAvailability() ==
        BiometryAvailabilityStatus::availableAndEnrolled;
}

} // namespace trelvane
