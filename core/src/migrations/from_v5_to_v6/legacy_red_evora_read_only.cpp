/*
 * Logs in to a v5 vault, recovers its password through biometry or a reset, and converts its
 * decrypted content into a RawRedEvoraContent. initVaultForReadOnly has to run first, because it
 * builds the API client and loads the device keys that login and reset use.
 * tryAuthenticationWithMasterPassword then answers the server's challenges and keeps the password,
 * which applyTemporaryMigrationOnData needs to decrypt the vault. The biometric and reset paths
 * only hand a password back to the caller, who still has to authenticate with it. Failures travel
 * as exceptions, captured first so that they can be reported from a coroutine and then rethrown.
 */
#include "migrations/from_v5_to_v6/legacy_red_evora_read_only.h"
#include "migrations/from_v5_to_v6/legacy_reporting.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/trelvane_keychain.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "migrations/from_v5_to_v6/legacy_login_steps.h"
#include "migrations/from_v5_to_v6/legacy_partner_data.h"
#include "migrations/from_v5_to_v6/legacy_perso_vault.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"
#include "migrations/from_v5_to_v6/legacy_shared_items.h"
#include "model/event_list_serializer.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"
#include "utils/strict_json.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <stdexcept>
#include <type_traits>

namespace trelvane {

// Parent of whatever has no folder of its own: converted categories, entries whose category is
// unknown, single shared items and the folders made for shared groups.
const QString RedEvoraV5ReadOnly::kRootId = QStringLiteral("0_0");

namespace {

const QString kUnnamedAccount = QStringLiteral("Compte sans nom");
// Stands in only for a missing name; a name that is present but empty is kept as it is.
const QString kUnnamedProCode = QStringLiteral("Code");
// Shared items get ids of their own: legacy entry ids may be decimal numbers too, and two
// elements of one content must never share an id.
const QString kSharedItemPrefix = QStringLiteral("psi_");

// A true result also means that the optional holds a value, so callers dereference it right after
// the check.
bool hasNonBlankAddress(const std::optional<QString> &url) {
    // A blank address is none: the lenient reader would make one up.
    return url && !url->trimmed().isEmpty();
}

// The folder ids, for placing every entry without a search per entry.
QSet<QString> idsOf(const QList<FolderDTO> &folders) {
    // Built once per conversion; folders that repeat an id collapse into one entry, which is
    // enough for a membership test.
    QSet<QString> ids;
    ids.reserve(folders.size());
    for (const FolderDTO &folder : folders) {
        ids.insert(folder.id());
    }
    return ids;
}

// Guarantees a parent that exists: with folders "3" and "4", category "4" gives "4", while
// category "7" or no category gives the root "0_0".
QString parentIn(const QSet<QString> &folderIds, const std::optional<QString> &categoryId) {
    return categoryId && folderIds.contains(*categoryId) ? *categoryId
                                                         : RedEvoraV5ReadOnly::kRootId;
}

// The decrypted content read into its records. The error texts never quote the content: a JSON
// parser's message shows the bytes around the fault, which may be a password.
Json parseContent(const QString &text) {
    // The three reading faults caught below all leave as CorruptedVaultDataException, so callers
    // handle one type; other exceptions pass through unchanged.
    try {
        Json map = legacy_secrets::decodeDecrypted(text);
        json::requireObject(map, "ProDataV5Json");
        return map;
    } catch (const Json::parse_error &error) {
        // Only the byte offset is passed on, which locates the fault without revealing the text
        // around it.
        throw CorruptedVaultDataException(
            QStringLiteral("The legacy content is not JSON (byte %1)").arg(error.byte));
    } catch (const JsonDepthError &) {
        throw CorruptedVaultDataException(QStringLiteral("The legacy content nests too deeply"));
    } catch (const JsonReadError &) {
        throw CorruptedVaultDataException(QStringLiteral("The legacy content is not an object"));
    }
}

// The caller supplies id and parent, because both depend on whether the item sits in a shared
// folder. A missing login or password becomes an empty string, and a blank address gives an empty
// url list.
InternetAccountDTO sharedAccount(const QString &id, const QString &parentId,
                                 const DecryptedSharedItemV5 &item,
                                 const DecryptedSharedAccount &account) {
    return InternetAccountDTO(InternetAccountDTO::Fields{
        .id = id,
        .parentID = parentId,
        .name = item.name,
        .urls = hasNonBlankAddress(account.url) ? QStringList{urlWithProtocol(*account.url)}
                                                : QStringList{},
        .login = account.login.value_or(QString()),
        .password = account.password.value_or(QString()),
        .note = item.note,
        .totpV2 = std::nullopt});
}

SecureCodeDTO sharedCode(const QString &id, const QString &parentId,
                         const DecryptedSharedItemV5 &item, const DecryptedSharedCode &code) {
    // A shared item without a code value is still converted, with an empty code, so its name and
    // note are not lost.
    return SecureCodeDTO(SecureCodeDTO::Fields{.id = id,
                                               .parentID = parentId,
                                               .name = item.name,
                                               .code = code.code.value_or(QString()),
                                               .note = item.note});
}

void appendSharedItem(RawRedEvoraContent &content, const QString &id, const QString &parentId,
                      const DecryptedSharedItemV5 &item) {
    // Account and code are tried in turn and at most one element is appended; an item that is
    // neither adds nothing to the content.
    if (const DecryptedSharedAccount *account = item.account()) {
        content.internetAccountList.append(sharedAccount(id, parentId, item, *account));
    } else if (const DecryptedSharedCode *code = item.code()) {
        content.secureCodeList.append(sharedCode(id, parentId, item, *code));
    }
}

} // namespace

// Makes no API client yet: until initVaultForReadOnly has run, apiV5Instance throws. The
// description is moved in, so later code must read m_description and not the parameter.
RedEvoraV5ReadOnly::RedEvoraV5ReadOnly(CoreContext &context, VaultListV5 &vaultListV5,
                                       RedEvoraPublicDescriptionV5 description)
    : m_context(context), m_vaultListV5(vaultListV5), m_description(std::move(description)) {}

// The password and both private keys live as long as this object, so they are wiped here at the
// latest.
RedEvoraV5ReadOnly::~RedEvoraV5ReadOnly() {
    wipeMasterPassword();
    legacy_secrets::wipe(m_v5DeviceAuthenticationPrivateKey);
    legacy_secrets::wipe(m_v5DevicePasswordBackupPrivateKey);
}

void RedEvoraV5ReadOnly::wipeMasterPassword() {
    legacy_secrets::wipe(m_masterPassword);
}

// The old password is wiped before the assignment, which would otherwise let go of its characters
// unwiped. The copy has to be taken before the parameter is wiped, or the member would receive
// wiped text.
void RedEvoraV5ReadOnly::setMasterPassword(QString password) {
    wipeMasterPassword();
    // Characters of its own: wiping them wipes the password, and nothing the caller still reads.
    m_masterPassword = legacy_secrets::ownCopy(password);
    legacy_secrets::wipe(password);
}

// Gives the client made by initVaultForReadOnly. Calling it earlier is a programming error, hence
// std::logic_error and not a vault exception.
RedEvoraApiV5 &RedEvoraV5ReadOnly::apiV5Instance() const {
    if (!m_api) {
        throw std::logic_error("the read-only legacy vault is used before it was initialised");
    }
    return *m_api;
}

// For example "verifyResetTokenV5" becomes "RedEvoraV5ReadOnly.verifyResetTokenV5". The operation
// must be a null-terminated Latin-1 string, which the literals used here are.
QString RedEvoraV5ReadOnly::qualified(const char *operation) {
    return QStringLiteral("RedEvoraV5ReadOnly.") + QLatin1String(operation);
}

// Takes the message by value so that the coroutine owns it across suspension; a reference to a
// caller's temporary could dangle.
QCoro::Task<void> RedEvoraV5ReadOnly::addLog(QString message) {
    co_await legacy_reporting::log(m_context, std::move(message));
}

QCoro::Task<void> RedEvoraV5ReadOnly::reportFailure(std::exception_ptr failure) {
    co_await legacy_reporting::report(m_context, std::move(failure));
}

// Runs work between a start and an end log line, and reports a failure before passing it on unless
// report is false. work is taken by value because a lambda coroutine reads its captures from the
// closure object, which must outlive the awaited task. Callers declare a std::function variable,
// since T cannot be deduced from a bare lambda.
template <class T>
QCoro::Task<T> RedEvoraV5ReadOnly::traced(const char *operation,
                                          std::function<QCoro::Task<T>()> work, bool report) {
    co_await addLog(QStringLiteral("[START] ") + qualified(operation));
    std::exception_ptr failure;
    // An optional cannot hold void, so a bool takes its place for void operations; it also spares
    // T a default constructor.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work();
            result = true;
        } else {
            result = co_await work();
        }
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is stored and dealt with
        // after the block.
        failure = std::current_exception();
    }
    if (failure) {
        if (report) {
            co_await reportFailure(failure);
        }
        // Rethrows the stored exception itself, so callers can still catch its concrete type.
        std::rethrow_exception(failure);
    }
    // Reached on success only; a start line without its end line in the log marks an operation
    // that threw.
    co_await addLog(QStringLiteral("[END] ") + qualified(operation));
    if constexpr (!std::is_void_v<T>) {
        // Dereferencing an optional gives an lvalue, which co_return would copy; the explicit move
        // avoids a second copy of content that may be large or secret.
        co_return std::move(*result);
    }
}

