// Pushes and full synchronisation of a professional vault against the organisation stand-in
// over loopback HTTP, with two devices of one user writing in turn.
#include "pro_controller_test_support.h"

#include "features/sync_notifier/sync_state.h"
#include "testing/http/http_dispatcher.h"

namespace trelvane::pro_controller_test {
namespace {

using testing::HttpFault;
using testing::OrgServerFault;
using testing::OrgServerHttp;

// Adds to the suite what synchronisation tests need: a count of uploads, folders as comparable
// text, and a second device for the same user. Two devices matter because each keeps its own last
// token and id counter, so a push by one leaves the other behind the server.
class ProSynchroTest : public OrganisationSuite {
  protected:
    // Counts the attempts logged since the last clearRequestLog, refused ones included: a stale
    // push followed by its replay counts as two.
    int uploads() const {
        return static_cast<int>(server().requestsFor(q("update-vault-data")).size());
    }
    // Gives "id:name" for each folder in list order, such as "13:Work", so one comparison checks
    // ids, names and order together.
    static QStringList folderIds(const RawRedEvoraContent &content) {
        QStringList ids;
        for (const FolderDTO &folder : content.folderList) {
            ids.append(folder.id() + u':' + folder.name());
        }
        return ids;
    }
    // A second device of the same user, enrolled and unlocked (which publishes its own backup
    // key with a push of its own).
    std::unique_ptr<Device> secondDevice() {
        // The first device must have enrolled already, because this one does not call enrol: that
        // would run setupVirginData for a user who has a vault. Here only a signing pair is stored
        // before access is requested, and the unlock does the rest. The push made by that unlock
        // moves the server's token, so the first device's token is stale afterwards.
        auto other = device("device-2");
        LocalStorage &storage = LocalStorage::of(*other->context);
        const Base64KeyPair signing = TrelvaneCryptographyV2::generateSigningKeyPair();
        await(storage.deviceAuthenticationKeyPairs->set(
            other->index(), StoredKeyPair{signing.publicKey(), signing.privateKey()}));
        EXPECT_EQ(await(other->vault->proApi().requestDeviceAccess(
                      q("Desktop"), signing.publicKey(), q("desktop"), InstallType::msi, q("12"))),
                  DeviceAccessRequestResult::authorized);
        EXPECT_TRUE(other->unlock(kPassword).isEmpty());
        return other;
    }
    static void queueFolders(Device &device, int count) {
        // Ids are drawn inside the builder, from the content the events will apply to, so the
        // folders get consecutive ids from that device's own counter. Nothing is sent until a
        // synchronisation runs.
        device.queue([count](RawRedEvoraContent &content) {
            QList<TrelvaneEvent> events;
            for (int i = 0; i < count; ++i) {
                events.append(createFolder(content.nextElementID(), q("F"), q("0_0")));
            }
            return events;
        });
    }
};

// The argument decides what an empty queue means: with true the push is skipped when nothing
// waits, with false the content is uploaded anyway.
TEST_F(ProSynchroTest, UploadsOnlyWhenAskedOrNeeded) {
    auto ann = device();
    ann->enrol(kPassword);
    const QString token = *ann->vault->lastUpdatedAt();
    // Enrolment sends requests of its own; without this the check for an empty log below would
    // fail.
    server().clearRequestLog();

    await(ann->vault->_launchRedEvoraSynchro(true));
    EXPECT_TRUE(server().requestLog().isEmpty());

    await(ann->vault->_launchRedEvoraSynchro(false));
    const auto sent = server().requestsFor(q("update-vault-data"));
    ASSERT_EQ(sent.size(), 1);
    // The upload carries the token the device held before the push. The server compares it with
    // its own to detect a stale writer, and its answer brings the new token checked next.
    EXPECT_EQ(sent[0].body["lastUpdatedAt"], token.toStdString());
    EXPECT_EQ(sent[0].body["vaultStats"].size(), 10);
    EXPECT_NE(ann->vault->lastUpdatedAt(), token);
    EXPECT_EQ(ann->vault->lastUpdatedAt(), server().vault(m_email)->lastUpdatedAt);
    EXPECT_EQ(serverContent(), ann->vault->_rawRedEvoraContent());
}

// Two devices draw the same ids independently. The first device's 7 and 8 are already taken on the
// server by the second device's folders 7 to 12, so the replay must give its elements 13 and 14.
TEST_F(ProSynchroTest, StaleTokenReplaysTheQueueOnNewerDataWithNewIds) {
    auto ann = device();
    ann->enrol(kPassword);
    queueFolders(*ann, 6); // ids 1 to 6
    await(ann->vault->_launchRedEvoraSynchro());

    auto desk = secondDevice();
    queueFolders(*desk, 6); // ids 7 to 12, from the second device
    await(desk->vault->_launchRedEvoraSynchro());
    // Kept before the first device pushes, since the replay has to carry exactly this token to be
    // accepted.
    const QString newerToken = server().vault(m_email)->lastUpdatedAt;

    // The first device still holds counter 6: its new folder and account take 7 and 8 locally.
    ann->queue([](RawRedEvoraContent &content) {
        const QString folderId = content.nextElementID();
        const QString accountId = content.nextElementID();
        // The later events refer to ids made by the earlier ones: the account's parent is the
        // folder, and the rename targets the account. A replay that renumbered just the created
        // elements would leave those references on 7 and 8, which are now the other device's
        // folders.
        return QList<TrelvaneEvent>{createFolder(folderId, q("Work"), q("0_0")),
                                    createAccount(accountId, q("Mail"), folderId),
                                    TrelvaneEvent::editInternetAccountName(
                                        {.elId = accountId, .name = q("Webmail"), .date = kDate})};
    });
    server().clearRequestLog();
    await(ann->vault->_launchRedEvoraSynchro());

    const auto sent = server().requestsFor(q("update-vault-data"));
    ASSERT_EQ(sent.size(), 2); // refused, then the replay
    EXPECT_EQ(sent[1].body["lastUpdatedAt"], newerToken.toStdString());
    const RawRedEvoraContent stored = serverContent();
    EXPECT_EQ(stored.lastElementIndex, 14);
    // Skips the eleven folders with ids 1 to 11, leaving the second device's last one and the
    // replayed folder.
    EXPECT_EQ(folderIds(stored).mid(11), QStringList({q("12:F"), q("13:Work")}));
    ASSERT_EQ(stored.internetAccountList.size(), 1);
    EXPECT_EQ(stored.internetAccountList[0].id(), q("14"));
    EXPECT_EQ(stored.internetAccountList[0].parentID(), q("13"));
    EXPECT_EQ(stored.internetAccountList[0].name(), q("Webmail"));
    EXPECT_EQ(ann->vault->_rawRedEvoraContent(), stored);
    EXPECT_TRUE(ann->vault->eventQueue().isEmpty());
    EXPECT_EQ(ann->vault->lastUpdatedAt(), server().vault(m_email)->lastUpdatedAt);
    // Drawing an id advances the counter of the live content, so this check comes after the
    // comparison with the server's copy.
    EXPECT_EQ(ann->vault->_rawRedEvoraContent().nextElementID(), q("15"));

    // The other device sees the account after its synchronisation.
    await(desk->vault->launchFullSynchro());
    const RedEvoraStateUnlocked *seen = desk->vault->value().unlocked();
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->internetAccounts().size(), 1);
    EXPECT_EQ(seen->internetAccounts()[0].name(), q("Webmail"));
    EXPECT_EQ(seen->internetAccounts()[0].parentID(), q("13"));
}

// With nothing queued, a refused push has nothing to replay. The device takes over the server's
// content, token and shared vaults, and its offline cache follows.
TEST_F(ProSynchroTest, StaleTokenWithEmptyQueueAdoptsTheServersData) {
    server().setUserAllowedOffline(m_email, true);
    auto ann = device();
    ann->enrol(kPassword);
    auto desk = secondDevice();
    // Created through the second device, so the first can learn of this vault only from the
    // server.
    const std::int64_t team = createSharedVault(*desk->vault, "Team");
    queueFolders(*desk, 1);
    await(desk->vault->_launchRedEvoraSynchro());

    server().clearRequestLog();
    await(ann->vault->_launchRedEvoraSynchro());
    EXPECT_EQ(uploads(), 1); // refused, nothing replayed
    EXPECT_EQ(ann->vault->_rawRedEvoraContent(), serverContent());
    EXPECT_EQ(ann->vault->lastUpdatedAt(), server().vault(m_email)->lastUpdatedAt);
    EXPECT_EQ(ann->vault->sharedVaultOrchestrators().keys(), QList<std::int64_t>{team});
    const auto cache = await(RedEvoraOfflineCache::readOfflineCache(*ann->context, 1));
    ASSERT_TRUE(cache);
    // The cache holds the server's encrypted text after _hideChallenges, so the expected value
    // goes through the same step.
    EXPECT_EQ(cache->encryptedDataWithoutChallenge,
              RedEvoraOfflineCache::_hideChallenges(server().vault(m_email)->encryptedData));
    EXPECT_EQ(cache->sharedVaults.size(), 1);
}

// The two failures look alike to the device but differ on the server: in the first row the
// elements are already stored, in the second they are not. The retry must not add them again in
// one case and must add them in the other.
TEST_F(ProSynchroTest, FailedUploadThenSuccessStoresEachElementOnce) {
    auto ann = device();
    ann->enrol(kPassword);
    const struct {
        const char *name;
        std::function<void()> inject;
    } rows[] = {
        {"answer lost after the server stored it",
         [] {
             s_org->listener().injectFault(OrgServerHttp::operationPath("update-vault-data"),
                                           HttpFault::dropMidAnswer());
         }},
        {"server error",
         [] { server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom"))); }},
    };
    // Both rows work on the same vault, so the expected totals grow: one folder and one account
    // after the first row, two of each after the second.
    int folders = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ann->queue([](RawRedEvoraContent &content) {
            const QString folderId = content.nextElementID();
            return QList<TrelvaneEvent>{
                createFolder(folderId, q("Work"), q("0_0")),
                createAccount(content.nextElementID(), q("Mail"), folderId)};
        });
        row.inject();
        EXPECT_ANY_THROW(await(ann->vault->_launchRedEvoraSynchro()));
        // A failed push must leave both events queued, since the device cannot tell whether the
        // server stored them.
        EXPECT_EQ(ann->vault->eventQueue().size(), 2);
        await(ann->vault->_launchRedEvoraSynchro());
        ++folders;
        EXPECT_TRUE(ann->vault->eventQueue().isEmpty());
        const RawRedEvoraContent stored = serverContent();
        EXPECT_EQ(stored.folderList.size(), folders);
        EXPECT_EQ(stored.internetAccountList.size(), folders);
        EXPECT_EQ(ann->vault->_rawRedEvoraContent(), stored);
        EXPECT_EQ(ann->vault->lastUpdatedAt(), server().vault(m_email)->lastUpdatedAt);
    }
}

TEST_F(ProSynchroTest, FullSynchronisationReportsFailuresAndEndsAtSuccess) {
    auto ann = device();
    ann->enrol(kPassword);
    createSharedVault(*ann->vault, "Team");
    // The shared vault was created on the server after enrolment; locking and unlocking makes the
    // device load it before the failures are injected.
    await(ann->vault->lock());
    ann->unlock(kPassword);
    SynchronizationState &indicator = synchronizationState(*ann->context);

    server().script(q("get-shared-vault-data"), OrgServerFault::error(403, q("forbidden")));
    int refreshes = ann->refresher->count;
    await(ann->vault->launchFullSynchro());
    EXPECT_EQ(ann->reporter->count(), 1);
    EXPECT_EQ(indicator.value().kind(), SyncState::Kind::success);
    EXPECT_EQ(ann->refresher->count, refreshes + 1);

    // The push fails: the shared vaults are skipped, the queued change shows all the same.
    queueFolders(*ann, 1);
    server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));
    refreshes = ann->refresher->count;
    const int reports = ann->reporter->count();
    await(ann->vault->launchFullSynchro());
    EXPECT_GT(ann->reporter->count(), reports); // the transport reports a server error too
    EXPECT_EQ(indicator.value().kind(), SyncState::Kind::success);
    // The two folders are the queued "F" and the root folder of the shared vault "Team", which the
    // state shows beside the user's own.
    EXPECT_EQ(ann->vault->value().unlocked()->folders().size(), 2);
    EXPECT_EQ(ann->refresher->count, refreshes + 1);

