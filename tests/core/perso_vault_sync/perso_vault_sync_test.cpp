// Devices of one personal vault synchronising against the personal-sync stand-in.
#include "api/local_persistors/local_storage.h"
#include "exceptions/trelvane_core_exception.h"
#include "sync_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>

namespace trelvane::perso_sync_test {
using trelvane::testing::HttpFault;
using trelvane::testing::PersonalSyncStandIn;
using trelvane::testing::RequestMatch;

namespace {

const QString kFetch = QStringLiteral("/api2/get-perso-vault-events");
const QString kUpload = QStringLiteral("/api2/update-perso-vault-events");
const QString kStatus = QStringLiteral("/api2/update-device-sync-status");

// gtest builds a new fixture for each test, so no test sees another's server or devices. A test
// queues events in a device's vault, runs sync(), which raises when the run fails, and then
// compares memory, the file on disk, the request bodies and the server's log. A server that does
// not start ends the test before its body, and a protocol violation recorded during the test fails
// it in TearDown, even where faults were injected.
class PersoVaultSyncTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    void TearDown() override { EXPECT_EQ(server.protocolViolations(), QStringList()); }

    std::unique_ptr<SyncDevice> device() { return std::make_unique<SyncDevice>(server.baseUrl()); }
    // Device 1 with a registered vault, and device 2 of the same vault, both synchronised.
    void twoDevices() {
        // A test may call this again: a and b are then replaced by devices of a new vault, and
        // syncId() and serverLogSize() follow the new a.
        a = device();
        createVault(*a);
        sync(*a);
        b = device();
        joinVault(*b, *a, 2);
        sync(*b);
        // This run takes a to the end of the log after b's first run. The test with the too deep
        // event relies on it when it expects a's next fetch to start from deep - 1.
        sync(*a);
    }
    // Valid only once a is registered, since the sync ID is an optional that stays empty until
    // then.
    QString syncId() { return *a->metadata().syncID(); }
    // The server's copy of the vault's log.
    std::size_t serverLogSize() {
        return server.model().snapshot().vaults.at(syncId()).log.events.size();
    }
    nlohmann::ordered_json lastBody(const QString &path) {
        // The last entry is read without a check for an empty log, so a request to this path must
        // already have been recorded.
        const auto log = server.requestLog(path);
        return nlohmann::ordered_json::parse(log.last().body.toStdString());
    }
    void expectConverged() {
        EXPECT_TRUE(a->content().eventQueue.isEmpty());
        EXPECT_TRUE(b->content().eventQueue.isEmpty());
        EXPECT_EQ(texts(a->vault->_allVaultEvents()), texts(b->vault->_allVaultEvents()));
        EXPECT_EQ(stateSummary(*a), stateSummary(*b));
        // Comparing the devices with each other would miss an event that both lost, so the count
        // is also held against the server. This fits only logs in which every event can be held by
        // the devices.
        EXPECT_EQ(a->vault->_allVaultEvents().size(), static_cast<qsizetype>(serverLogSize()));
    }