// --- preparation -------------------------------------------------------------------------------

QCoro::Task<void> RedEvoraV5ReadOnly::initVaultForReadOnly() {
    co_await addLog(qualified("initVaultForReadOnly"));
    std::exception_ptr failure;
    try {
        // Only the client is created here; logging in is left to the challenge and password calls.
        m_api = std::make_unique<RedEvoraApiV5>(m_context, m_description.serverUrl(),
                                                m_description.email(), m_description.deviceId());
        m_v5DeviceAuthenticationPrivateKey =
            co_await legacy_login::readDeviceAuthenticationKey(m_context, m_description.id());
        // Only a failing platform call stops here: the backup key serves the reset alone.
        const KeychainGetResult backupKey = co_await TrelvaneKeychain::getKeychainItem(
            m_context, legacy_login::itemName(m_description.id(), ".passwordBackupPrivateKey"));
        // May end up without a usable value. requestPasswordReset and verifyResetTokenV5 therefore
        // run requireBackupKey before they turn to the server.
        m_v5DevicePasswordBackupPrivateKey = backupKey.itemValue;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reportFailure(failure);
        std::rethrow_exception(failure);
    }
}

// --- login -------------------------------------------------------------------------------------

QCoro::Task<std::optional<DeviceAndPasswordChallengeV5>>
RedEvoraV5ReadOnly::getRedEvoraChallengesV5() {
    std::function<QCoro::Task<std::optional<DeviceAndPasswordChallengeV5>>()> work =
        [this]() -> QCoro::Task<std::optional<DeviceAndPasswordChallengeV5>> {
        (void)apiV5Instance();
        // Adapts the v5 client call to the shared login helper: its answer is wrapped as one
        // alternative of AuthenticationChallenges, and no answer stays no answer.
        legacy_login::ChallengeRequest request =
            [](RedEvoraApiV5 &client) -> QCoro::Task<std::optional<AuthenticationChallenges>> {
            std::optional<DeviceAndPasswordChallengeV5> legacy =
                co_await client.getAuthenticationChallenges();
            if (!legacy) {
                co_return std::nullopt;
            }
            co_return AuthenticationChallenges(std::move(*legacy));
        };
        // Each line reads like "RedEvoraV5ReadOnly.getRedEvoraChallengesV5 - " followed by the
        // exception name, so the log ties the name to this call.
        legacy_login::AnswerLog answerLog = [this](QString exceptionName) {
            return addLog(qualified("getRedEvoraChallengesV5") + QStringLiteral(" - ") +
                          exceptionName);
        };
        legacy_login::LoginTarget target{m_context, m_vaultListV5, m_description, m_api};
        const std::optional<AuthenticationChallenges> challenges =
            co_await legacy_login::askChallenges(target, request, answerLog);
        // Having no challenges is a regular result, not a failure: the caller gets an empty
        // optional and the end line is still logged.
        if (!challenges) {
            co_return std::nullopt;
        }
        // Relies on the alternative that the request above put in; std::get throws if another one
        // is held.
        co_return std::get<DeviceAndPasswordChallengeV5>(*challenges);
    };
    // The false turns reporting off: a failure is rethrown to the caller without going through
    // reportFailure.
    co_return co_await traced("getRedEvoraChallengesV5", work, false);
}

