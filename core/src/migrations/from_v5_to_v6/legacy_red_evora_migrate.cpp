// The move of a version-5 professional vault to this version: its device (a new Ed25519 login key
// and password-backup key pair) and, when the organisation still keeps legacy data, that data
// converted into the current content and uploaded. Every step leaves a fixed breadcrumb; none
// carries a value.

#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "migrations/from_v5_to_v6/legacy_reporting.h"

#include "api/local_persistors/biometry_persistor.h"
#include "api/local_persistors/local_storage.h"
#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/model/vault_stats.h"
#include "migrations/from_v5_to_v6/legacy_partner_data.h"
#include "migrations/from_v5_to_v6/legacy_perso_vault.h"
#include "migrations/from_v5_to_v6/legacy_pro_content.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"
#include "migrations/from_v5_to_v6/legacy_shared_items.h"
#include "migrations/from_v5_to_v6/pending_sharing_key_pair.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "model/element_id.h"
#include "model/event_list_serializer.h"
#include "model/trelvane_event.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/date_time.h"
#include "utils/lenient_uri.h"
#include "utils/strict_json.h"

#include <QHash>

#include <exception>
#include <stdexcept>

namespace trelvane {

namespace {

const QString kDeviceAndData = QStringLiteral("RedEvoraV5.migrateDeviceAndDataFromV5ToV6");
const QString kDataOnly = QStringLiteral("RedEvoraV5.migrateDataOnlyFromV5ToV6ForV6Device");
// The conversion's own breadcrumbs carry the device migration's name on both paths.
const QString kConversion = QStringLiteral("RedEvoraV5.migrateDeviceAndDataFromV5ToV6/");

using legacy_reporting::log;

using legacy_reporting::report;

// The operation name and the text are joined by a dash, as in
// "RedEvoraV5.migrateDeviceAndDataFromV5ToV6 - Data is already migrated". The arguments are held
// by reference and pointer across the await, so the call must be awaited while they are alive; the
// callers pass constants and literals.
QCoro::Task<void> step(CoreContext &context, const QString &operation, const char *what) {
    co_await log(context, operation + QStringLiteral(" - ") + QString::fromUtf8(what));
}

// Decrypted vault data as a JSON object; a text that is not JSON fails with the place where
// reading stopped, nothing of the text itself.
Json decodeObject(const QString &text) {
    Json decoded = legacy_secrets::decodeDecrypted(text);
    json::requireObject(decoded, "vault data");
    return decoded;
}

// The opened data as a JSON object, or WrongMasterPasswordException after its breadcrumb: the
// data does not open with that password. The decrypted text is taken out of `opened` and wiped.
QCoro::Task<Json> openedOrWrongPassword(CoreContext &context, DecryptionResult &opened,
                                        const QString &operation, const char *badPassword,
                                        const char *decrypted) {
    // The text is taken out before the result is checked, so that the guard on the next line also
    // covers the path that throws. A missing value becomes a null text, which the check below
    // tells apart from an empty one.
    QString plain = opened.takeValue().value_or(QString());
    legacy_secrets::WipedOnExit wiped(plain);
    // A null text counts as a wrong password even when authentication succeeded. An empty but
    // non-null text passes, and is then left to decodeObject to refuse as JSON.
    if (!opened.authenticationSuccess() || plain.isNull()) {
        co_await step(context, operation, badPassword);
        throw WrongMasterPasswordException(traceHere());
    }
    co_await step(context, operation, decrypted);
    // The object is built while the guard still holds the text; the text is wiped when this
    // coroutine's locals are destroyed, after the result has been made.
    co_return decodeObject(plain);
}

// Every other device's backup key in its place, then this device's new one.
QList<DevicePasswordBackupPublicKey>
withOwnBackupKey(const QList<DevicePasswordBackupPublicKey> &keys, const QString &deviceId,
                 const QString &publicKey) {
    QList<DevicePasswordBackupPublicKey> out;
    for (const DevicePasswordBackupPublicKey &key : keys) {
        // Leaving out this device's old entry keeps the device from being listed twice when a
        // migration is repeated. For devices A, B and C with B as our own, the result is A, C,
        // then B with its new key.
        if (key.deviceId() != deviceId) {
            out.append(key);
        }
    }
    out.append(DevicePasswordBackupPublicKey(deviceId, publicKey));
    return out;
}

// The organisation keeps the master password sealed for the device's backup key, so that an
// administrator can approve a reset.
QList<ProPasswordBackup> sealedPassword(const QString &password, const QString &backupPublicKey,
                                        const QString &deviceId) {
    // The key given here has to be the public half of the pair that also goes into the vault
    // content and into this device's storage, otherwise the device could not open the backup after
    // a reset.
    return {ProPasswordBackup{
        TrelvaneCryptographyV2::encryptWithPublicKey(password, backupPublicKey), deviceId}};
}

// The list's slots; none for an absent list.
template <class T> const LegacySlots<T> &slotsOf(const LegacyList<T> &list) {
    // The empty list is static because a reference to it is returned. For a present list the
    // reference points into the argument, so the caller must keep that list alive while looping.
    static const LegacySlots<T> none;
    return list ? *list : none;
}

// An absent or empty address: the lenient parser would make one up from nothing.
bool hasAddress(const OptionalText &url) {
    return url && !url->isEmpty();
}

// The legacy lists as creation events applied to `content`: folders, then codes, then accounts,
// every one taking the next number of one counter (a partner account without address too).
class Conversion {
  public:
    // Only references are kept: the context, the legacy content and the new content must all
    // outlive this object. The events change the caller's content directly, so there is no result
    // to collect from run.
    Conversion(CoreContext &context, const ProDataV5Json &legacy, RawRedEvoraContent &content)
        : m_context(context), m_legacy(legacy), m_content(content) {}

