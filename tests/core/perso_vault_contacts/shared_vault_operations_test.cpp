#include "contacts_test_support.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/utils/state_error.h"

namespace trelvane::contacts_test {
using trelvane::testing::PersonalSyncStandIn;

namespace {

class SharedVaultOperationsTest : public StandInTest {
  protected:
    // Returns a copy of that moment, so it has to be called again after each change. An id the
    // server does not know throws.
    trelvane::testing::SyncSharedVault serverSide(const QString &serverId) {
        return sync.model().snapshot().sharedVaults.at(serverId);
    }
    // "recipientVaultId" of every removal the server was asked for, in order.
    QStringList removedVaults() const {
        QStringList out;
        for (const auto &request : sync.requestLog("/api2/remove-recipient-from-shared-vault")) {
            out.append(
                QString::fromStdString(request.json().at("recipientVaultId").get<std::string>()));
        }
        return out;
    }
};

// Throws when there is no match, so that a missing creation fails the test at once instead of
// giving it an empty event to compare.
SharedVaultCreationEvent creation(const User &user, const QString &localId) {
    for (const auto &event : eventsOf<SharedVaultCreationEvent>(user.events())) {
        if (event.elId() == localId) {
            return event;
        }
    }
    throw std::out_of_range("no creation of " + localId.toStdString());
}

QList<TrelvaneEvent> sharedEvents(const User &user, const QString &localId) {
    return user.vault->_allSharedVaultEvents(localId);
}

std::string failureText(User &user) {
    return errorText(user.indicator().error()).toStdString();
}

} // namespace

TEST_F(SharedVaultOperationsTest, ASharedVaultIsCreatedAndAConfirmedContactInvitedIntoIt) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    const Relationship link = befriend(x, "Xavier", y, "Yvonne");

    const QString localId = await(x.vault->createSharedVault("Family", "Xavier"));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureText(x);
    // The ids are made of the device index and a counter. The vault started with device 1 and a
    // last index of -1, and befriending takes no element id, so the first one is 1_0.
    EXPECT_EQ(localId, "1_0");
    const SharedVaultCreationEvent created = creation(x, localId);
    // The key is stored as base64 text: 44 characters that decode to 32 bytes.
    EXPECT_EQ(QByteArray::fromBase64(created.secretKey().toLatin1()).size(), 32);
    EXPECT_EQ(serverSide(created.serverId()).members, (std::set<QString>{x.syncId}));
    // The name comes first, then the creator as recipient 1. Later indexes go on from there, so
    // the first guest is recipient 2.
    EXPECT_EQ(sharedEvents(x, localId),
              (QList<TrelvaneEvent>{TrelvaneEvent::sharedVaultEditName({.name = "Family"}),
                                    TrelvaneEvent::sharedVaultAddRecipient(
                                        {.idx = 1, .serverId = x.syncId, .name = "Xavier"})}));

    // Ownership questions.
    const QString root = localId + "/0_0";
    // An id without a slash belongs to the personal vault and counts as owned, even though no
    // element 1_7 exists.
    EXPECT_TRUE(x.vault->amIOwner("1_7"));
    EXPECT_TRUE(x.vault->amIOwner(root));
    // For a shared vault that is not held, amIOwner answers false, while isRecipientOwner two
    // lines below throws.
    EXPECT_FALSE(x.vault->amIOwner("9_9/1_1_1"));
    EXPECT_EQ(x.vault->sharedVaultMyRecipientIndex(root), 1);
    EXPECT_THROW((void)x.vault->isRecipientOwner("9_9/1_1_1", 1), StateError);

    await(x.vault->inviteConfirmedTrustedContactToShareVault(root, link.id));
    EXPECT_EQ(
        sharedEvents(x, localId).last(),
        TrelvaneEvent::sharedVaultAddRecipient({.idx = 2, .serverId = y.syncId, .name = "Yvonne"}));
    EXPECT_EQ(serverSide(created.serverId()).members, (std::set<QString>{x.syncId, y.syncId}));
    EXPECT_TRUE(QFile::exists(x.file("vault1.sharedVault1_0.txt")));

