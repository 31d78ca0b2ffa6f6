// New controllers for new personal vaults: an empty vault, a paired device's copy, a vault
// restored from a contact's data backup, and the two builders of the migration.
#include "features/perso_vault/perso_vault_orchestrator.h"

#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/sync_notifier/sync_state.h"
#include "features/vault_list/local_vault_data.h"
#include "utils/app_version.h"
#include "utils/core_context.h"
#include "utils/data_folder.h"
#include "utils/device_metadata.h"
#include "utils/text_conversions.h"
#include "utils/trelvane_password_generator.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace trelvane {

namespace {

constexpr int kSyncAuthCodeLength = 22;
constexpr qsizetype kSyncKeyLength = 32;

// The name and version an "addDevice" event of this device carries.
struct ThisDevice {
    QString name;
    QString appVersion;

    TrelvaneEvent additionEvent(std::int64_t deviceIndex) const {
        return TrelvaneEvent::addDevice({.deviceIndex = deviceIndex,
                                         .name = name,
                                         .appVersion = appVersion,
                                         .date = DateTime::now()});
    }
};

QCoro::Task<ThisDevice> readThisDevice() {
    const DeviceMetadata metadata = co_await getWindowsDeviceMetadata(nullptr, getIsStoreApp());
    QString version = co_await getAppVersion();
    co_return ThisDevice{metadata.deviceName, std::move(version)};
}

// 32 random bytes in standard Base64.
QString newBase64Key() {
    return QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
}

// A vault's fresh secrets, made in this order: the server auth code, the password backup key,
// the sync key.
struct NewVaultSecrets {
    QString syncAuthCode =
        TrelvanePasswordGenerator::generateSecureRandomString(kSyncAuthCodeLength);
    QString passwordBackupKey = newBase64Key();
    QString syncKey = newBase64Key();

    // The content of a new vault of device 1: its first event makes its password backup key.
    RawPersoVaultContent firstContent(OptionalText syncID) const {
        RawPersoVaultContent content;
        content.eventQueue = {
            TrelvaneEvent::generatePasswordBackupKey({.passwordBackupKey = passwordBackupKey})};
        content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                               .syncID = std::move(syncID),
                                               .syncAuthCode = syncAuthCode,
                                               .syncKey = syncKey,
                                               .lastElementIndex = -1});
        return content;
    }
};

// The key of the last "generatePasswordBackupKey" of the log; StateError "No element" when there
// is none.
QString lastPasswordBackupKey(const EventLog &log) {
    const QString *key = nullptr;
    for (const auto &[index, event] : log) {
        if (const auto *generated = event.as<PasswordBackupKeyGenerationEvent>()) {
            key = &generated->passwordBackupKey();
        }
    }
    if (!key) {
        throw StateError("No element");
    }
    return *key;
}

// The vault file's second line: the master password under the password backup key.
QString encryptedMasterPasswordBackup(const QString &masterPassword,
                                      const QString &passwordBackupKey) {
    return TrelvaneCryptographyV2::encryptWithSecretKey(
        masterPassword, QByteArray::fromBase64(passwordBackupKey.toLatin1()));
}

std::unique_ptr<PersoVaultOrchestrator> newController(CoreContext &context,
                                                      PersoVaultPublicDescription description,
                                                      RawPersoVaultContent content,
                                                      QString masterPassword,
                                                      const QString &passwordBackupKey) {
    auto vault = PersoVaultOrchestrator::virgin(context, std::move(description));
    QString backupLine = encryptedMasterPasswordBackup(masterPassword, passwordBackupKey);
    vault->_loadContent(std::move(content), std::move(masterPassword), std::move(backupLine));
    return vault;
}

// The events of a vault on the server that `syncKey` authenticates, by index; the others are
// dropped without a word (they belong to another key).
QCoro::Task<EventLog> authenticatedServerEvents(CoreContext &context, QString syncID,
                                                QString syncAuthCode, const QString &syncKey) {
    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    const QList<ServerEventResponse> events =
        co_await api->getAllPersoVaultEvents(std::move(syncID), std::move(syncAuthCode));
    const QByteArray key = QByteArray::fromBase64(syncKey.toLatin1());
    const ReadProblemSink report = reportReadProblemsTo(context.registry().tryGet<ErrorReporter>());
    EventLog log;
    for (const ServerEventResponse &encrypted : events) {
        const DecryptionResult result =
            TrelvaneCryptographyV2::decryptWithSecretKey(encrypted.encryptedData(), key);
        if (!result.authenticationSuccess() || !result.value()) {
            continue;
        }
        std::optional<TrelvaneEvent> event = EventListSerializer::eventFromText(
            encrypted.eventIndex(), result.value()->toStdString(), report);
        if (event) {
            log.insert_or_assign(encrypted.eventIndex(), std::move(*event));
        }
    }
    co_return log;
}

// The index this device takes in a paired vault. The snapshot of the code may lack devices that
// joined since it was taken (another device paired meanwhile); they are on the server, so its
// events count too. Unreachable, the snapshot alone decides.
QCoro::Task<std::int64_t> pairedDeviceIndex(CoreContext &context,
                                            const DevicePairingDataToTransfer &data) {
    std::int64_t index = nextDeviceIndex(data.eventList);
    std::optional<EventLog> server;
    try {
        server = co_await authenticatedServerEvents(context, data.syncID, data.syncAuthCode,
                                                    data.syncKey);
    } catch (const std::exception &) {
        server.reset();
    }
    if (server) {
        index = std::max(index, nextDeviceIndex(*server));
    }
    co_return index;
}

