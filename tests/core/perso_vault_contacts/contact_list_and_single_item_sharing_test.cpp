// The contact list as unlocking and synchronising rebuild it, and one item shared alone in a
// shared vault of its own, then taken back.
#include "contacts_test_support.h"

namespace trelvane::contacts_test {

namespace {

class ContactListAndSingleItemTest : public StandInTest {};

// A second device of `owner`'s vault, knowing nothing yet.
std::unique_ptr<PersoVaultOrchestrator> secondDevice(Device &device, const User &owner,
                                                     const QUrl &server) {
    device.context->registry().registerSingleton(std::make_shared<TrelvaneApi>(
        *device.context, AppFlavor::prod, QStringLiteral("7.1.0"), server));
    const PersoVaultMetadata &mine = owner.vault->content().metadata;
    RawPersoVaultContent content;
    // The owner's sync id, auth code and sync key make this the same vault on the server, while
    // device index 2 keeps it apart from the owner's device 1. No event is copied, so whatever the
    // vault comes to know has to arrive through a synchronisation.
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = 2,
                                           .syncID = mine.syncID(),
                                           .syncAuthCode = mine.syncAuthCode(),
                                           .syncKey = mine.syncKey(),
                                           .lastElementIndex = -1});
    // Unlike User, this does not refresh the contact list before initWithEvents, so the list may
    // still be unset when a test first reads it.
    auto vault = device.loadedVault(std::move(content));
    vault->initWithEvents();
    return vault;
}

// Tells three states apart: nullopt when the relationship is not listed, "unconfirmed" when it is
// listed without a server vault id, and otherwise that id. An unset list counts as an empty one.
std::optional<QString> confirmedVaultOf(const PersoVaultOrchestrator &vault,
                                        const QString &relationshipId) {
    for (const auto &contact : vault._trustedContacts().value_or(QList<TrustedContactCache>())) {
        if (contact.contactRelationshipID == relationshipId) {
            return contact.serverVaultID.value_or(QStringLiteral("unconfirmed"));
        }
    }
    return std::nullopt;
}

// Every account, code and partner account as "name: id in parent".
QStringList items(const PersoVaultOrchestrator &vault) {
    // The state is dereferenced without a check, so the vault must be unlocked before this is
    // called.
    const auto &state = *vault.value().unlocked();
    QStringList out;
    for (const auto &a : state.internetAccounts()) {
        // Gives for example "Item: 1_1 in 1_0". The tests cut the id out as the second word, which
        // works only while the name holds no space.
        out << a.name() + ": " + a.id() + " in " + a.parentID();
    }
    for (const auto &c : state.secureCodes()) {
        out << c.name() + ": " + c.id() + " in " + c.parentID();
    }
    for (const auto &c : state.connectorAccounts()) {
        out << c.name() + ": " + c.id() + " in " + c.parentID();
    }
    return out;
}

std::string failure(User &user) {
    return errorText(user.indicator().error()).toStdString();
}

using Setup = QCoro::Task<void> (PersoVaultOrchestrator::*)(QString, QString, QString);
using Unshare = QCoro::Task<void> (PersoVaultOrchestrator::*)(QString, QString);

// One way of creating, sharing and taking back an item. The member pointers have the same
// signature for the three kinds, which lets one test body run them all.
struct ItemKind {
    const char *name;
    // Creates the item "Item" as 1_1 in the folder 1_0 (a partner account: at the root).
    std::function<void(PersoVaultOrchestrator &)> create;
    // The folder create leaves the item in, which the test checks in the listing and then hands to
    // setup.
    QString parent;
    Setup setup;
    Unshare unshare;
};

// Built once and returned by reference. The account kind must stay first: two tests below take
// first() and then call the methods for internet accounts on what it created.
const QList<ItemKind> &kinds() {
    static const QList<ItemKind> all{
        {"account",
         [](PersoVaultOrchestrator &v) {
             await(v.createInternetAccount("me", "Item", std::nullopt, "1_0", "pw", std::nullopt,
                                           {"https://site.example"}));
         },
         "1_0", &PersoVaultOrchestrator::setupSharedVaultWithUniqueInternetAccount,
         &PersoVaultOrchestrator::unshareSharedInternetAccount},
        {"code",
         [](PersoVaultOrchestrator &v) {
             await(v.createSecureCode("1234", "Item", std::nullopt, "1_0"));
         },
         "1_0", &PersoVaultOrchestrator::setupSharedVaultWithUniqueSecureCode,
         &PersoVaultOrchestrator::unshareSharedSecureCode},
        {"partner account",
         [](PersoVaultOrchestrator &v) {
             // No folder is passed here, so the item lands at the root, 0_0. Its id is still 1_1
             // because the test has already used 1_0 for the folder.
             await(v.createConnectorAccount({}, "me", "Item", "pw", "https://partner.example"));
         },
         "0_0", &PersoVaultOrchestrator::setupSharedVaultWithUniqueConnectorAccount,
         &PersoVaultOrchestrator::unshareSharedConnectorAccount},
    };
    return all;
}

} // namespace