    // The invitee joins with the shared vault's id and key at its next pull.
    const auto pulled = pull(y, link.id);
    EXPECT_FALSE(pulled.error) << errorText(pulled.error).toStdString();
    // The 1_0 here comes from the invitee's own counter and equals the inviter's local id only by
    // chance. What the two vaults have in common is the server id and the key.
    EXPECT_EQ(
        y.events().last(),
        TrelvaneEvent::createSharedVault(
            {.elId = "1_0", .serverId = created.serverId(), .secretKey = created.secretKey()}));

    // Ownership given, then withdrawn.
    EXPECT_FALSE(x.vault->isRecipientOwner(root, 2));
    await(x.vault->addRecipientOwnershipOnSharedVault(root, 2));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureText(x);
    EXPECT_TRUE(x.vault->isRecipientOwner(root, 2));
    await(x.vault->removeRecipientOwnershipOnSharedVault(root, 2));
    EXPECT_FALSE(x.vault->isRecipientOwner(root, 2));
    // Skips the name and the two recipients, three events in all, and leaves the two ownership
    // changes.
    EXPECT_EQ(sharedEvents(x, localId).mid(3),
              (QList<TrelvaneEvent>{TrelvaneEvent::giveSharedVaultOwnership({.idx = 2}),
                                    TrelvaneEvent::removeSharedVaultOwnership({.idx = 2})}));

    // Unconfirmed or unknown contacts are refused before anything happens.
    EXPECT_THROW(await(x.vault->inviteConfirmedTrustedContactToShareVault(root, "unknown")),
                 StateError);
}

// Covers both sides of the ownership rule: without it nobody else can be managed, yet removing
// oneself still works.
TEST_F(SharedVaultOperationsTest, OnlyOwnersManageMembersAndAMemberMayLeave) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    const Relationship link = befriend(x, "Xavier", y, "Yvonne");
    const QString localId = await(x.vault->createSharedVault("Family", "Xavier"));
    const QString root = localId + "/0_0";
    await(x.vault->inviteConfirmedTrustedContactToShareVault(root, link.id));

    // Without ownership: every management operation is refused and queues nothing.
    await(x.vault->removeRecipientOwnershipOnSharedVault(root, 1));
    // The inviter has just given up its own ownership and the invitee never had any, so the vault
    // now has two members and no owner.
    EXPECT_FALSE(x.vault->amIOwner(root));
    // Both logs are copied after the ownership was given up, so that this change does not count as
    // a trace of the refused calls.
    const auto before = sharedEvents(x, localId);
    const auto personalBefore = x.events();
    await(x.vault->removeRecipientFromSharedVault(root, 2));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::failure);
    EXPECT_EQ(failureText(x), "You must be owner to remove a recipient.");
    await(x.vault->addRecipientOwnershipOnSharedVault(root, 1));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::failure);
    await(x.vault->deleteSharedVaultForAllRecipients(root));
    EXPECT_EQ(failureText(x), "You must be owner to revoke recipients from a vault.");
    // An invitation reports its refusal by throwing, so the indicator is not consulted here.
    EXPECT_ANY_THROW(await(x.vault->inviteConfirmedTrustedContactToShareVault(root, link.id)));
    EXPECT_EQ(sharedEvents(x, localId), before);
    EXPECT_EQ(x.events(), personalBefore);
    EXPECT_TRUE(removedVaults().isEmpty());

    // A member may always leave: the removal is queued, the server told, the vault drops it
    // (and its controller, once synchronised).
    const auto shared = *x.vault->sharedVaultOrchestrators().find(localId);
    // Fetched before leaving, because the map may no longer hold the entry afterwards, while the
    // last shared event still has to be read through it.
    await(x.vault->removeRecipientFromSharedVault(root, 1));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureText(x);
    EXPECT_EQ(shared->allSharedVaultEvents().last(),
              TrelvaneEvent::sharedVaultRemoveRecipient({.idx = 1}));
    // The server is given the sync id that belongs to recipient 1, not the index.
    EXPECT_EQ(removedVaults(), QStringList{x.syncId});
    EXPECT_EQ(x.events().last(), TrelvaneEvent::dropSharedVault({.elId = localId}));
}

