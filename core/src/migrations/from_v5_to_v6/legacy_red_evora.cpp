#include "migrations/from_v5_to_v6/legacy_red_evora.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "cryptography/trelvane_keychain.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "utils/core_context.h"

#include <stdexcept>

namespace trelvane {

const QString RedEvoraV5::kDeviceKeyMissing =
    QStringLiteral("La clé privée d'authentification n'a pas pu être récupérée.");
const QString RedEvoraV5::kBackupKeyMissing =
    QStringLiteral("La clé privée de backup n'a pas pu être récupérée.");

namespace {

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

} // namespace

RedEvoraV5::RedEvoraV5(CoreContext &context, VaultListV5 &vaultListV5,
                       RedEvoraPublicDescriptionV5 description)
    : m_context(context), m_vaultListV5(vaultListV5), m_description(std::move(description)) {}

std::unique_ptr<RedEvoraV5> RedEvoraV5::fromDTOV6(CoreContext &context, VaultListV5 &vaultListV5,
                                                  const RedEvoraPublicDescription &description) {
    RedEvoraPublicDescriptionV5::Fields fields;
    fields.id = description.index();
    fields.deviceId = description.deviceId();
    fields.email = description.email();
    fields.config = std::make_shared<const RedEvoraConfigV5>(description.config().bankName(), true);
    fields.serverUrl = description.serverUrl();
    fields.deviceMetadata = description.deviceMetadata();
    return std::make_unique<RedEvoraV5>(context, vaultListV5,
                                        RedEvoraPublicDescriptionV5(std::move(fields)));
}

RedEvoraApiV5 &RedEvoraV5::apiV5Instance() const {
    if (!m_api) {
        throw std::logic_error("the legacy organisation client is used before it was made");
    }
    return *m_api;
}

QString RedEvoraV5::itemName(const char *suffix) const {
    return QStringLiteral("user") + QString::number(m_description.id()) +
           QString::fromLatin1(suffix);
}

const QString &RedEvoraV5::backupKeyOrThrow() const {
    if (!m_v5DevicePasswordBackupPrivateKey) {
        throw UnhandledException(kBackupKeyMissing);
    }
    return *m_v5DevicePasswordBackupPrivateKey;
}

// --- preparation -------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraV5::initVaultForDeviceAndDataMigration() {
    m_api = std::make_unique<RedEvoraApiV5>(m_context, m_description.serverUrl(),
                                            m_description.email(), m_description.deviceId());
    const KeychainGetResult deviceKey =
        co_await TrelvaneKeychain::getKeychainItem(m_context, itemName(".devicePrivateKey"));
    // Without the device key no request can ever be signed: an empty item is as bad as none.
    if (!deviceKey.success || !deviceKey.itemValue) {
        throw UnhandledException(kDeviceKeyMissing);
    }
    m_v5DeviceAuthenticationPrivateKey = *deviceKey.itemValue;
    const KeychainGetResult backupKey = co_await TrelvaneKeychain::getKeychainItem(
        m_context, itemName(".passwordBackupPrivateKey"));
    if (!backupKey.success) {
        throw UnhandledException(kBackupKeyMissing);
    }
    m_v5DevicePasswordBackupPrivateKey = backupKey.itemValue;
}

// --- challenges --------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraV5::forgetRevokedVault() {
    std::exception_ptr failure;
    try {
        co_await m_vaultListV5.deleteVaultV5(m_description.id());
        co_return;
    } catch (const std::exception &) {
        // Reported, not raised: the revocation, not this clean-up, is what the caller must learn.
        failure = std::current_exception();
    }
    if (auto reporter = m_context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(traceHere(), failure);
    }
}

QCoro::Task<void> RedEvoraV5::followNewEmail(QString email) {
    co_await m_vaultListV5.updateEmail(m_description.id(), email);
    m_description = m_description.withEmail(email);
    // Nobody is logged in under the old address; the session, if any, goes along all the same.
    const std::optional<QString> session = apiV5Instance().deviceSession();
    m_api = std::make_unique<RedEvoraApiV5>(m_context, m_description.serverUrl(), email,
                                            m_description.deviceId(), session);
}