// The end of a pairing or a restoration: written, then fully synchronised inside the indicator,
// whose failure is recorded there and never fails the creation; the run rebuilds the state.
QCoro::Task<void> persistAndSynchronise(PersoVaultOrchestrator &vault) {
    vault._rebuildFullState();
    co_await vault._persist();
    co_await vault.launchFullSynchro();
}

} // namespace

QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>>
PersoVaultOrchestrator::createViriginVault(CoreContext &context,
                                           PersoVaultPublicDescription description) {
    co_await clearAllLocalVaultData(context, description.index());
    const ThisDevice device = co_await readThisDevice();
    const NewVaultSecrets secrets;

    // Made on this device alone: the person waits on no server (an unreachable one held the
    // creation for as long as its name took to fail). The first synchronisation registers it,
    // the one the vault screen starts when the new vault opens.
    RawPersoVaultContent content = secrets.firstContent(OptionalText());
    content.eventQueue.append(device.additionEvent(1));
    auto vault = newController(context, std::move(description), std::move(content),
                               noPasswordMasterPassword(), secrets.passwordBackupKey);
    vault->_rebuildFullState();
    co_await vault->_persist();
    co_return vault;
}

QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>>
PersoVaultOrchestrator::createPersoVaultFromPairingData(CoreContext &context,
                                                        PersoVaultPublicDescription description,
                                                        DevicePairingDataToTransfer pairingData,
                                                        std::optional<QString> password) {
    co_await clearAllLocalVaultData(context, description.index());
    const ThisDevice device = co_await readThisDevice();
    const QString passwordBackupKey = lastPasswordBackupKey(pairingData.eventList);
    const std::int64_t deviceIndex = co_await pairedDeviceIndex(context, pairingData);

    RawPersoVaultContent content;
    content.eventList = std::move(pairingData.eventList);
    content.eventQueue = {device.additionEvent(deviceIndex)};
    // Element ids carry the device index: this device's counter starts afresh.
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = deviceIndex,
                                           .syncID = pairingData.syncID,
                                           .syncAuthCode = pairingData.syncAuthCode,
                                           .syncKey = pairingData.syncKey,
                                           .lastElementIndex = -1});
    auto vault = newController(context, std::move(description), std::move(content),
                               password.value_or(noPasswordMasterPassword()), passwordBackupKey);
    co_await persistAndSynchronise(*vault);
    co_return vault;
}

QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>> PersoVaultOrchestrator::restorePersoVault(
    CoreContext &context, PersoVaultPublicDescription description, QString syncKey,
    QString syncAuthCode, DataBackupToRestore backup, QString password) {
    co_await clearAllLocalVaultData(context, description.index());
    EventLog events =
        co_await authenticatedServerEvents(context, backup.contactSyncID(), syncAuthCode, syncKey);
    const std::int64_t deviceIndex = nextDeviceIndex(events);
    const ThisDevice device = co_await readThisDevice();
    const QString passwordBackupKey = lastPasswordBackupKey(events);

    RawPersoVaultContent content;
    content.eventList = std::move(events);
    content.eventQueue = {device.additionEvent(deviceIndex)};
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = deviceIndex,
                                           .syncID = backup.contactSyncID(),
                                           .syncAuthCode = std::move(syncAuthCode),
                                           .syncKey = std::move(syncKey),
                                           .lastElementIndex = -1});
    auto vault = newController(context, std::move(description), std::move(content),
                               std::move(password), passwordBackupKey);
    co_await persistAndSynchronise(*vault);
    co_return vault;
}

QCoro::Task<std::unique_ptr<PersoVaultOrchestrator>> PersoVaultOrchestrator::createMigrationVault(
    CoreContext &context, std::int64_t deviceIndex, QString masterPassword,
    std::int64_t nextElementNumber, QString syncAuthCode, QString syncID, QString legacyKey,
    PersoVaultPublicDescription description) {
    co_await clearAllLocalVaultData(context, description.index());
    const QString passwordBackupKey = newBase64Key();
    const QByteArray legacy = safeBase64Decode(legacyKey);
    if (legacy.size() < kSyncKeyLength) {
        throw std::out_of_range("the legacy key is shorter than a sync key");
    }
    const QString syncKey = QString::fromLatin1(legacy.first(kSyncKeyLength).toBase64());

    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    co_await api->v5MigratePersoVault(syncID, syncAuthCode);

    RawPersoVaultContent content;
    // The migration adds the old vault's devices itself.
    content.eventQueue = {
        TrelvaneEvent::generatePasswordBackupKey({.passwordBackupKey = passwordBackupKey})};
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = deviceIndex,
                                           .syncID = std::move(syncID),
                                           .syncAuthCode = std::move(syncAuthCode),
                                           .syncKey = syncKey,
                                           .lastElementIndex = nextElementNumber - 1});
    co_return newController(context, std::move(description), std::move(content),
                            std::move(masterPassword), passwordBackupKey);
}

QCoro::Task<std::pair<std::unique_ptr<PersoVaultOrchestrator>, QString>>
PersoVaultOrchestrator::createViriginVaultForMigration(CoreContext &context,
                                                       PersoVaultPublicDescription description,
                                                       QString masterPassword) {
    co_await clearAllLocalVaultData(context, description.index());
    const NewVaultSecrets secrets;
    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    const QString syncID = co_await api->getVaultSyncID(secrets.syncAuthCode);

    // No "addDevice": the migration adds the old vault's devices itself.
    auto vault = newController(context, std::move(description), secrets.firstContent(syncID),
                               std::move(masterPassword), secrets.passwordBackupKey);
    co_return std::pair{std::move(vault), syncID};
}

} // namespace trelvane