QCoro::Task<QString>
RedEvoraV5ReadOnly::_getPasswordChallengeResponse(DeviceAndPasswordChallengeV5 challenges,
                                                  QString password) {
    // The references to the parameters stay valid because they live in this coroutine's frame,
    // which is suspended until traced has finished.
    std::function<QCoro::Task<QString>()> work = [this, &challenges,
                                                  &password]() -> QCoro::Task<QString> {
        co_return co_await TrelvaneCryptographyV1::computePasswordChallengeResponse(
            m_context, password, challenges.passwordChallenge, challenges.passwordDerivationSalt);
    };
    co_return co_await traced("_getPasswordChallengeResponse", work);
}

QCoro::Task<void>
RedEvoraV5ReadOnly::tryAuthenticationWithMasterPassword(DeviceAndPasswordChallengeV5 challenges,
                                                        QString password) {
    std::function<QCoro::Task<void>()> work = [this, &challenges,
                                               &password]() -> QCoro::Task<void> {
        // The response is computed through its own traced call, so a failure there passes through
        // two traced levels, each of which reports it.
        const QString response = co_await _getPasswordChallengeResponse(challenges, password);
        co_await legacy_login::authenticateWithLegacyKey(
            m_context, apiV5Instance(), challenges, response, m_v5DeviceAuthenticationPrivateKey);
        // Has to stay last: a password that fails authentication throws above and never becomes
        // the one used for decryption.
        setMasterPassword(password);
    };
    co_await traced("tryAuthenticationWithMasterPassword", work);
}

