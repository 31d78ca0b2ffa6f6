// ProBiometryMethods: the master password kept behind the platform's biometry.
#include "api/local_persistors/biometry_persistor.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/red_evora_orchestrator.h"

namespace trelvane {

// Fetches, stores and removes a vault's master password through the biometry persistor, under the
// vault's index. Fetching requires an existing set-up, then prompts, and either returns the
// password or turns the status into an exception of its own. A caller that forces the master
// password gets the same exception as when the user cancels. Refreshing the stored password reuses
// the set-up step, and only where biometry is already in use.
QCoro::Task<QString> RedEvoraOrchestrator::authenticateWithBiometry(QString prompt, QString cancel,
                                                                    bool forceMasterPassword) {
    if (forceMasterPassword) {
        throw BiometricCancelledByUserException();
    }
    QPointer<RedEvoraOrchestrator> self(this);
    // Taken before the first suspension: the steps after it use only locals, so they do not depend
    // on this object outliving the prompt.
    CoreContext &context = m_context;
    const int index = static_cast<int>(vaultIndex());
    if (!co_await BiometryPersistor::hasBiometrySetup(context, index)) {
        throw BiometryNotUsedException();
    }
    BiometryGetResult result = co_await BiometryPersistor::getPasswordWithBiometry(
        context, index, std::move(prompt), std::move(cancel));
    switch (result.status) {
    case BiometryGetStatus::ok:
        if (!result.itemValue) {
            throw BiometricOkButCorruptException();
        }
        co_return std::move(*result.itemValue);
    case BiometryGetStatus::cancelledByUser:
        throw BiometricCancelledByUserException();
    case BiometryGetStatus::failedAuth:
        throw BiometricFailedAuthException();
    case BiometryGetStatus::lockout:
        throw BiometricLockoutException();
    case BiometryGetStatus::securityUpdateRequired:
        throw BiometricSecurityUpdateRequiredException();
    case BiometryGetStatus::deviceBusy:
        throw BiometricDeviseBusyException();
    case BiometryGetStatus::missingDevice:
        throw BiometricMissingDeviceException();
    // This case and the policy one remove the set-up before throwing; the other failures leave it
    // in place for another try.
    case BiometryGetStatus::notEnrolled:
        co_await BiometryPersistor::unsetupBiometry(context, index);
        throw BiometricNotEnrolledException();
    case BiometryGetStatus::disabledByPolicy:
        co_await BiometryPersistor::unsetupBiometry(context, index);
        throw BiometricDisabledByPolicyException();
    case BiometryGetStatus::otherError:
        break;
    }
    throw BiometricOtherException(result.error);
}

QCoro::Task<void> RedEvoraOrchestrator::setupAuthenticationWithBiometrics() {
    co_await BiometryPersistor::setupBiometry(m_context, static_cast<int>(vaultIndex()),
                                              requireMasterPassword());
}

QCoro::Task<void> RedEvoraOrchestrator::setupAuthenticationWithoutBiometrics() {
    co_await BiometryPersistor::unsetupBiometry(m_context, static_cast<int>(vaultIndex()));
}

QCoro::Task<void> RedEvoraOrchestrator::_updateMasterPasswordInKeychain() {
    QPointer<RedEvoraOrchestrator> self(this);
    // The pointer is tested after the await, since the orchestrator may be destroyed during the
    // suspension; tested first, it would miss that.
    if (co_await BiometryPersistor::hasBiometrySetup(m_context, static_cast<int>(vaultIndex())) &&
        self) {
        co_await setupAuthenticationWithBiometrics();
    }
}

} // namespace trelvane
