#include "migrations/from_v5_to_v6/legacy_perso_vault.h"

#include "migrations/from_v5_to_v6/legacy_login_steps.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/trelvane_keychain.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "model/event_list_serializer.h"
#include "utils/core_context.h"
#include "utils/strict_json.h"
#include "utils/text_conversions.h"
#include "utils/trelvane_files.h"

#include <QFileInfo>

#include <exception>
#include <string>

namespace trelvane {

namespace {

const QString kNoPasswordMarker = QStringLiteral("NO_PASSWORD");

// The text of a legacy marker file, or nothing when it cannot be read for any reason: a marker
// that cannot be read is a marker that is not set.
QCoro::Task<std::optional<QString>> markerText(CoreContext &context, QString name) {
    try {
        co_return co_await getFileContentV5(context, std::move(name));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// The salt text: the keychain's item first, then the salt file.
QCoro::Task<QString> saltText(CoreContext &context, QString keychainItem, QString saltFile) {
    const KeychainGetResult fromKeychain =
        co_await TrelvaneKeychain::getKeychainItem(context, std::move(keychainItem));
    if (fromKeychain.success && fromKeychain.itemValue) {
        co_return *fromKeychain.itemValue;
    }
    std::optional<QString> fromFile;
    try {
        fromFile = co_await getFileContentV5(context, std::move(saltFile));
    } catch (const FileDoesNotExistException &) {
        throw ReadKeyChainItemException(fromKeychain.error);
    }
    co_return std::move(*fromFile);
}

// The decrypted content read into its records. The error texts never quote the content: a JSON
// parser's message shows the bytes around the fault, which may be a password.
PersoDataV5Json readContent(const QString &text, const LegacyReadReport &report) {
    Json map;
    try {
        map = legacy_secrets::decodeDecrypted(text);
    } catch (const Json::parse_error &error) {
        throw CorruptedVaultDataException(
            QStringLiteral("The content is not JSON (byte %1)").arg(error.byte));
    } catch (const JsonDepthError &) {
        throw CorruptedVaultDataException(QStringLiteral("The content nests too deeply"));
    }
    // The records keep what they need; the decoded copy goes.
    legacy_secrets::TextsWipedOnExit wiped(map);
    try {
        json::requireObject(map, "content");
        return PersoDataV5Json::fromMap(map, report);
    } catch (const std::exception &) {
        throw CorruptedVaultDataException(errorText(std::current_exception()));
    }
}

} // namespace

PersoVaultV5::PersoVaultV5(CoreContext &context, PersoVaultPublicDescriptionV5 description)
    : m_context(context), m_description(std::move(description)) {}

PersoVaultV5::~PersoVaultV5() {
    wipeMasterPassword();
}

void PersoVaultV5::wipeMasterPassword() {
    legacy_secrets::wipe(m_masterPassword);
}

QString PersoVaultV5::fileName(const char *suffix) const {
    // Built from the integer id alone, so nothing read from a file reaches a path.
    return legacy_login::itemName(m_description.id(), suffix);
}

QCoro::Task<void> PersoVaultV5::authenticateWithPasswordV5(QString password) {
    CoreContext &context = m_context;
    const QString data = co_await getFileContentV5(context, fileName(".DATA"));
    const QString salt = co_await saltText(context, fileName(".keySalt"), fileName(".KEY_SALT"));
    QByteArray key = co_await TrelvaneCryptographyV1::deriveBitsFromPassword(
        context, password, safeBase64Decode(salt));
    std::optional<DecryptionResult> opened;
    try {
        opened = co_await TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(context, data, key);
    } catch (...) {
        legacy_secrets::wipe(key);
        throw;
    }
    legacy_secrets::wipe(key);
    const bool authenticated = opened->authenticationSuccess();
    // Taken out of the result, so that the wipe below reaches the decrypted text itself.
    std::optional<QString> plain = opened->takeValue();

    // A host that must always answer a value gives an empty one when the key does not open the
    // text: that is a wrong password too, not damaged data.
    if (!plain || (!authenticated && plain->isEmpty())) {
        throw WrongMasterPasswordException();
    }
    if (!authenticated) {
        legacy_secrets::wipe(plain);
        throw CorruptedVaultDataException(QStringLiteral("Decryption unsuccessful."));
    }
    wipeMasterPassword();
    // Characters of its own: wiping them wipes the password, and nothing the caller still reads.
    m_masterPassword = legacy_secrets::ownCopy(password);
    legacy_secrets::wipe(password);
    const LegacyReadReport report =
        reportReadProblemsTo(context.registry().tryGet<ErrorReporter>());
    std::exception_ptr failure;
    try {
        m_jsonMap = readContent(*plain, report);
    } catch (...) {
        failure = std::current_exception();
    }
    legacy_secrets::wipe(plain);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PersoVaultV5::authenticateWithoutPasswordV5() {
    const std::optional<QString> derogation =
        co_await markerText(m_context, fileName(".ENCRYPTION_DEROGATION"));
    if (derogation != kNoPasswordMarker) {
        throw WrongMasterPasswordException();
    }
    co_await authenticateWithPasswordV5(noPasswordMasterPassword());
}

QCoro::Task<void> PersoVaultV5::authenticateWithBiometryV5(QString prompt, QString cancel) {
    if (!co_await legacy_login::biometryWasUsed(m_context, m_description.id())) {
        throw BiometryNotUsedException();
    }
    m_usedBiometry = true;
    std::optional<QString> password = co_await legacy_login::readBiometricPassword(
        m_context, m_description.id(), std::move(prompt), std::move(cancel));
    if (!password) {
        throw BiometricOkButCorruptException();
    }
    co_await authenticateWithPasswordV5(std::move(*password));
}

QCoro::Task<bool> PersoVaultV5::hasPasswordBackup() {
    const QString path = co_await TrelvaneFiles::getV5File(m_context, fileName(".PASSWORD_BACKUP"));
    co_return QFileInfo::exists(path);
}

} // namespace trelvane