    PersonalSyncStandIn server;
    std::unique_ptr<SyncDevice> a;
    std::unique_ptr<SyncDevice> b;
};

TEST_F(PersoVaultSyncTest, TheFirstRunRegistersUploadsTheQueueAndWritesTheFile) {
    a = device();
    createVault(*a);
    addFolder(*a, "Bank");
    sync(*a);

    ASSERT_TRUE(a->metadata().syncID());
    // Log indices start at 0, so -1 says that nothing has been received yet.
    EXPECT_EQ(lastBody(kFetch)["lastEventIndex"], -1);
    const auto upload = lastBody(kUpload);
    // createVault leaves one event in the queue and the folder is the second. They are sent with
    // tempIds 0 and 1 in queue order, and the server's answer refers to them by these ids.
    ASSERT_EQ(upload["encryptedEventsQueue"].size(), 2u);
    EXPECT_EQ(upload["encryptedEventsQueue"][0]["tempId"], 0);
    EXPECT_EQ(upload["encryptedEventsQueue"][1]["tempId"], 1);
    EXPECT_TRUE(a->content().eventQueue.isEmpty());
    EXPECT_EQ(a->content().eventList.size(), 2u);
    // Two events occupy indices 0 and 1, so the reported position is 1 and not the count 2.
    EXPECT_EQ(lastBody(kStatus)["lastEventIndex"], 1);
    // The file holds what memory holds, the registration included.
    const RawPersoVaultContent disk = contentOnDisk(*a);
    EXPECT_EQ(disk.metadata, a->metadata());
    EXPECT_EQ(disk.eventList, a->content().eventList);

    // Nothing to exchange: no upload, no write, the position still reported.
    const auto uploads = server.requestLog(kUpload).size();
    const auto statuses = server.requestLog(kStatus).size();
    const QString file = a->file("vault1.txt");
    const QDateTime written = QFileInfo(file).lastModified();
    sync(*a);
    EXPECT_EQ(server.requestLog(kUpload).size(), uploads);
    EXPECT_EQ(server.requestLog(kStatus).size(), statuses + 1);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
}

TEST_F(PersoVaultSyncTest, TwoDevicesConvergeOnOneLogAndOneState) {
    twoDevices();
    addFolder(*a, "From A");
    const QString bAccount = addAccount(*b, "From B");
    sync(*a);
    sync(*b);
    sync(*a);
    expectConverged();
    EXPECT_TRUE(stateSummary(*a).join('\n').contains("From A"));
    EXPECT_TRUE(stateSummary(*a).join('\n').contains(bAccount + " From B"));
    // Events queued while an upload is under way stay queued for the next run.
    addFolder(*a, "Before");
    const auto uploads = server.requestLog(kUpload).size();
    // The delay keeps the upload unanswered long enough for another event to be queued during it.
    server.injectFault(kUpload, HttpFault::delayed(std::chrono::milliseconds(100)));
    auto running = synchronise(*a->vault);
    QDeadlineTimer deadline(5000);
    // The event loop has to turn here for the request to leave. The count rising above its earlier
    // value shows that the upload has reached the server, and the deadline keeps a run that never
    // uploads from hanging the test.
    while (server.requestLog(kUpload).size() == uploads && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    addFolder(*a, "During");
    await(std::move(running));
    // This has to be an ASSERT, because the next line reads element 0. "Before" was named in the
    // answer and left the queue; "During" was not part of the upload and must not be removed with
    // it.
    ASSERT_EQ(a->content().eventQueue.size(), 1);
    EXPECT_EQ(a->content().eventQueue[0].as<FolderCreationEvent>()->name(), "During");
    sync(*a);
    sync(*b);
    expectConverged();
}

TEST_F(PersoVaultSyncTest, OverlappingRequestsRunOneAfterTheOtherAndUploadNothingTwice) {
    twoDevices();
    addFolder(*a, "Once");
    const auto uploads = server.requestLog(kUpload).size();
    // Both runs are started before either is awaited, so they really overlap. The first uploads
    // the folder; the second must find the queue already emptied, which gives exactly one more
    // upload.
    auto first = synchronise(*a->vault);
    auto second = a->vault->launchDeviceSynchroThenRefreshState();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(server.requestLog(kUpload).size(), uploads + 1);
    EXPECT_EQ(a->indicator(), SyncState::Kind::success);
    sync(*b);
    expectConverged();
}

TEST_F(PersoVaultSyncTest, ALostUploadAnswerGivesNoDuplicate) {
    twoDevices();
    addFolder(*a, "Sent once");
    addAccount(*a, "Sent once too");
    server.injectFault(kUpload, HttpFault::dropMidAnswer());
    const auto before = serverLogSize();
    // To the client, a lost answer looks the same as an upload that never arrived, so it has to
    // keep both events queued although the server already has them.
    EXPECT_ANY_THROW(sync(*a));
    EXPECT_EQ(serverLogSize(), before + 2); // the server committed
    EXPECT_EQ(a->content().eventQueue.size(), 2);
    // The failed run wrote the queue to disk.
    EXPECT_EQ(contentOnDisk(*a).eventQueue, a->content().eventQueue);

    sync(*a); // the events come back and their queued copies are dropped
    EXPECT_EQ(serverLogSize(), before + 2);
    sync(*b);
    expectConverged();
}

TEST_F(PersoVaultSyncTest, AnAnswerNotNamingExactlyTheSentEventsLeavesTheQueueIntact) {
    const struct {
        const char *name;
        HttpFault fault;
    } cases[] = {
        {"one entry missing", PersonalSyncStandIn::insertedMapMissingLastEntry()},
        {"an id never sent", PersonalSyncStandIn::insertedMapWithWrongKey()},
    };
    twoDevices();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        addFolder(*a, c.name);
        // Two events are queued so that an answer with one entry missing still names the other. A
        // client that applied such an answer in part would shorten the queue, and the comparison
        // below would show it.
        addFolder(*a, QStringLiteral("%1 (2)").arg(c.name));
        const auto queued = a->content().eventQueue;
        const auto log = a->content().eventList;
        server.injectFault(kUpload, c.fault);
        EXPECT_THROW(sync(*a), IncompleteServerUpdateException);
        EXPECT_EQ(a->content().eventQueue, queued);
        EXPECT_EQ(a->content().eventList, log);
        EXPECT_EQ(contentOnDisk(*a).eventQueue, queued);
        sync(*a);
        sync(*b);
        // Each case ends converged with empty queues, so the next one starts with only its own two
        // events.
        expectConverged();
    }
}

TEST_F(PersoVaultSyncTest,
       AnEventThatDoesNotOpenIsReportedMissingThenFilledFromAnotherDeviceAsItWasRead) {
    twoDevices();
    addFolder(*a, "First");
    // An event of a kind this version does not know travels as it was read.
    const TrelvaneEvent unknown = TrelvaneEvent::fromJsonSafe(
        nlohmann::ordered_json{{"zeta", 1}, {"alpha", "kept in this order"}, {"T", "futureKind"}});
    a->vault->_queueEvent(unknown);
    addFolder(*a, "Third");
    sync(*a);
    // The last three events are "First", the unknown one and "Third". With a log of 7 they have
    // indices 4, 5 and 6, so 7 - 2 = 5 is the unknown one, and the gap lies inside the log and not
    // at its end.
    const auto gap = static_cast<qint64>(serverLogSize()) - 2;
    // The server holds a text of the right form that no vault key opens.
    const QString foreign = TrelvaneCryptographyV2::encryptWithSecretKey(
        "{}", TrelvaneCryptographyV2::generateSecretKeyForEncryption());
    server.model().mutate([&](trelvane::testing::PersonalSyncState &state) {
        state.vaults.at(syncId()).log.events.at(static_cast<std::size_t>(gap)).encryptedData =
            foreign;
    });
    sync(*b);
    EXPECT_FALSE(b->content().eventList.contains(gap));
    EXPECT_EQ(lastBody(kStatus)["missingEventIds"], nlohmann::ordered_json::array({gap}));

    // a still holds the original event from its own upload, so it can supply it even though the
    // server's copy has been replaced.
    sync(*a); // asked to send the event again
    EXPECT_EQ(lastBody(kUpload)["encryptedMissingEvents"][0]["eventIndex"], gap);
    sync(*b);
    ASSERT_TRUE(b->content().eventList.contains(gap));
    EXPECT_EQ(EncryptedEvent::payloadOf(b->content().eventList.at(gap)),
              R"({"zeta":1,"alpha":"kept in this order","T":"futureKind"})");
    EXPECT_EQ(lastBody(kStatus)["missingEventIds"], nlohmann::ordered_json::array());
    expectConverged();
}

TEST_F(PersoVaultSyncTest, AnEditConflictResolvesTheSameWayOnBothDevices) {
    // Whoever edited last wins, whichever device synchronises first.
    const struct {
        int aMinute;
        int bMinute;
        const char *winner;
    } cases[] = {{0, 5, "login B"}, {5, 0, "login A"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.winner);
        // Each case gets a new vault, so the edits of the first cannot affect the second.
        twoDevices();
        const QString id = addAccount(*a, "Shared account");
        sync(*a);
        sync(*b);
        a->vault->_queueEvent(TrelvaneEvent::editInternetAccountLogin(
            {.elId = id, .login = "login A", .date = perso_vault_test::at(c.aMinute)}));
        b->vault->_queueEvent(TrelvaneEvent::editInternetAccountLogin(
            {.elId = id, .login = "login B", .date = perso_vault_test::at(c.bMinute)}));
        // a uploads first in both cases, so B's edit comes later in the log each time. In the
        // second case A's edit, dated minute 5, must still win over B's of minute 0: the date
        // decides, not the place in the log.
        sync(*a);
        sync(*b);
        // a has not yet seen b's edit, which was uploaded after a's own run.
        sync(*a);
        expectConverged();
        EXPECT_TRUE(stateSummary(*a).join('\n').contains(QString("login ") + c.winner))
            << stateSummary(*a).join('\n').toStdString();
        EXPECT_TRUE(stateSummary(*b).join('\n').contains(QString("login ") + c.winner));
    }
}

TEST_F(PersoVaultSyncTest, ARevokedDeviceFailsItsNextRunAndKeepsItsDataOnDisk) {
    twoDevices();
    // The call goes straight to the server through a's API object, so b's vault learns of its
    // revocation only from its next run.
    await(a->api->revokeDevice(1, 2, a->metadata().syncAuthCode(), syncId()));
    addFolder(*b, "Made after the revocation");
    EXPECT_THROW(sync(*b), PersoDeviceRevokedException);
    const RawPersoVaultContent disk = contentOnDisk(*b);
    EXPECT_EQ(disk.eventList, b->content().eventList);
    // The folder was queued after b's last successful run, so finding it on disk shows that the
    // failed run saved the queue too.
    EXPECT_EQ(disk.eventQueue.size(), 1);

    // Through the indicator: the failure is shown, never raised, and the state is rebuilt.
    await(b->vault->launchDeviceSynchroThenRefreshState());
    EXPECT_EQ(b->indicator(), SyncState::Kind::failure);
    EXPECT_TRUE(stateSummary(*b).join('\n').contains("Made after the revocation"));
}

TEST_F(PersoVaultSyncTest, RegistrationHappensOnceAndIsRetriedAfterAFailure) {
    a = device();
    createVault(*a);
    // Two operations registering at once: one server vault.
    auto first = a->vault->_ensureVaultServerRegistration();
    auto second = a->vault->_ensureVaultServerRegistration();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(server.model().snapshot().vaults.size(), 1u);
    EXPECT_EQ(server.model().snapshot().vaults.begin()->first, *a->metadata().syncID());

    a = device();
    createVault(*a);
    server.injectFault("/api2/create-perso-vault", HttpFault::serverError());
    EXPECT_THROW(sync(*a), CannotRegisterVaultException);
    // With no sync ID kept from the failed attempt, the next run registers again, and the event
    // from createVault is still queued for it.
    EXPECT_FALSE(a->metadata().syncID());
    EXPECT_EQ(a->content().eventQueue.size(), 1);
    sync(*a);
    EXPECT_TRUE(a->metadata().syncID());
    EXPECT_TRUE(a->content().eventQueue.isEmpty());
}

TEST_F(PersoVaultSyncTest, AFullSynchroWithoutContactsOrSharedVaultsIsOneDeviceRun) {
    twoDevices();
    addFolder(*a, "Full");
    const auto fetches = server.requestLog(kFetch).size();
    const int refreshes = a->refresher->count;
    const QList<std::exception_ptr> errors = await(a->vault->launchFullSynchro());
    EXPECT_TRUE(errors.isEmpty());
    // One more fetch shows that the full synchronisation ran the device's own exchange once and
    // not twice.
    EXPECT_EQ(server.requestLog(kFetch).size(), fetches + 1);
    EXPECT_EQ(a->indicator(), SyncState::Kind::success);
    EXPECT_GT(a->refresher->count, refreshes);
    ASSERT_TRUE(a->vault->value().unlocked());
    EXPECT_TRUE(a->content().eventQueue.isEmpty());

    // Without network: the failure is in the indicator, the list is empty, the state rebuilt.
    server.injectFault(kFetch, HttpFault::dropBeforeHandling(), HttpFault::kAlways);
    addFolder(*a, "Offline");
    EXPECT_TRUE(await(a->vault->launchFullSynchro()).isEmpty());
    EXPECT_EQ(a->indicator(), SyncState::Kind::failure);
    EXPECT_TRUE(stateSummary(*a).join('\n').contains("Offline"));
    server.clearFaults();
}

TEST_F(PersoVaultSyncTest, DeletingTheVaultLocallyRemovesThisDeviceThenErasesItsIndex) {
    twoDevices();
    QList<std::int64_t> erased;
    // A coroutine lambda reaches its captures through the closure object, so the closure and the
    // list must outlive the call. Each deletion below is awaited while both are in scope.
    const auto eraser = [&erased](std::int64_t index) -> QCoro::Task<void> {
        erased.append(index);
        co_return;
    };
    addFolder(*b, "Last change");
    await(b->vault->deleteLocalVaultData(eraser));
    EXPECT_EQ(b->indicator(), SyncState::Kind::success);
    EXPECT_FALSE(b->vault->rawContent());
    // The erased index is that of the vault in the device's local storage, which is 1 on both
    // devices. It is not the device's index in the vault, which is 2 for b.
    EXPECT_EQ(erased, QList<std::int64_t>{1});
    EXPECT_TRUE(server.model().snapshot().vaults.at(syncId()).devices.at(2).revoked);
    sync(*a);
    const QList<TrelvaneEvent> events = a->vault->_allVaultEvents();
    EXPECT_TRUE(events.contains(TrelvaneEvent::removeDevice({.index = 2})));
    // This folder was only in b's queue when the deletion began, so a can see it only if b
    // uploaded its queue before its content was erased.
    EXPECT_TRUE(stateSummary(*a).join('\n').contains("Last change"));

    // Offline: the failure is shown, the vault still locked and erased.
    server.injectFault(kFetch, HttpFault::dropBeforeHandling(), HttpFault::kAlways);
    await(a->vault->deleteLocalVaultData(eraser));
    EXPECT_EQ(a->indicator(), SyncState::Kind::failure);
    EXPECT_FALSE(a->vault->rawContent());
    EXPECT_EQ(erased, (QList<std::int64_t>{1, 1}));
    server.clearFaults();

    // Locked: nothing reaches the server.
    const auto requests = server.requestLog().size();
    // The previous deletion left a without content. The faults are cleared first, so an unchanged
    // request count means that nothing was sent, while the eraser still runs a third time.
    await(a->vault->deleteLocalVaultData(eraser));
    EXPECT_EQ(server.requestLog().size(), requests);
    EXPECT_EQ(erased.size(), 3);
}

TEST_F(PersoVaultSyncTest, ALockedVaultIsNotSynchronised) {
    twoDevices();
    a->vault->lock();
    EXPECT_THROW(sync(*a), VaultLockedException);
    // The same failure that sync() raises is absorbed here and appears only in the indicator.
    await(a->vault->launchDeviceSynchroThenRefreshState());
    EXPECT_EQ(a->indicator(), SyncState::Kind::failure);
}

TEST_F(PersoVaultSyncTest, AnEventTooDeepToHoldIsReportedOnceAndCountsAsReceived) {
    twoDevices();
    // The deep event is encrypted with the vault's own key, so it decrypts properly and only its
    // nesting keeps it from being held. An event that does not decrypt would be reported as
    // missing instead.
    const QByteArray key = QByteArray::fromBase64(a->metadata().syncKey().toLatin1());
    // Indices start at 0, so the size of the log is the index of the next event. With 4 events,
    // the deep one gets index 4 and b's folder index 5.
    const qint64 deep = static_cast<qint64>(serverLogSize());
    const QString folder = addFolder(*b, "Bank");
    server.model().mutate([&](trelvane::testing::PersonalSyncState &s) {
        s.vaults.at(syncId()).log.events.push_back(
            {deep, TrelvaneCryptographyV2::encryptWithSecretKey(tooDeepEventText(), key),
             QDateTime::currentDateTimeUtc()});
    });
    sync(*b); // the folder lands after the deep event
    // Only b has met the deep event so far, so the count is taken before a's first report of it.
    const int reportsBefore = a->reporter->count();

    for (int run = 0; run < 3; ++run) {
        sync(*a); // raises on failure
        // Received: neither asked for again nor reported as missing.
        EXPECT_EQ(lastBody(kStatus)["lastEventIndex"], deep + 1);
        EXPECT_EQ(lastBody(kStatus)["missingEventIds"], nlohmann::ordered_json::array());
        // The first run asks from the position before the deep event. Later runs start from deep +
        // 1, although eventList has no entry for deep, so the position cannot be derived from the
        // held events alone.
        EXPECT_EQ(lastBody(kFetch)["lastEventIndex"], run == 0 ? deep - 1 : deep + 1);
    }
    EXPECT_FALSE(a->content().eventList.contains(deep));
    EXPECT_TRUE(a->content().eventList.contains(deep + 1));
    EXPECT_EQ(a->reporter->count(), reportsBefore + 1);
    EXPECT_EQ(reportsContaining(*a, QStringLiteral("nested deeper")), 1);
    // The states are compared directly because expectConverged() would also count the deep event
    // in the server's log, which a does not hold.
    EXPECT_EQ(stateSummary(*a), stateSummary(*b));
    EXPECT_TRUE(stateSummary(*a).join('\n').contains("folder " + folder + " Bank"));
}

TEST_F(PersoVaultSyncTest, AContactEventWithoutItsContactIsReportedOnce) {
    a = device();
    createVault(*a);
    a->vault->_queueEvent(
        TrelvaneEvent::myDataBackup({.contactRelationshipID = QStringLiteral("nobody-42")}));
    // The first run meets the event and the later ones go over the same log again, so a report
    // made on every run would be counted three times. The made-up ID is also the text searched for
    // in the reports.
    for (int run = 0; run < 3; ++run) {
        sync(*a);
    }
    EXPECT_EQ(reportsContaining(*a, QStringLiteral("nobody-42")), 1);
}

} // namespace

} // namespace trelvane::perso_sync_test