    QCoro::Task<void> run() {
        // Folders come first because codes and accounts find their parent through the map that
        // this step fills; run earlier, they would all land in the root.
        folders();
        co_await log(m_context, kConversion + QStringLiteral("applyFolder events OK"));
        codes();
        co_await log(m_context, kConversion + QStringLiteral("apply code events OK"));
        co_await accounts();
        co_await log(m_context, kConversion + QStringLiteral("apply account events OK"));
    }

    // Meaningful only after run. Two folders, one code, one partner account without address and
    // one ordinary account take the numbers 1 to 5, so this gives 5 although only four elements
    // exist.
    std::int64_t lastNumber() const { return m_counter; }
    const QHash<QString, QString> &categoryMap() const { return m_categoryMap; }
    // The shared-item step and the vault statistics both take these counts, so both must come
    // after run has gone through the accounts.
    PasswordCounts &passwordCounts() { return m_passwordCounts; }

  private:
    // The counter is raised before it is read, so the first id is "1". Numbers are handed out for
    // entries that have a value; an empty slot is skipped before this is called and leaves no gap.
    QString next() { return QString::number(++m_counter); }

    void folders() {
        for (const auto &category : slotsOf(m_legacy.categories)) {
            if (!category) {
                continue;
            }
            const QString id = next();
            // Every legacy category becomes a folder directly under the root.
            m_content.applyEvent(TrelvaneEvent::createFolder(
                {.elId = id, .name = category->value, .parentID = ElementIDX::rootId.toString()}));
            // Maps the legacy id to the new one. If two categories share a legacy id, both folders
            // are created, but the later one replaces the earlier in the map and receives the
            // entries.
            m_categoryMap.insert(category->id, id);
        }
    }

    void codes() {
        for (const auto &entry : slotsOf(m_legacy.singleCodes)) {
            // A slot can be empty, and an entry can be present without a value; neither can be
            // converted, so both are passed over.
            if (!entry || !entry->value) {
                continue;
            }
            const NSingleCodeValue &code = *entry->value;
            const QString parent = legacyParentOf(code.categoryId, m_categoryMap);
            // Missing texts get defaults, "Code" for the name and an empty text for the code, so
            // that an incomplete entry is still carried over. An exception thrown here is not
            // caught by this class and ends the conversion, unlike one in connectorAccount.
            m_content.applyEvent(TrelvaneEvent::createSecureCode(
                {.elId = next(),
                 .name = code.displayedName.value_or(QStringLiteral("Code")),
                 .code = code.code.value_or(QString()),
                 .parentID = parent,
                 .note = code.note}));
        }
    }

    QCoro::Task<void> accounts() {
        for (const auto &entry : slotsOf(m_legacy.accounts)) {
            if (!entry || !entry->value) {
                continue;
            }
            const NAccountValue &account = *entry->value;
            const QString parent = legacyParentOf(account.categoryId, m_categoryMap);
            // The number is taken before the kind of account is known, so a partner account that
            // is later left out still uses one up and the ids after it do not shift.
            const QString id = next();
            const QString name =
                getNonEmptyName(account.displayedName, account.url, QStringLiteral("Compte"));
            if (account.isPartnerAccount) {
                co_await connectorAccount(account, id, name, parent);
            } else {
                internetAccount(account, id, name, parent);
            }
        }
    }