TEST_F(SharedVaultOperationsTest, DeletingForEveryoneRemovesTheOthersFirstAndTheFile) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    User z(sync.baseUrl());
    const Relationship withY = befriend(x, "Xavier", y, "Yvonne");
    const Relationship withZ = befriend(x, "Xavier", z, "Zoe");
    const QString localId = await(x.vault->createSharedVault("Trip", "Xavier"));
    const QString root = localId + "/0_0";
    await(x.vault->inviteConfirmedTrustedContactToShareVault(root, withY.id));
    await(x.vault->inviteConfirmedTrustedContactToShareVault(root, withZ.id));
    EXPECT_EQ(
        sharedEvents(x, localId).last(),
        TrelvaneEvent::sharedVaultAddRecipient({.idx = 3, .serverId = z.syncId, .name = "Zoe"}));
    const QString serverId = creation(x, localId).serverId();
    ASSERT_TRUE(QFile::exists(x.file("vault1.sharedVault" + localId + ".txt")));

    // A path to something inside works as well as the root: in 1_0/0_0/1_1_4 the part before the
    // first slash names the shared vault.
    await(x.vault->deleteSharedVaultForAllRecipients(root + "/1_1_4"));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureText(x);
    // The owner goes last. Removing others takes ownership, which it could no longer show once it
    // had left.
    EXPECT_EQ(removedVaults(), (QStringList{y.syncId, z.syncId, x.syncId}));
    EXPECT_EQ(x.events().last(), TrelvaneEvent::dropSharedVault({.elId = localId}));
    EXPECT_FALSE(x.vault->sharedVaultOrchestrators().contains(localId));
    EXPECT_FALSE(QFile::exists(x.file("vault1.sharedVault" + localId + ".txt")));
    // The server still knows the shared vault, otherwise the lookup would throw. Only its member
    // set is empty.
    EXPECT_TRUE(serverSide(serverId).members.empty());
}

TEST_F(SharedVaultOperationsTest, ACreationThatFailsOnTheServerStillReturnsItsLocalId) {
    User x(sync.baseUrl());
    const auto before = x.events();
    sync.injectFault("/api2/create-shared-vault", HttpFault::status(408));
    // Without a name the vault is marked as holding a single element, as the first event of the
    // second attempt shows.
    const QString localId = await(x.vault->createSharedVault(std::nullopt, "Xavier"));
    EXPECT_EQ(localId, "1_0");
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::failure);
    EXPECT_EQ(failureText(x), "TimeOutAPIException");
    // The failure leaves no event and no controller behind. Only the id 1_0 is used up, so a
    // caller must read the indicator and not take the returned id as proof of a vault.
    EXPECT_EQ(x.events(), before);
    EXPECT_FALSE(x.vault->sharedVaultOrchestrators().contains(localId));
    // The counter moved on: the next one is another id.
    EXPECT_EQ(await(x.vault->createSharedVault(std::nullopt, "Xavier")), "1_1");
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success) << failureText(x);
    EXPECT_EQ(sharedEvents(x, "1_1").first(), TrelvaneEvent::sharedVaultSetUniqueElement({}));

    // An event for a shared vault the vault does not hold is refused.
    EXPECT_THROW(await(x.vault->_applySharedEvent(
                     "1_0", TrelvaneEvent::sharedVaultEditName({.name = "x"}), false)),
                 StateError);
    await(
        x.vault->_applySharedEvent("1_1", TrelvaneEvent::sharedVaultEditName({.name = "x"}), true));
    // The event ends up in the log of the shared vault itself.
    EXPECT_EQ(sharedEvents(x, "1_1").last(), TrelvaneEvent::sharedVaultEditName({.name = "x"}));
}

} // namespace trelvane::contacts_test