QCoro::Task<std::optional<QString>>
RedEvoraV5ReadOnly::authenticateWithBiometryV5(QString biometricPrompt,
                                               QString biometricPromptCancel) {
    co_await addLog(QStringLiteral("[START] ") + qualified("authenticateWithBiometryV5"));
    // Not a failure worth a report: most vaults never used biometry.
    if (!co_await legacy_login::biometryWasUsed(m_context, m_description.id())) {
        throw BiometryNotUsedException();
    }
    // From here on failures are reported; whatever is thrown by the check above leaves without a
    // report.
    std::optional<QString> password;
    std::exception_ptr failure;
    try {
        password = co_await legacy_login::readBiometricPassword(m_context, m_description.id(),
                                                                std::move(biometricPrompt),
                                                                std::move(biometricPromptCancel));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reportFailure(failure);
        std::rethrow_exception(failure);
    }
    co_await addLog(QStringLiteral("[END] ") + qualified("authenticateWithBiometryV5"));
    // The password is returned without being stored, so the caller still has to pass it to
    // tryAuthenticationWithMasterPassword before converting the vault.
    co_return password;
}

// --- password reset ----------------------------------------------------------------------------

QCoro::Task<PasswordResetRequestStatus> RedEvoraV5ReadOnly::requestPasswordReset() {
    co_await addLog(QStringLiteral("[START] ") + qualified("requestPasswordReset"));
    // Filled only when the request returns normally. The rethrow below covers every other case, so
    // the final dereference finds a value.
    std::optional<PasswordResetRequestStatus> status;
    std::exception_ptr failure;
    try {
        (void)legacy_login::requireBackupKey(m_v5DevicePasswordBackupPrivateKey);
        // The end is logged once the request may go: the server's answer is the screen's to show.
        co_await addLog(QStringLiteral("[END] ") + qualified("requestPasswordReset"));
        status = co_await apiV5Instance().requestPasswordReset(m_v5DeviceAuthenticationPrivateKey);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reportFailure(failure);
        std::rethrow_exception(failure);
    }
    co_return *status;
}