// Follows one confirmation through three readers: the inviter that pulls it, a second device that
// gets it by synchronising, and a new controller that has only the written file.
TEST_F(ContactListAndSingleItemTest, AContactAcceptedOnTheServerIsListedAfterASyncAndAnUnlock) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    Device phoneDevice;
    auto phone = secondDevice(phoneDevice, x, sync.baseUrl());

    const PhysicalDataTransferDTO code =
        await(x.vault->generateTrustedContactInvitation("Xavier", "Yvonne", false));
    const TrustedContactData data =
        await(y.vault->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
    await(y.vault->acceptTrustedContactRelationship(data, "Xavier"));
    const QString id = data.contactRelationshipID();

    // The pull queues the confirmation; the synchronisation that uploads it lists it.
    EXPECT_TRUE(await(x.vault->launchFullSynchro()).isEmpty()) << failure(x);
    EXPECT_EQ(confirmedVaultOf(*x.vault, id), y.syncId);

    // The other device learns it from its own synchronisation.
    EXPECT_EQ(confirmedVaultOf(*phone, id), std::nullopt);
    // The phone existed before the invitation and has not synchronised since, so this call alone
    // brings it both the contact and its confirmation.
    await(phone->_launchDeviceSynchro());
    EXPECT_EQ(confirmedVaultOf(*phone, id), y.syncId);

    // A controller unlocking the written file lists it at once.
    auto reopened = x.Device::vault();
    // Device::vault() is called with its qualified name because User has a field called vault that
    // hides it. No synchronisation runs between this unlock and the check.
    await(reopened->authWithPassword("pa55word"));
    EXPECT_EQ(confirmedVaultOf(*reopened, id), y.syncId);
}

TEST_F(ContactListAndSingleItemTest, AnItemSharedAloneGoesIntoItsOwnSharedVaultAndComesBack) {
    for (const ItemKind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // A new user for each kind starts the element counter again, which keeps the ids 1_0 and
        // 1_1 in the table valid on every round.
        User x(sync.baseUrl());
        // Has to come before create: the folder takes 1_0, the item then takes 1_1, and two of the
        // kinds name 1_0 as their parent.
        await(x.vault->createFolder("Work", "0_0"));
        kind.create(*x.vault);
        ASSERT_EQ(items(*x.vault), QStringList{"Item: 1_1 in " + kind.parent});

        await(((*x.vault).*kind.setup)("1_1", kind.parent, "Xavier"));
        // A failed sharing does not have to throw, it can end in the indicator, so the await alone
        // does not prove success.
        ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failure(x);
        const auto shared = x.vault->sharedVaultOrchestrators();
        // Stops the test here if the map is empty, since first() on an empty key list is not
        // allowed.
        ASSERT_EQ(shared.size(), 1);
        const QString localId = shared.keys().first();
        // This marker stands where a named shared vault has its name event, and so tells a vault
        // made for one item from an ordinary one.
        EXPECT_EQ(x.vault->_allSharedVaultEvents(localId).first(),
                  TrelvaneEvent::sharedVaultSetUniqueElement({}));
        const QStringList inShared = items(*x.vault);
        ASSERT_EQ(inShared.size(), 1);
        // An item in a shared vault has an id that starts with the vault's local id and a slash.
        // Were the local id 1_2, the text would have to start with "Item: 1_2/".
        EXPECT_TRUE(inShared.first().startsWith("Item: " + localId + "/"))
            << inShared.first().toStdString();
        const QString sharedId = inShared.first().section(' ', 1, 1);

        // Every kind goes back into the folder 1_0, the partner account too, although it began at
        // the root.
        await(((*x.vault).*kind.unshare)(sharedId, "1_0"));
        ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failure(x);
        EXPECT_TRUE(x.vault->sharedVaultOrchestrators().isEmpty());
        const QStringList back = items(*x.vault);
        ASSERT_EQ(back.size(), 1);
        // The old id 1_1 is not required. A shared id such as 1_2/... would pass this check as
        // well, so the one for a slash below is what proves the item is personal again.
        EXPECT_TRUE(back.first().startsWith("Item: 1_")) << back.first().toStdString();
        EXPECT_TRUE(back.first().endsWith(" in 1_0")) << back.first().toStdString();
        EXPECT_FALSE(back.first().contains('/')) << back.first().toStdString();
        // With the drop as the last event, whatever was queued for the personal copy comes before
        // it.
        EXPECT_EQ(x.events().last(), TrelvaneEvent::dropSharedVault({.elId = localId}));
    }
}

