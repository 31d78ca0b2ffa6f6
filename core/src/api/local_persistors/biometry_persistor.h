#pragma once
// Biometric unlock of a vault: the USES_BIOMETRY setting and the protected item
// "vault<index>.PASSWORD" that holds the vault's master password.

#include "platform_interface/platform_results.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane {

class CoreContext;

struct BiometryPersistor {
    // Stores USES_BIOMETRY first, then the master password; a refusal of the protected store
    // raises BiometrySetupException (the setting then stays true).
    static QCoro::Task<void> setupBiometry(CoreContext &context, int vaultIndex,
                                           QString masterPassword);
    static QCoro::Task<void> unsetupBiometry(CoreContext &context, int vaultIndex);
    static QCoro::Task<bool> hasBiometrySetup(CoreContext &context, int vaultIndex);
    static QCoro::Task<BiometryGetResult>
    getPasswordWithBiometry(CoreContext &context, int vaultIndex, QString prompt, QString cancel);
    static QCoro::Task<bool> isBiometryAvailable(CoreContext &context);

    static QString itemKeyFor(int vaultIndex);
};

} // namespace trelvane
