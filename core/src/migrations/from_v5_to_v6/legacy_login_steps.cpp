/*
 * Takes a legacy professional login from the stored keychain items to an authenticated client.
 * askChallenges obtains the challenges and follows address changes, passwordChallengeResponse
 * turns them and the master password into a proof, and authenticateWithLegacyKey signs the device
 * challenge with the legacy key and sends both answers. The password can come from
 * readBiometricPassword or recoverPasswordFromBackup. No state is kept here: changes reach the
 * vault object through the references in LoginTarget, so that object must outlive the running
 * coroutines.
 */
#include "migrations/from_v5_to_v6/legacy_login_steps.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "cryptography/trelvane_keychain.h"
#include "exceptions/trelvane_core_exception.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "migrations/from_v5_to_v6/legacy_reporting.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "utils/core_context.h"

#include <exception>
#include <stdexcept>

namespace trelvane::legacy_login {

namespace {

QCoro::Task<void> forgetRevokedVault(LoginTarget target) {
    if (!target.hasLegacyEntry) {
        // Its id is a vault index: the legacy vault of that number is another one.
        co_return;
    }
    // C++ forbids co_await inside a catch handler, so the exception is kept here and reported once
    // the handler has ended.
    std::exception_ptr failure;
    try {
        co_await target.vaultListV5.deleteVaultV5(target.description.id());
        co_return;
    } catch (const std::exception &) {
        // Reported, not raised: the revocation, not this clean-up, is what the caller must learn.
        failure = std::current_exception();
    }
    co_await legacy_reporting::report(target.context, failure);
}

// Writes the legacy list first: if updateEmail throws, the description and the client both still
// hold the old address and agree with each other.
QCoro::Task<void> followNewEmail(LoginTarget target, QString email) {
    if (target.hasLegacyEntry) {
        co_await target.vaultListV5.updateEmail(target.description.id(), email);
    }
    target.description = target.description.withEmail(email);
    // Nobody is logged in under the old address; the session, if any, goes along all the same.
    const std::optional<QString> session =
        target.api ? target.api->deviceSession() : std::optional<QString>();
    // Replaces the client object, so a reference to the former one dangles from here on.
    // askChallenges dereferences target.api afresh in each round and therefore meets the new
    // client.
    target.api = std::make_unique<RedEvoraApiV5>(target.context, target.description.serverUrl(),
                                                 email, target.description.deviceId(), session);
}

} // namespace

// For example, legacy id 12 with ".PASSWORD" gives "user12.PASSWORD".
QString itemName(std::int64_t legacyId, const char *suffix) {
    return QStringLiteral("user") + QString::number(legacyId) + QString::fromLatin1(suffix);
}

QCoro::Task<QString> readDeviceAuthenticationKey(CoreContext &context, std::int64_t legacyId) {
    const KeychainGetResult deviceKey = co_await TrelvaneKeychain::getKeychainItem(
        context, itemName(legacyId, ".devicePrivateKey"));
    if (!deviceKey.success || !deviceKey.itemValue) {
        throw UnhandledException(RedEvoraV5::kDeviceKeyMissing);
    }
    co_return *deviceKey.itemValue;
}

// Returns a reference into the caller's optional, valid only while that optional lives and keeps
// its value; copy it before a suspension that could outlast the optional.
const QString &requireBackupKey(const std::optional<QString> &backupKey) {
    if (!backupKey) {
        throw UnhandledException(RedEvoraV5::kBackupKeyMissing);
    }
    return *backupKey;
}

QCoro::Task<std::optional<AuthenticationChallenges>>
askChallenges(LoginTarget target, ChallengeRequest request, AnswerLog answerLog) {
    if (!target.api) {
        throw std::logic_error("the legacy organisation client is used before it was made");
    }
    // `changes` counts the addresses already followed in this call. With a limit of 2, answers 1
    // and 2 may each bring a new address, and a new address in answer 3 is raised to the caller,
    // so at most three requests are made.
    for (int changes = 0;; ++changes) {
        // These three are declared inside the loop so that each round starts empty. The handlers
        // only record what happened; the awaiting work follows after them.
        std::optional<QString> newEmail;
        std::exception_ptr revoked;
        std::exception_ptr pending;
        try {
            co_return co_await request(*target.api);
        } catch (const ProDeviceRevokedException &) {
            // Only a decoded "revoked" answer gets here, never a transport failure.
            revoked = std::current_exception();
        } catch (const PendingAuthorizationException &) {
            pending = std::current_exception();
        } catch (const NewEmailAddressException &error) {
            // Following the address already held would only repeat the same request. Both cases
            // leave from inside the handler, so answerLog is not told of them.
            if (changes >= RedEvoraV5::kMaxEmailChanges ||
                error.newEmailAddress() == target.description.email()) {
                throw;
            }
            newEmail = error.newEmailAddress();
        }
        if (revoked) {
            if (answerLog) {
                co_await answerLog(QStringLiteral("ProDeviceRevokedException"));
            }
            co_await forgetRevokedVault(target);
            std::rethrow_exception(revoked);
        }
        if (pending) {
            // A device waiting for its approval keeps its legacy vault: its key is still good.
            if (answerLog) {
                co_await answerLog(QStringLiteral("PendingAuthorizationException"));
            }
            std::rethrow_exception(pending);
        }
        if (answerLog) {
            co_await answerLog(QStringLiteral("NewEmailAddressException"));
        }
        // newEmail is set here: the request neither returned nor threw past the loop, and the two
        // other recorded answers have already been raised again.
        co_await followNewEmail(target, newEmail.value());
    }
}

QCoro::Task<std::optional<QString>> passwordChallengeResponse(CoreContext &context,
                                                              AuthenticationChallenges challenges,
                                                              QString password) {
    if (std::holds_alternative<DeviceChallenge>(challenges)) {
        throw std::runtime_error("The device challenge asks for no password");
    }
    // The pointer looks into `challenges`, a by-value parameter kept in the coroutine frame, so it
    // stays valid until the coroutine ends.
    if (const auto *current = std::get_if<DeviceAndPasswordChallenge>(&challenges)) {
        if (current->passwordChallenge == QLatin1String("NONE")) {
            throw V4DataException();
        }
        PasswordChallengeParameters parameters;
        parameters.password = std::move(password);
        parameters.passwordChallenge = current->passwordChallenge;
        parameters.passwordDerivationSalt = current->passwordDerivationSalt;
        parameters.cpuCost = current->cpuCost;
        parameters.memoryCost = current->memoryCost;
        parameters.derivationAlgorithm = current->derivationAlgorithm;
        parameters.format = current->dataFormat;
        co_return co_await TrelvaneCryptographyV2::computePasswordChallengeResponse(
            std::move(parameters));
    }
    if (const auto *legacy = std::get_if<DeviceAndPasswordChallengeV5>(&challenges)) {
        co_return co_await TrelvaneCryptographyV1::computePasswordChallengeResponse(
            context, std::move(password), legacy->passwordChallenge,
            legacy->passwordDerivationSalt);
    }
    co_return std::nullopt;
}

QCoro::Task<void> authenticateWithLegacyKey(CoreContext &context, RedEvoraApiV5 &client,
                                            AuthenticationChallenges challenges,
                                            std::optional<QString> passwordResponse,
                                            QString deviceKey) {
    // Stays empty for a challenge kind that is neither of the two below, which then ends in the
    // same error as an empty device challenge.
    QString deviceChallenge;
    if (const auto *current = std::get_if<DeviceAndPasswordChallenge>(&challenges)) {
        deviceChallenge = current->deviceChallenge;
    } else if (const auto *legacy = std::get_if<DeviceAndPasswordChallengeV5>(&challenges)) {
        deviceChallenge = legacy->deviceChallenge;
    }
    if (!passwordResponse || deviceChallenge.isEmpty()) {
        throw std::runtime_error("The challenges cannot be answered with a password");
    }
    const QString signature =
        co_await TrelvaneRSA::signChallengeV1(context, deviceChallenge, std::move(deviceKey));
    // On success the client itself stores the session from the answer, so later requests must go
    // through this same client object to carry it.
    co_await client.authenticate(*passwordResponse, signature);
}

QCoro::Task<bool> biometryWasUsed(CoreContext &context, std::int64_t legacyId) {
    try {
        co_return co_await getFileContentV5(context, itemName(legacyId, ".BIOMETRICS")) ==
            QLatin1String("true");
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> readBiometricPassword(CoreContext &context,
                                                          std::int64_t legacyId,
                                                          QString biometricPrompt,
                                                          QString biometricPromptCancel) {
    BiometryGetResult result = co_await TrelvaneKeychain::getBiometricSecureItem(
        context, itemName(legacyId, ".PASSWORD"), std::move(biometricPrompt),
        std::move(biometricPromptCancel), true);
    if (result.status == BiometryGetStatus::ok) {
        co_return std::move(result.itemValue);
    }
    // Never returns. Without that, the coroutine would run off its end without a value, which is
    // undefined behaviour for a task that owes one.
    raiseForBiometricStatus(result);
}

// Must throw on every path because it is declared noreturn. A status of ok counts as failed
// authentication here, since the caller has no password to use; otherError, and a value outside
// the enumeration, reach the last throw, which carries the error text along.
void raiseForBiometricStatus(const BiometryGetResult &result) {
    switch (result.status) {
    case BiometryGetStatus::ok:
    case BiometryGetStatus::failedAuth:
        throw BiometricFailedAuthException();
    case BiometryGetStatus::cancelledByUser:
        throw BiometricCancelledByUserException();
    case BiometryGetStatus::lockout:
        throw BiometricLockoutException();
    case BiometryGetStatus::securityUpdateRequired:
        throw BiometricSecurityUpdateRequiredException();
    case BiometryGetStatus::deviceBusy:
        throw BiometricDeviseBusyException();
    case BiometryGetStatus::missingDevice:
        throw BiometricMissingDeviceException();
    case BiometryGetStatus::notEnrolled:
        throw BiometricNotEnrolledException();
    case BiometryGetStatus::disabledByPolicy:
        throw BiometricDisabledByPolicyException();
    case BiometryGetStatus::otherError:
        break;
    }
    throw BiometricOtherException(result.error);
}

QCoro::Task<QString> recoverPasswordFromBackup(CoreContext &context, RedEvoraApiV5 &client,
                                               QString resetToken, QString deviceKey,
                                               std::optional<QString> backupKey) {
    // Copied into the coroutine frame before the request, so the decryption after the wait works
    // on a value of its own.
    const QString key = requireBackupKey(backupKey);
    const QString backup =
        co_await client.getPasswordBackupFromServer(std::move(resetToken), std::move(deviceKey));
    co_return co_await TrelvaneRSA::rsaDecryptOrThrow(context, backup, key);
}

} // namespace trelvane::legacy_login