// Exchanges the reset token for the old master password by means of both device keys. The result
// goes to the caller and is not kept in m_masterPassword.
QCoro::Task<QString> RedEvoraV5ReadOnly::verifyResetTokenV5(QString resetToken) {
    std::function<QCoro::Task<QString>()> work = [this, &resetToken]() -> QCoro::Task<QString> {
        (void)legacy_login::requireBackupKey(m_v5DevicePasswordBackupPrivateKey);
        co_return co_await legacy_login::recoverPasswordFromBackup(
            m_context, apiV5Instance(), resetToken, m_v5DeviceAuthenticationPrivateKey,
            m_v5DevicePasswordBackupPrivateKey);
    };
    co_return co_await traced("verifyResetTokenV5", work);
}

// --- conversion --------------------------------------------------------------------------------

QCoro::Task<RawRedEvoraContent> RedEvoraV5ReadOnly::applyTemporaryMigrationOnData() {
    // Prefix of the progress lines below. The lambda holds it by reference, which is fine because
    // this frame outlives the awaited work.
    const QString step = qualified("applyTemporaryMigrationOnData") + QStringLiteral(" - ");
    std::function<QCoro::Task<RawRedEvoraContent>()> work =
        [this, &step]() -> QCoro::Task<RawRedEvoraContent> {
        // Checked before any server call, since without the password the downloaded data could not
        // be opened.
        if (!m_masterPassword) {
            co_await addLog(step + QStringLiteral("Called without being authenticated."));
            throw std::logic_error(
                "Bug: applyTemporaryMigrationOnData called without being authenticated");
        }
        const ProDataResponseV5 answer = co_await apiV5Instance().getVaultData();
        co_await addLog(step + QStringLiteral("Get Vault Data Success."));

        DecryptionResult opened = co_await TrelvaneCryptographyV1::decryptStringWithPasswordOrThrow(
            m_context, answer.encryptedData, *m_masterPassword);
        // Taken out of the result, so that the wipe reaches the decrypted text itself.
        QString plain = opened.takeValue().value_or(QString());
        // Covers the early exits: if decryption was refused or parsing throws, the text is still
        // wiped.
        legacy_secrets::WipedOnExit wiped(plain);
        // A null text counts as a failed decryption and is told to the user as a wrong password.
        // An empty but non-null text passes on to parseContent.
        if (!opened.authenticationSuccess() || plain.isNull()) {
            co_await addLog(step + QStringLiteral("Decrypt authentication failure."));
            throw WrongMasterPasswordException();
        }
        co_await addLog(step + QStringLiteral("Decrypt Authentication Success."));
        Json map = parseContent(plain);
        // Declared after map, so it is destroyed first and still finds the texts it has to wipe,
        // also when a later step throws.
        legacy_secrets::TextsWipedOnExit mapWiped(map);
        // The map has its own strings by now, so the plain text need not stay in memory during the
        // server-independent conversion that follows.
        legacy_secrets::wipe(plain);
        co_await addLog(step + QStringLiteral("Decrypt decode success."));
        ProDataV5Json legacy = ProDataV5Json::fromMap(
            map, reportReadProblemsTo(m_context.registry().tryGet<ErrorReporter>()));
        co_await addLog(step + QStringLiteral("ProDataV5Json.fromMap success"));

        RawRedEvoraContent content =
            RawRedEvoraContent::empty(m_description.deviceId(), QString(), {QString(), QString()});
        // Makes sure the result starts without backup public keys, whatever empty() put there.
        content.devicePasswordBackupPublicKeyList.clear();
        content.lastElementIndex = -1;
        // Folders come first because codes and accounts look up their parents in this list;
        // converted later, every entry would land in the root.
        content.folderList = categoriesToFolder(legacy.categories);
        co_await addLog(step + QStringLiteral("categoriesToFolder Success."));
        content.secureCodeList = singleCodesToSecureCodes(legacy.singleCodes, content.folderList);
        co_await addLog(step + QStringLiteral("singleCodesToSecureCodes Success."));
        content.internetAccountList =
            v5AccountsToInternetAccounts(legacy.accounts, content.folderList);
        co_await addLog(step + QStringLiteral("v5AccountsToInternetAccounts Success."));
        // Reads the same account list as the step before but takes the partner accounts. The whole
        // legacy content is passed along as the source of the identities they refer to.
        content.connectorAccountList =
            v5AccountsToConnectorAccounts(legacy.accounts, content.folderList, legacy);

        const QList<DecryptedSharedItemV5> shared = co_await decryptSharedItemsV5(
            m_context, answer.sharedItems, legacy.sharingKeyPair, false);
        // The legacy sharing key opened the shared items; nothing needs it any more.
        if (legacy.sharingKeyPair) {
            // Must come after decryptSharedItemsV5, which needs the key.
            legacy_secrets::wipe(legacy.sharingKeyPair->privateKey);
        }
        co_await addLog(step + QStringLiteral("decryptAllSharedItems Success."));

        // Items of one shared folder together, folders in the order of their first item.
        QList<const DecryptedSharedItemV5 *> singles;
        // The lists hold pointers into shared, which is const and lives to the end of the lambda.
        // Items with folders 7, none, 3, 7 give one single, the groups [first, fourth] and
        // [third], and groupOf {7: 0, 3: 1}.
        QList<QList<const DecryptedSharedItemV5 *>> groups;
        QHash<std::int64_t, qsizetype> groupOf;
        for (const DecryptedSharedItemV5 &item : shared) {
            // Both id and name are needed to build a folder; an item that lacks either is placed
            // in the root instead.
            if (!item.sharedFolderId || !item.sharedFolderName) {
                singles.append(&item);
                continue;
            }
            const auto found = groupOf.constFind(*item.sharedFolderId);
            if (found == groupOf.cend()) {
                // The size before the append is the index the new group is about to get, so these
                // two lines must keep their order.
                groupOf.insert(*item.sharedFolderId, groups.size());
                groups.append({&item});
            } else {
                groups[*found].append(&item);
            }
        }
        co_await addLog(
            step + QStringLiteral("applyTemporaryMigrationOnData/group shared items Success."));

        for (const DecryptedSharedItemV5 *item : singles) {
            // Item 5 becomes "psi_5" here and in the grouped loop below.
            appendSharedItem(content, kSharedItemPrefix + QString::number(item->id), kRootId,
                             *item);
        }
        co_await addLog(step + QStringLiteral("Map single shared items Success."));

        for (const QList<const DecryptedSharedItemV5 *> &group : groups) {
            // A group is created with an item in it, so first() is valid. That item names the
            // folder; a different name on later items of the same folder is ignored.
            const DecryptedSharedItemV5 &first = *group.first();
            // Shared folder 12 gets the id "-12", which keeps it apart from a legacy category with
            // the id "12".
            const QString folderId = QStringLiteral("-") + QString::number(*first.sharedFolderId);
            content.folderList.append(FolderDTO(FolderDTO::Fields{.id = folderId,
                                                                  .name = *first.sharedFolderName,
                                                                  .parentID = kRootId,
                                                                  .isSharedVault = false}));
            for (const DecryptedSharedItemV5 *item : group) {
                appendSharedItem(content, kSharedItemPrefix + QString::number(item->id), folderId,
                                 *item);
            }
        }
        co_return content;
    };
    co_return co_await traced("applyTemporaryMigrationOnData", work);
}