TEST_F(ContactListAndSingleItemTest, AnUnshareThatCannotSaveThePersonalCopyKeepsTheSharedVault) {
    User x(sync.baseUrl());
    await(x.vault->createFolder("Work", "0_0"));
    kinds().first().create(*x.vault);
    await(x.vault->setupSharedVaultWithUniqueInternetAccount("1_1", "1_0", "Xavier"));
    ASSERT_EQ(x.indicator().kind(), SyncState::Kind::success) << failure(x);
    const QString localId = x.vault->sharedVaultOrchestrators().keys().first();
    const QString sharedId = items(*x.vault).first().section(' ', 1, 1);

    // The personal vault cannot reach the server while the item is taken back.
    sync.injectFault("/api2/update-perso-vault-events", HttpFault::serverError(),
                     HttpFault::kAlways);
    // The fault answers every request to that address until clearFaults, so a second attempt
    // within this call could not succeed either.
    await(x.vault->unshareSharedInternetAccount(sharedId, "1_0"));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::failure);
    // As the personal copy could not be uploaded, dropping the shared vault here could lose the
    // item.
    EXPECT_TRUE(x.vault->sharedVaultOrchestrators().contains(localId));
    sync.clearFaults();

    // The application stops here, before anything else is written; what it wrote keeps the item.
    auto reopened = x.Device::vault();
    await(reopened->authWithPassword("pa55word"));
    EXPECT_TRUE(await(reopened->launchFullSynchro()).isEmpty()) << failure(x);
    const QStringList after = items(*reopened);
    // Needed because the loop below passes on an empty list. The number of copies is left open:
    // the item may be listed in the shared vault, in the personal one or in both.
    EXPECT_FALSE(after.isEmpty());
    for (const QString &item : after) {
        EXPECT_TRUE(item.startsWith("Item: ")) << item.toStdString();
    }
}

TEST_F(ContactListAndSingleItemTest,
       ASharingStopsWhenItsSharedVaultCannotBeMadeWhateverTheIndicatorShows) {
    User x(sync.baseUrl());
    await(x.vault->createFolder("Work", "0_0"));
    kinds().first().create(*x.vault);
    const QStringList before = items(*x.vault);

    // A screen that answers every failure with a new synchronisation: the indicator shows
    // "syncing" again before the failed step returns.
    std::vector<QCoro::Task<void>> retries;
    QObject::connect(&synchronizationState(*x.context), &SynchronizationState::changed,
                     [&](const SyncState &state) {
                         // The limit of three ends the chain if the retries fail too, since each
                         // failure would otherwise start another.
                         if (state.kind() == SyncState::Kind::failure && retries.size() < 3) {
                             // A QCoro task runs as soon as it is called, so the indicator can
                             // change inside this handler, before the failed sharing resumes. The
                             // tasks are kept so that the test can await them.
                             retries.push_back(x.vault->launchDeviceSynchroThenRefreshState());
                         }
                     });
    sync.injectFault("/api2/create-shared-vault", HttpFault::serverError());
    await(x.vault->setupSharedVaultWithUniqueInternetAccount("1_1", "1_0", "Xavier"));
    // Uses an index and reads the size again on each round because a push_back during the await
    // may move the vector's storage and would invalidate iterators.
    for (std::size_t i = 0; i < retries.size(); ++i) { // a retry may start another
        await(std::move(retries[i]));
    }
    // Without a retry the indicator was never overwritten, and the checks below would not cover
    // the case this test is for.
    ASSERT_FALSE(retries.empty());

    // Nothing after the failed creation ran: no placement, no move.
    EXPECT_TRUE(eventsOf<SharedVaultMoveToFolder>(x.events()).isEmpty());
    EXPECT_TRUE(x.vault->sharedVaultOrchestrators().isEmpty());
    EXPECT_EQ(items(*x.vault), before);
}

} // namespace trelvane::contacts_test
