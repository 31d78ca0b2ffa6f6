#pragma once
// Devices of one personal vault, each an engine with its own context and data folder, talking to
// the personal-sync stand-in over loopback HTTP; items are made by queueing their events.

#include "../perso_vault/perso_vault_test_support.h"

#include "api/trelvane_api.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "utils/trelvane_password_generator.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>

namespace trelvane::perso_sync_test {

using perso_vault_test::Device;
using trelvane::testing::await;

inline const QString kPassword = QStringLiteral("pa55word");

struct SyncDevice : Device {
    std::shared_ptr<TrelvaneApi> api;
    std::unique_ptr<PersoVaultOrchestrator> vault;

    explicit SyncDevice(const QUrl &server)
        : api(std::make_shared<TrelvaneApi>(*context, AppFlavor::prod, QStringLiteral("7.1.0"),
                                            server)) {
        context->registry().registerSingleton(api);
    }

    RawPersoVaultContent &content() { return vault->content(); }
    const PersoVaultMetadata &metadata() { return content().metadata; }
    SyncState::Kind indicator() { return synchronizationState(*context).value().kind(); }
};

inline DeviceAdditionEvent::Fields deviceAddition(std::int64_t index) {
    return {.deviceIndex = index,
            .name = QStringLiteral("Device %1").arg(index),
            .appVersion = QStringLiteral("7.1.0"),
            .date = DateTime::now()};
}

// A new vault on device 1, not registered yet, its own addition queued.
inline void createVault(SyncDevice &device) {
    RawPersoVaultContent content;
    content.metadata = PersoVaultMetadata(
        {.currentDeviceIndex = 1,
         .syncID = std::nullopt,
         .syncAuthCode = TrelvanePasswordGenerator::generateSecureRandomString(32),
         .syncKey = QString::fromLatin1(
             TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64()),
         .lastElementIndex = -1});
    content.eventQueue.append(TrelvaneEvent::addDevice(deviceAddition(1)));
    device.vault = device.Device::vault();
    device.vault->_loadContent(std::move(content), kPassword, QString());
}

// Another device of `origin`'s (registered) vault under `deviceIndex`, its addition queued.
inline void joinVault(SyncDevice &device, SyncDevice &origin, std::int64_t deviceIndex) {
    const PersoVaultMetadata &from = origin.metadata();
    RawPersoVaultContent content;
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = deviceIndex,
                                           .syncID = from.syncID(),
                                           .syncAuthCode = from.syncAuthCode(),
                                           .syncKey = from.syncKey(),
                                           .lastElementIndex = -1});
    content.eventQueue.append(TrelvaneEvent::addDevice(deviceAddition(deviceIndex)));
    device.vault = device.Device::vault();
    device.vault->_loadContent(std::move(content), kPassword, QString());
}

// One device synchronisation as an operation runs it: under the vault's operation lock.
inline QCoro::Task<void> synchronise(PersoVaultOrchestrator &vault) {
    const auto guard = co_await vault.acquireOperationLock();
    co_await vault._launchDeviceSynchro();
}
inline void sync(SyncDevice &device) {
    await(synchronise(*device.vault));
}

inline QString addFolder(SyncDevice &device, const QString &name) {
    const QString id = device.vault->_nextElementID();
    device.vault->_queueEvent(perso_vault_test::folder(id, name));
    return id;
}

inline QString addAccount(SyncDevice &device, const QString &name) {
    const QString id = device.vault->_nextElementID();
    device.vault->_queueEvent(perso_vault_test::account(id, name));
    return id;
}

// The folded state in short: folders and accounts with their names, parents and logins.
inline QStringList stateSummary(SyncDevice &device) {
    const auto state = device.vault->initWithEvents();
    QStringList lines;
    for (const FolderState &folder : state->folders()) {
        lines << "folder " + folder.id() + " " + folder.name() + " in " + folder.parentID();
    }
    for (const InternetAccountState &account : state->internetAccounts()) {
        lines << "account " + account.id() + " " + account.name() + " in " + account.parentID() +
                     " login " + account.login();
    }
    for (const DeviceDTO &added : state->devices()) {
        lines << "device " + added.toString();
    }
    return lines;
}

inline QStringList texts(const QList<TrelvaneEvent> &events) {
    QStringList out;
    for (const TrelvaneEvent &event : events) {
        out << event.toString();
    }
    return out;
}

// The vault file's content, decrypted with the master password.
inline RawPersoVaultContent contentOnDisk(SyncDevice &device) {
    const std::optional<PersoDataFileContent> file = await(device.vault->_readDataFile());
    if (!file) {
        throw std::runtime_error("no vault file");
    }
    const DecryptionResult opened =
        await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent, kPassword));
    if (!opened.authenticationSuccess() || !opened.value()) {
        throw std::runtime_error("the vault file does not open");
    }
    return RawPersoVaultContent::fromJsonString(opened.value()->toStdString(), {});
}

// A folder creation whose name nests deeper than any event may: the server stores it as it stores
// anything, the devices cannot hold it.
inline QString tooDeepEventText() {
    std::string nested;
    for (int depth = 0; depth < 4000; ++depth) {
        nested += '[';
    }
    for (int depth = 0; depth < 4000; ++depth) {
        nested += ']';
    }
    return QString::fromStdString(R"({"T":"addFolder","elId":"9_9","name":)" + nested + "}");
}

inline int reportsContaining(const SyncDevice &device, const QString &text) {
    return static_cast<int>(
        std::count_if(device.reporter->reports.cbegin(), device.reporter->reports.cend(),
                      [&](const QString &report) { return report.contains(text); }));
}

} // namespace trelvane::perso_sync_test
