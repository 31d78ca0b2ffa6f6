// Item operations seen from a second device of the same vault, through the personal-sync stand-in.
#include "../perso_vault_contacts/contacts_test_support.h"
#include "features/perso_vault/utils/state_error.h"
#include "items_test_support.h"

#include <gtest/gtest.h>

namespace trelvane::items_test {
using trelvane::testing::await;

namespace {

// One vault registered with the sync stand-in, whose devices share its id and key.
struct SyncRegistration {
    // Lends its context to the registration call only; it is not one of the devices of the vault.
    Device registrar;
    QString syncId;
    // Made locally and not passed to the registration call. Devices can read each other's events
    // only because device() hands the same key to each.
    QString key = newKey();

    // Registers once, so that all metadata from device() names the same vault. The auth code used
    // here must stay the same as the one in device().
    explicit SyncRegistration(trelvane::testing::PersonalSyncStandIn &sync) {
        TrelvaneApi api(*registrar.context, AppFlavor::prod, "7.1.0", sync.baseUrl());
        syncId = await(api.getVaultSyncID("auth-code"));
    }

    // Only the index differs between devices. A lastElementIndex of -1 means that no element was
    // created yet: on device 1 the first one gets the id 1_0 and the next 1_1, which the tests
    // below write out.
    PersoVaultMetadata device(std::int64_t index) const {
        return PersoVaultMetadata({.currentDeviceIndex = index,
                                   .syncID = syncId,
                                   .syncAuthCode = QStringLiteral("auth-code"),
                                   .syncKey = key,
                                   .lastElementIndex = -1});
    }
};

// One device with a context and an event log of its own, which starts empty: what other devices
// did arrives only through the server. The vault is declared after the device it was loaded from,
// so it is destroyed first.
struct Phone {
    Device device;
    std::unique_ptr<PersoVaultOrchestrator> vault;

    Phone(trelvane::testing::PersonalSyncStandIn &sync, const PersoVaultMetadata &metadata) {
        device.context->registry().registerSingleton(std::make_shared<TrelvaneApi>(
            *device.context, AppFlavor::prod, "7.1.0", sync.baseUrl()));
        RawPersoVaultContent content;
        content.metadata = metadata;
        vault = device.loadedVault(std::move(content));
        vault->initWithEvents();
    }

    // The vault's own log, then each shared vault's, then the state.
    void synchronise() {
        await(vault->_launchDeviceSynchro());
        // Read only after the vault's own log has arrived, because that log may announce a shared
        // vault this device did not know yet. The copy keeps the loop off the live map while it
        // awaits.
        const auto shared = vault->sharedVaultOrchestrators();
        for (const auto &[localId, controller] : shared) {
            await(controller->synchronizeSharedVault());
        }
        vault->_rebuildFullState();
    }

    // Gives lines such as "1_1 Mail in 1_0", so one comparison covers id, name and parent, and a
    // surplus or missing account shows as well. The vault must be unlocked.
    QStringList accounts() const {
        QStringList out;
        for (const auto &account : vault->value().unlocked()->internetAccounts()) {
            out << account.id() + " " + account.name() + " in " + account.parentID();
        }
        return out;
    }
};

} // namespace

TEST(PersoVaultTwoDevicesTest, AnItemCreatedEditedMovedAndDeletedOnOneDeviceFollowsOnTheOther) {
    trelvane::testing::PersonalSyncStandIn sync;
    ASSERT_TRUE(sync.start());
    const SyncRegistration registration(sync);
    Phone a(sync, registration.device(1));
    Phone b(sync, registration.device(2));

    await(a.vault->createFolder("Work", "0_0"));
    // An empty queue shows that creating the folder has already sent its event, without a separate
    // synchronisation on this device.
    ASSERT_TRUE(a.vault->content().eventQueue.isEmpty());
    await(a.vault->createInternetAccount("me", "Mail", std::nullopt, "1_0", "pw", std::nullopt,
                                         {"https://mail.example"}));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{"1_1 Mail in 1_0"});

