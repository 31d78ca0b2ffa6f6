/*
 * Logs in to the legacy organisation server for one vault and handles its biometric password and
 * password reset, mostly by passing this object's state to the legacy_login helpers.
 * initVaultForDeviceAndDataMigration comes first on the ordinary path: it makes the client and
 * loads the two device keys that the login and reset requests use. The challenges are then fetched
 * and answered with the master password, which leaves the client with a session for the migration.
 * Password reset also needs the client and both keys, but no login.
 */
#include "migrations/from_v5_to_v6/legacy_red_evora.h"

#include "cryptography/trelvane_keychain.h"
#include "exceptions/trelvane_core_exception.h"
#include "migrations/from_v5_to_v6/legacy_login_steps.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "utils/core_context.h"

#include <stdexcept>

namespace trelvane {

const QString RedEvoraV5::kDeviceKeyMissing =
    QStringLiteral("La clé privée d'authentification n'a pas pu être récupérée.");
const QString RedEvoraV5::kBackupKeyMissing =
    QStringLiteral("La clé privée de backup n'a pas pu être récupérée.");

RedEvoraV5::RedEvoraV5(CoreContext &context, VaultListV5 &vaultListV5,
                       RedEvoraPublicDescriptionV5 description)
    : m_context(context), m_vaultListV5(vaultListV5), m_description(std::move(description)) {}

RedEvoraV5::~RedEvoraV5() {
    // Both keys are held as plain text for the whole life of the object, so this is where their
    // characters are cleared.
    legacy_secrets::wipe(m_v5DeviceAuthenticationPrivateKey);
    legacy_secrets::wipe(m_v5DevicePasswordBackupPrivateKey);
}

std::unique_ptr<RedEvoraV5> RedEvoraV5::fromDTOV6(CoreContext &context, VaultListV5 &vaultListV5,
                                                  const RedEvoraPublicDescription &description) {
    RedEvoraPublicDescriptionV5::Fields fields;
    fields.id = description.index();
    fields.deviceId = description.deviceId();
    fields.email = description.email();
    fields.config = std::make_shared<const RedEvoraConfigV5>(description.config().bankName(), true);
    fields.serverUrl = description.serverUrl();
    fields.deviceMetadata = description.deviceMetadata();
    auto vault = std::make_unique<RedEvoraV5>(context, vaultListV5,
                                              RedEvoraPublicDescriptionV5(std::move(fields)));
    // The constructor leaves this flag true. It has to be cleared before the vault is handed out,
    // because getRedEvoraChallengesV5 passes it on with the legacy list, and the conversion uses
    // it to choose how the pending sharing key is kept.
    vault->m_hasLegacyEntry = false;
    return vault;
}

RedEvoraApiV5 &RedEvoraV5::apiV5Instance() const {
    if (!m_api) {
        throw std::logic_error("the legacy organisation client is used before it was made");
    }
    return *m_api;
}

QString RedEvoraV5::itemName(const char *suffix) const {
    return legacy_login::itemName(m_description.id(), suffix);
}

const QString &RedEvoraV5::backupKeyOrThrow() const {
    return legacy_login::requireBackupKey(m_v5DevicePasswordBackupPrivateKey);
}

// --- preparation -------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraV5::initVaultForDeviceAndDataMigration() {
    // The client is made before the keys are read, so it stays set when a key read throws;
    // hasApiV5Instance being true does not prove that the keys were loaded.
    m_api = std::make_unique<RedEvoraApiV5>(m_context, m_description.serverUrl(),
                                            m_description.email(), m_description.deviceId());
    m_v5DeviceAuthenticationPrivateKey =
        co_await legacy_login::readDeviceAuthenticationKey(m_context, m_description.id());
    const KeychainGetResult backupKey = co_await TrelvaneKeychain::getKeychainItem(
        m_context, itemName(".passwordBackupPrivateKey"));
    // Only a failed read stops here. A successful read without a value is kept as none, and
    // backupKeyOrThrow raises later if a password reset needs the key.
    if (!backupKey.success) {
        throw UnhandledException(kBackupKeyMissing);
    }
    m_v5DevicePasswordBackupPrivateKey = backupKey.itemValue;
}

// --- challenges --------------------------------------------------------------------------------

QCoro::Task<std::optional<AuthenticationChallenges>> RedEvoraV5::getRedEvoraChallengesV5() {
    // The request is a function of the client rather than a single call, so that askChallenges can
    // run it again after the server has told a changed address.
    legacy_login::ChallengeRequest request = [](RedEvoraApiV5 &client) {
        return client.getV5OrV6AuthenticationChallenges();
    };
    legacy_login::LoginTarget target{m_context, m_vaultListV5, m_description, m_api,
                                     m_hasLegacyEntry};
    co_return co_await legacy_login::askChallenges(target, request);
}

// --- login -------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>>
RedEvoraV5::_getPasswordChallengeResponse(AuthenticationChallenges challenges, QString password) {
    co_return co_await legacy_login::passwordChallengeResponse(m_context, std::move(challenges),
                                                               std::move(password));
}

QCoro::Task<void>
RedEvoraV5::tryAuthenticationWithMasterPassword(AuthenticationChallenges challenges,
                                                QString password) {
    // The challenges are copied for this call because the login below still needs them; only there
    // are they moved away.
    std::optional<QString> passwordResponse =
        co_await _getPasswordChallengeResponse(challenges, std::move(password));
    co_await legacy_login::authenticateWithLegacyKey(
        m_context, apiV5Instance(), std::move(challenges), std::move(passwordResponse),
        m_v5DeviceAuthenticationPrivateKey);
}

// --- biometry ----------------------------------------------------------------------------------

QCoro::Task<QString> RedEvoraV5::authenticateWithBiometryV5(QString biometricPrompt,
                                                            QString biometricPromptCancel) {
    if (!co_await legacy_login::biometryWasUsed(m_context, m_description.id())) {
        throw BiometryNotUsedException();
    }
    // Set before the prompt is answered. If the prompt fails and the user goes on with a typed
    // password on this object, migrateDeviceAndDataFromV5ToV6 still sets up biometry for the new
    // vault.
    m_usedBiometry = true;
    std::optional<QString> password = co_await legacy_login::readBiometricPassword(
        m_context, m_description.id(), std::move(biometricPrompt),
        std::move(biometricPromptCancel));
    if (!password) {
        throw BiometricFailedAuthException();
    }
    co_return std::move(*password);
}

// --- password reset ----------------------------------------------------------------------------

QCoro::Task<PasswordResetRequestStatus> RedEvoraV5::requestPasswordReset() {
    (void)backupKeyOrThrow();
    // The backup key is checked before the request goes out, since without it verifyResetTokenV5
    // could not recover the password at the end of the reset.
    co_return co_await apiV5Instance().requestPasswordReset(m_v5DeviceAuthenticationPrivateKey);
}

QCoro::Task<QString> RedEvoraV5::verifyResetTokenV5(QString resetToken) {
    (void)backupKeyOrThrow();
    // Both keys are used: the device key for the request to the server, the backup key to open the
    // password that was sealed for this device.
    co_return co_await legacy_login::recoverPasswordFromBackup(
        m_context, apiV5Instance(), std::move(resetToken), m_v5DeviceAuthenticationPrivateKey,
        m_v5DevicePasswordBackupPrivateKey);
}

} // namespace trelvane
