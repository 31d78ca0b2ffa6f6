// Personal shared vaults synchronising between the devices of one vault, and leaving it when the
// server no longer has them for that vault.
#include "exceptions/trelvane_core_exception.h"
#include "sync_test_support.h"

#include <QFile>
#include <gtest/gtest.h>

namespace trelvane::perso_sync_test {
using trelvane::testing::HttpFault;
using trelvane::testing::PersonalSyncStandIn;
using trelvane::testing::PersonalSyncState;

namespace {

// The download of a shared vault's events, where a fault hits the shared vault and leaves the
// exchange of personal events alone.
const QString kSharedFetch = QStringLiteral("/api2/get-shared-vault-events");

// Two devices of one personal vault, a as device 1 and b as device 2, already registered and in
// step when a test starts.
class PersoSharedVaultSyncTest : public ::testing::Test {
  protected:
    // The order counts: the server must run before its address is given to a device, and a must
    // synchronise before b joins, because that first run obtains the syncID which b needs.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        a = std::make_unique<SyncDevice>(server.baseUrl());
        createVault(*a);
        sync(*a);
        b = std::make_unique<SyncDevice>(server.baseUrl());
        joinVault(*b, *a, 2);
        sync(*b);
    }
    void TearDown() override { EXPECT_EQ(server.protocolViolations(), QStringList()); }

    // Dereferences the id without a check, which holds after SetUp has synchronised a for the
    // first time.
    QString syncId() { return *a->metadata().syncID(); }

    // A shared vault made on the server and joined to the vault by its creation event, with a
    // name, its creator and one folder queued; the device synchronisation loads its controller.
    QString addSharedVault() {
        // The server comes first because the creation event must carry the id it gives. The member
        // keeps the id of the latest shared vault only, so a second call replaces it.
        serverId = await(a->api->createSharedVault(syncId(), a->metadata().syncAuthCode(), 1));
        const QString localId = a->vault->_nextElementID();
        // The secret key travels inside this personal event, which is how the other devices of the
        // vault become able to read the shared one.
        a->vault->_queueEvent(TrelvaneEvent::createSharedVault(
            {.elId = localId,
             .serverId = serverId,
             .secretKey = QString::fromLatin1(
                 TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64())}));
        // Without this run the controller would not exist yet and sharedOf would throw on the next
        // line.
        sync(*a);
        auto &shared = sharedOf(*a, localId);
        // These three events remain in the shared vault's own queue when the method returns; the
        // caller's next full run sends them.
        shared.addEvent(TrelvaneEvent::sharedVaultEditName({.name = "Family"}));
        shared.addEvent(
            TrelvaneEvent::sharedVaultAddRecipient({.idx = 1, .serverId = syncId(), .name = "Me"}));
        shared.addEvent(perso_vault_test::folder("1_1_0", "Shared folder"));
        return localId;
    }
    // Throws rather than handing back a null, so a missing shared vault ends the test with a
    // message. The reference is to the controller held by the device's vault and should not be
    // kept past a drop.
    static PersoSharedVaultOrchestrator &sharedOf(SyncDevice &device, const QString &localId) {
        const auto *found = device.vault->sharedVaultOrchestrators().find(localId);
        if (!found) {
            throw std::runtime_error("no such shared vault");
        }
        return **found;
    }
    // Both devices hold the personal vault under local index 1 and know the shared one by the same
    // local id, so the same name fits either device.
    QString sharedFile(SyncDevice &device, const QString &localId) {
        return device.file("vault1.sharedVault" + localId + ".txt");
    }

