#pragma once
// Vaults that entrust backups to each other through the personal-sync stand-in: the owner's
// vault holds a device, its master password and a password backup key as a real vault does, and
// its file carries a backup line that the key opens.

#include "../perso_vault_contacts/contacts_test_support.h"
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "api/local_persistors/simple_storage.h"
#include "features/perso_vault/perso_vault_recovery.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"

namespace trelvane::backups_test {

using contacts_test::User;
using trelvane::testing::await;

// Keeps the log lines the engine writes, which the recording reporter drops.
class LoggingReporter : public trelvane::testing::RecordingReporter {
  public:
    QCoro::Task<void> addLog(QString line) override {
        logs << line;
        co_return;
    }
    QStringList logs;
};

inline constexpr const char *kOwnerPassword = "pa55word";

struct Owner : User {
    QString backupKey =
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
    std::shared_ptr<LoggingReporter> logs = std::make_shared<LoggingReporter>();

    // Device 1 with the owner's password and a backup key, synchronised and written.
    explicit Owner(const QUrl &server) : User(server) {
        context->registry().registerSingleton<ErrorReporter>(logs);
        const QString password = QString::fromLatin1(kOwnerPassword);
        vault->_queueEvent(TrelvaneEvent::addDevice({.deviceIndex = 1,
                                                     .name = QStringLiteral("Laptop"),
                                                     .appVersion = QStringLiteral("7.1.0"),
                                                     .date = DateTime::now()}));
        vault->_queueEvent(
            TrelvaneEvent::generatePasswordBackupKey({.passwordBackupKey = backupKey}));
        vault->_queueEvent(TrelvaneEvent::updateMasterPassword(
            {.deviceIndex = 1, .masterPwd = password, .date = DateTime::now()}));
        vault->_setEncryptedMasterPasswordBackup(TrelvaneCryptographyV2::encryptWithSecretKey(
            password, QByteArray::fromBase64(backupKey.toLatin1())));
        await(vault->launchDeviceSynchroThenRefreshState());
        await(vault->_persist());
    }

    // Re-arms the once-per-device refresh of what contacts hold.
    void forgetForcedBackupRefresh() {
        await(LocalStorage::of(*context).settings->set(
            SimpleStorage::buildKeyForVault(1, QStringLiteral("HAS_FORCED_BACKUP_UPDATES")),
            false));
    }

    TrelvaneCorePasswordRecoveryMethods recovery() {
        PersoVaultOrchestrator *held = vault.get();
        return TrelvaneCorePasswordRecoveryMethods(
            *context, [held](std::int64_t index) -> std::shared_ptr<PersoVaultOrchestrator> {
                if (index != held->vaultIndex()) {
                    throw std::out_of_range("no vault of that index");
                }
                return std::shared_ptr<PersoVaultOrchestrator>(held, [](auto *) {});
            });
    }
};

// A device of the same user that holds nothing yet, talking to the same server.
struct FreshDevice : perso_vault_test::Device {
    std::shared_ptr<TrelvaneApi> api;
    explicit FreshDevice(const QUrl &server)
        : api(std::make_shared<TrelvaneApi>(*context, AppFlavor::prod, QStringLiteral("7.1.0"),
                                            server)) {
        context->registry().registerSingleton(api);
    }
};

// What a transfer code carries, fetched as the receiving device does.
inline QString transferPayload(CoreContext &context, const PhysicalDataTransferDTO &code,
                               PhysicalDataTransferType type) {
    return await(PhysicalTransferMethods::checkPhysicalDataTransferCode(
        context, code.physicalTransferCodes(), type));
}

} // namespace trelvane::backups_test