QCoro::Task<std::optional<AuthenticationChallenges>> RedEvoraV5::getRedEvoraChallengesV5() {
    for (int changes = 0;; ++changes) {
        std::optional<QString> newEmail;
        std::exception_ptr revoked;
        try {
            co_return co_await apiV5Instance().getV5OrV6AuthenticationChallenges();
        } catch (const ProDeviceRevokedException &) {
            // Only a decoded "revoked" answer gets here, never a transport failure.
            revoked = std::current_exception();
        } catch (const NewEmailAddressException &error) {
            if (changes >= kMaxEmailChanges || error.newEmailAddress() == m_description.email()) {
                throw;
            }
            newEmail = error.newEmailAddress();
        }
        if (revoked) {
            co_await forgetRevokedVault();
            std::rethrow_exception(revoked);
        }
        co_await followNewEmail(newEmail.value());
    }
}

// --- login -------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>>
RedEvoraV5::_getPasswordChallengeResponse(AuthenticationChallenges challenges, QString password) {
    if (std::holds_alternative<DeviceChallenge>(challenges)) {
        throw std::runtime_error("The device challenge asks for no password");
    }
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
            m_context, std::move(password), legacy->passwordChallenge,
            legacy->passwordDerivationSalt);
    }
    co_return std::nullopt;
}

QCoro::Task<void>
RedEvoraV5::tryAuthenticationWithMasterPassword(AuthenticationChallenges challenges,
                                                QString password) {
    const std::optional<QString> passwordResponse =
        co_await _getPasswordChallengeResponse(challenges, std::move(password));
    QString deviceChallenge;
    if (const auto *current = std::get_if<DeviceAndPasswordChallenge>(&challenges)) {
        deviceChallenge = current->deviceChallenge;
    } else if (const auto *legacy = std::get_if<DeviceAndPasswordChallengeV5>(&challenges)) {
        deviceChallenge = legacy->deviceChallenge;
    }
    if (!passwordResponse || deviceChallenge.isEmpty()) {
        throw std::runtime_error("The challenges cannot be answered with a password");
    }
    // The legacy key signs even current-format challenges: it is the key the server knows.
    const QString signature = co_await TrelvaneRSA::signChallengeV1(
        m_context, deviceChallenge, m_v5DeviceAuthenticationPrivateKey);
    co_await apiV5Instance().authenticate(*passwordResponse, signature);
}

// --- biometry ----------------------------------------------------------------------------------

QCoro::Task<QString> RedEvoraV5::authenticateWithBiometryV5(QString biometricPrompt,
                                                            QString biometricPromptCancel) {
    bool used = false;
    try {
        used =
            co_await getFileContentV5(m_context, itemName(".BIOMETRICS")) == QLatin1String("true");
    } catch (const std::exception &) {
        used = false;
    }
    if (!used) {
        throw BiometryNotUsedException();
    }
    m_usedBiometry = true;
    BiometryGetResult result = co_await TrelvaneKeychain::getBiometricSecureItem(
        m_context, itemName(".PASSWORD"), std::move(biometricPrompt),
        std::move(biometricPromptCancel), true);
    if (result.status == BiometryGetStatus::ok && result.itemValue) {
        co_return std::move(*result.itemValue);
    }
    raiseForBiometricStatus(result);
    co_return QString(); // not reached
}

// --- password reset ----------------------------------------------------------------------------

QCoro::Task<PasswordResetRequestStatus> RedEvoraV5::requestPasswordReset() {
    (void)backupKeyOrThrow();
    co_return co_await apiV5Instance().requestPasswordReset(m_v5DeviceAuthenticationPrivateKey);
}

QCoro::Task<QString> RedEvoraV5::verifyResetTokenV5(QString resetToken) {
    const QString backupKey = backupKeyOrThrow();
    const QString backup = co_await apiV5Instance().getPasswordBackupFromServer(
        std::move(resetToken), m_v5DeviceAuthenticationPrivateKey);
    co_return co_await TrelvaneRSA::rsaDecryptOrThrow(m_context, backup, backupKey);
}

} // namespace trelvane
