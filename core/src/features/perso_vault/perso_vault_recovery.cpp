// Password recovery from backup keys.
#include "features/perso_vault/perso_vault_recovery.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "api/local_persistors/vault_file_persistors.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/utils/state_error.h"
#include "utils/core_context.h"
#include "utils/strict_json.h"

#include <stdexcept>
#include <utility>

namespace trelvane {

namespace {

// Counts bytes after decoding, not characters: 32 bytes are 44 characters of padded Base64.
constexpr qsizetype kBackupKeyLength = 32;

// The keys a recovery payload carries: a JSON array of texts, else the whole payload as one key.
QStringList keysOf(const QString &payload) {
    // Text that fails to parse, or parses to something other than an array, ends at the last
    // return. So `["a","b"]` gives two keys, while a bare key gives one.
    try {
        const Json decoded = json::parseDecrypted(json::fromQString(payload));
        if (decoded.is_array()) {
            QStringList keys;
            for (const Json &key : decoded) {
                // One entry that is not a text discards the keys gathered so far: `["a",5]` comes
                // back as a single key made of that whole text, which decodeKey then refuses for
                // its brackets.
                if (!key.is_string()) {
                    return {payload};
                }
                keys.append(QString::fromStdString(key.get<std::string>()));
            }
            // An empty array gives an empty list; the caller's loop then never runs and it ends in
            // its final DecryptionException.
            return keys;
        }
    } catch (const Json::exception &) {
    }
    return {payload};
}

std::optional<QByteArray> decodeKey(const QString &key) {
    // Strict decoding: a character outside the Base64 alphabet makes the key fail instead of being
    // skipped, which would silently yield a different key.
    const auto decoded =
        QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kBackupKeyLength) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace

TrelvaneCorePasswordRecoveryMethods::TrelvaneCorePasswordRecoveryMethods(CoreContext &context,
                                                                         VaultLookup personalVault)
    : m_context(context), m_personalVault(std::move(personalVault)) {}

QCoro::Task<void> TrelvaneCorePasswordRecoveryMethods::log(QString line) {
    // Logging is optional: with no reporter registered the line is dropped and the recovery goes
    // on.
    if (const auto reporter = m_context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->addLog(std::move(line));
    }
}

// Opens two layers: a backup key decrypts the master password, and that password decrypts the
// content. The file is read once, and the first key that opens the password backup settles the
// result, good or bad. With three keys where key 0 is malformed and key 1 opens the backup, key 2
// is never tried.
QCoro::Task<TrelvaneCorePasswordRecoveryMethods::RecoveredVaultData>
TrelvaneCorePasswordRecoveryMethods::retrieveVaultDataFromPasswordBackupKey(std::int64_t vaultIndex,
                                                                            QString payload) {
    // The shared pointer keeps the controller alive across the awaits below.
    const std::shared_ptr<PersoVaultOrchestrator> vault = m_personalVault(vaultIndex);
    const std::optional<PersoDataFileContent> file = co_await vault->_readDataFile();
    if (!file) {
        throw EmptyVaultDataException();
    }
    if (file->encryptedMasterPasswordBackup.isEmpty()) {
        co_await log(QStringLiteral("The encryptedMasterPasswordBackup is empty."));
        throw DecryptionException();
    }
    const QStringList keys = keysOf(payload);
    co_await log(QString::number(keys.size()) + QStringLiteral(" password backup keys to test."));
    for (qsizetype position = 0; position < keys.size(); ++position) {
        const QString at = QString::number(position);
        const std::optional<QByteArray> key = decodeKey(keys[position]);
        // A malformed key is logged by position and passed over, so one bad entry does not spoil
        // the rest of the list.
        if (!key) {
            co_await log(QStringLiteral("The password backup key ") + at +
                         QStringLiteral("  could not be base64 decoded."));
            continue;
        }
        const DecryptionResult password =
            TrelvaneCryptographyV2::decryptWithSecretKey(file->encryptedMasterPasswordBackup, *key);
        if (!password.authenticationSuccess() || !password.value()) {
            co_await log(QStringLiteral("Password backup key ") + at +
                         QStringLiteral(" failed to decrypt backup."));
            continue;
        }
        const DecryptionResult content = co_await TrelvaneCryptographyV2::decryptWithPassword(
            file->encryptedContent, *password.value());
        // The key did authenticate against the backup, so the search stops here instead of moving
        // on to the next key.
        if (!content.authenticationSuccess() || !content.value()) {
            co_await log(
                QStringLiteral("The password was recovered with key ") + at +
                QStringLiteral(", but the data could not be decrypted with this password."));
            throw DecryptionException();
        }
        // The key is returned in its text form, because encryptDataWithNewPassword takes it that
        // way and decodes it again.
        co_return RecoveredVaultData{*content.value(), keys[position]};
    }
    co_await log(QStringLiteral("No password backup key could decrypt the password backup !"));
    throw DecryptionException();
}

// Rebuilds both layers of the file: the content under the new password, and the new password under
// the backup key. Given the key that retrieveVaultDataFromPasswordBackupKey returned, the
// contact's key goes on opening the vault after the change.
QCoro::Task<void> TrelvaneCorePasswordRecoveryMethods::encryptDataWithNewPassword(
    std::int64_t vaultIndex, QString content, QString passwordBackupKey, QString newPassword) {
    if (newPassword.isEmpty()) {
        throw std::invalid_argument("a vault is never encrypted under an empty password");
    }
    const std::shared_ptr<PersoVaultOrchestrator> vault = m_personalVault(vaultIndex);
    // An unlocked controller owns the file: its next write would put back what it holds, and the
    // file written here would hold events its queue never got.
    auto requireLocked = [&vault] {
        if (vault->rawContent()) {
            throw StateError("A password is recovered only for a locked vault");
        }
    };
    requireLocked();
    // Decoded ahead of the setting and the file, so a malformed key leaves both untouched.
    const std::optional<QByteArray> key = decodeKey(passwordBackupKey);
    if (!key) {
        throw DecryptionException();
    }
    const int index = static_cast<int>(vaultIndex);
    auto &storage = LocalStorage::of(m_context);
    const auto settings = storage.settings;
    const auto persistor = storage.persoVaults;
    co_await HasPasswordPersistor::setHasPassword(*settings, index, true);
    const PasswordDerivationLimits limits = derivationLimitsOf(m_context);
    // The content is moved, but the password is not: the backup line, the unlocking and the
    // registration below still need it.
    const QString sealed = co_await TrelvaneCryptographyV2::encryptWithPassword(
        std::move(content), newPassword, false, limits);
    const QString backupLine = TrelvaneCryptographyV2::encryptWithSecretKey(newPassword, *key);
    // Built apart: g++ 12 destroys a braced temporary inside a co_await expression twice.
    const QString fileText = PersoDataFileContent{sealed, backupLine}.toString();
    requireLocked(); // unlocked during the key derivation
    co_await persistor->write(index, fileText);
    // Must follow the write: unlocking with the new password works on the file just written, since
    // the previous one was sealed under another password.
    co_await vault->authWithPassword(newPassword);
    co_await vault->registerPassword(newPassword);
}

} // namespace trelvane