    QCoro::Task<void> connectorAccount(const NAccountValue &account, const QString &id,
                                       const QString &name, const QString &parent) {
        if (!hasAddress(account.url)) {
            co_return;
        }
        // The message is carried out of the handler because C++ does not allow co_await inside a
        // catch block. After logging it the loop goes on with the next account, so one partner
        // account that cannot be converted does not stop the whole vault.
        std::optional<QString> failure;
        try {
            m_content.applyEvent(TrelvaneEvent::createConnectorAccount(
                {.elId = id,
                 .name = name,
                 .url = urlWithProtocol(*account.url),
                 .login = account.login.value_or(QString()),
                 .pwd = account.password.value_or(QString()),
                 .note = account.note,
                 .parentID = parent,
                 .date = DateTime::now(),
                 .accountData = migrateConnectorAccountData(account.data, m_legacy)}));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (failure) {
            co_await log(
                m_context,
                QStringLiteral("RedEvoraV5._migrateVaultDataFromV5ToV6/migrateConnectorAccountData "
                               "error: ") +
                    *failure);
        }
    }

    void internetAccount(const NAccountValue &account, const QString &id, const QString &name,
                         const QString &parent) {
        // Counts how many internet accounts use the same password: three accounts sharing one give
        // it a count of 3. An account without a password is not counted, and partner accounts
        // never come through here.
        if (account.password) {
            m_passwordCounts[*account.password] += 1;
        }
        // Without an address the list of urls is empty rather than holding an empty text, and the
        // account is kept, whereas connectorAccount drops a partner account in the same case.
        m_content.applyEvent(TrelvaneEvent::createInternetAccount(
            {.elId = id,
             .name = name,
             .urls = hasAddress(account.url) ? QStringList{urlWithProtocol(*account.url)}
                                             : QStringList{},
             .login = account.login.value_or(QString()),
             .pwd = account.password.value_or(QString()),
             .note = account.note,
             .totp = std::nullopt,
             .parentID = parent,
             .date = DateTime::now()}));
    }

    CoreContext &m_context;
    const ProDataV5Json &m_legacy;
    RawRedEvoraContent &m_content;
    std::int64_t m_counter = 0;
    QHash<QString, QString> m_categoryMap;
    PasswordCounts m_passwordCounts;
};

VaultListOrchestrator &registryOf(CoreContext &context) {
    // Throws std::logic_error when no facade is registered, because the new vault could then not
    // be added to the list.
    const auto core = context.registry().tryGet<TrelvaneCore>();
    if (!core) {
        throw std::logic_error("the migration needs the engine's facade");
    }
    return core->vaultList();
}

// The server data is already current: only this device's password-backup key changes in it.
// The new backup key pair.
QCoro::Task<Base64KeyPair> reencryptCurrentData(RedEvoraV5 &vault, const QString &password) {
    CoreContext &context = vault.context();
    co_await step(context, kDeviceAndData, "Data is already migrated");
    const ProDataResponse data = co_await vault.apiV5Instance().getVaultDataV6();
    co_await step(context, kDeviceAndData, "Fetched V6 Vault Data Successfully");
    DecryptionResult opened =
        co_await TrelvaneCryptographyV2::decryptWithPassword(data.encryptedData, password);
    // The content stays plain JSON instead of being read into the typed content, which is what
    // lets unknown members survive the upload below.
    Json content = co_await openedOrWrongPassword(context, opened, kDeviceAndData,
                                                  "V6 Vault Data Bad Password",
                                                  "Decrypted V6 Vault Data Successfully");
    co_await step(context, kDeviceAndData, "V6 Vault Data JSON Decoded Successfully");

    const Base64KeyPair backupKeyPair = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    co_await step(context, kDeviceAndData, "V6 Vault Backup Key Pair Generated Successfully");
    QList<DevicePasswordBackupPublicKey> keys;
    // The whole key list is read before the first upload, so an entry that cannot be read ends the
    // run while the server's data is still as it was.
    for (const Json &entry : json::requireArray(content, "devicePasswordBackupPublicKeyList")) {
        keys.append(DevicePasswordBackupPublicKey::fromJson(entry));
    }
    keys = withOwnBackupKey(keys, vault.description().deviceId(), backupKeyPair.publicKey());
    co_await step(context, kDeviceAndData, "V6 Vault Backup Key Pair added");

    QList<ProPasswordBackup> backups =
        sealedPassword(password, backupKeyPair.publicKey(), vault.description().deviceId());
    co_await step(context, kDeviceAndData, "V6 Vault Password Encrypted Successfully");
    // The password sealed to the new key is sent before the content that lists this key. The two
    // are separate requests, so a failure of the later one does not take this one back.
    co_await vault.apiV5Instance().backupPassword(std::move(backups));
    co_await step(context, kDeviceAndData, "V6 Vault Backup Password Sent Successfully");

    // Only the key list changes: members this version does not know stay as read.
    Json list = Json::array();
    for (const DevicePasswordBackupPublicKey &key : keys) {
        list.push_back(key.toJson());
    }
    // Replaces the member read above in the same object, and must come before the dump below,
    // which turns the object into the text that is encrypted.
    content["devicePasswordBackupPublicKeyList"] = std::move(list);
    const QString encrypted = co_await TrelvaneCryptographyV2::encryptWithPassword(
        json::toQString(content.dump()), password, true, derivationLimitsOf(context));
    co_await step(context, kDeviceAndData, "V6 Vault Data Reencrypted Successfully");
    (void)co_await vault.apiV5Instance().updateVaultDataV6(data.lastUpdatedAt, encrypted);
    co_await step(context, kDeviceAndData, "V6 Vault Data Updated Successfully");
    // The caller stores this pair with the new vault. Its private half is in neither upload made
    // here, so the returned value is the only copy that leaves this function.
    co_return backupKeyPair;
}

// The server data is still legacy: converted and uploaded. The new backup key pair.
QCoro::Task<Base64KeyPair> convertLegacyData(RedEvoraV5 &vault, const QString &password) {
    CoreContext &context = vault.context();
    co_await step(context, kDeviceAndData, "Data needs to be migrated");
    // Not const, because the shared items are moved out of it into the conversion below.
    ProDataResponseV5 data = co_await vault.apiV5Instance().getVaultData();
    co_await step(context, kDeviceAndData, "V5 Vault Data Fetched Successfully");
    DecryptionResult opened = co_await TrelvaneCryptographyV1::decryptStringWithPasswordOrThrow(
        context, data.encryptedData, password);
    Json content = co_await openedOrWrongPassword(context, opened, kDeviceAndData,
                                                  "V5 Vault Data Bad Password",
                                                  "V5 Vault Data Decrypted Successfully");
    co_await step(context, kDeviceAndData, "V5 Vault Data JSON Decoded Successfully");
    // One pair is made here for both uses: the conversion puts its public half into the new
    // content and seals the password to it, and the caller stores the whole pair on the device.
    const Base64KeyPair backupKeyPair = TrelvaneCryptographyV2::generateEncryptionKeyPair();
    co_await step(context, kDeviceAndData, "V5 Vault Backup Key Pair Generated Successfully");
    co_await vault._migrateVaultDataFromV5ToV6(password, std::move(content),
                                               std::move(data.sharedItems), data.lastUpdateDate,
                                               backupKeyPair);
    co_await step(context, kDeviceAndData, "V5 Vault Data Migrated Successfully");
    co_return backupKeyPair;
}

} // namespace

// --- conversion --------------------------------------------------------------------------------

QCoro::Task<void>
RedEvoraV5::_migrateVaultDataFromV5ToV6(QString password, Json legacyContent,
                                        QList<EncryptedProSharedItemV5> sharedItems,
                                        QString lastUpdateDate, Base64KeyPair backupKeyPair) {
    co_await log(m_context, QStringLiteral("RedEvoraV5._migrateVaultDataFromV5ToV6/starting"));
    // The decoded content holds passwords and the private sharing key in plain text. The guard is
    // set up before anything can throw, so the texts are wiped on failure as well as on success.
    legacy_secrets::TextsWipedOnExit contentWiped(legacyContent);
    json::requireObject(legacyContent, "ProDataV5Json");
    // An entry that cannot be read is reported and leaves an empty slot, which Conversion skips; a
    // list element that is not an object raises and ends the migration before anything is
    // uploaded.
    ProDataV5Json legacy = ProDataV5Json::fromMap(
        legacyContent, reportReadProblemsTo(m_context.registry().tryGet<ErrorReporter>()));
    co_await log(
        m_context,
        QStringLiteral("RedEvoraV5._migrateVaultDataFromV5ToV6/ProDataV5Json.fromMap succeeded"));

    const QString &deviceId = m_description.deviceId();
    // Kept at rest from before its first use until the content holding it is on the server: a
    // run that fails in between takes the same pair again, and what was sealed to it still opens.
    PendingSharingKeyPair pending(m_context, m_description.id(), !m_hasLegacyEntry);
    const Base64KeyPair sharingKeyPair = co_await pending.takeOrMake();
    RawRedEvoraContent content =
        RawRedEvoraContent::empty(deviceId, backupKeyPair.publicKey(), sharingKeyPair);
    co_await log(
        m_context,
        QStringLiteral("RedEvoraV5._migrateVaultDataFromV5ToV6/new RawRedEvoraContent OK"));

    // Must run before the shared items are handled: they are given the category map and the
    // password counts that this fills.
    Conversion conversion(m_context, legacy, content);
    co_await conversion.run();

    QList<DecryptedSharedItemV5> decrypted = co_await decryptSharedItemsV5(
        m_context, std::move(sharedItems), legacy.sharingKeyPair, true);
    // The content was started empty a few lines above, so there are no earlier shared vaults to
    // match and this is not a repeated migration.
    const ExistingSharedVaults noSharedVaults;
    SharedVaultParentMap sharedVaultParents;
    LegacySharedItemsMigration migration{
        .client = apiV5Instance(),
        .ownEmail = m_description.email(),
        .legacyKeyPair = legacy.sharingKeyPair,
        .sharingKeyPair = sharingKeyPair,
        .passwordCounts = conversion.passwordCounts(),
        .existingSharedVaults = noSharedVaults,
        .categoryMap = conversion.categoryMap(),
        .remigration = false,
        .sharedVaultParents = sharedVaultParents,
        .privateData = legacy.proSharedItemsPrivateData,
    };
    // The ids are kept until the very end. They are marked as migrated only after the new content
    // is on the server, so a run that fails before that does not reach the marking.
    const QList<std::int64_t> migratedIds = co_await transformNonMigratedSharedItemsToSharedVaults(
        m_context, std::move(decrypted), migration);
    // The legacy sharing key has opened all it had to. The copy that shares its characters goes
    // first, so that the last holder finds them its own and zeroes them.
    if (migration.legacyKeyPair) {
        legacy_secrets::wipe(migration.legacyKeyPair->privateKey);
    }
    if (legacy.sharingKeyPair) {
        legacy_secrets::wipe(legacy.sharingKeyPair->privateKey);
    }
    // The parents were collected while the shared items were transformed. They are applied now,
    // when the folders they name already exist in the content, and before the content is
    // encrypted.
    for (const auto &[sharedVaultId, folderId] : sharedVaultParents.entries()) {
        content.applyEvent(TrelvaneEvent::moveSharedVaultIntoFolder(
            {.sharedVaultId = sharedVaultId, .elId = folderId}));
    }

    QList<ProPasswordBackup> backups =
        sealedPassword(password, backupKeyPair.publicKey(), deviceId);
    co_await apiV5Instance().backupPassword(std::move(backups));
    co_await log(m_context, kConversion + QStringLiteral("password backed up"));
    co_await log(m_context, kConversion + QStringLiteral("ready to finish migrations"));

    // Announced before the content that holds the private half is uploaded. If that upload fails,
    // the pending copy gives the next run the same pair, so the public key the server has learnt
    // still fits.
    co_await apiV5Instance().migrateSharingKey(sharingKeyPair.publicKey());

    // Has to be set before toJson on the next lines, or the uploaded content would not record the
    // last number used. With ids "1" to "5" handed out, it is 5.
    content.lastElementIndex = conversion.lastNumber();
    const QString encrypted = co_await TrelvaneCryptographyV2::encryptWithPassword(
        json::toQString(content.toJson().dump()), password, true, derivationLimitsOf(m_context));
    co_await log(m_context, kConversion + QStringLiteral("data encrypted"));
    // Rating every password takes a while on a large vault: off the event loop.
    const VaultStats stats = co_await computeVaultStatsInBackground(
        m_context, content.internetAccountList, content.secureCodeList.size(),
        conversion.passwordCounts());
    co_await log(m_context, kConversion + QStringLiteral("stats computed"));
    (void)co_await apiV5Instance().updateVaultData(encrypted, lastUpdateDate, stats);
    co_await log(m_context, kConversion + QStringLiteral("data updated"));
    // The server's content holds the pair now. A copy left behind is reported, not raised: the
    // migration itself succeeded.
    std::exception_ptr forgetFailure;
    // The failure is caught here so that the shared items are still marked below, and kept in a
    // pointer because reporting needs co_await, which a catch block does not allow.
    try {
        co_await pending.forget();
    } catch (...) {
        forgetFailure = std::current_exception();
    }
    if (forgetFailure) {
        co_await report(m_context, forgetFailure);
    }
    co_await apiV5Instance().markAllMigratedSharedItems(migratedIds);
    co_await log(m_context, kConversion + QStringLiteral("all shared items marked as migrated"));
}

// --- device and data ---------------------------------------------------------------------------

QCoro::Task<bool> RedEvoraV5::migrateDeviceAndDataFromV5ToV6(QString password,
                                                             AuthenticationChallenges challenges) {
    // There is no suspension between this check and setting the flag, so a second call started
    // while the first waits on a request finds the flag set and returns false.
    if (m_migrating) {
        co_return false;
    }
    m_migrating = true;
    std::exception_ptr failure;
    try {
        co_await log(m_context, QStringLiteral("[START] ") + kDeviceAndData);
        std::optional<Base64KeyPair> backupKeyPair;
        // The kind of challenge tells which format the server data has: DeviceAndPasswordChallenge
        // means it is already current and only the backup key is renewed, anything else means it
        // is still legacy and has to be converted.
        if (std::holds_alternative<DeviceAndPasswordChallenge>(challenges)) {
            backupKeyPair = co_await reencryptCurrentData(*this, password);
        } else {
            backupKeyPair = co_await convertLegacyData(*this, password);
        }

        // Made only after the data step has succeeded. A wrong master password throws there,
        // before a login key exists or a new vault has been added to the list.
        const Base64KeyPair authenticationKeyPair =
            TrelvaneCryptographyV2::generateSigningKeyPair();
        co_await step(m_context, kDeviceAndData, "Authentication Key Pair Generated Successfully");
        // The new login key is stored (with the vault) before the server learns it: announced
        // first, a failed local write would leave the device with a key it no longer holds.
        VaultListOrchestrator &registry = registryOf(m_context);
        // The returned index identifies the new vault for the rest of the run: it is used to
        // remove the vault if the server refuses the key, and to set up biometry.
        const std::int64_t index = co_await registry.addRedEvoraFromV5(
            m_description, authenticationKeyPair, *backupKeyPair);
        co_await step(m_context, kDeviceAndData, "Added New Vault In List");
        std::exception_ptr announceFailure;
        try {
            co_await apiV5Instance().migrateDeviceAuthenticationKey(
                authenticationKeyPair.publicKey());
        } catch (...) {
            announceFailure = std::current_exception();
        }
        if (announceFailure) {
            // The server still knows the legacy key only: the new vault could never log in, and
            // the legacy one stays usable for another attempt.
            std::exception_ptr cleanUpFailure;
            try {
                // Removes only what addRedEvoraFromV5 added on this device; the variant without
                // revocation is used because the server never accepted the new key.
                co_await registry.deleteRedEvoraWithoutRevocation(index);
            } catch (...) {
                cleanUpFailure = std::current_exception();
            }
            // Reported, not raised: the refused key is what the caller must learn.
            if (cleanUpFailure) {
                co_await report(m_context, cleanUpFailure);
            }
            // Goes to the outer handler, which clears the running flag before raising again. The
            // legacy entry is not marked as migrated, since that step is never reached.
            std::rethrow_exception(announceFailure);
        }
        co_await step(m_context, kDeviceAndData, "Authentication Key Migrated Successfully");

        // Comes only after the server has accepted the new login key; marked earlier, a refused
        // key would leave the user with neither entry to log in with.
        co_await m_vaultListV5.markVaultAsMigrated(m_description.id());
        co_await step(m_context, kDeviceAndData, "Vault marked as migrated");

        if (m_usedBiometry) {
            std::exception_ptr biometryFailure;
            try {
                co_await BiometryPersistor::setupBiometry(m_context, static_cast<int>(index),
                                                          password);
            } catch (...) {
                biometryFailure = std::current_exception();
            }
            // The vault is migrated by now; without biometry it still opens with its password.
            if (biometryFailure) {
                co_await report(m_context, biometryFailure);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on success and on failure alike, which is why the body's exceptions are caught and
    // held; otherwise one failed attempt would block every later one on this object.
    m_migrating = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return true;
}

// --- data only ---------------------------------------------------------------------------------

QCoro::Task<void>
RedEvoraV5::migrateDataOnlyFromV5ToV6ForV6Device(QString password,
                                                 DeviceAndPasswordChallengeV5 challenges) {
    // The caller gets no sign that nothing was done, unlike in migrateDeviceAndDataFromV5ToV6,
    // which returns false.
    if (m_migrating) {
        co_return;
    }
    m_migrating = true;
    std::exception_ptr failure;
    try {
        co_await log(m_context, QStringLiteral("[START] ") + kDataOnly);
        // The password challenge is answered with the legacy cipher because the server data is
        // still legacy, while the device challenge below is signed with the current key, since the
        // device has already moved.
        const QString passwordResponse =
            co_await TrelvaneCryptographyV1::computePasswordChallengeResponse(
                m_context, password, challenges.passwordChallenge,
                challenges.passwordDerivationSalt);
        co_await step(m_context, kDataOnly, "Password Challenge Response Computed Successfully");

        // The legacy id equals the current index for a vault made by fromDTOV6, so it can be used
        // as the key into this version's local storage. For an ordinary legacy vault it would not
        // name a current entry.
        const int index = static_cast<int>(m_description.id());
        LocalStorage &storage = LocalStorage::of(m_context);
        const std::optional<StoredKeyPair> keys =
            co_await storage.deviceAuthenticationKeyPairs->get(index);
        if (!keys) {
            throw std::runtime_error("The vault's device authentication key pair is missing");
        }
        co_await step(m_context, kDataOnly, "Authentication Key Pair Fetched Successfully");
        const QString deviceResponse = TrelvaneCryptographyV2::signWithPrivateKey(
            challenges.deviceChallenge, keys->privateKey);
        co_await step(m_context, kDataOnly, "Device Challenge Response Computed Successfully");

        // Makes the client itself, so initVaultForDeviceAndDataMigration is not needed on this
        // path. It replaces any client set before, and the conversion below sends its requests
        // through this one and the session it gets from authenticate.
        m_api = std::make_unique<RedEvoraApiV5>(m_context, m_description.serverUrl(),
                                                m_description.email(), m_description.deviceId());
        co_await m_api->authenticate(passwordResponse, deviceResponse);
        co_await step(m_context, kDataOnly, "Authentication Successful");

        ProDataResponseV5 data = co_await m_api->getVaultData();
        co_await step(m_context, kDataOnly, "Vault Data Fetched Successfully");
        DecryptionResult opened = co_await TrelvaneCryptographyV1::decryptStringWithPasswordOrThrow(
            m_context, data.encryptedData, password);
        Json content =
            co_await openedOrWrongPassword(m_context, opened, kDataOnly, "Vault Data Bad Password",
                                           "Vault Data Decrypted Successfully");

        const Base64KeyPair backupKeyPair = TrelvaneCryptographyV2::generateEncryptionKeyPair();
        StoredKeyPair storedBackupKeyPair{backupKeyPair.publicKey(), backupKeyPair.privateKey()};
        // Stored before the conversion sends anything, so that by the time the server holds a
        // password sealed to this key, the device already has the private half that opens it.
        co_await storage.devicePasswordBackupKeyPairs->set(index, std::move(storedBackupKeyPair));
        co_await step(m_context, kDataOnly, "Password Backup Key Pair Generated Successfully");

        // Completes the work for this path: no vault is added to the list and no legacy entry is
        // marked, because the vault is already enrolled in this version.
        co_await _migrateVaultDataFromV5ToV6(password, std::move(content),
                                             std::move(data.sharedItems), data.lastUpdateDate,
                                             backupKeyPair);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reported here rather than in the handler, where co_await is not allowed. The flag is still
    // set during the report, so another run cannot start until it is done.
    if (failure) {
        co_await report(m_context, failure);
    }
    m_migrating = false;
    // Written after a failed run too, so this breadcrumb shows that the run is over and not that
    // it succeeded.
    co_await log(m_context, QStringLiteral("[END] ") + kDataOnly);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace trelvane
