// Transfer codes of a personal vault, and the pairing of a new device.
#include "features/perso_vault/perso_vault_orchestrator.h"

#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/perso_vault/utils/event_log_members.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"

namespace trelvane {

namespace {

// A vault's server identity is what a transfer is filed under.
const QString &registeredSyncID(const PersoVaultMetadata &metadata) {
    if (!metadata.syncID()) {
        throw StateError("the vault is not registered on the synchronisation server");
    }
    return *metadata.syncID();
}

// Pairing data is the content of one vault: an entry that is not an event means it is not.
void refuseUnreadableEntry(const QString &problem) {
    throw JsonReadError("eventList", problem.toStdString());
}

} // namespace

QCoro::Task<PhysicalDataTransferDTO>
PersoVaultOrchestrator::_generatePhysicalDataTransferDTO(QString payload,
                                                         PhysicalDataTransferType type) {
    const PersoVaultMetadata metadata = content().metadata;
    QString syncID = registeredSyncID(metadata);
    co_return co_await PhysicalTransferMethods::makePhysicalDataTransfer(
        m_context, std::move(payload), type, std::move(syncID), metadata.syncAuthCode(),
        metadata.currentDeviceIndex());
}

QCoro::Task<PhysicalDataTransferDTO> PersoVaultOrchestrator::generateDevicePairingCode() {
    const Session session = unlockedSession();
    // A vault created offline has no server identity until registered.
    co_await _ensureVaultServerRegistration();
    PersoVaultOrchestrator &vault = session.check();
    (void)registeredSyncID(vault.content().metadata);
    // The whole content, queue included; the new device reads only the log and the metadata.
    QString json = QString::fromStdString(vault.content().toJsonString());
    QString password = vault.m_masterPassword.value_or(QString());
    const QString encrypted = co_await TrelvaneCryptographyV2::encryptWithPassword(
        std::move(json), std::move(password), false, derivationLimitsOf(vault.m_context));
    co_return co_await session.check()._generatePhysicalDataTransferDTO(
        encrypted, PhysicalDataTransferType::devicePairing);
}

QCoro::Task<DevicePairingDataToTransfer>
PersoVaultOrchestrator::decryptPairingDataWithPassword(QString encryptedVault, QString password) {
    const DecryptionResult result = co_await TrelvaneCryptographyV2::decryptWithPassword(
        std::move(encryptedVault), std::move(password));
    if (!result.authenticationSuccess() || !result.value()) {
        throw DecryptionException(traceHere());
    }
    Json object = json::parseDecrypted(result.value()->toStdString());
    if (!object.is_object()) {
        throw JsonReadError({}, "the paired vault is not a JSON object");
    }
    // The source's unsent events ("eventQueue") are not taken: they come through the server.
    const PersoVaultMetadata metadata =
        PersoVaultMetadata::fromJson(json::requireObjectMember(object, "metadata"));
    EventLog events = vault_json::takeEventList(object, refuseUnreadableEntry);
    co_return DevicePairingDataToTransfer{.syncID = registeredSyncID(metadata),
                                          .syncAuthCode = metadata.syncAuthCode(),
                                          .syncKey = metadata.syncKey(),
                                          .eventList = std::move(events)};
}

QCoro::Task<DevicePairingDataToTransfer>
PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(QString encryptedVault) {
    co_return co_await decryptPairingDataWithPassword(std::move(encryptedVault),
                                                      noPasswordMasterPassword());
}

} // namespace trelvane