// Keeps the order of the list and skips null entries; a missing list gives no folders. The result
// is flat, with each folder directly under the root.
QList<FolderDTO> RedEvoraV5ReadOnly::categoriesToFolder(const LegacyList<NCategorie> &list) {
    QList<FolderDTO> folders;
    if (!list) {
        return folders;
    }
    for (const std::optional<NCategorie> &entry : *list) {
        if (!entry) {
            continue;
        }
        folders.append(FolderDTO(FolderDTO::Fields{
            .id = entry->id, .name = entry->value, .parentID = kRootId, .isSharedVault = false}));
    }
    return folders;
}

// Gives the same answer as parentIn but walks the list on each call, so it suits a single lookup
// rather than a loop over entries.
QString
RedEvoraV5ReadOnly::getExistingParentIdFromCategoryId(const std::optional<QString> &categoryId,
                                                      const QList<FolderDTO> &folders) {
    if (!categoryId) {
        return kRootId;
    }
    for (const FolderDTO &folder : folders) {
        if (folder.id() == *categoryId) {
            return folder.id();
        }
    }
    return kRootId;
}

QList<SecureCodeDTO>
RedEvoraV5ReadOnly::singleCodesToSecureCodes(const LegacyList<NSingleCode> &list,
                                             const QList<FolderDTO> &folders) {
    QList<SecureCodeDTO> codes;
    if (!list) {
        return codes;
    }
    const QSet<QString> folderIds = idsOf(folders);
    for (const std::optional<NSingleCode> &entry : *list) {
        if (!entry) {
            continue;
        }
        // An entry without a value is kept, not dropped: it becomes a code named "Code" with empty
        // content in the root.
        const NSingleCodeValue value = entry->value.value_or(NSingleCodeValue{});
        codes.append(SecureCodeDTO(
            SecureCodeDTO::Fields{.id = entry->id,
                                  .parentID = parentIn(folderIds, value.categoryId),
                                  .name = value.displayedName.value_or(kUnnamedProCode),
                                  .code = value.code.value_or(QString()),
                                  .note = value.note}));
    }
    return codes;
}