    await(a.vault->editInternetAccountName("1_1", "Webmail"));
    // The rename before it does not synchronise by itself; this edit takes both changes to the
    // server, so the other device sees the new name as well as the new login.
    await(a.vault->editInternetAccountLogin("1_1", "me2", true));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{"1_1 Webmail in 1_0"});
    EXPECT_EQ(b.vault->value().unlocked()->internetAccounts().at(0).login(), "me2");

    const QString family = await(a.vault->createSharedVault(QStringLiteral("Family"), "Me"));
    await(a.vault->moveInternetAccount("1_1", family + "/0_0", true));
    ASSERT_EQ(a.accounts().size(), 1);
    // The move into the shared vault gives the account a new id that starts with the id of that
    // vault, so it is read from the state and 1_1 is no longer used.
    const QString shared = a.vault->value().unlocked()->internetAccounts().at(0).id();
    EXPECT_TRUE(shared.startsWith(family + "/"));
    // This device has not met the shared vault before: one call has to learn of its creation and
    // then fetch its content.
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{shared + " Webmail in " + family + "/0_0"});

    await(a.vault->deleteInternetAccount(shared, true));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList());
    EXPECT_EQ(sync.protocolViolations(), QStringList());
}

TEST(PersoVaultTwoDevicesTest, AnItemMovedIntoAVaultSharedWithAContactReachesAllThreeAndLeaves) {
    trelvane::testing::PersonalSyncStandIn sync;
    ASSERT_TRUE(sync.start());
    contacts_test::User a(sync.baseUrl());
    contacts_test::User contact(sync.baseUrl());
    const contacts_test::Relationship link = contacts_test::befriend(a, "Ann", contact, "Yves");
    const PersoVaultMetadata &first = a.vault->content().metadata;
    // The second device of the first user: same sync id, auth code and key, but index 2 and an
    // empty log. The contact, by contrast, has a separate vault and can get at the account only
    // through the shared one.
    Phone b(sync, PersoVaultMetadata({.currentDeviceIndex = 2,
                                      .syncID = first.syncID(),
                                      .syncAuthCode = first.syncAuthCode(),
                                      .syncKey = first.syncKey(),
                                      .lastElementIndex = -1}));
    // Ids are left out, since those of shared elements begin with the local id that each vault has
    // for the shared vault.
    auto names = [](const PersoVaultOrchestrator &vault) {
        QStringList out;
        for (const auto &account : vault.value().unlocked()->internetAccounts()) {
            out << account.name();
        }
        return out;
    };
    auto contactSynchronises = [&] {
        EXPECT_TRUE(await(contact.vault->launchFullSynchro()).isEmpty());
    };

    await(a.vault->createFolder("Work", "0_0"));
    // Ids are read back here instead of written out, because befriending the contact ran on this
    // vault first.
    const QString work = a.vault->value().unlocked()->folders().last().id();
    await(a.vault->createInternetAccount("me", "Mail", std::nullopt, work, "pw", std::nullopt,
                                         {"https://mail.example"}));
    const QString mail = a.vault->value().unlocked()->internetAccounts().at(0).id();
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{mail + " Mail in " + work});

    await(a.vault->editInternetAccountName(mail, "Webmail"));
    await(a.vault->launchDeviceSynchroThenRefreshState()); // a name edit does not synchronise
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{mail + " Webmail in " + work});

    const QString family = await(a.vault->createSharedVault(QStringLiteral("Family"), "Ann"));
    await(a.vault->inviteConfirmedTrustedContactToShareVault(family + "/0_0", link.id));
    contactSynchronises();
    // The contact already takes part in the shared vault while it is empty, so the account has to
    // reach them later as a change to a vault they hold.
    ASSERT_EQ(contact.vault->sharedVaultOrchestrators().size(), 1);
    EXPECT_EQ(names(*contact.vault), QStringList());

    await(a.vault->moveInternetAccount(mail, family + "/0_0", true));
    ASSERT_EQ(names(*a.vault).size(), 1);
    const QString shared = a.vault->value().unlocked()->internetAccounts().at(0).id();
    EXPECT_TRUE(shared.startsWith(family + "/"));
    // The second device follows through the user's own log and the shared one, the contact through
    // the shared one alone; both must end up with the account.
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList{shared + " Webmail in " + family + "/0_0"});
    contactSynchronises();
    EXPECT_EQ(names(*contact.vault), QStringList{"Webmail"});

    await(a.vault->deleteInternetAccount(shared, true));
    b.synchronise();
    EXPECT_EQ(b.accounts(), QStringList());
    contactSynchronises();
    EXPECT_EQ(names(*contact.vault), QStringList());
    EXPECT_EQ(sync.protocolViolations(), QStringList());
}

