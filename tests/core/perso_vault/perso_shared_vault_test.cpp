/*
 * Runs shared vaults through their life inside a personal vault: creation with the first queued
 * events, members and owners worked out from the events, the encrypted file, damaged files,
 * locking and removal. An orchestrator is either created ready for use or built empty and filled
 * by initFromFile; before that, reading its content throws. Log and queue are read together, so a
 * change still waiting in the queue already counts, except when files are cleaned up, where only
 * drops in the log do. The personal vault builds its own orchestrators from its events and the
 * files on the device, so a test has to write those files first.
 */
#include "api/local_persistors/file_io.h"
#include "api/trelvane_api.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_shared_vault/perso_shared_vault_orchestrator.h"
#include "features/perso_vault/utils/state_error.h"
#include "perso_vault_test_support.h"
#include "testing/personal_sync/personal_sync_stand_in.h"

#include <QFile>
#include <gtest/gtest.h>

namespace trelvane::perso_vault_test {
using trelvane::testing::await;

namespace {

// Keys are handed around as base64 text; the tests that encrypt or decrypt directly have to decode
// them first.
QString newKey() {
    return QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
}

// Reduces events to their kind names, so that a test can compare which events exist and in what
// order without their contents.
QStringList kinds(const QList<TrelvaneEvent> &events) {
    QStringList out;
    for (const auto &event : events) {
        out << QString(event.kindName());
    }
    return out;
}

// An orchestrator without content, for the same member "sync-1" as the created ones. Call
// initFromFile before reading anything from it.
std::shared_ptr<PersoSharedVaultOrchestrator> fresh(Device &device, const QString &localId,
                                                    const QString &key) {
    return std::make_shared<PersoSharedVaultOrchestrator>(*device.context, 1, localId, "server-sv",
                                                          key, "sync-1", "auth-code", 2);
}

} // namespace

TEST(PersoSharedVaultTest, ACreatedSharedVaultQueuesItsFirstEvents) {
    Device device;
    // No name is given here. The queue then starts with sharedVaultSetUniqueElement and the name
    // edition carries "-" as a placeholder; with a name, as further down, the first event is left
    // out.
    auto single = PersoSharedVaultOrchestrator::create(
        *device.context, 1, "sync-1", "auth", "1_5", "server-sv", newKey(), std::nullopt, "Me", 2);
    EXPECT_EQ(kinds(single->allSharedVaultEvents()),
              (QStringList{"sharedVaultSetUniqueElement", "sharedVaultEditName",
                           "sharedVaultAddRecipient"}));
    EXPECT_EQ(single->rawContent().eventQueue[1].as<SharedVaultNameEditionEvent>()->name(), "-");
    EXPECT_TRUE(single->isInitialized());
    EXPECT_TRUE(single->isOwner());
    EXPECT_EQ(single->myRecipientIndex(), 1);
    // The id joins the member's recipient index, the 2 passed as last argument, and a counter that
    // goes up with each call: 1_2_0, then 1_2_1.
    EXPECT_EQ(single->nextSharedElementID(), "1_2_0");
    EXPECT_EQ(single->nextSharedElementID(), "1_2_1");

    auto named = PersoSharedVaultOrchestrator::create(*device.context, 1, "sync-1", "auth", "1_6",
                                                      "server-sv", newKey(), "Family", "Me", 2);
    EXPECT_EQ(kinds(named->allSharedVaultEvents()),
              (QStringList{"sharedVaultEditName", "sharedVaultAddRecipient"}));
    EXPECT_EQ(named->recipients().size(), 1);
}

TEST(PersoSharedVaultTest, MembersOwnersAndRecipientIndexesFollowTheEvents) {
    Device device;
    auto vault = fresh(device, "1_5", newKey());
    // Before the file is read there is neither content nor an own index, and both raise
    // UnsetFieldError rather than returning an empty value.
    EXPECT_THROW((void)vault->rawContent(), UnsetFieldError);
    EXPECT_THROW((void)vault->myRecipientIndex(), UnsetFieldError);
    await(vault->initFromFile()); // no file: an empty shared vault
    // Loading an empty shared vault is not enough to hand out an index: with no recipient event
    // yet, this raises StateError.
    EXPECT_THROW((void)vault->_nextRecipientIndex(), StateError);

    // The events are written straight into the log and queue, so the recipient list has to be
    // refreshed by hand below before the results are read.
    auto &log = vault->rawContent().eventList;
    using E = TrelvaneEvent;
    log.emplace(0, E::sharedVaultAddRecipient({.idx = 1, .serverId = "sync-x", .name = "Creator"}));
    log.emplace(1, E::sharedVaultAddRecipient({.idx = 2, .serverId = "sync-1", .name = "Me"}));
    log.emplace(2,
                E::sharedVaultAddRecipient({.idx = 5, .serverId = "sync-1", .name = "Me again"}));
    log.emplace(3, E::removeSharedVaultOwnership({.idx = 1}));
    // Index 3 never joins as a recipient, yet the ownership given to it is kept in the owner set.
    log.emplace(4, E::giveSharedVaultOwnership({.idx = 3}));
    log.emplace(5, E::giveSharedVaultOwnership({.idx = 5}));
    vault->rawContent().eventQueue = {E::sharedVaultRemoveRecipient({.idx = 5})};
    vault->_refreshVaultRecipientList();

    // "sync-1" joined as 2 and again as 5. The later entry decides the own index, even though the
    // queue already removes recipient 5.
    EXPECT_EQ(vault->myRecipientIndex(), 5);
    EXPECT_EQ(vault->ownerIndexes(), (QSet<std::int64_t>{3, 5})); // a removed member stays owner
    // Recipients 1 and 2 are left once 5 is removed, so the entry at position 1 is "Me" with index
    // 2.
    ASSERT_EQ(vault->recipients().size(), 2);
    EXPECT_EQ(vault->recipients()[1].name(), "Me");
    EXPECT_TRUE(vault->isOwner());
    EXPECT_FALSE(vault->isRecipientOwner(1));
    // The removed member's index is not given again.
    EXPECT_EQ(vault->_nextRecipientIndex(), 6);
}

TEST(PersoSharedVaultTest, TheFileRoundTripsEncryptedWithTheSharedVaultKey) {
    Device device;
    const QString key = newKey();
    auto created = PersoSharedVaultOrchestrator::create(*device.context, 1, "sync-1", "auth-code",
                                                        "1_5", "server-sv", key, "Family", "Me", 2);
    // Placed in the log, while the creation events sit in the queue, so that the file has to carry
    // both. The id taken next moves the counter from -1 to 0, which is the value expected at the
    // end of the file.
    created->rawContent().eventList.emplace(4, folder("1_2_9", "In log"));
    (void)created->nextSharedElementID();
    await(created->_persistSharedVault());

    const QString text = QString::fromUtf8(readWholeFile(device.file("vault1.sharedVault1_5.txt")));
    // Decrypts the file without the orchestrator, which pins down its format: the whole file is
    // one encrypted text, and the JSON inside starts with the log and ends with the counter.
    const auto opened =
        TrelvaneCryptographyV2::decryptWithSecretKey(text, QByteArray::fromBase64(key.toLatin1()));
    ASSERT_TRUE(opened.authenticationSuccess());
    EXPECT_TRUE(opened.value()->startsWith(R"({"eventList":{"4":{"elId":"1_2_9")"));
    EXPECT_TRUE(opened.value()->endsWith(R"(],"lastElementIndex":0})"));

    // The key is read leniently, as every member stores it.
    auto loaded = fresh(device, "1_5", " " + key + "\n");
    await(loaded->initFromFile());
    EXPECT_FALSE(loaded->isDamaged());
    EXPECT_EQ(loaded->allSharedVaultEvents(), created->allSharedVaultEvents());
    EXPECT_EQ(loaded->rawContent().lastElementIndex, 0);
    // The own index is not passed in; it is found again by matching "sync-1" against the loaded
    // recipient events.
    EXPECT_EQ(loaded->myRecipientIndex(), 1);
    EXPECT_TRUE(loaded->isOwner());

    // A file without counter starts it at -1.
    writeWholeFile(
        device.file("vault1.sharedVault1_6.txt"),
        TrelvaneCryptographyV2::encryptWithSecretKey(
            R"({"eventQueue":[{"idx":3,"serverId":"sync-1","name":"Me","T":"sharedVaultAddRecipient"}]})",
            QByteArray::fromBase64(key.toLatin1()))
            .toUtf8());
    auto withoutCounter = fresh(device, "1_6", key);
    await(withoutCounter->initFromFile());
    // The 3 is the recipient index from the queued event, and the counter's first step from -1
    // gives 0.
    EXPECT_EQ(withoutCounter->nextSharedElementID(), "3_2_0");

    // Once detached, an orchestrator refuses to write, so work still running after a lock cannot
    // put the file back.
    created->detach();
    EXPECT_THROW(await(created->_persistSharedVault()), VaultLockedException);
}

TEST(PersoSharedVaultTest, ADamagedFileIsReportedAndLeftOutWhileTheVaultOpens) {
    Device device;
    const QString key = newKey();
    auto good = PersoSharedVaultOrchestrator::create(*device.context, 1, "sync-1", "auth-code",
                                                     "1_5", "server-sv", key, "Family", "Me", 1);
    good->addEvent(account("1_1_0", "Shared account"));
    // The personal vault below opens this shared vault from its file, so it must be written before
    // that.
    await(good->_persistSharedVault());
    // Shared vault 1_7 is encrypted with a different key than the one its event holds, so it
    // cannot be decrypted.
    writeWholeFile(
        device.file("vault1.sharedVault1_7.txt"),
        TrelvaneCryptographyV2::encryptWithSecretKey("secret payload", QByteArray(32, 'k'))
            .toUtf8());
    // Shared vault 1_8 decrypts with the right key, but its JSON is a list where an object is
    // needed. Its text also lets the test look for decrypted content in the reports.
    writeWholeFile(device.file("vault1.sharedVault1_8.txt"),
                   TrelvaneCryptographyV2::encryptWithSecretKey(
                       "[\"password\"]", QByteArray::fromBase64(key.toLatin1()))
                       .toUtf8());

    RawPersoVaultContent content = Device::registeredContent();
    content.eventList.emplace(0, sharedVault("1_5", "s5", key));
    content.eventList.emplace(1, sharedVault("1_6", "s6", key));
    content.eventList.emplace(2, sharedVault("1_7", "s7", key));
    content.eventList.emplace(3, sharedVault("1_8", "s8", key));
    // A drop that is only queued is enough to leave 1_6 out of the list, and its absent file is
    // not reported.
    content.eventQueue = {TrelvaneEvent::dropSharedVault({.elId = "1_6"})};
    auto vault = device.loadedVault(std::move(content));
    await(vault->_refreshSharedVaultList());
    // Damaged shared vaults stay in the list, marked as damaged; they add nothing to the state
    // built below.
    EXPECT_EQ(vault->sharedVaultOrchestrators().keys(), (QStringList{"1_5", "1_7", "1_8"}));
    EXPECT_TRUE((*vault->sharedVaultOrchestrators().find("1_7"))->isDamaged());
    EXPECT_TRUE((*vault->sharedVaultOrchestrators().find("1_8"))->isDamaged());
    ASSERT_EQ(device.reporter->count(), 2);
    EXPECT_TRUE(device.reporter->reports[0].contains("shared vault 1_7 of vault 1"));
    EXPECT_FALSE(device.reporter->reports.join(' ').contains("password"));

    const auto state = vault->initWithEvents();
    QStringList folders;
    for (const auto &folder : state->folders()) {
        folders << folder.id();
    }
    // Ids from a shared vault are prefixed with its local id, which keeps its root folder "0_0"
    // apart from other folders with that id.
    EXPECT_EQ(folders, QStringList{"1_5/0_0"});
    ASSERT_EQ(state->internetAccounts().size(), 1);
    EXPECT_EQ(state->internetAccounts()[0].id(), "1_5/1_1_0");

    // Locking drops and detaches every shared vault.
    const auto kept = *vault->sharedVaultOrchestrators().find("1_5");
    vault->lock();
    EXPECT_TRUE(kept->isDetached());
}

TEST(PersoSharedVaultTest, AnUnregisteredVaultHasNoSharedVaultYet) {
    Device device;
    RawPersoVaultContent content = Device::registeredContent();
    // An OptionalText without a value sets syncID to null; leaving the member out would keep the
    // old id.
    content.metadata = content.metadata.copyWith({.syncID = OptionalText()});
    content.eventQueue = {sharedVault("1_5")};
    auto vault = device.loadedVault(std::move(content));
    await(vault->_refreshSharedVaultList());
    EXPECT_TRUE(vault->sharedVaultOrchestrators().isEmpty());
}

TEST(PersoSharedVaultTest, DroppedSharedVaultsAreAcknowledgedOnceAndTheirFilesDeleted) {
    trelvane::testing::PersonalSyncStandIn sync;
    ASSERT_TRUE(sync.start());
    Device device;
    auto api =
        std::make_shared<TrelvaneApi>(*device.context, AppFlavor::prod, "7.1.0", sync.baseUrl());
    // The cleanup reaches the server through the registered api, so it has to be in the registry
    // before the cleanup runs.
    device.context->registry().registerSingleton(api);
    const QString syncId = await(api->getVaultSyncID("auth-code"));

    RawPersoVaultContent content = Device::registeredContent();
    content.metadata = content.metadata.copyWith({.syncID = syncId});
    // Three situations: 1_5 is created and dropped in the log and gets cleaned up, 9_9 is dropped
    // without ever being created, and 1_6 is dropped only in the queue.
    content.eventList.emplace(0, sharedVault("1_5", "s5"));
    content.eventList.emplace(1, TrelvaneEvent::dropSharedVault({.elId = "1_5"}));
    content.eventList.emplace(2, TrelvaneEvent::dropSharedVault({.elId = "9_9"}));
    // A drop still in the queue waits for the server's acceptance.
    content.eventQueue = {sharedVault("1_6", "s6"),
                          TrelvaneEvent::dropSharedVault({.elId = "1_6"})};
    auto vault = device.loadedVault(std::move(content));
    writeWholeFile(device.file("vault1.sharedVault1_5.txt"), "old");
    writeWholeFile(device.file("vault1.sharedVault1_6.txt"), "old");
    int publications = 0;
    QObject::connect(vault.get(), &PersoVaultOrchestrator::valueChanged, [&] { ++publications; });

    // Run twice on purpose: the second pass must neither acknowledge 1_5 again nor repeat the
    // report about 9_9.
    await(vault->cleanUpRemovedSharedVaults());
    await(vault->cleanUpRemovedSharedVaults());
    const auto acknowledgements = sync.requestLog("/api2/acknowledge-shared-vault-revocation");
    ASSERT_EQ(acknowledgements.size(), 1);
    // The server is told its own id "s5", not the local id "1_5" that names the file.
    EXPECT_TRUE(acknowledgements[0].body.contains("\"sharedVaultId\":\"s5\""));
    EXPECT_FALSE(QFile::exists(device.file("vault1.sharedVault1_5.txt")));
    EXPECT_TRUE(QFile::exists(device.file("vault1.sharedVault1_6.txt")));
    EXPECT_EQ(publications, 2);
    ASSERT_EQ(device.reporter->count(), 1); // the drop without creation, once
    EXPECT_TRUE(device.reporter->reports[0].contains("shared vault 9_9 is dropped at index 2"));
}

} // namespace trelvane::perso_vault_test