QList<InternetAccountDTO>
RedEvoraV5ReadOnly::v5AccountsToInternetAccounts(const LegacyList<NAccount> &list,
                                                 const QList<FolderDTO> &folders) {
    QList<InternetAccountDTO> accounts;
    if (!list) {
        return accounts;
    }
    const QSet<QString> folderIds = idsOf(folders);
    for (const std::optional<NAccount> &entry : *list) {
        // Partner accounts are left to v5AccountsToConnectorAccounts, so no entry is converted
        // twice. An entry without a value counts as an ordinary account and is kept with default
        // fields.
        if (!entry || (entry->value && entry->value->isPartnerAccount)) {
            continue;
        }
        const NAccountValue value = entry->value.value_or(NAccountValue{});
        accounts.append(InternetAccountDTO(InternetAccountDTO::Fields{
            .id = entry->id,
            .parentID = parentIn(folderIds, value.categoryId),
            .name = getNonEmptyName(value.displayedName, value.url, kUnnamedAccount),
            .urls = hasNonBlankAddress(value.url) ? QStringList{urlWithProtocol(*value.url)}
                                                  : QStringList{},
            .login = value.login.value_or(QString()),
            .password = value.password.value_or(QString()),
            .note = value.note,
            .totpV2 = std::nullopt}));
    }
    return accounts;
}

QList<ConnectorAccountDTO>
RedEvoraV5ReadOnly::v5AccountsToConnectorAccounts(const LegacyList<NAccount> &list,
                                                  const QList<FolderDTO> &folders,
                                                  const ConnnectorAccountData &identities) {
    QList<ConnectorAccountDTO> accounts;
    if (!list) {
        return accounts;
    }
    const QSet<QString> folderIds = idsOf(folders);
    for (const std::optional<NAccount> &entry : *list) {
        // The order protects the dereferences: entry, then value, then its fields. A connector
        // account needs an address, so a partner account with a blank one ends up in neither
        // account list.
        if (!entry || !entry->value || !entry->value->isPartnerAccount ||
            !hasNonBlankAddress(entry->value->url)) {
            continue;
        }
        // A reference is enough here, as the check above guarantees a value and the list is not
        // changed during the loop.
        const NAccountValue &value = *entry->value;
        accounts.append(ConnectorAccountDTO(ConnectorAccountDTO::Fields{
            .id = entry->id,
            .parentID = parentIn(folderIds, value.categoryId),
            .name = getNonEmptyName(value.displayedName, value.url, kUnnamedAccount),
            .url = urlWithProtocol(*value.url),
            .login = value.login.value_or(QString()),
            .password = value.password.value_or(QString()),
            .note = value.note,
            // The screens read the details themselves, not the ids the legacy entry points to.
            .accountData = migrateConnectorAccountData(value.data, identities)}));
    }
    return accounts;
}

} // namespace trelvane