TEST(PersoVaultTwoDevicesTest, FoldersMovedIntoEachOtherOnTwoDevicesAreWalkedOnce) {
    trelvane::testing::PersonalSyncStandIn sync;
    ASSERT_TRUE(sync.start());
    const SyncRegistration registration(sync);
    Phone a(sync, registration.device(1));
    Phone b(sync, registration.device(2));
    // The ids follow the order of creation: X is 1_0, Y is 1_1, "In X" is 1_2 and "In Y" is 1_3.
    await(a.vault->createFolder("X", "0_0"));
    await(a.vault->createFolder("Y", "0_0"));
    await(a.vault->createInternetAccount("me", "In X", std::nullopt, "1_0", "pw", std::nullopt,
                                         {"https://x.example"}));
    await(a.vault->createInternetAccount("me", "In Y", std::nullopt, "1_1", "pw", std::nullopt,
                                         {"https://y.example"}));
    b.synchronise();

    await(a.vault->moveFolder("1_0", "1_1", true, true));
    // On one device, a move that would close a cycle is refused.
    const auto beforeRefusal = a.vault->_allVaultEvents();
    EXPECT_THROW(await(a.vault->moveFolder("1_1", "1_0", true, true)), StateError);
    // The refusal has to come before anything is written, so the log is the same as before.
    EXPECT_EQ(a.vault->_allVaultEvents(), beforeRefusal);
    // Each move is sound where it is made; together they make a cycle on both devices.
    await(b.vault->moveFolder("1_1", "1_0", true, true));
    a.synchronise();
    for (const Phone *phone : {&a, &b}) {
        QStringList parents;
        for (const auto &folder : phone->vault->value().unlocked()->folders()) {
            parents << folder.id() + " in " + folder.parentID();
        }
        // With X in Y and Y in X, neither folder leads up to the root. A walk that did not
        // remember the folders it had visited would never end.
        EXPECT_EQ(parents, (QStringList{"1_0 in 1_1", "1_1 in 1_0"}));
    }

    // Sharing one folder of the cycle copies and deletes each element once.
    const auto beforeSharing = b.vault->_allVaultEvents().size();
    await(b.vault->makeFolderShared("1_1", "Y", "Me", "1_0"));
    ASSERT_EQ(synchronizationState(*b.device.context).value().kind(), SyncState::Kind::success);
    const QList<TrelvaneEvent> shared = b.vault->_allVaultEvents().mid(beforeSharing);
    // The creation of the shared vault comes first and four deletions come last; the event between
    // them is counted but not compared.
    ASSERT_EQ(shared.size(), 6);
    const auto *created = shared[0].as<SharedVaultCreationEvent>();
    ASSERT_NE(created, nullptr);
    const QString localId = created->elId();
    // The walk starts at 1_1, takes its account 1_3, goes on to 1_0 with 1_2, and stops there
    // although 1_0 contains 1_1 again. The accounts are deleted before the folders, and the inner
    // folder before the outer.
    EXPECT_EQ(undated(shared.mid(2)),
              undated(QList<TrelvaneEvent>{E::deleteInternetAccount({.elId = "1_3"}),
                                           E::deleteInternetAccount({.elId = "1_2"}),
                                           E::deleteFolder({.elId = "1_0"}),
                                           E::deleteFolder({.elId = "1_1"})}));
    QStringList copies;
    for (const auto &event : b.vault->_allSharedVaultEvents(localId)) {
        if (CreationEvent::of(event)) {
            copies << event.kindName();
        }
    }
    // Three copies stand against four deletions: "In Y", the folder X and "In X". The folder Y
    // gets no copy of its own, as the shared vault takes its place.
    EXPECT_EQ(copies,
              (QStringList{"createInternetAccount", "createFolder", "createInternetAccount"}));

    // Deleting one folder of the cycle deletes each element once.
    const auto beforeDeletion = a.vault->_allVaultEvents().size();
    // This device has not synchronised since the other one shared the folder, so its state still
    // holds the cycle. Starting from 1_0, the order is the mirror image: 1_2, then 1_3, then the
    // folders 1_1 and 1_0.
    await(a.vault->deleteFolder("1_0", false, true));
    EXPECT_EQ(undated(a.vault->_allVaultEvents().mid(beforeDeletion)),
              undated(QList<TrelvaneEvent>{E::deleteInternetAccount({.elId = "1_2"}),
                                           E::deleteInternetAccount({.elId = "1_3"}),
                                           E::deleteFolder({.elId = "1_1"}),
                                           E::deleteFolder({.elId = "1_0"})}));
    EXPECT_EQ(sync.protocolViolations(), QStringList());
}

} // namespace trelvane::items_test