    // Declared before the devices so that it is destroyed after them, members being destroyed in
    // reverse order.
    PersonalSyncStandIn server;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
    QString serverId;
};

// The path is a's queue, then the server's log, then b, which learns of the shared vault from the
// personal events in the same run that downloads its content.
TEST_F(PersoSharedVaultSyncTest, ASharedVaultReachesEveryDeviceOfTheVault) {
    const QString localId = addSharedVault();
    // launchFullSynchro returns the errors of the shared vaults, so an empty list means that none
    // failed.
    EXPECT_TRUE(await(a->vault->launchFullSynchro()).isEmpty());
    EXPECT_TRUE(sharedOf(*a, localId).rawContent().eventQueue.isEmpty());
    EXPECT_TRUE(QFile::exists(sharedFile(*a, localId)));

    // Device 2 has never seen it: the whole log is fetched and its file written.
    EXPECT_TRUE(await(b->vault->launchFullSynchro()).isEmpty());
    EXPECT_EQ(texts(b->vault->_allSharedVaultEvents(localId)),
              texts(a->vault->_allSharedVaultEvents(localId)));
    // The name, the recipient and the folder.
    EXPECT_EQ(sharedOf(*b, localId).rawContent().eventList.size(), 3u);
    EXPECT_TRUE(QFile::exists(sharedFile(*b, localId)));
    EXPECT_TRUE(stateSummary(*b).join('\n').contains("Shared folder"));

    // Nothing to exchange: no upload, the file still written, the position still reported.
    const auto uploads = server.requestLog("/api2/update-shared-vault-events").size();
    // Removed so that finding it again below proves that the run wrote it, and not that it was
    // left from before.
    QFile::remove(sharedFile(*b, localId));
    // False here, when the shared vault stays; the same call gives true in the next test, where it
    // is dropped.
    EXPECT_FALSE(await(sharedOf(*b, localId).synchronizeSharedVault()));
    EXPECT_EQ(server.requestLog("/api2/update-shared-vault-events").size(), uploads);
    EXPECT_TRUE(QFile::exists(sharedFile(*b, localId)));
}

TEST_F(PersoSharedVaultSyncTest, ASharedVaultRevokedOrVanishedIsDroppedWithoutError) {
    // Each change is made directly in the server's state: the first shuts out this one personal
    // vault, the second removes the shared vault for everybody.
    const struct {
        const char *name;
        std::function<void(PersonalSyncState &, const QString &, const QString &)> change;
    } cases[] = {
        {"access revoked",
         [](PersonalSyncState &state, const QString &id, const QString &vault) {
             state.sharedVaults.at(id).removed.insert(vault);
         }},
        {"vanished", [](PersonalSyncState &state, const QString &id,
                        const QString &) { state.sharedVaults.at(id).deleted = true; }},
    };
    // Each round adds a new shared vault to the same two devices, so the second also runs with the
    // drop of the first already in the log.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString localId = addSharedVault();
        EXPECT_TRUE(await(a->vault->launchFullSynchro()).isEmpty());
        EXPECT_TRUE(await(b->vault->launchFullSynchro()).isEmpty());
        server.model().mutate(
            [&](PersonalSyncState &state) { c.change(state, serverId, syncId()); });

        const auto shared = a->vault->sharedVaultOrchestrators().find(localId);
        ASSERT_TRUE(shared);
        // The lookup must give this very object, not an equal copy, because the drop is expected
        // in its queue.
        ASSERT_EQ(PersoVaultOrchestrator::_personalVault(*a->context, 1, localId), a->vault.get());
        // Synchronises the shared vault on its own, outside a full run, to see that it drops
        // itself without an exception.
        EXPECT_TRUE(await((*shared)->synchronizeSharedVault()));
        const TrelvaneEvent drop = TrelvaneEvent::dropSharedVault({.elId = localId});
        // The event waits in the personal queue, while the file is already gone before any device
        // has been told.
        EXPECT_EQ(a->content().eventQueue.count(drop), 1);
        EXPECT_FALSE(QFile::exists(sharedFile(*a, localId)));

        // Found again by a full run: dropped once only, no error, success shown.
        EXPECT_TRUE(await(a->vault->launchFullSynchro()).isEmpty());
        EXPECT_EQ(a->indicator(), SyncState::Kind::success);
        // Counted over the list and the queue together: the drop has been sent by now, and a
        // second one queued by the full run would make this 2.
        EXPECT_EQ(a->vault->_allVaultEvents().count(drop), 1);
        EXPECT_FALSE(a->vault->sharedVaultOrchestrators().contains(localId));

        // The other device drops it with its next run, its file deleted.
        EXPECT_TRUE(QFile::exists(sharedFile(*b, localId)));
        EXPECT_TRUE(await(b->vault->launchFullSynchro()).isEmpty());
        EXPECT_FALSE(b->vault->sharedVaultOrchestrators().contains(localId));
        EXPECT_FALSE(QFile::exists(sharedFile(*b, localId)));
        EXPECT_FALSE(stateSummary(*b).join('\n').contains("Shared folder"));
    }
}