    // Push then refresh records its failure in the indicator instead.
    server().script(q("update-vault-data"), OrgServerFault::error(500, q("boom")));
    await(ann->vault->launchRedEvoraSynchroThenRefreshState());
    EXPECT_EQ(indicator.value().kind(), SyncState::Kind::failure);
    // The failure names the vault it belongs to.
    EXPECT_EQ(indicator.value().vault(),
              (SyncVault{.isPro = true, .index = ann->vault->vaultIndex()}));
    // Counted from the value taken before the failed full synchronisation, so it covers that run
    // and this one: a failed push still refreshes the extension once.
    EXPECT_EQ(ann->refresher->count, refreshes + 2);
    EXPECT_EQ(ann->vault->eventQueue().size(), 1);

    await(ann->vault->launchFullSynchro());
    EXPECT_EQ(indicator.value().kind(), SyncState::Kind::success);
    EXPECT_TRUE(ann->vault->eventQueue().isEmpty());
    // The change went through two failed pushes and is stored once. "Team" is missing from this
    // count because it belongs to the shared vault's content.
    EXPECT_EQ(serverContent().folderList.size(), 1);
}

} // namespace
} // namespace trelvane::pro_controller_test

namespace trelvane::pro_controller_test {
namespace {

TEST_F(ProSynchroTest, OverlappingPushesAndQueueingLoseNothingAndUploadNothingTwice) {
    auto ann = device();
    ann->enrol(kPassword);
    queueFolders(*ann, 1);
    server().clearRequestLog();

    // Started together: the second push and the queueing wait for the first push.
    QCoro::Task<void> first = ann->vault->_launchRedEvoraSynchro();
    QCoro::Task<void> queued = ann->vault->queueEvents([](RawRedEvoraContent &content) {
        return QList<TrelvaneEvent>{createFolder(content.nextElementID(), q("Later"), q("0_0"))};
    });
    QCoro::Task<void> second = ann->vault->_launchRedEvoraSynchro(true);
    await(std::move(first));
    await(std::move(queued));
    await(std::move(second));

    // The first upload carries "F" and the second "Later". The second push was told to skip an
    // empty queue, so it uploads because the queueing came in ahead of it.
    EXPECT_EQ(uploads(), 2);
    EXPECT_TRUE(ann->vault->eventQueue().isEmpty());
    EXPECT_EQ(folderIds(serverContent()), QStringList({q("1:F"), q("2:Later")}));
    for (const auto &request : server().requestsFor(q("update-vault-data"))) {
        // A status other than 200 would mean that the second push went out with the token from
        // before the first one.
        EXPECT_EQ(request.status, 200);
    }
}

} // namespace
} // namespace trelvane::pro_controller_test
