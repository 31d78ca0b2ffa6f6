#pragma once
// Devices of personal vaults talking to one personal-sync stand-in over loopback HTTP, and a
// vault already registered there with events the server accepted.

#include "api/local_persistors/local_storage.h"
#include "api/trelvane_api.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/core/perso_vault/perso_vault_test_support.h"

#include <QDir>
#include <QFile>

namespace trelvane::pairing_test {

using perso_vault_test::Device;
using trelvane::testing::await;

// A device whose engine reaches the stand-in.
struct SyncedDevice : Device {
    std::shared_ptr<TrelvaneApi> api;

    explicit SyncedDevice(const QUrl &server)
        : api(std::make_shared<TrelvaneApi>(*context, AppFlavor::prod, "7.1.0", server)) {
        context->registry().registerSingleton(api);
        // Reports and log lines go to the daily log, as in the application, to be read back.
        context->registry().registerSingleton<ErrorReporter>(
            LocalStorage::of(*context).errorReporter);
    }

    // Every line of the daily logs, reports included: where no secret may appear.
    QString logsAndReports() {
        QString all;
        const QDir folder(await(TrelvaneFiles::filesDir(*context)));
        for (const QString &name : folder.entryList({"*.log"}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                all += QString::fromUtf8(file.readAll());
            }
        }
        return all;
    }
};

inline const QString kBackupKey = QStringLiteral("cGFzc3dvcmQtYmFja3VwLWtleS1vZi0zMi1ieXRlcyE=");

inline TrelvaneEvent backupKeyEvent(const QString &key = kBackupKey) {
    return TrelvaneEvent::generatePasswordBackupKey({.passwordBackupKey = key});
}

inline TrelvaneEvent deviceAdded(std::int64_t index) {
    return TrelvaneEvent::addDevice({.deviceIndex = index,
                                     .name = "host",
                                     .appVersion = "7.1.0",
                                     .date = perso_vault_test::at(1)});
}

// The events of a vault, encrypted with its sync key as the devices upload them.
inline QList<EncryptedEventQueueItem> encryptedQueue(const QList<TrelvaneEvent> &events,
                                                     const QString &syncKey) {
    QList<EncryptedEventQueueItem> queue;
    for (qsizetype i = 0; i < events.size(); ++i) {
        queue.append(EncryptedEventQueueItem(
            i, TrelvaneCryptographyV2::encryptWithSecretKey(
                   QString::fromStdString(EncryptedEvent::payloadOf(events[i])),
                   QByteArray::fromBase64(syncKey.toLatin1()))));
    }
    return queue;
}

// A vault registered on the stand-in whose log holds `events`, accepted by the server (as
// device 1 would have uploaded them); its content as device 1 holds it.
inline RawPersoVaultContent registeredVault(TrelvaneApi &api, const QList<TrelvaneEvent> &events) {
    RawPersoVaultContent content;
    const QString authCode = "auth-code-of-the-paired-vault";
    const QString syncKey =
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
    const QString syncId = await(api.getVaultSyncID(authCode));
    const auto indexes =
        await(api.updatePersoVaultEvents(syncId, authCode, 1, encryptedQueue(events, syncKey), {}));
    for (const auto &[tempId, index] : indexes) {
        content.eventList.emplace(index, events[tempId]);
    }
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                           .syncID = syncId,
                                           .syncAuthCode = authCode,
                                           .syncKey = syncKey,
                                           .lastElementIndex = 5});
    return content;
}

// The outcome of an operation as a short text: "ok", or the error met.
template <class Operation> std::string outcomeOf(Operation &&operation) {
    try {
        operation();
        return "ok";
    } catch (const OtherAPIException &e) {
        return "OtherAPIException(" + e.error().value_or("").toStdString() + ")";
    } catch (const TrelvaneCoreException &e) {
        return e.typeName();
    } catch (const std::out_of_range &) {
        return "out_of_range";
    } catch (const StateError &) {
        return "StateError";
    }
}

} // namespace trelvane::pairing_test