// Shared vaults and personal events fail separately: an error in one shared vault is handed to the
// caller and the personal exchange still counts as a success.
TEST_F(PersoSharedVaultSyncTest, AFailingSharedVaultIsReturnedAndDoesNotFailTheRun) {
    const QString localId = addSharedVault();
    server.injectFault(kSharedFetch, HttpFault::errorCode("revoked"));
    // A personal event is queued next to the fault, so the run has something to get through in
    // spite of it.
    addFolder(*a, "Personal");
    const QList<std::exception_ptr> errors = await(a->vault->launchFullSynchro());
    // Stops here when the list is empty, as the next line reads its first element.
    ASSERT_EQ(errors.size(), 1);
    // The errors are kept as exception_ptr, so the type can be seen only by throwing them again.
    EXPECT_THROW(std::rethrow_exception(errors[0]), RevokedContactException);
    EXPECT_EQ(a->indicator(), SyncState::Kind::success);
    // The failed run wrote the shared vault's queue; the personal events went through.
    EXPECT_TRUE(QFile::exists(sharedFile(*a, localId)));
    EXPECT_TRUE(a->content().eventQueue.isEmpty());
    // The three events stay queued after the failure and are sent by the next run, once the single
    // fault is spent.
    EXPECT_EQ(sharedOf(*a, localId).rawContent().eventQueue.size(), 3);

    EXPECT_TRUE(await(a->vault->launchFullSynchro()).isEmpty());
    EXPECT_TRUE(sharedOf(*a, localId).rawContent().eventQueue.isEmpty());
}

// Such an event can be decrypted but not held. If it were not counted as received, the device
// would ask for it again in each run and report it each time.
TEST_F(PersoSharedVaultSyncTest, AnEventTooDeepToHoldIsReportedOnceAndCountsAsReceived) {
    const QString localId = addSharedVault();
    EXPECT_TRUE(await(a->vault->launchFullSynchro()).isEmpty());
    // The vault's real key, decoded to raw bytes, so that decryption succeeds and the depth is the
    // only thing wrong.
    const QByteArray key = QByteArray::fromBase64(sharedOf(*a, localId).secretKey().toLatin1());
    qint64 deep = 0;
    server.model().mutate([&](PersonalSyncState &s) {
        auto &events = s.sharedVaults.at(serverId).log.events;
        // The number of events is the next free index: after 0, 1 and 2 the deep one gets 3.
        deep = static_cast<qint64>(events.size());
        events.push_back({deep,
                          TrelvaneCryptographyV2::encryptWithSecretKey(tooDeepEventText(), key),
                          QDateTime::currentDateTimeUtc()});
    });

    // Three runs, because one alone could not tell a report made once from a report made each
    // time.
    for (int run = 0; run < 3; ++run) {
        EXPECT_TRUE(await(b->vault->launchFullSynchro()).isEmpty());
    }
    // Received: the server neither lists it as missing nor asks the other devices for it.
    const PersonalSyncState state = server.model().snapshot();
    const auto &cursors = state.sharedVaults.at(serverId).log.cursors;
    // The server keeps a position for each pair of personal vault and device; 2 is the index with
    // which b joined.
    const auto cursor = cursors.find({syncId(), 2});
    ASSERT_NE(cursor, cursors.end());
    // The position moves to 3 although b does not hold that event.
    EXPECT_EQ(cursor->second.lastEventIndex, deep);
    EXPECT_TRUE(cursor->second.missingEventIndices.empty());
    EXPECT_EQ(reportsContaining(*b, QStringLiteral("nested deeper")), 1);
    // Device a has not synchronised since the event was added, so its list is the three events
    // that can be held, and b must show the same.
    EXPECT_EQ(texts(b->vault->_allSharedVaultEvents(localId)),
              texts(a->vault->_allSharedVaultEvents(localId)));
}

} // namespace

} // namespace trelvane::perso_sync_test
